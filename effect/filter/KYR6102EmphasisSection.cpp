/*
 * Colours a signal ahead of a nonlinear stage and takes the colour out again behind it. For each
 * block, processPre reads the change flags, moves the tilt ramp and, when due, rebuilds both tilt
 * equalisers before it filters. processDe reads no parameters and uses the state processPre left,
 * so it has to follow processPre for the same block. The flags are lowered separately through
 * clearChanges, once both passes are done.
 */
#include "effect/filter/KYR6102EmphasisSection.h"

#include <cmath>

namespace
{
constexpr unsigned kTiltFftSize = 4096;
constexpr double kTiltWindow = 0.1;
constexpr double kTiltRangeDb = 18.0;
constexpr double kTiltDbPerSecond = 45.0; // the whole range in 400 ms
constexpr double kLowHz = 20.0;
constexpr double kHighHz = 20000.0;
} // namespace

KYR6102EmphasisSection::KYR6102EmphasisSection (unsigned maxBlockSize, double sampleRate, unsigned numChannels,
                                                std::shared_ptr<KYRResetter> resetter)
    : mRebuildInterval (int32_t (std::ceil (sampleRate / 10.0))),
      mPreTilt (maxBlockSize, sampleRate, numChannels, kTiltFftSize, kTiltWindow),
      mDeTilt (maxBlockSize, sampleRate, numChannels, kTiltFftSize, kTiltWindow),
      mTiltRamp (maxBlockSize, &sampleRate, resetter),
      mLowBand (maxBlockSize, sampleRate, numChannels, true, resetter),
      mHighBand (maxBlockSize, sampleRate, numChannels, false, resetter)
{
    // Creates every key up front, because setKey and the at() lookups in processPre throw on a
    // missing one.
    for (int key = kSlopeLow; key <= kTilt; ++key)
    {
        auto& entry = mParameters[key];
        if (key == kFrequencyLow || key == kFrequencyHigh)
            entry.value = entry.previous = 1000.0;
    }
    mTiltRamp.mRange = kTiltRangeDb;
    // The step is per sample: 45 dB/s at 48 kHz is 0.0009375 dB.
    mTiltRamp.mStep = kTiltDbPerSecond / sampleRate;
}

void KYR6102EmphasisSection::processPre (KYRAudioBuffer<double>& buffer, unsigned n)
{
    const auto& p = mParameters;
    const auto changed = [&p] (int key) { return p.at (key).changed != 0; };
    const auto value = [&p] (int key) { return p.at (key).value; };

    if (changed (kFrequencyLow) || changed (kResonanceLow) || changed (kSlopeLow))
        mLowBand.setParameters (value (kFrequencyLow), value (kResonanceLow), value (kSlopeLow));
    if (changed (kFrequencyHigh) || changed (kResonanceHigh) || changed (kSlopeHigh))
        mHighBand.setParameters (value (kFrequencyHigh), value (kResonanceHigh), value (kSlopeHigh));

    if (changed (kTilt))
        mTiltRamp.setTarget (value (kTilt));
    mTiltRamp.advance (n);

    // Limits rebuilds to roughly ten per second while the tilt moves. At 48 kHz the interval is
    // 4800 samples, so with blocks of 512 a rebuild is followed by ten blocks that only count
    // down, ending at -320, and the next one may rebuild.
    if (mRebuildCountdown > 0)
    {
        mRebuildCountdown -= int32_t (n);
    }
    else if (mTiltRamp.isRamping() || ! mBuilt || mTiltRamp.mOutput != mBuiltTilt)
    {
        // the value that arrives after the ramp has ended is rebuilt too, so the tilt always lands
        const double t = mTiltRamp.mOutput;
        // The inverse reuses this offset instead of deriving its own, otherwise the pair would
        // leave a level difference.
        const double offset = mPreTilt.setTilt (t, kLowHz, kHighHz);
        mDeTilt.setInverseTilt (t, kLowHz, kHighHz, offset);
        mBuiltTilt = t;
        mBuilt = true;
        mRebuildCountdown = mRebuildInterval;
    }

    mLowBand.process (buffer, n);
    mHighBand.process (buffer, n);
    mPreTilt.process (buffer, n);
}

void KYR6102EmphasisSection::processDe (KYRAudioBuffer<double>& buffer, unsigned n)
{
    mLowBand.processInverse (buffer, n);
    mHighBand.processInverse (buffer, n);
    mDeTilt.process (buffer, n);
}

// The ramp, the countdown and the built tilt stay as they are, so no response has to be rebuilt
// afterwards.
void KYR6102EmphasisSection::reset()
{
    mPreTilt.reset();
    mDeTilt.reset();
    mLowBand.reset();
    mHighBand.reset();
}
