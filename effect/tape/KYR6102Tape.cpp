/*
 * Runs the whole tape stage for one block. process() passes changed parameters to both models,
 * carries out pending reseeds, updates the pre-stage and noise, and lets the switcher run the
 * entry for the current mode; wow and hiss follow. Changes travel as flags in mParameters, which
 * several steps read, so they are cleared only at the end. Both models share mShared, and a delay
 * lines the second one up with the first one's oversampling latency.
 */
#include "effect/tape/KYR6102Tape.h"

#include "effect/tape/KYR6102TapeModeSpec.h"

#include <algorithm>

namespace KYR6102AnalogTape
{
namespace
{
enum WowParameter : unsigned
{
    kWowRate = KYR6117DSP::kRate,
    kWowDepth = KYR6117DSP::kDepth
};

// The map holds the mode as a float; anything outside the table falls back to its nearest row.
unsigned modeOf (const TapeParameterMap& map)
{
    // The fraction is cut off before clamping: 7.9 selects row 7, and a negative value selects row
    // 0.
    const int mode = static_cast<int> (map.at (kTapeMode).value);
    return static_cast<unsigned> (std::clamp (mode, 0, static_cast<int> (Tape::kNumModes) - 1));
}
} // namespace

Tape::Tape (unsigned maxBlockSize, double sampleRate, unsigned numChannels, std::shared_ptr<KYRResetter> resetter,
            unsigned seed, bool oversampled, std::shared_ptr<KYREasingFloat<double>> gainCompensation)
    : mSeed (seed),
      mSwitcher (KYRAudioSetup (maxBlockSize, sampleRate, resetter)),
      mTapeI (KYRAudioSetupM (numChannels, maxBlockSize, sampleRate, resetter), oversampled),
      mTapeII (KYRAudioSetupM (numChannels, maxBlockSize, sampleRate, resetter)),
      mShared (KYRAudioSetupM (numChannels, maxBlockSize, sampleRate, resetter), &mParameters,
               std::move (gainCompensation))
{
    // The map must hold its parameters before the models copy from it.
    initTapeParameters (mParameters);
    mTapeI.copyParameters (mParameters);
    mTapeII.copyParameters (mParameters);

    mSwitcher.mFadeOutMs = kFadeMs;
    mSwitcher.mFadeInMs = kFadeMs;
    mSwitcher.mModels.reserve (kNumModes);
    // The position in the list is the mode number that setModel() later receives, so each mode
    // needs its own entry even though many run the same model. The lambdas keep this object's
    // address, so it must not move.
    for (unsigned mode = 0; mode < kNumModes; ++mode)
    {
        if (isModelTwo (mode))
            mSwitcher.mModels.emplace_back ([this] (KYRAudioBuffer<double>& buffer, unsigned n, SharedProcessData& shared)
                                            { runModelTwo (buffer, n, shared); });
        else
            mSwitcher.mModels.emplace_back ([this] (KYRAudioBuffer<double>& buffer, unsigned n, SharedProcessData& shared)
                                            { mTapeI.process (buffer, n, shared); });
    }

    // The starting mode comes from the switcher, so the models agree with the entry that will
    // actually run.
    const auto current = static_cast<float> (mSwitcher.mCurrentModel);
    mTapeI.setParameter (kTapeMode, current);
    mTapeII.setParameter (kTapeMode, current);

    if (oversampled && mTapeI.getLatency() > 0)
    {
        // The second model does not oversample. Delaying it by the first one's latency keeps the
        // stage's delay equal across a switch.
        mModelTwoDelay.setup (numChannels, maxBlockSize, mTapeI.getLatency());
        mModelTwoDelay.setBaseDelay (mTapeI.getLatency());
    }
}

void Tape::setWow (std::shared_ptr<KYR6117DSP> wow)
{
    mWow = std::move (wow);
    // A new wow object has not seen the current settings, so the next block sends rate and depth
    // even if nothing changed.
    mWowPending = true;
}

void Tape::reseed() noexcept
{
    // Only marks the request; process() does the seeding before the generators run, with the same
    // mSeed, so the random sequences repeat.
    mReseedNoise = 1;
    mReseedPreStage = 1;
}

void Tape::reset()
{
    mShared.thd.reset();
    mTapeI.clearState();
    mTapeI.clearFilters();
    mTapeI.reset();
    // AnalogTapeII::reset() does nothing, so its filters have to be cleared by name.
    mTapeII.clearFilters();
    mShared.preStage.reset();
    mShared.noise.reset();
    if (mModelTwoDelay.isPrepared())
        mModelTwoDelay.clear();
}

void Tape::runModelTwo (KYRAudioBuffer<double>& buffer, unsigned n, SharedProcessData& shared)
{
    mTapeII.process (buffer, n, shared);
    if (mModelTwoDelay.isPrepared())
    {
        // Write comes before read, because the delayed output replaces the input in the same
        // buffer.
        mModelTwoDelay.write (buffer, n);
        mModelTwoDelay.read (0u, buffer, n);
    }
}

void Tape::updatePreStage()
{
    const auto& map = mParameters;
    if (! (map.at (kTapeMode).changed || map.at (kTapeMix).changed || map.at (kTapeAmount).changed))
        return;
    const TapeModeSpec& row = tapeModeSpec (modeOf (map));
    const double depth = double (map.at (kTapeMix).value) * double (map.at (kTapeAmount).value) * row.preStageDepth;
    // Amount may push the product past 1: mix 1, amount 1.5 and a row depth of 0.8 give 1.2, which
    // is held at 1.
    mShared.preStage.setDepth (std::min (depth, 1.0));
    mShared.preStage.setKneeOffset (row.preStageOffset);
    // Offset plus wander stays within 1: an offset of 0.7 with a wander of 0.5 is cut to 0.3. This
    // bounds the knee start and slope in the pre-stage.
    mShared.preStage.setWanderRange (std::min (row.preStageWander, 1.0 - row.preStageOffset));
}

// mWow must be set; process() checks that before calling.
void Tape::updateWow (bool force)
{
    const auto& map = mParameters;
    const auto& mode = map.at (kTapeMode);
    const auto& amount = map.at (kTapeAmount);
    const auto& mix = map.at (kTapeMix);
    const auto& wowAmount = map.at (kTapeWowAmount);
    const auto& wowSpeed = map.at (kTapeWowSpeed);

    if (force || mode.changed || wowSpeed.changed)
        mWow->setParameter (kWowRate, wowSpeed.value * tapeModeSpec (modeOf (map)).wowSpeedFactor, true);
    // Amount counts up to 1 here: wow amount 0.5, amount 1.5 and mix 0.8 give 0.5 * 100 * 0.8 =
    // 40.
    if (force || amount.changed || mix.changed || wowAmount.changed)
        mWow->setParameter (kWowDepth, wowAmount.value * (std::min (amount.value, 1.0f) * 100.0f * mix.value), true);
}

void Tape::process (KYRAudioBuffer<double>& buffer, KYR6102MeterCapture* capture, unsigned numSamples)
{
    mShared.capture = capture;
    // an unchanged map would set every model key to the value it already holds
    if (mParameters.anyChanged())
    {
        mTapeI.copyParameters (mParameters);
        mTapeII.copyParameters (mParameters);
    }

    if (mReseedNoise)
    {
        mShared.noise.getGenerator().seed (mSeed);
        mReseedNoise = 0;
    }
    if (mReseedPreStage)
    {
        mShared.preStage.seed (mSeed);
        mReseedPreStage = 0;
    }

    updatePreStage();
    mShared.noise.updateParameters();

    if (mParameters.at (kTapeMode).changed)
        mSwitcher.setModel (modeOf (mParameters));

    // The models take their mode from the switcher's current entry, not from the requested value
    // in the map. The delay is cleared too, so no audio from its earlier use comes out.
    if (mSwitcher.mSwitchedThisBlock)
    {
        const auto current = static_cast<float> (mSwitcher.mCurrentModel);
        mTapeI.setParameter (kTapeMode, current);
        mTapeII.setParameter (kTapeMode, current);
        mTapeI.reset();
        mTapeII.reset();
        if (mModelTwoDelay.isPrepared())
            mModelTwoDelay.clear();
    }

    mSwitcher.process (buffer, numSamples, mShared);

    if (mWow)
    {
        updateWow (mWowPending);
        mWowPending = false;
        mWow->process64 (buffer, buffer, nullptr, numSamples);
    }

    // Hiss is added after the wow, so its pitch does not waver with the signal.
    mShared.noise.addHiss (buffer, numSamples);
    mParameters.clearChanges();
}
} // namespace KYR6102AnalogTape
