/*
 * Computes a gain per sample and channel from the high-passed level and multiplies the signal by
 * it. The level is taken to dB, run through a knee curve that a shared random walk keeps moving,
 * converted back to a factor, smoothed and low-passed. The depth then scales only the gain's
 * distance from 1, so depth 0 means no change. Once the depth rests at 0 the stage clears its
 * filters a single time and skips all further work.
 */
#include "effect/tape/KYR6102DynamicPreStage.h"

#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>

namespace KYR6102AnalogTape
{
namespace
{
constexpr double kCeilingDb = -12.0;
constexpr double kMakeupProbeDb = -20.0;
constexpr double kGainFloorDb = -15.0;
// Equals -120 dB and keeps digital silence out of the logarithm.
constexpr double kLevelFloor = 1.0000000000000012e-6;
// ln 50: the smoother covers 98 % of a step in its time constant.
constexpr double kLn50 = 3.912023005428145;
} // namespace

DynamicPreStage::DynamicPreStage (unsigned maxBlockSize, double sampleRate, unsigned numChannels,
                                  std::shared_ptr<KYRResetter> resetter)
    : KYRResettable (std::move (resetter)),
      mSampleRate (sampleRate),
      mWalkStep (100.0 / sampleRate),
      mGain (numChannels, maxBlockSize),
      mKnee (numChannels, maxBlockSize),
      mSmoothed (numChannels, 0.0),
      mLevel (numChannels, maxBlockSize),
      mDetectorHighPass (numChannels, 1, maxBlockSize, sampleRate, false),
      mGainLowPass (numChannels, 1, maxBlockSize, sampleRate, false),
      mDepth (maxBlockSize, sampleRate)
{
    mDetectorHighPass.setFilter (160.0, 0.0, 0.7071067811865476, 1.0, kKYRBiquadButterworthHighPass);
    mGainLowPass.setFilter (1000.0, 0.0, 0.7071067811865476, 2.0, kKYRBiquadButterworthLowPass);
    mDepth.mRange = 1.0;
    // A rate of 13.33 per second corresponds to the full range of 0 to 1 in 75 ms.
    mDepth.mStep = 13.333333333333334 / sampleRate;
    mDepth.mMinimum = 0.0;
    mDepth.mMaximum = 1.0;
    mDepth.jumpTo (0.0);
}

void DynamicPreStage::seed (unsigned s)
{
    mRandom.seed (s);
    mWalk = 0.0;
}

void DynamicPreStage::clearFilters()
{
    mDetectorHighPass.reset();
    mGainLowPass.reset();
    mActive = 0;
}

void DynamicPreStage::reset()
{
    // The random walk and the depth are left as they are; only seed() restarts the walk.
    clearFilters();
    // the smoothed gain follows the level with up to 50 ms of memory: after a reset it starts where
    // a new stage starts
    std::fill (mSmoothed.begin(), mSmoothed.end(), 0.0);
}

DynamicPreStage::KneePoint DynamicPreStage::kneeCurve (double x, double T, double f, double g) noexcept
{
    if (x > T)
        return { T, 1.0 };
    if (x < f)
        return { (x - f) * g + f, 0.0 };
    const double t = (x - f) / (T - f);
    const double c = 1.0 - 2.0 * g;
    // The cubic meets both neighbours without a step or a kink: at t = 0 it has value f and slope
    // g, at t = 1 value T and slope 0. With f = -40, T = -12 and g = 1.2, an input of -20 dB has t
    // = 0.714 and gives about -15.6 dB.
    const double y = ((((-3.0 - c) * 0.5 * t + (c + 2.0)) * t + (1.0 - c) * 0.5) * t) * (T - f) + f;
    return { y, t };
}

void DynamicPreStage::process (KYRAudioBuffer<double>& buffer, unsigned n)
{
    if (n == 0)
        return;
    mDepth.advance (n);
    // The ramp test matters because a depth on its way up may still read 0.
    if (! mDepth.isRamping() && mDepth.mOutput == 0.0)
    {
        if (mActive != 0)
            clearFilters();
        return;
    }
    mActive = 1;

    const unsigned channels = std::min (buffer.getNumChannels(), mLevel.getNumChannels());
    KYRSIMD* simd = vKYR_simd();
    mLevel.copyFrom (buffer, n);
    mDetectorHighPass.process (mLevel, n);
    for (unsigned c = 0; c < channels; ++c)
    {
        double* level = mLevel.getWritePointer (c);
        simd->vAbs (level, level, n);
        vKYR_vLowerBound (level, kLevelFloor, level, n);
        vKYR_vAmpToDb (level, level, n);
    }

    for (unsigned i = 0; i < n; ++i)
    {
        mWalk = std::clamp (mWalk + mRandom.uniform (-mWalkStep, mWalkStep), mWalkLow, mWalkHigh);
        // e places the knee: 0 gives f = -40 and g = 1.2, 1 gives f = -25 and g = 2.2.
        const double e = std::clamp (mWalk * mWanderRange, 0.0, 1.0) + mKneeOffset;
        const double g = e * e * e + 1.2;
        const double f = 15.0 * e - 40.0;
        const double y20 = kneeCurve (kMakeupProbeDb, kCeilingDb, f, g).y;
        // Makeup is half of what the curve takes from a -20 dB signal, at most 6 dB. At e = 0 the
        // curve lifts that level to -15.6 dB, so makeup is 0.
        const double makeup = std::clamp (kMakeupProbeDb - y20, 0.0, 12.0) * 0.5;
        for (unsigned c = 0; c < channels; ++c)
        {
            const double x = mLevel.getReadPointer (c)[i];
            const KneePoint p = kneeCurve (x, kCeilingDb, f, g);
            mKnee.getWritePointer (c)[i] = p.t;
            // Below the knee a slope above 1 pushes quiet input down: at e = 0, -60 dB becomes -64
            // dB. The floor stops this at -15 dB.
            mGain.getWritePointer (c)[i] = makeup + std::max (p.y - x, kGainFloorDb);
        }
    }

    for (unsigned c = 0; c < channels; ++c)
    {
        double* gain = mGain.getWritePointer (c);
        const double* knee = mKnee.getReadPointer (c);
        vKYR_vDbToAmp (gain, gain, n);
        double s = mSmoothed[c];
        for (unsigned i = 0; i < n; ++i)
        {
            const double b = gain[i];
            const double t = knee[i];
            // falling gain (attack) is faster the deeper into the knee, rising (release) slower
            const double time = b <= s ? 0.015 - 0.011 * t : 0.049 * t + 0.001;
            s = std::exp (-kLn50 / (time * mSampleRate)) * (s - b) + b;
            // Subtracting 1 makes the low-pass's rest state mean unity gain. A smoothed gain of
            // 0.5 at depth 0.5 becomes -0.25, and adding 1 back gives 0.75.
            gain[i] = s - 1.0;
        }
        mSmoothed[c] = s;
        mGainLowPass.getChannel (c).process (gain, n);
        mDepth.applyGain (gain, n);
        vKYR_vAddScalar (gain, 1.0, gain, n);
        simd->vMulInPlace (gain, buffer.getWritePointer (c), n);
    }
}
} // namespace KYR6102AnalogTape
