// The parameter mapping, case by case: noise taper, tube and tape mode lists, Master Mix scaling,
// the automatic gain compensation, the Wow/Ripple switch and the wow engine's randomisation.

#include "GraphFixture.h"
#include "definition/QMXParameterHelpers.h"
#include "effect/tape/KYR6102TapeModeSpec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace graphtest;

namespace
{
using Tube = KYR6102AnalogTube;
namespace Tape = KYR6102AnalogTape;

// The mapping runs at the start of a block: one short block of silence applies the settings.
void apply (GraphRig& g, const Settings& s)
{
    // Parameter values stay in the rig between calls, so a later apply lists just the controls it
    // changes and inherits the rest. Several tests below depend on this.
    g.set (s);
    g.run (16, constant (0.0f), 16);
}

float tubeKey (GraphRig& g, int key) { return g.dsp->getStages().mTube.mParameters.at (key).value; }
float tapeKey (GraphRig& g, int key) { return g.dsp->getStages().mTape.getParameters().at (key).value; }
float emphasisKey (GraphRig& g, int key) { return float (g.dsp->getFilterSection().mEmphasis.getParameters().at (key).value); }
float wowParameter (GraphRig& g, unsigned index) { return g.dsp->getWow()->getParameterValue (index); }
// Reads the ramp's target and not its current value, so the 16 samples that apply runs are enough
// and no settling time is needed.
double compensationDb (GraphRig& g) { return g.dsp->getCompensationRamp().mTarget; }
} // namespace

TEST (GraphMapping, NoiseControlsFollowTheTaper)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Pairs of control value and expected level in dB. Zero means silence, hence minus infinity,
    // and the top of the range reaches +24 dB.
    const std::pair<float, float> cases[] = { { 0.0f, -inf }, { 1.0f, -94.1f }, { 10.0f, -78.1f }, { 50.0f, -23.3f }, { 100.0f, 24.0f } };
    GraphRig g (48000.0);
    for (const auto& [control, db] : cases)
    {
        // Both noise controls get the same value because the tube and the tape are expected to
        // share one taper.
        apply (g, { { kTubeNoise, control }, { kTapeNoise, control } });
        for (float got : { tubeKey (g, Tube::kNoiseDb), tapeKey (g, Tape::kTapeNoiseDb) })
        {
            // Subtracting two equal infinities gives NaN, so a tolerance is meaningless here and
            // silence is compared exactly.
            if (std::isinf (db))
                EXPECT_EQ (got, db) << control;
            else
                EXPECT_NEAR (got, db, 0.05f) << control;
        }
    }
}

TEST (GraphMapping, ModeListsSwapTheEl34AndEightTrackEntries)
{
    // (parameter value, internal tube mode, internal tape mode)
    const int cases[][3] = { { 0, 0, 0 }, { 5, 5, 5 }, { 6, 7, 6 }, { 7, 6, 9 }, { 8, 8, 8 }, { 9, 0, 7 }, { 10, 0, 0 }, { 31, 0, 0 } };
    // One rig serves the whole table, so each row also checks that the mode can be changed on a
    // running graph.
    GraphRig g (48000.0);
    for (const auto& k : cases)
    {
        // The two lists have different lengths and swaps. Value 9, for instance, is past the end
        // of the tube list and falls back to mode 0, while the tape list turns it into mode 7.
        // Values 10 and 31 fall back to 0 in both.
        apply (g, { { kTubeMode, float (k[0]) }, { kTapeMode, float (k[0]) } });
        EXPECT_EQ (tubeKey (g, Tube::kMode), float (k[1])) << k[0];
        EXPECT_EQ (tapeKey (g, Tape::kTapeMode), float (k[2])) << k[0];
    }
}

// The compensation takes its drive factors from the internal mode's constants and the tape rows.
TEST (GraphMapping, CompensationUsesTheSelectedModesConstants)
{
    GraphRig g (48000.0);
    // "EL34 Lo" at 150 %, Drive +12 dB, tape off, opto after everything: 12 x F^1.5
    apply (g, { { kDrive, 50.0f }, { kTubeMode, 6.0f }, { kTubeAmount, 150.0f }, { kTapeOn, 0.0f }, { kOptoPosition, 2.0f } });
    // The midpoint of the two constants is about 0.8929; raised to 1.5 it gives about 0.8437, so
    // 12 dB of drive expects a target near -10.124 dB. Control value 6 is internal mode 7, so
    // looking the constants up by the raw control value would pick the wrong mode.
    const double d = 0.8949896693229675, c = 0.8907718062400818;
    EXPECT_NEAR (compensationDb (g), -12.0 * std::pow (d + (c - d) * 0.5, 1.5), 1e-3);

    // tape choices "8 Track Hi" and "8 Track Lo" at 100 %: rows 9 and 7, 12 x U
    for (const auto& [choice, row] : { std::pair { 7.0f, 9u }, std::pair { 9.0f, 7u } })
    {
        // With the tube off, the tape alone sets the factor. Drive is still at +12 dB and the opto
        // still at position 2 from the first apply.
        apply (g, { { kTubeOn, 0.0f }, { kTapeOn, 1.0f }, { kTapeMode, choice } });
        EXPECT_NEAR (compensationDb (g), -12.0 * Tape::tapeModeSpec (row).compensationAtUnity, 1e-3) << choice;
    }
}

TEST (GraphMapping, CompensationTable)
{
    struct Case
    {
        const char* what;
        Settings settings;
        double db;
    };
    const Settings base = { { kDrive, 50.0f }, { kTubeAmount, 150.0f }, { kTubeMode, 0.0f }, { kTapeMode, 0.0f }, { kTapeAmount, 100.0f } };
    // Extras go after the base settings. The rig sets them in order, so an extra that repeats a
    // base index would win.
    auto with = [&] (Settings extra) { Settings s = base; s.insert (s.end(), extra.begin(), extra.end()); return s; };
    // At mix 0 the expected compensation is the exact opposite of the drive, whatever the opto
    // amount: drive -50 is -12 dB and expects +12. At mix 50 the value lies between the full-mix
    // result of -7.3873 and the -12 that mix 0 would give.
    const Case cases[] = {
        { "post, mix 100", with ({ { kOptoPosition, 2.0f }, { kMasterMix, 100.0f } }), -7.3873 },
        { "post, mix 50", with ({ { kOptoPosition, 2.0f }, { kMasterMix, 50.0f } }), -10.0393 },
        { "pre comp 100", with ({ { kOptoPosition, 0.0f }, { kOptoMode, 0.0f }, { kOptoAmount, 100.0f }, { kMasterMix, 100.0f } }), -8.5808 },
        { "drive -12, mix 0", { { kDrive, -50.0f }, { kMasterMix, 0.0f }, { kOptoAmount, 100.0f } }, 12.0 },
        { "drive -24, mix 0", { { kDrive, -100.0f }, { kMasterMix, 0.0f }, { kOptoAmount, 200.0f }, { kOptoPosition, 0.0f } }, 24.0 },
        { "drive 0, mix 0", { { kDrive, 0.0f }, { kMasterMix, 0.0f } }, 0.0 },
    };
    for (const Case& k : cases)
    {
        // A fresh rig per case keeps settings from leaking from one row to the next.
        GraphRig g (48000.0);
        apply (g, k.settings);
        // Whole-number expectations are the mix 0 rows, which must match exactly. A negated zero
        // drive still passes, since -0.0 equals 0.0.
        if (k.db == std::round (k.db))
            EXPECT_EQ (compensationDb (g), k.db) << k.what;
        else
            EXPECT_NEAR (compensationDb (g), k.db, 1e-3) << k.what;
    }
}

TEST (GraphMapping, MasterMixScalesTheFilterAndSwitchesTheEmphasis)
{
    GraphRig g (48000.0);
    // Each control gets a non-zero value, so that both scaling and switching off show up in the
    // targets.
    apply (g, { { kFilterTilt, 6.0f }, { kFilterFreqLow, 300.0f }, { kFilterResonanceLow, 9.0f }, { kFilterSlopeLow, 40.0f },
                { kFilterFreqHigh, 5000.0f }, { kFilterResonanceHigh, 8.0f }, { kFilterSlopeHigh, -40.0f }, { kFilterTrim, 6.0f },
                { kEmphasisTilt, 4.0f }, { kEmphasisFreqLow, 200.0f }, { kEmphasisResonanceLow, 5.0f }, { kEmphasisSlopeLow, 30.0f },
                { kEmphasisFreqHigh, 3000.0f }, { kEmphasisResonanceHigh, 7.0f }, { kEmphasisSlopeHigh, 20.0f }, { kEmphasisTrim, -6.0f } });
    auto& f = g.dsp->getFilterSection();
    using E = KYR6102EmphasisSection::Key;

    // Mix 0 has to come last, because the checks after the loop read the state it leaves behind.
    for (float mix : { 50.0f, 0.0f })
    {
        apply (g, { { kMasterMix, mix } });
        // e is the proportional factor and m the on/off factor. At mix 50 the filter tilt of 6
        // becomes 3, while the emphasis tilt stays at 4; at mix 0 both become 0.
        const double e = mix * 0.01;
        const double m = mix > 0.0f ? 1.0 : 0.0;
        // the filter in proportion, the emphasis in full for any mix
        EXPECT_FLOAT_EQ (f.mTilt.value, float (6.0 * e)) << mix;
        EXPECT_DOUBLE_EQ (f.mLowCut.mResonanceRamp.mTarget, 9.0 * e) << mix;
        EXPECT_DOUBLE_EQ (f.mHighCut.mResonanceRamp.mTarget, 8.0 * e) << mix;
        // the low slope is computed in single precision
        EXPECT_NEAR (f.mLowCut.mSlopeRamp.mTarget, KYRLadderFilterBase::slopeToSigma (0.4 * e), 1e-6) << mix;
        EXPECT_DOUBLE_EQ (f.mHighCut.mSlopeRamp.mTarget, KYRLadderFilterBase::slopeToSigma (-0.4 * e)) << mix;
        // Trims are held as linear gain. At mix 50 the 6 dB filter trim becomes 3 dB, a gain of
        // about 1.413, while the emphasis trim keeps its full -6 dB, about 0.501.
        EXPECT_NEAR (f.mFilterTrim.mTarget, std::pow (10.0, 6.0 * e / 20.0), 1e-9) << mix;
        EXPECT_NEAR (f.mEmphasisTrim.mTarget, std::pow (10.0, -6.0 * m / 20.0), 1e-9) << mix;
        EXPECT_EQ (emphasisKey (g, E::kTilt), float (4.0 * m));
        EXPECT_EQ (emphasisKey (g, E::kResonanceLow), float (5.0 * m));
        EXPECT_EQ (emphasisKey (g, E::kResonanceHigh), float (7.0 * m));
        EXPECT_NEAR (emphasisKey (g, E::kSlopeLow), 0.3 * m, 1e-7);
        EXPECT_NEAR (emphasisKey (g, E::kSlopeHigh), 0.2 * m, 1e-7);
        EXPECT_EQ (tubeKey (g, Tube::kMix), float (e));
        EXPECT_EQ (tapeKey (g, Tape::kTapeMix), float (e));
        // the frequencies stay where they are
        EXPECT_DOUBLE_EQ (f.mLowCut.mCutoffRamp.mTarget, std::log (300.0));
        // The filter's cutoff ramps hold the natural logarithm of the frequency, whereas the
        // emphasis keys below hold plain Hz.
        EXPECT_DOUBLE_EQ (f.mHighCut.mCutoffRamp.mTarget, std::log (5000.0));
        EXPECT_EQ (emphasisKey (g, E::kFrequencyLow), 200.0f);
        EXPECT_EQ (emphasisKey (g, E::kFrequencyHigh), 3000.0f);
    }
    // After mix 0 the slope and both trims must be exactly neutral, with no rounding residue: zero
    // slope and unity gain.
    EXPECT_EQ (f.mLowCut.mSlopeRamp.mTarget, 0.0);
    EXPECT_EQ (f.mFilterTrim.mTarget, 1.0);
    EXPECT_EQ (f.mEmphasisTrim.mTarget, 1.0);
}

TEST (GraphMapping, WowRippleSwitchOverridesAmountsAndSpeeds)
{
    struct Case
    {
        float on, speedOn, wowSpeedOn;
        float ripple, wowAmount, tapeSpeed, wowSpeed;
    };
    // The last row has both speed switches on but the main switch off, which must still force the
    // amounts to 0 and the speeds to 1.
    const Case cases[] = {
        { 1.0f, 1.0f, 1.0f, 0.5f, 0.4f, 2.0f, 4.0f },
        { 1.0f, 0.0f, 1.0f, 0.5f, 0.4f, 1.0f, 4.0f },
        { 1.0f, 1.0f, 0.0f, 0.5f, 0.4f, 2.0f, 1.0f },
        { 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f },
    };
    GraphRig g (48000.0);
    // Set once and left alone; the loop moves just the switches, so a changed result comes from
    // them and not from the controls.
    apply (g, { { kRippleAmount, 50.0f }, { kWowAmount, 40.0f }, { kTapeSpeed, 2.0f }, { kWowSpeed, 4.0f } });
    for (const Case& k : cases)
    {
        apply (g, { { kWowRippleOn, k.on }, { kTapeSpeedOn, k.speedOn }, { kWowSpeedOn, k.wowSpeedOn } });
        EXPECT_FLOAT_EQ (tubeKey (g, Tube::kRipple), k.ripple);
        EXPECT_FLOAT_EQ (tapeKey (g, Tape::kTapeWowAmount), k.wowAmount);
        EXPECT_EQ (tapeKey (g, Tape::kTapeSpeed), k.tapeSpeed);
        EXPECT_EQ (tapeKey (g, Tape::kTapeWowSpeed), k.wowSpeed);
    }
}

TEST (GraphMapping, WowEngineWetDryStereoPhaseAndRandomisation)
{
    GraphRig g (48000.0);
    apply (g, { { kWowWetDry, 30.0f }, { kStereoPhase, 90.0f }, { kRandomization, 50.0f } });
    EXPECT_EQ (wowParameter (g, KYR6117DSP::kWetDry), 30.0f);
    EXPECT_EQ (wowParameter (g, KYR6117DSP::kStereoPhase), 90.0f);
    EXPECT_EQ (wowParameter (g, KYR6117DSP::kRandomMode), 5.0f);
    EXPECT_EQ (wowParameter (g, KYR6117DSP::kRandomAmount), 100.0f);
    // The expected value passes through the engine's own conversion, so the exact comparison holds
    // whatever that conversion does to 168.75.
    EXPECT_EQ (wowParameter (g, KYR6117DSP::kRandomSmoothing), KYR6117DSP::convertParameter (KYR6117DSP::kRandomSmoothing, 168.75f));
    const float rate = wowParameter (g, KYR6117DSP::kRate);
    // Doubling is the 50 % case of rate + 4 x rate x r x r: with r = 0.5 the added part equals the
    // rate itself.
    EXPECT_EQ (wowParameter (g, KYR6117DSP::kRandomRate), KYR6117DSP::convertParameter (KYR6117DSP::kRandomRate, 2.0f * rate));

    // The controls still hold 30 and 90, but with their switches off the engine must get 100 and 0
    // instead.
    apply (g, { { kWowWetDryOn, 0.0f }, { kStereoPhaseOn, 0.0f } });
    EXPECT_EQ (wowParameter (g, KYR6117DSP::kWetDry), 100.0f);
    EXPECT_EQ (wowParameter (g, KYR6117DSP::kStereoPhase), 0.0f);

    // randomisation off touches only the mode
    const float randomRate = wowParameter (g, KYR6117DSP::kRandomRate);
    apply (g, { { kRandomization, 0.0f } });
    EXPECT_EQ (wowParameter (g, KYR6117DSP::kRandomMode), 0.0f);
    EXPECT_EQ (wowParameter (g, KYR6117DSP::kRandomAmount), 100.0f);
    EXPECT_EQ (wowParameter (g, KYR6117DSP::kRandomSmoothing), KYR6117DSP::convertParameter (KYR6117DSP::kRandomSmoothing, 168.75f));
    EXPECT_EQ (wowParameter (g, KYR6117DSP::kRandomRate), randomRate);
}

// A tape-mode change moves the wow rate (the mode's wow speed factor) in the same block; the
// randomisation rate follows the new mode's rate, not the one the engine held before the block.
TEST (GraphMapping, RandomisationRateFollowsANewTapeModesWowRate)
{
    GraphRig g (48000.0);
    apply (g, { { kRandomization, 30.0f }, { kWowSpeed, 1.5f } });
    const float before = wowParameter (g, KYR6117DSP::kRate);
    for (float choice : { 5.0f, 9.0f, 0.0f, 3.0f })
    {
        apply (g, { { kTapeMode, choice } });
        const float rate = wowParameter (g, KYR6117DSP::kRate);
        // The row is looked up by the internal mode read back from the tape stage, not by the
        // choice, because the two differ: choice 9 is row 7.
        const auto& row = Tape::tapeModeSpec (std::size_t (tapeKey (g, Tape::kTapeMode)));
        EXPECT_EQ (rate, KYR6117DSP::convertParameter (KYR6117DSP::kRate, 1.5f * row.wowSpeedFactor)) << choice;
        // At 30 % the factor is 1 + 4 x 0.09 = 1.36. Here rate is the new mode's value, read after
        // the block, so a randomisation rate built on the previous one would fail.
        EXPECT_EQ (wowParameter (g, KYR6117DSP::kRandomRate),
                   KYR6117DSP::convertParameter (KYR6117DSP::kRandomRate, rate + 4.0f * rate * 0.3f * 0.3f))
            << choice;
    }
    // Guards the test itself: if the last mode's wow rate equalled the starting one, a rate that
    // never moved could go unnoticed.
    EXPECT_NE (wowParameter (g, KYR6117DSP::kRate), before) << "the modes must differ in wow speed";
}
