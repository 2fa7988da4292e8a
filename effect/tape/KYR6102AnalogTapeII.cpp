/*
 * Shapes the signal with a level-dependent gain instead of sending it through the curve itself. An
 * emphasised copy is scaled, biased and looked up in the eight-track curve, and the resulting gain
 * multiplies the signal that was not emphasised. process() first turns changed parameters into
 * filter settings and ramp targets, then advances the ramps once, derives and applies the gain,
 * and ends with the playback response, noise and two high-passes. Work buffers are reused between
 * these steps, so their order is binding.
 */
#include "effect/tape/KYR6102AnalogTapeII.h"

#include "data/tape/KYRTableLookup.h"
#include "effect/tape/KYR6102TapeResponse.h"
#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>

namespace KYR6102AnalogTape
{
namespace
{
struct EightTrackMode
{
    // Used twice with opposite signs: 9.0 gives +9 dB before the gain stage and -9 dB after it.
    double lowShelfDb;
    double emphasisHz;
    // Multiplied by the tape speed value, so 11.5 at a speed value of 2 gives 23.
    double highPassFactor;
    KYRTapeData::Response response;
};

const EightTrackMode& eightTrackMode (int mode)
{
    static constexpr EightTrackMode modes[3] { { 9.0, 160.0, 11.5, KYRTapeData::kT7 },
                                               { 10.5, 320.0, 15.0, KYRTapeData::kT8 },
                                               { 10.5, 640.0, 17.0, KYRTapeData::kT9 } };
    // any other mode (only while this model is silent) behaves as mode 7
    return modes[mode == 8 ? 1 : mode == 9 ? 2 : 0];
}

} // namespace

AnalogTapeII::Bias::Bias (const KYRAudioSetup& setup) : KYRAudioBase (setup), mCompensation (setup), mOffset (setup)
{
    // Unity and zero are also what updateBias() computes for a bias of 0, so an unbiased model has
    // nothing to ramp.
    mCompensation.jumpTo (1.0);
    mOffset.jumpTo (0.0);
}

AnalogTapeII::AnalogTapeII (const KYRAudioSetupM& setup)
    : AnalogTapeBase (setup),
      mExponent (setup.withoutResetter()),
      mEmphasised (setup.numChannels, setup.maxBlockSize),
      mCurveWork (setup.numChannels, setup.maxBlockSize),
      mGain (setup.numChannels, setup.maxBlockSize),
      mMeterWork (setup.numChannels, setup.maxBlockSize),
      mLowShelfIn (setup.numChannels, 2, setup.maxBlockSize, setup.sampleRate, true),
      mLowShelfOut (setup.numChannels, 2, setup.maxBlockSize, setup.sampleRate, true),
      mEmphasis (setup.numChannels, 2, setup.maxBlockSize, setup.sampleRate, true),
      mDeEmphasis (setup.numChannels, 2, setup.maxBlockSize, setup.sampleRate, true),
      mBias (setup.withoutResetter())
{
    setupTapeResponseEq (mEqualiser, setup, mBinFrequencies, mResponse);
    mNumBins = mBinFrequencies.count;
    mBinsSet = 1;
    // the first exponent is taken at once, so the model starts at its settings instead of ramping up
    mExponent.reset();
    for (auto& hp : mHighPass)
        hp = std::make_unique<KYRVSButterworth<double>> (setup.numChannels, 2u, setup.maxBlockSize, setup.sampleRate);
}

namespace
{
double curveRoot (double u) noexcept { return std::copysign (std::sqrt (std::abs (u)), u); }

// f(sqrt u) / u is about 1 for small u and clamped to at most 1, so the gain's low-level limit is 1.
// Where f is an exact zero (u = 0 of either sign, or u too small for the table), a sign() of 0 would
// make this 0 / 0 or flip the sign: the zero takes the sign of u, so the ratio is that limit.
double curveRatio (double f, double u) noexcept
{
    const double signedF = f == 0.0 ? std::copysign (0.0, u) : f;
    const double curve = std::copysign (std::max (std::abs (signedF), AnalogTapeII::kGainFloor), signedF);
    const double level = std::copysign (std::max (std::abs (u), AnalogTapeII::kGainFloor), u);
    // With f = 0 and u = 0 both sides are raised to the floor and the ratio is 1. A curve value
    // whose sign opposes u gives a negative ratio, which ends at the floor instead of inverting
    // the signal.
    return std::clamp (curve / level, AnalogTapeII::kGainFloor, 1.0);
}

constexpr KYRRange<double> kCurveDomain { KYRTapeData::kEightTrackLow, KYRTapeData::kEightTrackHigh };
// The last index is the length minus one, so the top of the domain meets the last entry and not
// one past it.
constexpr KYRRange<double> kCurveIndex { 0.0, double (KYRTapeData::kCurveLookupLength - 1) };
} // namespace

// Does for one value what process() does per block: signed root, table lookup, then the ratio to
// u. The caller must already have applied the level scale and the bias offset.
double AnalogTapeII::curveGain (double u) noexcept
{
    const double f = KYRTableLookup::curve (KYRTapeData::eightTrackCurve(), KYRTapeData::kCurveLookupLength,
                                            KYRTapeData::kEightTrackLow, KYRTapeData::kEightTrackHigh, curveRoot (u),
                                            false);
    return curveRatio (f, u);
}

void AnalogTapeII::setModeFilters (int mode)
{
    const EightTrackMode& m = eightTrackMode (mode);
    // The old sections go first, because the two filters below are added to whatever the cascade
    // holds. The de-emphasis mirrors both gains: 12 + 2 dB of boost on the copy faces 14 dB of cut
    // on the gain.
    mEmphasis.clearSections();
    mEmphasis.addFilter (m.emphasisHz, 12.0, 0.38, 0.0, kKYRBiquadHighShelf);
    mEmphasis.addFilter (4000.0, 2.0, 0.5, 0.0, kKYRBiquadHighShelf);
    mDeEmphasis.clearSections();
    mDeEmphasis.addFilter (m.emphasisHz, -12.0, 0.38, 0.0, kKYRBiquadHighShelf);
    mDeEmphasis.addFilter (4000.0, -2.0, 0.5, 0.0, kKYRBiquadHighShelf);
    mLowShelfIn.setFilter (60.0, m.lowShelfDb, 0.5, 0.0, kKYRBiquadLowShelf);
    mLowShelfOut.setFilter (60.0, -m.lowShelfDb, 0.5, 0.0, kKYRBiquadLowShelf);
}

void AnalogTapeII::updateResponse (int mode)
{
    const double k0 = value (kTapeAmount);
    const double k4 = value (kTapeMix);
    const double k7 = value (kTapeSpeed);
    // Amount counts only up to 1 here: mix 0.5 with amount 1.5 gives c = 0.5, and the high-passes
    // receive 1.0 as their second argument.
    const double c = k4 * std::min (k0, 1.0);
    const EightTrackMode& m = eightTrackMode (mode);
    mResponseTable = KYRTapeData::response (m.response);
    for (auto& hp : mHighPass)
        hp->setParameters (k7 * m.highPassFactor, 2.0 * c, 0.0);
    // Amount is not capped here, so mix 0.5 with amount 1.5 gives 0.75 * 1.17 = 0.8775. At mix 0
    // or amount 0 the exponent is 0, which turns the gain into 1.
    mExponent.setTarget (k0 * k4 * 1.17);

    readTapeResponse (mResponseTable, mBinFrequencies, k7, k4 * tapeAmountScale (k0), mResponse);
    mEqualiser.setResponse (mResponse.data);
}

void AnalogTapeII::updateBias (int)
{
    // Carries the same scale as the emphasised copy, because the offset is added after that
    // scaling. A bias of 0.5 gives b = 0.2512 and d = 0.5012.
    const double b = value (kTapeBias) * 2.0 * kLevelScale;
    const double d = std::copysign (std::sqrt (std::abs (b)), b);
    double e = KYRTapeData::eightTrack (d);
    // e is the curve's gain at the bias point. The fallback of 1 avoids 0 / 0 at zero bias and a
    // division by zero in the next line.
    e = (e != 0.0 && b != 0.0) ? e / b : 1.0;
    // The power is 1 / 1.17, which cancels the 1.17 in mExponent: at mix and amount 1 the
    // compensation ends up as exactly 1 / e.
    mBias.mCompensation.setTarget (std::pow (1.0 / e, 0.8547008547008548));
    mBias.mOffset.setTarget (b);
}

// Parameters and the exponent and bias ramps keep their values; only filter memory is dropped.
void AnalogTapeII::clearFilters()
{
    mLowShelfIn.reset();
    mLowShelfOut.reset();
    mEmphasis.reset();
    mDeEmphasis.reset();
    for (auto& hp : mHighPass)
        hp->reset();
    mEqualiser.reset();
}

void AnalogTapeII::process (KYRAudioBuffer<double>& buffer, unsigned n, SharedProcessData& shared)
{
    // Returning here leaves the change flags set, so pending settings wait for the next block that
    // has samples.
    if (n == 0)
        return;
    const unsigned channels = std::min (buffer.getNumChannels(), mNumChannels);
    const int mode = int (value (kTapeMode));
    KYRSIMD* simd = vKYR_simd();

    if (changed (kTapeMode))
        setModeFilters (mode);
    if (changed (kTapeMode) || changed (kTapeMix) || changed (kTapeAmount) || changed (kTapeSpeed))
        updateResponse (mode);
    if (changed (kTapeBias) || changed (kTapeMode))
        updateBias (mode);

    // The ramps advance once per block, outside the channel loops, so that all channels get the
    // same ramp values.
    mBias.mCompensation.advance (n);
    mBias.mOffset.advance (n);
    mExponent.advance (n);

    mHighPass[0]->processChannels (buffer.getArrayOfWritePointers(), channels, n);
    mLowShelfIn.process (buffer, n);

    // The emphasis acts on this copy alone; it decides the gain but is not heard directly.
    mEmphasised.copyFrom (buffer, n);
    mEmphasis.process (mEmphasised, n);

    for (unsigned c = 0; c < channels; ++c)
    {
        double* u = mEmphasised.getWritePointer (c);
        double* f = mCurveWork.getWritePointer (c);
        double* g = mGain.getWritePointer (c);
        vKYR_vMulScalar (u, kLevelScale, u, n);
        mBias.mOffset.addTo (u, n);
        // The root goes into a separate buffer because curveRatio() still needs u after the lookup
        // has overwritten f.
        for (unsigned i = 0; i < n; ++i)
            f[i] = curveRoot (u[i]);
        vKYR_vTableInterp (f, kCurveDomain, kCurveIndex, KYRTapeData::eightTrackCurve(), KYRTapeData::kCurveLookupLength,
                           f, n);
        for (unsigned i = 0; i < n; ++i)
            g[i] = curveRatio (f[i], u[i]);
    }

    // The filter runs over the gain as if it were audio: high shelves leave its steady part alone
    // and reduce its fast movement.
    mDeEmphasis.process (mGain, n);

    if (shared.isCapturing())
    {
        // The meter gets the curve's gain with the exponent but without compensation and trim, so
        // this copy must be taken before those are applied.
        mMeterWork.copyFrom (mGain, n);
        for (unsigned c = 0; c < channels; ++c)
            mExponent.applyPower (mMeterWork.getWritePointer (c), n);
        shared.capture->multiplyChannels (mMeterWork, n);
    }

    mBias.mCompensation.applyGain (mGain, n);
    for (unsigned c = 0; c < channels; ++c)
    {
        double* g = mGain.getWritePointer (c);
        vKYR_vMulScalar (g, kTrim, g, n);
        // The power comes last so that it also covers compensation and trim; the 1 / 1.17 in
        // updateBias() relies on this.
        mExponent.applyPower (g, n);
    }

    for (unsigned c = 0; c < channels; ++c)
    {
        double* x = buffer.getWritePointer (c);
        double* wet = mCurveWork.getWritePointer (c);
        double* y = mEmphasised.getWritePointer (c);
        // The product goes to a spare buffer first, since the THD feed needs the difference
        // between it and the unchanged input.
        simd->vMul (x, mGain.getReadPointer (c), y, n);
        simd->vSub (y, x, wet, n);
        std::copy (y, y + n, x);
        shared.thd.feed (wet, c, n);
    }

    mLowShelfOut.process (buffer, n);
    mEqualiser.processDoubleBuffer (buffer, n);
    // Noise enters after the playback response, which therefore does not colour it, but before the
    // two output high-passes, which do.
    shared.noise.process (buffer, n);

    mHighPass[1]->processChannels (buffer.getArrayOfWritePointers(), channels, n);
    mHighPass[2]->processChannels (buffer.getArrayOfWritePointers(), channels, n);

    mParameters.clearChanges();
}
} // namespace KYR6102AnalogTape
