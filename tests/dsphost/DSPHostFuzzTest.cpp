// Random values of every parameter (HQ Mode included) at random block sizes: the output stays finite
// and below +40 dBFS once the plain gains (Output Gain and the host's input and output gains) are
// taken out.
//
// The swaps fall on the same samples every run: after each block the test waits for the work thread to
// finish the graph build or clean-up a swap asked for, however long a build takes on a loaded machine.
// Left to the race, a swap landing a few thousand samples earlier or later made a fresh graph meet the
// same loud passage (stacked resonance and trim boosts on the steps that single-sample blocks cut into
// the noise) anywhere between +20 and +40 dB.

#include "tests/dsphost/EffectHostRig.h"

#include "definition/QMXParameterHelpers.h"
#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <thread>

namespace
{
constexpr unsigned kMaxBlock = 512;
constexpr double kSeconds = 2.0;
constexpr unsigned kGainParameters[] = { 11, KYRPublicDSP::kInputGain, KYRPublicDSP::kOutputGain };

// The largest value a gain parameter had over the last quarter second (its ramps take 50 ms).
struct GainHistory
{
    void set (size_t time, float value) { values.push_back ({ time, value }); }
    float maxSince (size_t time) const
    {
        float m = values.back().second;
        for (auto it = values.rbegin(); it != values.rend(); ++it)
        {
            m = std::max (m, it->second);
            if (it->first < time)
                break; // the value in force at `time`
        }
        return m;
    }
    std::deque<std::pair<size_t, float>> values;
};

// False when the work thread has not finished within ten seconds (times the time factor): a swap that
// never ends.
bool waitForSwapWork (const KYRPublicDSP& host)
{
    const auto giveUp = std::chrono::steady_clock::now() + testsupport::scaled (std::chrono::seconds (10));
    while (host.isSwapPending() && ! host.isGraphReady() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    return ! host.isSwapPending() || host.isGraphReady();
}

unsigned randomBlockSize (std::mt19937& rng)
{
    const int kind = std::uniform_int_distribution<int> (0, 9) (rng);
    const unsigned any = std::uniform_int_distribution<unsigned> (1, kMaxBlock) (rng);
    if (kind < 3)
        return 1;
    if (kind < 7)
        return any | 1u; // odd sizes
    return any;
}
} // namespace

TEST (DSPHostFuzz, RandomParametersAndBlockSizesStayFiniteAndBounded)
{
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        for (unsigned channels : { 1u, 2u })
        {
            for (unsigned seed : { 1u, 2u })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " channels, seed " << seed);
                std::mt19937 rng (seed * 1000 + channels * 10 + unsigned (rate / 1000));
                DSPHostRig rig = effectRig (rate, seed == 2, channels, channels, kMaxBlock);
                const auto input = noise (kMaxBlock, 0.5f, seed);

                GainHistory gains[3];
                for (unsigned g = 0; g < 3; ++g)
                    gains[g].set (0, parameterRanges[kGainParameters[g]].defaultValue);

                const size_t total = size_t (rate * kSeconds);
                size_t time = 0;
                while (time < total)
                {
                    if (std::uniform_int_distribution<int> (0, 9) (rng) == 0)
                    {
                        const int changes = std::uniform_int_distribution<int> (1, 4) (rng);
                        for (int k = 0; k < changes; ++k)
                        {
                            const unsigned index = std::uniform_int_distribution<unsigned> (0, KYRPublicDSP::kNumParameters - 1) (rng);
                            const auto& range = parameterRanges[index];
                            const float value = snapParameterValue (
                                index, std::uniform_real_distribution<float> (range.minimum, range.maximum) (rng));
                            rig.host->setParameter (index, value);
                            for (unsigned g = 0; g < 3; ++g)
                                if (kGainParameters[g] == index)
                                    gains[g].set (time, value);
                        }
                    }

                    const unsigned n = randomBlockSize (rng);
                    rig.block (input.data(), n, false);
                    ASSERT_TRUE (waitForSwapWork (*rig.host)) << "the graph swap never finished, sample " << time;

                    const size_t window = size_t (rate / 4);
                    float allowanceDb = 40.0f;
                    for (const auto& g : gains)
                        allowanceDb += g.maxSince (time > window ? time - window : 0);
                    const float limit = std::pow (10.0f, allowanceDb / 20.0f);
                    for (unsigned c = 0; c < channels; ++c)
                    {
                        for (unsigned i = 0; i < n; ++i)
                        {
                            const float y = rig.outputs[c][i];
                            ASSERT_TRUE (std::isfinite (y)) << "sample " << time + i;
                            ASSERT_LE (std::abs (y), limit) << "sample " << time + i;
                        }
                    }
                    time += n;
                }
            }
        }
    }
}
