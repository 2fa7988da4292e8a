/*
 * Models tape saturation block by block. The buffer passes the pre-stage, the tape response, the
 * noise and the drive, and from there a copy takes the saturation path through record equaliser,
 * bias and curve. What the curve returns, less its resting value, is limited together with the
 * driven signal, scaled and added back, and the sum is then trimmed and divided to make up for the
 * drive. Parameters act through change flags that process reads at its start and clears on
 * leaving. With oversampling, only the curve runs at the higher rate, and the buffer is delayed to
 * match.
 */
#include "effect/tape/KYR6102AnalogTapeI.h"

#include "data/tape/KYRTapeData.h"
#include "effect/tape/KYR6102TapeModeSpec.h"
#include "effect/tape/KYR6102TapeResponse.h"
#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>

namespace KYR6102AnalogTape
{
namespace
{
// Turns dB into a natural logarithm, so exp (dB * kDbToLog) is a linear gain: 20 dB gives 10.
constexpr double kDbToLog = 0.11512925464970228;
// dB of wet gain per unit of that line above 1.
constexpr double kWetGainDb = 1.6645330220413117;
constexpr KYRRange<double> kCurveDomain { KYRTapeData::kResidualLow, KYRTapeData::kResidualHigh };
constexpr KYRRange<double> kCurveIndex { 0.0, double (KYRTapeData::kCurveLookupLength - 1) };

void configure (KYREasingFloat<double>& ramp, double range, double stepPerSecond, double sampleRate)
{
    ramp.mRange = range;
    ramp.mStep = stepPerSecond / sampleRate;
    // the first targets are taken at once, so the model starts at its settings instead of ramping up
    ramp.reset();
}

const TapeModeSpec& modeRow (int mode)
{
    // Out-of-range modes take the nearest row: -1 reads row 0.
    return tapeModeSpec (std::size_t (std::clamp (mode, 0, int (kNumTapeModes) - 1)));
}
} // namespace

AnalogTapeI::AnalogTapeI (const KYRAudioSetupM& setup, bool oversampled)
    : AnalogTapeBase (setup),
      mDivisor (setup.maxBlockSize),
      mDrive (setup.withoutResetter()),
      mWetGain (setup.withoutResetter()),
      mWetAmount (setup.withoutResetter()),
      mWork (setup.maxBlockSize),
      mMix (setup.withoutResetter()),
      mPreCurveGain (setup.withoutResetter()),
      mSaturationInput (setup.numChannels, setup.maxBlockSize),
      mCurveOutput (setup.numChannels, setup.maxBlockSize),
      mSaturationCopy (setup.numChannels, setup.maxBlockSize),
      mMeterWork (setup.numChannels, setup.maxBlockSize),
      mRecordEq (setup.numChannels, 4, setup.maxBlockSize, setup.sampleRate, false),
      mLimiter (setup.maxBlockSize, setup.sampleRate, setup.numChannels),
      mBias (setup.maxBlockSize, setup.sampleRate),
      mResidualAtBias (setup.maxBlockSize),
      mBiasOffset (setup.maxBlockSize)
{
    const double rate = setup.sampleRate;
    setupTapeResponseEq (mEqualiser, setup, mBinFrequencies, mResponse);
    mNumBins = mBinFrequencies.count;
    mBinsSet = 1;

    // Range divided by speed gives the time of a full sweep: 150 ms for the drive, the wet gains
    // and the pre-curve gain, 100 ms for the mix.
    configure (mDrive, 3.9063697561391932, 26.042465040927954, rate);
    configure (mWetGain, 1.0, 6.666666666666667, rate);
    configure (mWetAmount, 1.0, 6.666666666666667, rate);
    configure (mMix, 1.0, 10.0, rate);
    configure (mPreCurveGain, 1.0, 6.666666666666667, rate);
    mLimiter.mThreshold = kLimiterThreshold;

    mWetHighPass = std::make_unique<KYRVSButterworth<double>> (setup.numChannels, 4u, setup.maxBlockSize, rate);
    mDryHighPass = std::make_unique<KYRVSButterworth<double>> (setup.numChannels, 4u, setup.maxBlockSize, rate);

    // Gives the curve pointer a valid table before the first mode change arrives.
    mCurve = modeRow (0).curve;
    // mOversampling stays null in the plain model, and the other methods test that pointer to
    // choose their path.
    if (oversampled)
    {
        mOversampling = std::make_unique<KYR6125DSP::SatOversampling<float>> (setup.maxBlockSize, rate,
                                                                              setup.numChannels, setup.numChannels);
        const KYROversampler& os = mOversampling->mOversampler;
        mUpsampled = KYRAudioBuffer<float> (setup.numChannels, std::max (os.up.getDestCapacity(), 1u));
        // Sized for the larger of the converter's output and a whole block, because applyCurve
        // uses this buffer both as the converter's source and as its destination.
        mBaseRate = KYRAudioBuffer<float> (setup.numChannels,
                                           std::max (os.down.getDestCapacity(), setup.maxBlockSize));
        mFloatCurve = KYRArray<float> (KYRTapeData::kCurveLookupLength);
        for (unsigned i = 0; i < KYRTapeData::kCurveLookupLength; ++i)
            mFloatCurve.data[i] = float (mCurve[i]);
    }
}

unsigned AnalogTapeI::getLatency() const noexcept
{
    return mOversampling ? mOversampling->mLatencyDelay.getBaseDelay() : 0u;
}

// Loads the record equaliser, output trim and divisor base of a mode. The curve and the response
// are not touched here; process updates them right after this call.
void AnalogTapeI::setMode (int mode)
{
    const TapeModeSpec& row = modeRow (mode);
    // Without this the new mode's bands would be added to those of the previous one.
    mRecordEq.clearSections();
    mRecordEq.reset();
    mDryHighPass->reset();
    // The bands are designed once, for channel 0, and the finished sections are then copied to the
    // other channels.
    KYRBiquad<double>& first = mRecordEq.getChannel (0);
    std::vector<KYRBiquadSection>& design = first.getDesignBuffer();
    for (const TapeEqBand& band : row.bands)
    {
        const unsigned count = designBiquadSections (design, mSampleRate, band.frequencyHz, band.gainDb, band.q,
                                                     band.order, band.type, band.invert != 0);
        first.addSections (design, count);
    }
    for (unsigned c = 1; c < mRecordEq.getNumChannels(); ++c)
        mRecordEq.getChannel (c).copySectionsFrom (first);
    // Kept as a linear gain, which applyTrim raises to the power of the wet amount.
    mOutputTrimBase = std::exp (row.outputTrimDb * kDbToLog);
    mDivisorExponentBase = row.divisorExponent;
}

// Run when the saturation path comes to rest, so that no old signal returns when it wakes. The
// latency delay and the dry high-pass are left alone, because the dry signal keeps running through
// them. Lowering mWasActive makes this happen once per rest, not on every resting block.
void AnalogTapeI::clearState()
{
    mBias.clear();
    mLimiter.reset();
    if (mOversampling)
    {
        mOversampling->mOversampler.up.reset (0.0f);
        mOversampling->mOversampler.down.reset (0.0f);
    }
    mEqualiser.reset();
    mWasActive = 0;
}

// Covers the filters that clearState leaves alone.
void AnalogTapeI::clearFilters()
{
    mRecordEq.reset();
    mWetHighPass->reset();
    mDryHighPass->reset();
}

void AnalogTapeI::reset()
{
    if (mOversampling)
        mOversampling->mLatencyDelay.clear();
}

// Rebuilds the equaliser response and both high-passes from amount, mix and speed. If amount or
// mix is 0, their product c is 0, and the response becomes 0 in every bin while the filters get
// frequency and order 0. It reads mMode, so a mode change has to be handled first.
void AnalogTapeI::updateResponse()
{
    const double k0 = value (kTapeAmount);
    const double k4 = value (kTapeMix);
    const double k7 = value (kTapeSpeed);
    const float c = float (k4 * k0);
    const TapeModeSpec& row = modeRow (mMode);

    if (c > 0.0f)
    {
        readTapeResponse (row.response, mBinFrequencies, k7, k4 * tapeAmountScale (k0), mResponse);
        // a one-pole smoother along frequency, stronger at higher tape speeds
        const double p = std::pow (0.9, std::max (k7, 1.0));
        // Each bin becomes p times itself plus (1 - p) times its already smoothed lower neighbour.
        // Speed 1 or less gives p = 0.9, so 10 % comes from the neighbour; speed 2 gives p = 0.81,
        // so 19 % does. Bin 0 has no neighbour and keeps its value.
        for (unsigned k = 1; k < mNumBins; ++k)
            mResponse.data[k] = (mResponse.data[k - 1] - mResponse.data[k]) * (1.0 - p) + mResponse.data[k];
    }
    else
    {
        vKYR_vFill (mResponse.data, 0.0, mNumBins);
    }
    mEqualiser.setResponse (mResponse.data);

    double frequency = 0.0;
    double order = 0.0;
    if (c != 0.0f)
    {
        // the corner follows the tape speed down to half speed only
        frequency = std::max (k7, 0.5) * row.highPassHz;
        // The order grows with c up to the row's full value: c = 0.5 gives half of it, and c = 1.5
        // counts as 1.
        order = std::min (double (c), 1.0) * row.highPassOrder;
    }
    // Both filters get the same settings, since process sums their outputs.
    for (auto* hp : { mWetHighPass.get(), mDryHighPass.get() })
    {
        hp->mType = kKYRBiquadButterworthHighPass;
        hp->setParameters (frequency, order, 0.0);
    }
}

// Sets ramp targets only; the gains move when process advances the ramps. The amount has two
// regions: up to 1 it fades the wet part in at unity drive, and above 1 it raises the drive.
void AnalogTapeI::updateGains()
{
    const double k0 = value (kTapeAmount);
    const double k4 = value (kTapeMix);
    if (k0 >= 1.0)
    {
        // The pre-curve gain and the wet gain are reciprocal, so the curve is driven differently
        // while the level around it is kept.
        const double k = tapeAmountScale (k0) * kWetGainDb - kWetGainDb;
        mDrive.setTarget (std::exp (((k0 - 1.0) * kMaxDriveDb) * kDbToLog));
        mPreCurveGain.setTarget (std::exp (-k * kDbToLog));
        mWetGain.setTarget (std::exp (k * kDbToLog));
        mWetAmount.setTarget (k4);
    }
    else
    {
        mDrive.setTarget (1.0);
        // The amount enters twice here: amount 0.5 and mix 0.8 give a wet gain of 0.5 and a wet
        // amount of 0.4, so the wet part is scaled by 0.2 in all while the limiter is idle.
        mWetGain.setTarget (k0);
        mWetAmount.setTarget (k4 * k0);
        mPreCurveGain.setTarget (1.0);
    }
    mMix.setTarget (k4);
}

// Computes what the output is divided by to undo the drive: drive ^ (base ^ mix). With drive 4 and
// base 0.5, mix 0 gives 4, which removes the drive completely, and mix 1 gives 2. The ramps must
// already be advanced for this block, and n must be at least 1.
void AnalogTapeI::computeDivisor (unsigned n)
{
    mDivisorRamping = mMix.isRamping() || mDrive.isRamping();
    if (! mDivisorRamping)
    {
        mLastDivisor = std::pow (mDrive.mOutput, std::pow (mDivisorExponentBase, mMix.mOutput));
        return;
    }
    // Taking the logarithm once lets the loop use exp (mix * lnBase) for base ^ mix, at one pow
    // less per sample.
    const double lnBase = std::log (mDivisorExponentBase);
    const double* drive = mDrive.mValues.data;
    const double* mix = mMix.mValues.data;
    for (unsigned i = 0; i < n; ++i)
        mDivisor.data[i] = std::pow (drive[i], std::exp (mix[i] * lnBase));
    mLastDivisor = mDivisor.data[n - 1];
}

// Sends silence through the bias and the curve to learn what the curve puts out with no signal.
// process subtracts this from the curve's output.
void AnalogTapeI::updateResidualAtBias (unsigned n)
{
    vKYR_vFill (mBiasOffset.data, 0.0, n);
    mBias.addBias (mBiasOffset.data, n);
    vKYR_vTableInterpExtrapolated (mBiasOffset.data, kCurveDomain, kCurveIndex, mCurve,
                                   KYRTapeData::kCurveLookupLength, mResidualAtBias.data, n);
    // The residual counts as settled once the bias has stopped and the value moved by less than
    // 1e-6 per sample since the last call, which is 0.000512 for a block of 512. From then on
    // process uses mLastResidual as a constant and stops calling this method.
    const double newest = mResidualAtBias.data[n - 1];
    if (! mBias.isRamping() && std::abs (mLastResidual - newest) / double (n) < 1e-6)
        mBiasCurveChanging = 0;
    mLastResidual = newest;
}

// Scales the trim in dB with the wet amount: a trim of -6 dB at amount 0.5 acts as -3 dB. At
// amount 0 the gain would be 1, so the multiplication is skipped.
void AnalogTapeI::applyTrim (double* x, unsigned n) const
{
    if (mWetAmount.isRamping())
    {
        const double lnBase = std::log (mOutputTrimBase);
        const double* w = mWetAmount.mValues.data;
        for (unsigned i = 0; i < n; ++i)
            x[i] *= std::exp (w[i] * lnBase);
    }
    else if (mWetAmount.mOutput > 0.0)
    {
        vKYR_vMulScalar (x, std::pow (mOutputTrimBase, mWetAmount.mOutput), x, n);
    }
}

// Reads mSaturationInput and writes the shaped signal to mCurveOutput. The buffer argument is not
// shaped, only delayed when oversampling is in use.
void AnalogTapeI::applyCurve (KYRAudioBuffer<double>& buffer, unsigned n)
{
    const unsigned channels = std::min (buffer.getNumChannels(), mNumChannels);
    if (! mOversampling)
    {
        for (unsigned c = 0; c < channels; ++c)
            vKYR_vTableInterpExtrapolated (mSaturationInput.getReadPointer (c), kCurveDomain, kCurveIndex, mCurve,
                                           KYRTapeData::kCurveLookupLength, mCurveOutput.getWritePointer (c), n);
        return;
    }

    constexpr KYRRange<float> domain { float (KYRTapeData::kResidualLow), float (KYRTapeData::kResidualHigh) };
    constexpr KYRRange<float> index { 0.0f, float (KYRTapeData::kCurveLookupLength - 1) };
    KYROversampler& os = mOversampling->mOversampler;
    mBaseRate.copyFrom (mSaturationInput, n);
    unsigned produced = n;
    // Without an upsampling stage, or with a block above the maximum size, the curve is applied at
    // the base rate instead.
    if (os.up.getDestCapacity() != 0 && n <= mMaxBlockSize)
    {
        unsigned upCount = 0;
        os.up.processSrc (mBaseRate, n, mUpsampled, &upCount);
        for (unsigned c = 0; c < channels; ++c)
        {
            float* u = mUpsampled.getWritePointer (c);
            vKYR_vTableInterpExtrapolated (u, domain, index, mFloatCurve.data, KYRTapeData::kCurveLookupLength, u,
                                           upCount);
        }
        os.down.processSrc (mUpsampled, upCount, mBaseRate, &produced);
    }
    else
    {
        for (unsigned c = 0; c < channels; ++c)
        {
            float* u = mBaseRate.getWritePointer (c);
            vKYR_vTableInterpExtrapolated (u, domain, index, mFloatCurve.data, KYRTapeData::kCurveLookupLength, u, n);
        }
    }
    for (unsigned c = 0; c < channels; ++c)
    {
        // a converter still priming gives fewer samples: they belong at the end of the block
        const float* in = mBaseRate.getReadPointer (c);
        double* out = mCurveOutput.getWritePointer (c);
        // With n = 512 and 480 samples produced, the first 32 outputs are zero and the 480 follow.
        // A surplus beyond n is not copied.
        const unsigned k = std::min (produced, n);
        std::fill (out, out + (n - k), 0.0);
        for (unsigned i = 0; i < k; ++i)
            out[n - k + i] = double (in[i]);
    }

    // Delays the driven signal by the converters' latency so that it lines up with the curve's
    // output when the two are combined.
    mOversampling->mLatencyDelay.write (buffer, n);
    mOversampling->mLatencyDelay.read (0u, buffer, n);
}

void AnalogTapeI::process (KYRAudioBuffer<double>& buffer, unsigned n, SharedProcessData& shared)
{
    // Later steps read element n - 1, so an empty block must not reach them. The change flags stay
    // up for the next block.
    if (n == 0)
        return;
    const unsigned channels = std::min (buffer.getNumChannels(), mNumChannels);
    KYRSIMD* simd = vKYR_simd();

    // 1. mode
    if (changed (kTapeMode))
    {
        mMode = std::clamp (int (value (kTapeMode)), 0, int (kNumTapeModes) - 1);
        setMode (mMode);
        mCurve = modeRow (mMode).curve;
        if (mOversampling)
            for (unsigned i = 0; i < KYRTapeData::kCurveLookupLength; ++i)
                mFloatCurve.data[i] = float (mCurve[i]);
        // A new curve has another output at the same bias, so the residual must be measured again
        // even if the bias stands still.
        mBiasCurveChanging = 1;
    }
    // 2.-4. response, high-passes, gains, bias
    if (changed (kTapeAmount) || changed (kTapeMode) || changed (kTapeMix) || changed (kTapeSpeed))
        updateResponse();
    // Mode and speed play no part in the gain targets, so they do not trigger this.
    if (changed (kTapeAmount) || changed (kTapeMix))
        updateGains();
    if (changed (kTapeBias))
        mBias.setBias (value (kTapeBias));

    // 5.-7. pre-stage, measured response, modulation noise
    shared.preStage.process (buffer, n);
    mEqualiser.processDoubleBuffer (buffer, n);
    shared.noise.process (buffer, n);

    // 8. drive
    mDrive.advance (n);
    mDrive.applyGain (buffer, n);
    // These ramps are advanced here but applied further down. computeDivisor, the bias update and
    // the rest test all depend on their values for this block.
    mWetGain.advance (n);
    mWetAmount.advance (n);
    mMix.advance (n);
    mPreCurveGain.advance (n);

    // 9.-11.
    mSaturationInput.copyFrom (buffer, n);
    // Only the copy is equalised; the buffer stays the driven signal that the wet part is later
    // added to.
    mRecordEq.process (mSaturationInput, n);
    computeDivisor (n);
    mBias.update (mWetAmount, n);

    // 12. the saturation path rests: only the dry high-pass (and the latency) remain
    if (! mWetAmount.isRamping() && mWetAmount.mOutput == 0.0 && ! mDrive.isRamping() && mDrive.mOutput == 1.0)
    {
        // Mix 0 with an amount above 1 does not come here, because the drive is then not 1 and
        // still has to be divided out.
        if (mWasActive != 0)
            clearState();
        mDryHighPass->processChannels (buffer.getArrayOfWritePointers(), channels, n);
        if (mOversampling)
        {
            mOversampling->mLatencyDelay.write (buffer, n);
            mOversampling->mLatencyDelay.read (0u, buffer, n);
        }
        // This early exit has to lower the flags as well, or the next block would repeat the
        // updates.
        mParameters.clearChanges();
        return;
    }

    // 13.-14. residual of the curve at the bias point, which the wet signal must not contain
    mWasActive = 1;
    if (mBias.isRamping())
        mBiasCurveChanging = 1;
    if (mBiasCurveChanging != 0)
        updateResidualAtBias (n);

    // 15.-16. curve
    for (unsigned c = 0; c < channels; ++c)
    {
        double* s = mSaturationInput.getWritePointer (c);
        // The gain comes before the bias, so the bias point itself is not scaled by it.
        mPreCurveGain.applyGain (s, n);
        mBias.addBias (s, n);
    }
    mSaturationCopy.copyFrom (mSaturationInput, n);
    applyCurve (buffer, n);

    // 17. meters: the wet signal's level against the curve's input
    if (shared.isCapturing())
    {
        // Works in its own buffer, so metering leaves the audio as it is.
        for (unsigned c = 0; c < channels; ++c)
        {
            double* m = mMeterWork.getWritePointer (c);
            std::copy (mCurveOutput.getReadPointer (c), mCurveOutput.getReadPointer (c) + n, m);
            mWetGain.applyGain (m, n);
            mWetAmount.applyGain (m, n);
            simd->vAddInPlace (mSaturationCopy.getReadPointer (c), m, n);
            shared.capture->captureRatio (m, mSaturationCopy.getReadPointer (c), n, c);
        }
    }

    // 18.-19. wet residual, limited together with the driven signal
    for (unsigned c = 0; c < channels; ++c)
    {
        double* s = mSaturationInput.getWritePointer (c);
        const double* r = mCurveOutput.getReadPointer (c);
        // Subtracting the curve's resting output makes silence give a wet signal of 0. While the
        // residual still moves, it is taken off sample by sample, afterwards as one constant.
        if (mBiasCurveChanging != 0)
            simd->vSub (r, mResidualAtBias.data, s, n);
        else
            vKYR_vAddScalar (r, -mLastResidual, s, n);
        mWetGain.applyGain (s, n);
        // The driven signal is added so that the limiter judges the sum, not the wet part alone.
        simd->vAddInPlace (buffer.getReadPointer (c), s, n);
        simd->vAbs (s, mLimiter.mLevels.getWritePointer (c), n);
    }
    // mLevels carries the absolute levels in and is used as the gain per sample afterwards.
    mLimiter.process (n);
    for (unsigned c = 0; c < channels; ++c)
    {
        double* s = mSaturationInput.getWritePointer (c);
        simd->vMulInPlace (mLimiter.mLevels.getReadPointer (c), s, n);
        // Taking the driven signal out again puts the whole gain reduction on the wet part. With
        // driven 0.8, wet 0.4 and gain 0.75, the sum 1.2 becomes 0.9 and the wet part 0.1.
        simd->vSub (s, buffer.getReadPointer (c), s, n);
    }

    // 20. mix, high-passes, bias gain, trim, divisor, distortion meter
    for (unsigned c = 0; c < channels; ++c)
        mWetAmount.applyGain (mSaturationInput.getWritePointer (c), n);
    // Wet and driven signals are filtered separately because the distortion meter needs the wet
    // part on its own.
    mDryHighPass->processChannels (buffer.getArrayOfWritePointers(), channels, n);
    mWetHighPass->processChannels (mSaturationInput.getArrayOfWritePointers(), channels, n);
    for (unsigned c = 0; c < channels; ++c)
    {
        double* s = mSaturationInput.getWritePointer (c);
        double* x = buffer.getWritePointer (c);
        // From here x is the output and s stays the wet part. Bias gain and trim go to x only,
        // while the divisor goes to both, so the meter gets the wet part with the drive
        // compensated.
        simd->vAddInPlace (s, x, n);
        mBias.applyGain (x, n);
        applyTrim (x, n);
        if (mDivisorRamping)
        {
            simd->vDiv (x, mDivisor.data, x, n);
            simd->vDiv (s, mDivisor.data, s, n);
        }
        else if (mLastDivisor != 1.0)
        {
            // A constant divisor of 1, as with unity drive, is skipped because it would change
            // nothing.
            vKYR_vDivScalar (x, mLastDivisor, x, n);
            vKYR_vDivScalar (s, mLastDivisor, s, n);
        }
        shared.thd.feed (s, c, n);
    }

    // Cleared last, as the flags are tested in several steps above and each change must be applied
    // in one block only.
    mParameters.clearChanges();
}
} // namespace KYR6102AnalogTape
