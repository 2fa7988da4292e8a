// A reset forgets everything the instance heard before: after loud audio and a reset (with the reseed
// the graph performs), the tube stage, the tape stage and the whole graph answer a fixed signal exactly
// as an instance that never heard the loud audio, at the plain rate and in the HQ graph.

#include "GraphFixture.h"
#include "effect/KYR6102MeterCapture.h"
#include "tests/effect/TapeStageFixture.h"
#include "tests/effect/TubeStageFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace graphtest;

namespace
{
// Audio channels first; the stages add their distortion picture and meter capture channels.
using Output = std::vector<std::vector<double>>;
using Keys = std::vector<std::pair<int, float>>;

constexpr unsigned kChannels = 2;
constexpr uint32_t kSeed = 4321;

// What the test does with each subject: feed a signal, reset as its owner does.
struct Subject
{
    virtual ~Subject() = default;
    virtual double rate() const = 0;
    // count samples of x (sample index counted from the last reset) in blocks of at most `block`.
    virtual Output run (size_t count, const Signal& x, unsigned block) = 0;
    virtual void reset() = 0;
};

template <typename T>
void append (std::vector<double>& out, const T* data, unsigned n)
{
    out.insert (out.end(), data, data + n);
}

// Splits a run into host-like blocks and collects the audio; meters(out, n) appends the meter channels.
template <typename Buffer, typename Process, typename Meters>
Output runBlocks (Buffer& buffer, size_t count, const Signal& x, unsigned block, size_t& position, Process&& process,
                  Meters&& meters)
{
    Output out (kChannels);
    for (size_t done = 0; done < count;)
    {
        const unsigned n = unsigned (std::min<size_t> (block, count - done));
        for (unsigned c = 0; c < kChannels; ++c)
            for (unsigned i = 0; i < n; ++i)
                buffer.getWritePointer (c)[i] = x (c, position + i);
        process (n);
        for (unsigned c = 0; c < kChannels; ++c)
            append (out[c], buffer.getReadPointer (c), n);
        meters (out, n);
        done += n;
        position += n;
    }
    return out;
}

// Appends the distortion picture and the meter capture of a stage's block.
void appendMeters (Output& out, const KYR6125DSP::THD& thd, const KYR6102MeterCapture& capture, unsigned n)
{
    out.resize (3 * kChannels);
    for (unsigned c = 0; c < kChannels; ++c)
    {
        append (out[kChannels + c], thd.mWork.getReadPointer (c), n);
        append (out[2 * kChannels + c], capture.mBuffer.getReadPointer (c), n);
    }
}

// The tube stage on its own; its reset is the stage container's (detectors, filters, converters and
// the latency delay) with the reseed the graph adds.
struct TubeSubject : Subject
{
    TubeSubject (bool hq, const Keys& keys) : mStage (hq ? 96000.0 : 48000.0, hq, hq ? 1024u : 512u, kSeed)
    {
        mStage.capture.setEnabled (true);
        for (const auto& [key, value] : keys)
            mStage.set (key, value);
    }

    double rate() const override { return mStage.sampleRate; }

    Output run (size_t count, const Signal& x, unsigned block) override
    {
        return runBlocks (mStage.buffer, count, x, std::min (block, mStage.blockSize), mPosition,
                          [this] (unsigned n)
                          {
                              mStage.compensation->advance (n);
                              mStage.capture.prepare (n);
                              mStage.tube.process (mStage.buffer, mStage.capture, n);
                          },
                          [this] (Output& out, unsigned n) { appendMeters (out, mStage.tube.getThd(), mStage.capture, n); });
    }

    void reset() override
    {
        mStage.tube.reset();
        mStage.tube.clearLatencyDelay();
        mStage.tube.requestReseed();
        mPosition = 0;
    }

    TubeStage mStage;
    size_t mPosition = 0;
};

// The tape stage with the graph's wow engine stored into it; its reset is the stage container's, the
// reseed and the wow engine's reset that the graph adds. The registry of resettables is deliberately
// left alone: a routing switch resets the stages without it, so the stage's own reset must be whole.
struct TapeSubject : Subject
{
    TapeSubject (bool hq, const Keys& keys)
        : mRate (hq ? 96000.0 : 48000.0), mRig (mRate, hq ? 1024u : 512u, kChannels, hq, true, kSeed),
          mCapture (mRig.block, kChannels)
    {
        mCapture.setEnabled (true);
        for (const auto& [key, value] : keys)
            mRig.set (key, value);
    }

    double rate() const override { return mRate; }

    Output run (size_t count, const Signal& x, unsigned block) override
    {
        return runBlocks (mRig.x, count, x, std::min (block, mRig.block), mPosition,
                          [this] (unsigned n)
                          {
                              mRig.wow->prepareBlock();
                              mCapture.prepare (n);
                              mRig.stage.process (mRig.x, &mCapture, n);
                              mRig.wow->clearChanges();
                          },
                          [this] (Output& out, unsigned n)
                          { appendMeters (out, mRig.stage.getSharedData().thd, mCapture, n); });
    }

    void reset() override
    {
        mRig.stage.reset();
        mRig.stage.reseed();
        mRig.wow->reset();
        mPosition = 0;
    }

    double mRate;
    TapeStageTest::StageRig mRig;
    KYR6102MeterCapture mCapture;
    size_t mPosition = 0;
};

// The whole graph as the DSP host drives it, reset through its own reset.
struct GraphSubject : Subject
{
    GraphSubject (bool hq, const Settings& settings) : mRig (48000.0, hq ? 2u : 0u, 256) { mRig.set (settings); }

    double rate() const override { return mRig.rate; }

    Output run (size_t count, const Signal& x, unsigned block) override
    {
        return runBlocks (mRig.io, count, x, std::min (block, mRig.block), mPosition,
                          [this] (unsigned n) { mRig.processBlock (n); }, [] (Output&, unsigned) {});
    }

    void reset() override
    {
        mRig.dsp->reset();
        mPosition = 0;
    }

    GraphRig mRig;
    size_t mPosition = 0;
};

enum class Kind
{
    tube,
    tape,
    graph
};

struct ResetCase
{
    const char* name;
    Kind kind;
    bool hq;
    Keys keys;         // tube or tape map keys
    Settings settings; // graph parameters
};

void PrintTo (const ResetCase& c, std::ostream* os) { *os << c.name; }

std::unique_ptr<Subject> make (const ResetCase& c)
{
    switch (c.kind)
    {
        case Kind::tube:
            return std::make_unique<TubeSubject> (c.hq, c.keys);
        case Kind::tape:
            return std::make_unique<TapeSubject> (c.hq, c.keys);
        default:
            return std::make_unique<GraphSubject> (c.hq, c.settings);
    }
}

using Tube = KYR6102AnalogTube;
namespace Tape = KYR6102AnalogTape;

// A main-path tube model with its analyser, bias, hiss and two-stage ripple all at work.
const Keys kTubeMain { { Tube::kMode, 3.0f },   { Tube::kAmount, 1.6f },        { Tube::kBias, 0.6f },
                       { Tube::kNoiseDb, -20.0f }, { Tube::kRipple, 0.5f },     { Tube::kRippleTwoStage, 1.0f } };
// The 12AX7 path with bias, a partial mix and hiss.
const Keys kTube12AX7 { { Tube::kMode, 8.0f },     { Tube::kAmount, 1.8f },  { Tube::kBias, 0.7f },
                        { Tube::kNoiseDb, -20.0f }, { Tube::kMix, 0.8f },    { Tube::kRipple, 0.3f } };
// Model one (a cassette row with its pre-stage), driven, biased, with hiss, modulation noise and wow.
const Keys kTapeModelOne { { Tape::kTapeMode, 6.0f }, { Tape::kTapeAmount, 1.7f }, { Tape::kTapeBias, 0.5f },
                           { Tape::kTapeNoiseDb, -10.0f }, { Tape::kTapeWowAmount, 0.5f } };
// Model two (an eight-track row) with the same.
const Keys kTapeModelTwo { { Tape::kTapeMode, 8.0f }, { Tape::kTapeAmount, 1.7f }, { Tape::kTapeBias, 0.5f },
                           { Tape::kTapeNoiseDb, -10.0f }, { Tape::kTapeWowAmount, 0.5f } };

// The wow engine's randomisation runs free unless a randomisation seed is set, and the graph sets
// none: a reset graph draws on where it was, so the heavy setting runs here without it.
Settings heavyWithoutRandomisation (Settings more = {})
{
    Settings s = heavy();
    s.push_back ({ kRandomization, 0.0f });
    s.insert (s.end(), more.begin(), more.end());
    return s;
}

// Tape first, an eight-track row, the opto at the saturation position and the filter between the
// stages: model two, the opto's delayed gain and every other routing's state.
const Settings kGraphTapeFirst = heavyWithoutRandomisation (
    { { kOrder, 1.0f }, { kTapeMode, 7.0f }, { kOptoPosition, 3.0f }, { kFilterPosition, 1.0f } });

const ResetCase kCases[] = {
    { "tubeMainPlain", Kind::tube, false, kTubeMain, {} },
    { "tubeMainHq", Kind::tube, true, kTubeMain, {} },
    { "tube12AX7Plain", Kind::tube, false, kTube12AX7, {} },
    { "tube12AX7Hq", Kind::tube, true, kTube12AX7, {} },
    { "tapeModelOnePlain", Kind::tape, false, kTapeModelOne, {} },
    { "tapeModelOneHq", Kind::tape, true, kTapeModelOne, {} },
    { "tapeModelTwoPlain", Kind::tape, false, kTapeModelTwo, {} },
    { "tapeModelTwoHq", Kind::tape, true, kTapeModelTwo, {} },
    { "graphHeavyPlain", Kind::graph, false, {}, heavyWithoutRandomisation() },
    { "graphHeavyHq", Kind::graph, true, {}, heavyWithoutRandomisation() },
    { "graphTapeFirstPlain", Kind::graph, false, {}, kGraphTapeFirst },
    { "graphTapeFirstHq", Kind::graph, true, {}, kGraphTapeFirst },
};

class ResetForgets : public ::testing::TestWithParam<ResetCase>
{
};
} // namespace

TEST_P (ResetForgets, OutputAfterResetEqualsAnInstanceThatHeardNothingLoud)
{
    const ResetCase& c = GetParam();

    // The reference is new, has settled on its parameters (start-up fades over) on near silence of
    // another length, and is reset: a complete reset leaves nothing that could differ, while anything
    // it misses still holds the loud audio in the used instance.
    auto reference = make (c);
    const double rate = reference->rate();
    const auto ms = [rate] (double t) { return size_t (std::llround (t * rate / 1000.0)); };
    // a tone with a click, so every filter, detector and delay line has something to answer
    const Signal probe = [rate] (unsigned channel, size_t i)
    {
        return float ((i == 100 ? 0.5 : 0.0) + 0.25 * std::sin (2.0 * kPi * 330.0 * double (i) / rate + channel));
    };
    reference->run (ms (700) + 37, sine (0.001, 50.0, rate), 256);
    reference->reset();
    const Output expected = reference->run (ms (400), probe, 256);

    auto used = make (c);
    // loud wide-band noise, then a quiet tone that leaves the level detectors far from where a reset
    // puts them; stopped in the middle of a block
    used->run (ms (800), noise (2.5), 333);
    used->run (ms (40) + 173, sine (0.05, 1000.0, rate), 333);
    used->reset();
    const Output actual = used->run (ms (400), probe, 256);

    ASSERT_EQ (actual.size(), expected.size());
    double peak = 0.0;
    for (unsigned ch = 0; ch < kChannels; ++ch)
        for (double v : expected[ch])
            peak = std::max (peak, std::fabs (v));
    // the probe came through, so the comparison means something
    EXPECT_GT (peak, 0.05) << c.name;

    for (size_t ch = 0; ch < expected.size(); ++ch)
    {
        size_t first = expected[ch].size();
        for (size_t i = 0; i < expected[ch].size() && first == expected[ch].size(); ++i)
            if (actual[ch][i] != expected[ch][i])
                first = i;
        EXPECT_EQ (first, expected[ch].size())
            << c.name << " channel " << ch << " differs from sample " << first << " ("
            << (first < expected[ch].size() ? actual[ch][first] - expected[ch][first] : 0.0) << ")";
    }
}

INSTANTIATE_TEST_SUITE_P (Stages, ResetForgets, ::testing::ValuesIn (kCases),
                          [] (const ::testing::TestParamInfo<ResetCase>& info) { return std::string (info.param.name); });
