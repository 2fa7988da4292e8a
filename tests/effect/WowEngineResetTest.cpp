#include "tests/effect/WowEngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace wowtest;
using P = KYR6117DSP;

namespace
{
struct ResetCase
{
    double sampleRate;
    unsigned factor;
    const char* name;
};

const ResetCase kResetCases[] = {
    { 48000.0, 2, "hq48k" },
    { 96000.0, 1, "hq96k" },
    { 48000.0, 0, "plain48k" },
};

// Deep, fast modulation, a little randomisation with a fixed seed and a partly dry mix, so that every
// piece of state (line, pre-filter, dry delay, phases, ramps, the random sequence) shows in the output.
std::unique_ptr<KYR6117DSP> makeResetEngine (const ResetCase& c)
{
    auto engine = makeEngine (c.sampleRate, 2, c.factor);
    engine->setParameter (P::kRate, 3.0f, true);
    engine->setParameter (P::kDepth, 100.0f, true);
    engine->setParameter (P::kFlutterShare, 100.0f, true);
    engine->setParameter (P::kShape, 50.0f, true);
    engine->setParameter (P::kStereoPhase, 90.0f, true);
    engine->setParameter (P::kWetDry, 70.0f, true);
    engine->setParameter (P::kRandomMode, 6.0f, true);
    engine->setParameter (P::kRandomRate, 5.0f, true);
    engine->setParameter (P::kRandomSeed, 17.0f, true);
    return engine;
}

Signal impulse (unsigned channels, size_t n)
{
    Signal x (channels, std::vector<double> (n, 0.0));
    for (auto& channel : x)
        channel[3] = 1.0;
    return x;
}

class WowEngineReset : public ::testing::TestWithParam<ResetCase>
{
};
} // namespace

TEST_P (WowEngineReset, OutputAfterResetEqualsFreshEngine)
{
    const ResetCase& c = GetParam();
    const size_t length = size_t (c.sampleRate * 0.5);
    const Signal probe = impulse (2, length);

    auto fresh = makeResetEngine (c);
    const Signal expected = run (*fresh, probe, 480);

    auto used = makeResetEngine (c);
    // loud noise, stopped in the middle of a host block and of a sub-block
    Signal loud = noise (2, size_t (c.sampleRate * 0.3) + 173, 11);
    for (auto& channel : loud)
        for (double& v : channel)
            v *= 4.0;
    run (*used, loud, 333);
    used->reset();
    const Signal got = run (*used, probe, 480);

    double worst = 0.0;
    for (unsigned ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < length; ++i)
            worst = std::max (worst, std::fabs (got[ch][i] - expected[ch][i]));
    EXPECT_LE (worst, 1e-12) << c.name;
    // the impulse did come through, so the comparison means something
    EXPECT_GT (rms (expected[0], 0), 1e-4);
}

INSTANTIATE_TEST_SUITE_P (Graphs, WowEngineReset, ::testing::ValuesIn (kResetCases),
                          [] (const ::testing::TestParamInfo<ResetCase>& info) { return std::string (info.param.name); });
