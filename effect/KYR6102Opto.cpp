/*
 * Turns the level of each block into a gain per sample and multiplies that into the audio, with
 * makeup, compensation and the dry share folded into the gain first. The setters mostly move ramp
 * targets, and process advances the ramps and does the work, through detect at the host rate or
 * detectOversampled in the HQ graph. Both leave their result in mGain, which the later steps
 * rewrite in place, so the order of those steps matters. setDriveLink reads the amount and mode
 * already stored, so it has to follow setAmount and setCompressorMode when these change.
 */
#include "effect/KYR6102Opto.h"

#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double kDbToNeper = 0.11512925464970228; // ln(10) / 20
constexpr double kMaxDriveDb = 18.0;
constexpr double kDriveRange = 6.943282347242813;    // 10^(18/20) - 1
constexpr double kDriveStepPerSecond = 46.28854898161875; // the whole range in 150 ms
constexpr double kThreshold = 0.9885530946569389;     // -0.1 dB
constexpr float kThresholdFloat = 0.9885531067848206f;
constexpr double kPreSmoothingScale = 3.9355007545577756; // +11.9 dB
constexpr float kPreSmoothingScaleFloat = 3.9355008602142334f;

struct ModeSettings
{
    // The first five values go to the gain computer, preSmoothing as its mSoftClipAmount;
    // makeupExponent stays in this section as a ramp target.
    double attack, attackFloor, release, releaseFloor, preSmoothing, makeupExponent;
};

constexpr ModeSettings kCompressor { 0.065, 0.005, 0.59, 0.005, 1.0, 0.4729189342922634 };
constexpr ModeSettings kLimiter { 0.013, 0.00025, 0.295, 0.0025, 0.0, 0.3374625311957465 };

template <typename T>
void applyMode (KYRGainComputer<T>& computer, const ModeSettings& m)
{
    computer.mAttackTime = T (m.attack);
    computer.mAttackFloor = T (m.attackFloor);
    computer.mReleaseTime = T (m.release);
    computer.mReleaseFloor = T (m.releaseFloor);
    computer.mSoftClipAmount = T (m.preSmoothing);
}

void clampRamp (KYREasingFloat<double>& ramp, double lo, double hi)
{
    ramp.mMinimum = lo;
    ramp.mMaximum = hi;
}

// Moves a ramp towards target over timeMs, whatever the distance: the range becomes the distance.
void rampOver (KYREasingFloat<double>& ramp, double target, double timeMs, double sampleRate)
{
    // An unchanged target leaves a running ramp alone and avoids a range of zero. Otherwise the
    // step is per sample: 6 dB over 50 ms at 48 kHz gives 6 * 1000 / 50 / 48000 = 0.0025, so 2400
    // samples. A time of 0 gives an infinite step.
    if (target == ramp.mTarget)
        return;
    ramp.mRange = std::abs (target - ramp.mTarget);
    ramp.mStep = timeMs == 0.0 ? std::numeric_limits<double>::infinity()
                               : ramp.mRange * 1000.0 / timeMs / sampleRate;
    ramp.setTarget (target);
}
} // namespace

KYR6102Opto::KYR6102Opto (unsigned maxBlockSize, double sampleRate, unsigned numChannels,
                          std::shared_ptr<KYRResetter> resetter, bool oversampled, unsigned gainDelaySamples)
    : mNumChannels (numChannels),
      mGain (numChannels, maxBlockSize),
      mMixedGain (numChannels, maxBlockSize),
      mOutputGain (maxBlockSize),
      mAmount (maxBlockSize, &sampleRate, resetter),
      mDrive (maxBlockSize, &sampleRate, resetter),
      mMakeupExponent (maxBlockSize, &sampleRate, resetter),
      mMix (maxBlockSize, &sampleRate, resetter),
      mCompensationDrive (maxBlockSize, &sampleRate, resetter),
      mCompensationExponent (maxBlockSize, &sampleRate, resetter),
      mSampleRate (sampleRate)
{
    if (oversampled)
    {
        mOversampling = std::make_unique<KYR6125DSP::SatOversampling<float>> (maxBlockSize, sampleRate,
                                                                              numChannels, numChannels);
        auto& os = mOversampling->mOversampler;
        const unsigned upCapacity = std::max (os.up.getDestCapacity(), maxBlockSize);
        mComputerHQ = std::make_unique<KYRGainComputer<float>> (upCapacity, sampleRate * mOversampling->mFactor,
                                                                numChannels);
        mComputerHQ->mThreshold = kThresholdFloat;
        mComputerHQ->mSoftClipScale = kPreSmoothingScaleFloat;
        mComputerHQ->mLinkChannels = true;
        // This block is used twice, for the audio going into the upsampler and for the gain coming
        // out of the downsampler, so it must hold the larger of the two.
        mFloatBlock = KYRAudioBuffer<float> (numChannels, std::max (os.down.getDestCapacity(), maxBlockSize));
        mUpsampled = KYRAudioBuffer<float> (numChannels, upCapacity);
        setGainDelay (gainDelaySamples);
    }
    else
    {
        mComputer = std::make_unique<KYRGainComputer<double>> (maxBlockSize, sampleRate, numChannels);
        mComputer->mThreshold = kThreshold;
        mComputer->mSoftClipScale = kPreSmoothingScale;
        mComputer->mLinkChannels = true;
    }

    clampRamp (mAmount, 0.0, 1.0);
    mDrive.mRange = kDriveRange;
    // The drive ramp works on linear gain, not dB, so its range and step are linear too.
    mDrive.mStep = kDriveStepPerSecond / sampleRate;
    mDrive.mMinimum = 0.0;
    mDrive.addLink (KYREasingFloat<double>::kPower, &mAmount);
    clampRamp (mMakeupExponent, 0.0, 1.0);
    mMakeupExponent.addLink (KYREasingFloat<double>::kPowerOfOther, &mDrive);
    clampRamp (mMix, 0.0, 1.0);
    mCompensationDrive.addLink (KYREasingFloat<double>::kMultiply, &mCompensationExponent);
    mCompensationDrive.addTransform (KYREasingFloat<double>::kDecibelsToGain);

    // a fresh section starts at rest on its first settings instead of ramping up from zero
    for (auto* ramp : allRamps())
        ramp->reset();
    mMix.setTarget (1.0);
    mDrive.setTarget (1.0);
    mCompensationDrive.setTarget (0.0);
    mCompensationExponent.setTarget (0.0);
    vKYR_vFill (mOutputGain.data, 1.0, maxBlockSize);

    // converters primed with silence and unity gain, gain delay full of unity: the first blocks of a
    // detect-only pass never hand the graph a zero gain to divide by
    reset();
    setCompressorMode (false);
    setAmount (1.0);
}

void KYR6102Opto::setCompressorMode (bool compressor)
{
    // Kept as a number because compensationExponent uses it as a factor to choose between the
    // limiter and compressor curves.
    mModeFlag = compressor ? 1.0 : 0.0;
    const ModeSettings& m = compressor ? kCompressor : kLimiter;
    if (mComputer)
        applyMode (*mComputer, m);
    if (mComputerHQ)
        applyMode (*mComputerHQ, m);
    mMakeupExponent.setTarget (m.makeupExponent);
}

// Splits the control at 1. Up to 1 it scales the gain reduction and the drive rests at 1; above 1
// the reduction is full and the excess becomes drive, linear in dB. An amount of 1.5 gives 0.5 *
// 18 = 9 dB, a gain of about 2.82. The unsplit value is stored for the compensation formulas.
void KYR6102Opto::setAmount (double amount)
{
    mAmountValue = amount;
    if (amount > 1.0)
    {
        mAmount.setTarget (1.0);
        mDrive.setTarget (std::exp ((amount - 1.0) * kMaxDriveDb * kDbToNeper));
    }
    else
    {
        mAmount.setTarget (amount);
        mDrive.setTarget (1.0);
    }
}

double KYR6102Opto::compensationExponent (double d, double r) const
{
    const double x = std::max (mAmountValue, 1.0);
    const double m = mModeFlag;
    if (d > 0.0)
    {
        const double lo = 0.22122696042060846 * m + 0.2613073289394379;
        const double hi = 0.6514621824026108 * m + 0.213961735367775;
        return lo + (x - 1.0) * (hi - lo);
    }
    return 1.0 + (x - 1.0) * (kMaxDriveDb / r - 1.0);
}

void KYR6102Opto::setDriveLink (double driveDb, double reference, double timeMs)
{
    const double x = std::max (mAmountValue, 1.0);
    rampOver (mCompensationDrive, driveDb, timeMs, mSampleRate);
    // Subtracting 1 turns the exponent into a factor on the drive in dB. With the limiter at
    // amount 1 and 6 dB of drive it is 0.261 - 1 = -0.739, so the linked ramp settles at about
    // -4.43 dB before its conversion to gain.
    rampOver (mCompensationExponent, std::pow (compensationExponent (driveDb, reference), x) - 1.0, timeMs,
              mSampleRate);
}

// Repeats the output gain formula of process with ramp targets instead of current values, so the
// answer does not depend on how far the ramps have moved. For the limiter at amount 1, full mix
// and 6 dB of drive, c starts at about 0.60, is inverted to 1.67, and its square root is about
// +2.2 dB.
double KYR6102Opto::estimateGainChangeDb (double driveDb, double reference) const
{
    const double x = std::max (mAmountValue, 1.0);
    double c = std::exp ((std::pow (compensationExponent (driveDb, reference), x) - 1.0) * driveDb * kDbToNeper);
    c = 1.0 / ((c - 1.0) * mAmount.mTarget * mMix.mTarget + 1.0);
    return 8.685889638065037 * std::log (std::sqrt (c));
}

std::array<KYREasingFloat<double>*, 6> KYR6102Opto::allRamps() noexcept
{
    // every linked ramp after the ramps it follows, so a jump leaves consistent outputs
    return { &mAmount, &mDrive, &mMakeupExponent, &mMix, &mCompensationExponent, &mCompensationDrive };
}

bool KYR6102Opto::anyRampMoving() const
{
    // The compensation ramps are left out: once amount or mix rests at 0, their term in the output
    // gain is multiplied by zero and cannot be heard.
    return mAmount.isRamping() || mDrive.isRamping() || mMakeupExponent.isRamping() || mMix.isRamping();
}

void KYR6102Opto::setGainDelay (unsigned samples)
{
    mGainDelaySamples = samples;
    // The HQ section keeps a delay object even for 0 samples; the host-rate section drops it and
    // hands over its gain directly.
    if (samples == 0 && ! mOversampling)
    {
        mGainDelay.reset();
        return;
    }
    mGainDelay = std::make_unique<KYRDelay<double>>();
    mGainDelay->setup (mNumChannels, mGain.getNumSamples(), samples);
    mGainDelay->setBaseDelay (samples);
    mGainDelay->fill (1.0);
}

void KYR6102Opto::reset()
{
    if (mGainDelay)
        mGainDelay->fill (1.0);
    if (mOversampling)
    {
        // The upsampler carries audio, so its rest value is 0; the downsampler carries gain, so
        // its rest value is 1.
        mOversampling->mOversampler.up.reset (0.0f);
        mOversampling->mOversampler.down.reset (1.0f);
    }
    if (mComputer)
        mComputer->reset();
    if (mComputerHQ)
        mComputerHQ->reset();
    mActive = 0;
}

void KYR6102Opto::detect (KYRAudioBuffer<double>& buffer, unsigned n)
{
    // mLevels holds the rectified input before the gain computer runs and the gain afterwards, so
    // it has to be refilled for each block.
    for (unsigned c = 0; c < mNumChannels; ++c)
        vKYR_simd()->vAbs (buffer.getReadPointer (c), mComputer->mLevels.getWritePointer (c), n);
    mComputer->process (n);
    for (unsigned c = 0; c < mNumChannels; ++c)
        std::copy_n (mComputer->mLevels.getReadPointer (c), n, mGain.getWritePointer (c));
}

void KYR6102Opto::detectOversampled (KYRAudioBuffer<double>& buffer, unsigned n)
{
    auto& os = mOversampling->mOversampler;
    // The detector's copy must be taken before the latency delay below overwrites the buffer.
    mFloatBlock.copyFrom (buffer, n);
    unsigned upCount = 0, downCount = 0;
    os.up.processSrc (mFloatBlock, n, mUpsampled, &upCount);
    for (unsigned c = 0; c < mNumChannels; ++c)
        vKYR_simd()->vAbs (mUpsampled.getReadPointer (c), mComputerHQ->mLevels.getWritePointer (c), upCount);
    mComputerHQ->process (upCount);
    os.down.processSrc (mComputerHQ->mLevels, upCount, mFloatBlock, &downCount);

    // Delays the audio by the converters' latency so that each gain value meets the sample it was
    // computed from.
    mOversampling->mLatencyDelay.write (buffer, n);
    mOversampling->mLatencyDelay.read (0u, buffer, n);

    // the converters deliver one output per input at a fixed ratio; anything short stays at unity
    const unsigned valid = std::min (downCount, n);
    for (unsigned c = 0; c < mNumChannels; ++c)
    {
        const float* g = mFloatBlock.getReadPointer (c);
        double* out = mGain.getWritePointer (c);
        for (unsigned i = 0; i < valid; ++i)
            out[i] = double (g[i]);
        std::fill (out + valid, out + n, 1.0);
    }
}

void KYR6102Opto::process (KYRAudioBuffer<double>& buffer, KYR6102MeterCapture* vuCapture,
                           KYR6102MeterCapture* optoCapture, unsigned n, bool detectOnly)
{
    if (n == 0)
        return;

    // 1-2: nothing to do once amount or mix is 0 and every ramp has come to rest
    const bool wanted = mAmount.mTarget != 0.0 && mMix.mTarget != 0.0;
    if (! wanted && ! anyRampMoving())
    {
        // The ramps skipped by anyRampMoving are also brought to their targets, so a later restart
        // does not continue an old ramp. The reset runs on the first idle block only, because it
        // clears mActive.
        for (auto* ramp : allRamps())
            ramp->jumpTo (ramp->mTarget);
        if (mActive)
            reset();
        if (mOversampling)
        {
            mOversampling->mLatencyDelay.write (buffer, n);
            mOversampling->mLatencyDelay.read (0u, buffer, n);
        }
        return;
    }

    // 3-4
    mActive = 1;
    mAmount.advance (n);
    mMix.advance (n);
    // When this is false, mMixedGain is not written and holds old data, so later steps must use
    // mGain.
    const bool mixing = mMix.isRamping() || mMix.mOutput != 1.0;
    // mDrive is linked to mAmount and needs that ramp's values for this block, so it advances
    // after it.
    mDrive.advance (n);
    mDrive.applyGain (buffer, n);

    // 5
    if (mOversampling)
        detectOversampled (buffer, n);
    else
        detect (buffer, n);

    // 6
    const double* amount = mAmount.mValues.data;
    const double* mix = mMix.mValues.data;
    for (unsigned c = 0; c < mNumChannels; ++c)
    {
        double* g = mGain.getWritePointer (c);
        double* mg = mMixedGain.getWritePointer (c);
        for (unsigned i = 0; i < n; ++i)
        {
            // Pulls the gain towards unity: a detected 0.5 with amount 0.4 becomes 0.8, and a mix
            // of 0.5 then meters it as 0.9.
            g[i] = 1.0 + amount[i] * (g[i] - 1.0);
            if (mixing)
                mg[i] = 1.0 + mix[i] * (g[i] - 1.0);
        }
    }

    // 7
    const KYRAudioBuffer<double>& metered = mixing ? mMixedGain : mGain;
    if (vuCapture != nullptr && vuCapture->isEnabled() && ! detectOnly)
        vuCapture->multiplyChannels (metered, n);
    if (optoCapture != nullptr && optoCapture->isEnabled())
        optoCapture->multiplyChannels (metered, n);

    // 8: makeup = drive^exponent
    mMakeupExponent.advance (n);
    // Lowers the gain by the makeup: at the full 18 dB of drive the limiter's exponent of 0.337
    // takes off about 6.1 dB. The ramp follows mDrive, so it has to advance after it.
    mMakeupExponent.applyInverseGain (mGain, n);

    // 9-10
    mCompensationExponent.advance (n);
    mCompensationDrive.advance (n);
    const double* comp = mCompensationDrive.mValues.data;
    const bool settled = ! mCompensationDrive.isRamping() && ! mAmount.isRamping() && ! mMix.isRamping();
    double* outGain = mOutputGain.data;
    const unsigned perSample = settled ? 1u : n;
    // The square root halves the correction in dB, as the graph applies this gain a second time
    // after the stages. At amount or mix 0 it is exactly 1. With the ramps tested above at rest,
    // one value is computed and copied across the block.
    for (unsigned i = 0; i < perSample; ++i)
        outGain[i] = std::sqrt (1.0 / ((comp[i] - 1.0) * amount[i] * mix[i] + 1.0));
    if (settled)
        vKYR_vFill (outGain, outGain[0], n);
    for (unsigned c = 0; c < mNumChannels; ++c)
        vKYR_simd()->vMulInPlace (outGain, mGain.getWritePointer (c), n);

    // 11: the dry share is the undriven input
    const double* drive = mDrive.mValues.data;
    if (mixing)
    {
        for (unsigned c = 0; c < mNumChannels; ++c)
        {
            double* g = mGain.getWritePointer (c);
            // The buffer already carries the drive, so the blend is worked out for the undriven
            // input and divided by the drive. With drive 2, gain 0.4 and mix 0.5 this gives (0.4 -
            // 0.5 + 1) / 2 = 0.45; on an input of 1, driven to 2, the result is 0.9, half of the
            // wet 0.8 plus half of the dry 1.
            for (unsigned i = 0; i < n; ++i)
                g[i] = (g[i] * drive[i] * mix[i] - mix[i] + 1.0) / drive[i];
        }
    }

    // 12
    for (unsigned c = 0; c < mNumChannels; ++c)
        vKYR_simd()->vMulInPlace (mGain.getReadPointer (c), buffer.getWritePointer (c), n);

    // 13
    if (detectOnly)
    {
        // Must follow the multiplication above, since the buffer has had its drive already. In the
        // example, 0.45 * 2 = 0.9 is the whole change from input to output.
        mDrive.applyGain (mGain, n);
        if (mGainDelay)
        {
            // Only the copy for the graph is delayed; the audio has already received the undelayed
            // gain.
            mGainDelay->write (mGain, n);
            mGainDelay->read (0u, mGain, n);
        }
    }
}
