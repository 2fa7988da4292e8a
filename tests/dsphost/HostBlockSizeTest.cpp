// The effect with its stages engaged, rendered from a fresh DSP host in blocks of 1, 17 and 4096
// samples and compared with the same signal in blocks of 512: every ramp, detector and rebuild must
// run on the sample clock, so the host's block size changes nothing but rounding, neither during the
// start-up (the equalisers' first responses, the routing fade-in, the bias fade-ins) nor while the
// settings move later on.

#include "tests/dsphost/EffectHostRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr unsigned kReferenceBlock = 512;
constexpr size_t kStartSamples = size_t (kRate * 0.150);
// The settings move here (256 ms), where a host sending blocks of 17 cuts one short, as hosts that
// split blocks at automation do; the other sizes have a block boundary there.
constexpr size_t kMoveAt = 12288;

// The largest difference allowed, -110 dB of full scale. What is left between block sizes is
// rounding (vector passes and partitioned convolutions cut at other places) and the tube's bias
// offset, which is held once it has moved by less than 1e-6 per sample over a block: the cases
// below differ by at most 1.1e-6 (-119 dB). The drive ramp taken once per block, or the
// equalisers' rebuilds paced by process calls, put them between -50 and -2 dB apart.
constexpr double kTolerance = 3.0e-6;

struct StageCase
{
    const char* name;
    bool othersOff; // the stages not named here switched off
    std::vector<std::pair<unsigned, float>> parameters; // plain values, set before the first block
    std::vector<std::pair<unsigned, float>> moves;      // set at kMoveAt
};

// Drive +30 % (7.2 dB) into every case, so that the stages work; at kMoveAt the drive, the amounts
// and the mix move, which ramps the levels, the automatic gain compensation and the stages' own gains.
// The tube bias only fades in from the start: after a move of its own, the offset held when it
// settles is taken at a block end, so it follows the block size (up to 1e-5 here).
const StageCase kCases[] = {
    { "tube", true, { { 16, 1.0f }, { 1, 30.0f } }, { { 1, -20.0f }, { 2, 160.0f } } },
    { "tape with wow",
      true,
      { { 17, 1.0f }, { 21, 1.0f }, { 45, 50.0f }, { 1, 30.0f } },
      { { 1, 60.0f }, { 7, 150.0f }, { 45, 80.0f } } },
    { "opto compressor",
      true,
      { { 18, 1.0f }, { 13, 150.0f }, { 1, 30.0f } },
      { { 13, 80.0f }, { 1, 50.0f }, { 15, 70.0f } } },
    // every stage (filter and emphasis included), with the tube and tape biases moving in; the
    // hiss stays at 0 (its generator steps once per block, so the noise itself follows the block
    // size) and so does the wow randomisation (each instance draws its own sequence)
    { "all stages",
      false,
      { { 1, 30.0f }, { 13, 100.0f }, { 45, 50.0f }, { 4, 30.0f }, { 9, 30.0f } },
      { { 1, -10.0f }, { 15, 60.0f }, { 11, 4.0f }, { 9, 60.0f }, { 24, 6.0f } } },
};

// Half a second of noise and a 220 Hz tone, loud enough to drive the compressor.
std::vector<float> testSignal()
{
    auto x = noise (size_t (kRate * 0.5), 0.3f, 5);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += float (0.3 * std::sin (2.0 * std::numbers::pi * 220.0 * double (i) / kRate));
    return x;
}

// From a fresh host prepared for blocks of `block` samples, as a host that always sends that size.
std::vector<std::vector<float>> render (const std::vector<float>& input, const StageCase* stage, bool hq, unsigned block)
{
    DSPHostRig rig = effectRig (kRate, hq, 2, 2, block);
    if (stage == nullptr || stage->othersOff)
        switchStagesOff (*rig.host);
    if (stage != nullptr)
        for (const auto& [index, value] : stage->parameters)
            rig.host->setParameter (index, value);
    for (size_t start = 0; start < input.size();)
    {
        if (start == kMoveAt && stage != nullptr)
            for (const auto& [index, value] : stage->moves)
                rig.host->setParameter (index, value);
        size_t end = std::min (start + block, input.size());
        if (start < kMoveAt && end > kMoveAt)
            end = kMoveAt;
        rig.block (input.data() + start, unsigned (end - start));
        start = end;
    }
    return rig.recorded;
}

// Worst absolute difference over both channels in [from, to).
double worstDifference (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b, size_t from,
                        size_t to)
{
    double worst = 0.0;
    for (unsigned c = 0; c < 2; ++c)
        for (size_t i = from; i < to; ++i)
            worst = std::max (worst, std::abs (double (a[c][i]) - double (b[c][i])));
    return worst;
}

double decibels (double x)
{
    return 20.0 * std::log10 (std::max (x, 1e-30));
}
} // namespace

TEST (DSPHostBlockSize, EveryStageGivesTheSameOutputInBlocksOf1_17And4096AsIn512)
{
    const auto input = testSignal();
    const size_t length = input.size();
    for (bool hq : { false, true })
    {
        const auto everythingOff = render (input, nullptr, hq, kReferenceBlock);
        for (const StageCase& stage : kCases)
        {
            const auto reference = render (input, &stage, hq, kReferenceBlock);
            // the case must engage its stages, or it would compare the dry path only
            const double rmsOff = rms (everythingOff[0].data(), length);
            std::vector<float> change (length);
            for (size_t i = 0; i < length; ++i)
                change[i] = reference[0][i] - everythingOff[0][i];
            ASSERT_GT (rms (change.data(), length), 0.02 * rmsOff) << stage.name << ", HQ " << hq;

            for (unsigned block : { 1u, 17u, 4096u })
            {
                SCOPED_TRACE (testing::Message() << stage.name << ", HQ " << hq << ", blocks of " << block);
                const auto out = render (input, &stage, hq, block);
                const double start = worstDifference (out, reference, 0, kStartSamples);
                const double rest = worstDifference (out, reference, kStartSamples, length);
                EXPECT_LE (start, kTolerance) << "first 150 ms: " << decibels (start) << " dB";
                EXPECT_LE (rest, kTolerance) << "after 150 ms: " << decibels (rest) << " dB";
            }
        }
    }
}
