#include "effect/tape/KYR6102TapeNoise.h"

#include "effect/tape/KYR6102TapeModeSpec.h"
#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KYR6102AnalogTape
{
namespace
{
constexpr double kDbToLog = 0.11512925464970228;
// +24 dB as a factor: the levels' full range, covered in 500 ms.
constexpr double kLevelRange = 15.848931924611133;
constexpr double kLevelStepPerSecond = 31.697863849222266;
constexpr double kHissScale = 0.0010000000000000009;

struct Shelf
{
    double frequency, gain, q;
};

struct NoiseFilters
{
    Shelf signalShelf;     // low shelf
    double bandFrequency, bandQ;
    Shelf hiss[3];         // low shelf, high shelf, high shelf
};

constexpr double kRootHalf = 0.7071067811865476;

constexpr NoiseFilters kReel { { 1000.0, -29.0, 0.2 }, 32.0, 2.0,
                               { { 220.0, 17.0, kRootHalf }, { 8000.0, 4.5, 0.5 }, { 28000.0, -12.0, kRootHalf } } };

// Indexed by internal mode; the eight-track modes share the reel's filters.
constexpr NoiseFilters kFilters[kNumTapeModes] {
    kReel,
    { { 1000.0, -36.0, 0.5 }, 75.0, 1.8, { { 330.0, 22.0, 0.43 }, { 8000.0, 3.0, 0.5 }, { 28000.0, -12.0, kRootHalf } } },
    { { 1000.0, -45.0, 0.7 }, 50.0, 2.0, { { 420.0, 19.5, 0.5 }, { 19000.0, 5.5, 1.3 }, { 34000.0, -18.0, 1.0 } } },
    { { 2400.0, -42.5, 0.9 }, 40.0, 0.5, { { 370.0, 18.25, 0.6 }, { 19500.0, 8.25, 2.0 }, { 30000.0, -13.0, 1.0 } } },
    { { 1000.0, -45.0, 0.7 }, 50.0, 2.0, { { 420.0, 19.5, 0.5 }, { 19000.0, 5.5, 1.3 }, { 13600.0, -12.0, 1.0 } } },
    { { 2400.0, -42.5, 0.9 }, 40.0, 0.5, { { 370.0, 18.25, 0.6 }, { 19500.0, 8.25, 2.0 }, { 12000.0, -13.0, 1.0 } } },
    { { 1000.0, -29.0, 0.2 }, 32.0, 2.0, { { 60.0, -12.0, 2.0 }, { 1600.0, -34.0, 1.0 }, { 14000.0, -8.0, 1.0 } } },
    kReel,
    kReel,
    kReel,
};

void configureLevel (KYREasingFloat<double>& ramp, double sampleRate)
{
    ramp.mRange = kLevelRange;
    ramp.mStep = kLevelStepPerSecond / sampleRate;
}
} // namespace

TapeNoise::TapeNoise (const KYRAudioSetupM& setup, const TapeParameterMap* stageMap,
                      std::shared_ptr<KYREasingFloat<double>> gainCompensation)
    : KYRAudioBaseM (setup),
      mStageMap (stageMap),
      mNoise (setup.numChannels, setup.maxBlockSize),
      mModulationLevel (setup.maxBlockSize, setup.sampleRate),
      mHissLevel (setup.maxBlockSize, setup.sampleRate),
      mGenerator (setup.maxBlockSize),
      mHissEq (setup.numChannels, 3, setup.maxBlockSize, setup.sampleRate, false),
      mSignalCopy (setup.numChannels, setup.maxBlockSize),
      mModulationNoise (setup.numChannels, setup.maxBlockSize),
      mSignalShelf (setup.numChannels, 1, setup.maxBlockSize, setup.sampleRate, false),
      mNoiseBandPass (setup.numChannels, 1, setup.maxBlockSize, setup.sampleRate, false),
      mGainCompensation (std::move (gainCompensation))
{
    configureLevel (mModulationLevel, setup.sampleRate);
    configureLevel (mHissLevel, setup.sampleRate);
    // the graph's compensation must not turn the hiss up or down with the signal
    mHissLevel.addLink (KYREasingFloat<double>::kDivide, mGainCompensation.get());
    setFilters (0);
}

void TapeNoise::setFilters (int mode)
{
    const NoiseFilters& f = kFilters[std::clamp (mode, 0, int (kNumTapeModes) - 1)];
    mSignalShelf.setFilter (f.signalShelf.frequency, f.signalShelf.gain, f.signalShelf.q, 0.0, kKYRBiquadLowShelf);
    mNoiseBandPass.setFilter (f.bandFrequency, 0.0, f.bandQ, 0.0, kKYRBiquadBandPass);
    mHissEq.clearSections();
    mHissEq.addFilter (f.hiss[0].frequency, f.hiss[0].gain, f.hiss[0].q, 0.0, kKYRBiquadLowShelf);
    mHissEq.addFilter (f.hiss[1].frequency, f.hiss[1].gain, f.hiss[1].q, 0.0, kKYRBiquadHighShelf);
    mHissEq.addFilter (f.hiss[2].frequency, f.hiss[2].gain, f.hiss[2].q, 0.0, kKYRBiquadHighShelf);
}

void TapeNoise::updateParameters()
{
    const TapeParameterMap& map = *mStageMap;
    const auto& noise = map.at (kTapeNoiseDb);
    const auto& amount = map.at (kTapeAmount);
    const auto& mode = map.at (kTapeMode);
    const auto& mix = map.at (kTapeMix);
    if (! (noise.changed || amount.changed || mode.changed || mix.changed))
        return;

    // constant noise density per hertz across sample rates
    const double s = std::sqrt (getSampleRate() / 96000.0);
    const double l = std::min (double (amount.value), 1.0) * double (mix.value);
    const double n = noise.value;
    const TapeModeSpec& row = tapeModeSpec (std::size_t (std::clamp (int (mode.value), 0, int (kNumTapeModes) - 1)));

    double hiss = 0.0;
    double modulation = 0.0;
    if (l != 0.0 && n != -std::numeric_limits<double>::infinity())
    {
        hiss = std::exp ((n + row.hissDb) * kDbToLog) * s;
        // the modulation noise never rises above its 0 dB level
        modulation = std::exp ((std::min (std::max (n, -96.0), 0.0) + row.modulationNoiseDb) * kDbToLog) * s;
    }
    mHissLevel.setTarget (hiss * l);
    mModulationLevel.setTarget (modulation * l);

    if (mode.changed)
        setFilters (int (mode.value));
}

void TapeNoise::reset()
{
    mHissEq.reset();
    mSignalShelf.reset();
    mNoiseBandPass.reset();
    mHissActive = 0;
    mNoiseRunning = 0;
}

bool TapeNoise::isSilent() const noexcept
{
    // a level that rests at 0 stays there through this block: its target came before the model ran
    const auto resting = [] (const KYREasingFloat<double>& level) { return ! level.isRamping() && level.mCurrent == 0.0; };
    return resting (mModulationLevel) && resting (mHissLevel);
}

void TapeNoise::process (KYRAudioBuffer<double>& buffer, unsigned n)
{
    if (n == 0)
        return;
    if (isSilent())
    {
        // Neither noise can be heard in this block: no noise is made or filtered (the generator
        // waits, so a noise switched on later is another draw than one made all along), and the
        // noise filters start from rest when it comes back.
        mModulationLevel.advance (n);
        if (mNoiseRunning != 0)
        {
            mSignalShelf.reset();
            mNoiseBandPass.reset();
            mNoiseRunning = 0;
        }
        return;
    }
    mNoiseRunning = 1;
    KYRSIMD* simd = vKYR_simd();
    const unsigned channels = std::min (buffer.getNumChannels(), mNumChannels);

    mSignalCopy.copyFrom (buffer, n);
    mSignalShelf.process (mSignalCopy, n);

    mGenerator.process (mNoise, n);

    // de-interleave: even-indexed samples first, odd-indexed after them
    const unsigned half = n / 2;
    const unsigned rest = n - half;
    const unsigned odd = n / 2; // odd-indexed samples inside the block
    for (unsigned c = 0; c < channels; ++c)
    {
        const double* noise = mNoise.getReadPointer (c);
        double* out = mModulationNoise.getWritePointer (c);
        vKYR_vCopyStrided (noise, 2, out, 1, half);
        vKYR_vCopyStrided (noise + 1, 2, out + half, 1, odd);
        // an odd block has one more place than odd samples: the block's last (even) sample fills it
        if (rest > odd)
            out[n - 1] = noise[n - 1];
    }

    mNoiseBandPass.process (mModulationNoise, n);
    mModulationLevel.advance (n);
    if (! mModulationLevel.isRamping() && mModulationLevel.mOutput == 0.0)
        return;
    mModulationLevel.applyGain (mModulationNoise, n);

    for (unsigned c = 0; c < channels; ++c)
        simd->vMulAdd (mSignalCopy.getReadPointer (c), mModulationNoise.getReadPointer (c), buffer.getWritePointer (c),
                       buffer.getWritePointer (c), n);
}

void TapeNoise::addHiss (KYRAudioBuffer<double>& buffer, unsigned n)
{
    if (n == 0)
        return;
    mHissLevel.advance (n);
    if (mHissLevel.mOutput != 0.0 || mHissLevel.isRamping())
    {
        mHissEq.process (mNoise, n);
        mHissLevel.applyGain (mNoise, n);
        const unsigned channels = std::min (buffer.getNumChannels(), mNumChannels);
        for (unsigned c = 0; c < channels; ++c)
            vKYR_vMulScalarAdd (mNoise.getReadPointer (c), kHissScale, buffer.getReadPointer (c),
                                buffer.getWritePointer (c), n);
        mHissActive = 1;
    }
    else if (mHissActive != 0)
    {
        mHissEq.reset();
        mHissActive = 0;
    }
}
} // namespace KYR6102AnalogTape
