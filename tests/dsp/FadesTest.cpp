/*
 * Drives three block-based fading classes with scripted key or model changes and checks when their
 * ramps move and when the new key takes effect. For the table cases, runCase applies a block's
 * events, runs that block, and appends the ramp values to one long trace. movesOf then reduces the
 * trace to a few moves, which are compared with the expected ones together with the recorded
 * switches. The remaining tests look at audio samples instead: the crossfade mix, the order of
 * gain and model, and a switch with no fade time.
 */
#include "dsp/KYRCrossfaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
// 240 samples are 5 ms at 48 kHz, so the fades of 100, 125 and 250 ms fill exactly 20, 25 and 50
// blocks. The expected switch points rely on this: a full fade ends on the last sample of a block
// and the switch falls on the next sample.
constexpr unsigned kBlock = 240;

enum class Kind
{
    crossfaded,
    faded,
    switcher,
};

// Shares the value field with model indices, so it has to stay negative to be distinct from them.
constexpr int kReset = -1; // event value: reset the switcher
// Goes in the flag field, because value still carries the key to request.
constexpr int kForce = -2; // event flag: the owner raises the request itself (as at construction)

struct Event
{
    // Block before which the event is applied; the change can show from sample block * kBlock on.
    size_t block;
    int value;
    int flag = 0;
};

// A ramp move from the settled value: first sample that differs, samples until the bound is reached.
struct Move
{
    // Counted from the start of the run, not from the start of a block.
    size_t start;
    size_t length;
    double to;
    // Comparing doubles exactly works because movesOf rounds the target of a finished move to 0 or
    // 1.
    bool operator== (const Move& o) const { return start == o.start && length == o.length && to == o.to; }
};

// First sample processed with a new key or model.
struct Switch
{
    size_t sample;
    int value;
    bool operator== (const Switch& o) const { return sample == o.sample && value == o.value; }
};

// GoogleTest finds these overloads by argument-dependent lookup, so they stay in the namespace of
// their types. They make a failed comparison show the numbers instead of raw bytes.
void PrintTo (const Move& m, std::ostream* os) { *os << "{" << m.start << ", " << m.length << ", " << m.to << "}"; }
void PrintTo (const Switch& s, std::ostream* os) { *os << "{" << s.sample << ", " << s.value << "}"; }

struct FadeCase
{
    // Also becomes the suffix of the test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    Kind kind;
    double fadeMs; // the switcher keeps its own 125 ms out and 250 ms in
    // Must cover the last ramp, or movesOf reports it with length 0. A 100 ms crossfade set in
    // block 2 needs 24 blocks: 2 before it, 20 of ramp, 1 held and 1 with the flipped key.
    size_t blocks;
    std::vector<Event> events;
    std::vector<Move> moves;
    std::vector<Switch> switches;
};

void PrintTo (const FadeCase& c, std::ostream* os) { *os << c.name; }

// Ramp values within this distance of 0 or 1 count as arrived: a cubic ease is farther away than
// that on every sample but its last.
bool arrived (double v) { return std::abs (v) <= 1e-12 || std::abs (v - 1.0) <= 1e-12; }

// Splits the trace into moves, taking settled as the value before the first sample. A ramp that
// turns round halfway is one move, since only reaching 0 or 1 ends it: up from 0 at 6480, reversed
// at 9600 and back at 0 after 1500 samples gives { 6480, 4620, 0 }.
std::vector<Move> movesOf (const std::vector<double>& trace, double settled)
{
    std::vector<Move> moves;
    for (size_t i = 0; i < trace.size(); ++i)
    {
        if (std::abs (trace[i] - settled) <= 1e-12)
            continue;
        // The search starts at i itself, so a jump straight to a bound has length 1 and length 0
        // is left to mean unfinished.
        size_t j = i;
        while (j < trace.size() && ! arrived (trace[j]))
            ++j;
        if (j == trace.size())
        {
            moves.push_back ({ i, 0, trace.back() }); // still moving at the end
            break;
        }
        // Rounding removes the tolerance left by arrived, so later samples are compared with an
        // exact 0 or 1.
        settled = std::round (trace[j]);
        moves.push_back ({ i, j - i + 1, settled });
        // The loop increment steps past the arrival sample; samples held at the new value are then
        // skipped.
        i = j;
    }
    return moves;
}

template <typename Apply>
void forEvents (const FadeCase& c, size_t block, Apply apply)
{
    // Events of one block run in list order. The reset case depends on it: reset comes first, so
    // the model change after it is immediate.
    for (const Event& e : c.events)
        if (e.block == block)
            apply (e);
}

// Fills trace with blocks * kBlock ramp values, so an index in it is a sample position. initial is
// the value the ramp rests at before the first event, which movesOf needs to recognise the first
// move.
void runCase (const FadeCase& c, std::vector<double>& trace, std::vector<Switch>& switches, double& initial)
{
    // Copies the ramp of the block just run, so it has to be called after advance or process,
    // before the next block overwrites the values.
    const auto append = [&] (const KYREasingFloat<double>& ramp) {
        trace.insert (trace.end(), ramp.mValues.data, ramp.mValues.data + kBlock);
    };

    if (c.kind == Kind::crossfaded)
    {
        KYRCrossfaded<double> x (kBlock, kRate);
        x.setFadeTimeMs (c.fadeMs);
        initial = 0.0;
        bool key = x.mCurrentKey;
        for (size_t k = 0; k < c.blocks; ++k)
        {
            forEvents (c, k, [&] (const Event& e) { x.setKey (e.value != 0); });
            x.advance (kBlock);
            // The flip is detected by comparing with the remembered key, which the assignment
            // inside the braces updates. With a change in block 2 the ramp ends at sample 5279,
            // block 22 holds 1, and the flip is recorded at 23 * 240 = 5520.
            if (x.mCurrentKey != key)
                switches.push_back ({ k * kBlock, (key = x.mCurrentKey) ? 1 : 0 });
            append (x.mRamp);
        }
    }
    else if (c.kind == Kind::faded)
    {
        KYRFaded<double, int> f (kBlock, kRate);
        f.setFadeTimeMs (c.fadeMs);
        initial = 0.0;
        for (size_t k = 0; k < c.blocks; ++k)
        {
            forEvents (c, k, [&] (const Event& e) {
                // Bypasses setKey by writing the pending key and the request directly. The first
                // advance then takes key 7 at sample 0 and the ramp jumps to 1 there, even with a
                // fade time of 100 ms.
                if (e.flag == kForce)
                {
                    f.mPendingKey = e.value;
                    f.mSwitchRequested = true;
                }
                else
                {
                    f.setKey (e.value);
                }
            });
            f.advance (kBlock);
            // Read after advance, which performs the switch at the start of the block it prepares.
            if (f.mSwitchedThisBlock)
                switches.push_back ({ k * kBlock, f.mCurrentKey });
            append (f.mFader.mRamp);
        }
    }
    else
    {
        // No models are registered: these cases follow only the ramp and the model index, and the
        // buffer content is not checked.
        KYRSeamlessSwitcher<double, int> s (KYRAudioSetup (kBlock, kRate));
        KYRAudioBuffer<double> buffer (1, kBlock);
        initial = 1.0;
        for (size_t k = 0; k < c.blocks; ++k)
        {
            forEvents (c, k, [&] (const Event& e) {
                if (e.value == kReset)
                    s.reset();
                else
                    s.setModel ((unsigned) e.value);
            });
            // Read before process, unlike the faded case. A fade-out that ends inside process
            // raises the flag for the block after it, and an immediate setModel raises it for the
            // block about to run. Reading it here gives both the first sample that uses the new
            // model: a fade-out from 480 lasts 6000 samples and is recorded at 6480.
            if (s.mSwitchedThisBlock)
                switches.push_back ({ k * kBlock, (int) s.mCurrentModel });
            s.process (buffer, kBlock, 0);
            append (s.mRamp);
        }
    }
}

class FadeSequences : public ::testing::TestWithParam<FadeCase> {};

TEST_P (FadeSequences, DurationsAndSwitchPoints)
{
    const FadeCase& c = GetParam();
    std::vector<double> trace;
    std::vector<Switch> switches;
    double initial = 0;
    runCase (c, trace, switches, initial);
    EXPECT_EQ (movesOf (trace, initial), c.moves);
    EXPECT_EQ (switches, c.switches);
}

// 48 kHz, blocks of 240: a 100 ms fade is 4800 samples (20 blocks), the switcher fades out over
// 6000 and in over 12000. A crossfade holds t = 1 for one block after its ramp ends (the ramp
// reports moving until the next advance) and flips the key in the block after that.
INSTANTIATE_TEST_SUITE_P (
    Table, FadeSequences,
    ::testing::Values (
        FadeCase { "CrossfadedSetBeforeFirstBlock", Kind::crossfaded, 100, 4, { { 0, 1 } },
                   { { 0, 1, 1 }, { 240, 1, 0 } }, { { 240, 1 } } },
        FadeCase { "CrossfadedFade", Kind::crossfaded, 100, 30, { { 2, 1 } },
                   { { 480, 4800, 1 }, { 5520, 1, 0 } }, { { 5520, 1 } } },
        FadeCase { "CrossfadedSameStateTwiceDuringFade", Kind::crossfaded, 100, 30, { { 2, 1 }, { 3, 1 } },
                   { { 480, 4800, 1 }, { 5520, 1, 0 } }, { { 5520, 1 } } },
        FadeCase { "CrossfadedSameStateIdle", Kind::crossfaded, 100, 8, { { 2, 0 }, { 3, 0 } }, {}, {} },
        FadeCase { "CrossfadedToggleBackDuringFade", Kind::crossfaded, 100, 50, { { 2, 1 }, { 5, 0 } },
                   { { 480, 4800, 1 }, { 5520, 1, 0 }, { 5760, 4800, 1 }, { 10800, 1, 0 } },
                   { { 5520, 1 }, { 10800, 0 } } },
        FadeCase { "CrossfadedZeroMilliseconds", Kind::crossfaded, 0, 5, { { 2, 1 } },
                   { { 480, 1, 1 }, { 720, 1, 0 } }, { { 720, 1 } } },
        FadeCase { "FadedInitialKeyAtConstruction", Kind::faded, 100, 3, { { 0, 7, kForce } },
                   { { 0, 1, 1 } }, { { 0, 7 } } },
        FadeCase { "FadedKeyChange", Kind::faded, 100, 45, { { 0, 7, kForce }, { 2, 3 } },
                   { { 0, 1, 1 }, { 480, 4800, 0 }, { 5280, 4800, 1 } }, { { 0, 7 }, { 5280, 3 } } },
        FadeCase { "FadedNewKeyWhileFadingOut", Kind::faded, 100, 90, { { 0, 7, kForce }, { 2, 3 }, { 4, 5 } },
                   { { 0, 1, 1 }, { 480, 4800, 0 }, { 5280, 4800, 1 }, { 10320, 4800, 0 }, { 15120, 4800, 1 } },
                   { { 0, 7 }, { 5280, 5 }, { 15120, 5 } } },
        FadeCase { "FadedZeroMilliseconds", Kind::faded, 0, 6, { { 0, 7, kForce }, { 2, 3 } },
                   { { 0, 1, 1 }, { 480, 1, 0 }, { 720, 1, 1 } }, { { 0, 7 }, { 720, 3 } } },
        FadeCase { "SwitcherBeforeFirstProcess", Kind::switcher, 0, 3, { { 0, 1 } }, {}, { { 0, 1 } } },
        FadeCase { "SwitcherModelChangeIgnoringRepeatedIndex", Kind::switcher, 0, 80, { { 2, 1 }, { 5, 1 } },
                   { { 480, 6000, 0 }, { 6480, 12000, 1 } }, { { 6480, 1 } } },
        // reversed at block 40 from about 0.17: the minimum length (1500 samples) takes it back to 0
        FadeCase { "SwitcherChangeDuringFadeIn", Kind::switcher, 0, 100, { { 2, 1 }, { 40, 2 } },
                   { { 480, 6000, 0 }, { 6480, 4620, 0 }, { 11280, 12000, 1 } }, { { 6480, 1 }, { 11280, 2 } } },
        FadeCase { "SwitcherResetCompletesAndNextChangeIsImmediate", Kind::switcher, 0, 15,
                   { { 2, 1 }, { 10, kReset }, { 10, 0 } }, { { 480, 1921, 1 } }, { { 2400, 0 } } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Crossfaded, MixesFromTheCurrentStateTowardsTheOther)
{
    KYRCrossfaded<float> x (64, kRate);
    x.advance (64); // leaves the immediate mode: the next change fades
    KYRAudioBuffer<float> from (2, 64), to (2, 64), out (2, 64);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < 64; ++i)
        {
            // The channels differ, so mixing from the wrong channel would show.
            from.getWritePointer (c)[i] = 1.0f + c;
            to.getWritePointer (c)[i] = -1.0f;
        }
    x.mix (from, to, out, 64);
    EXPECT_EQ (out.getReadPointer (1)[10], 2.0f);

    x.setKey (true);
    x.advance (64);
    ASSERT_TRUE (x.mFading);
    x.mix (from, to, from, 64); // in place into from
    for (unsigned i = 0; i < 64; ++i)
    {
        const float t = x.mRamp.mValues.data[i];
        // Requires the ramp to have left 0 on the first sample, otherwise the comparison below
        // could pass without any mixing.
        ASSERT_GT (t, 0.0f);
        EXPECT_FLOAT_EQ (from.getReadPointer (1)[i], 2.0f + t * (-1.0f - 2.0f));
    }

    // Resetting in mid-fade must drop the fade as well as the key, so the next ramp is back at 0.
    x.reset (false);
    EXPECT_FALSE (x.mFading);
    EXPECT_FALSE (x.mCurrentKey);
    x.advance (64);
    EXPECT_EQ (x.mRamp.mValues.data[63], 0.0f);
}

TEST (SeamlessSwitcher, GainIsAppliedBeforeAndAfterTheModel)
{
    KYRSeamlessSwitcher<double, int> s (KYRAudioSetup (kBlock, kRate));
    std::vector<int> contexts;
    s.mModels.push_back ([&] (KYRAudioBuffer<double>& b, unsigned n, int context) {
        contexts.push_back (context);
        for (unsigned i = 0; i < n; ++i)
            b.getWritePointer (0)[i] += 1.0; // not a plain gain: the order of the gains shows
    });
    s.mModels.push_back ({}); // an empty slot: faded, otherwise unprocessed

    KYRAudioBuffer<double> buffer (1, kBlock);
    s.process (buffer, kBlock, 11);
    EXPECT_EQ (buffer.getReadPointer (0)[0], 1.0);

    s.setModel (1);
    for (unsigned i = 0; i < kBlock; ++i)
        buffer.getWritePointer (0)[i] = 0.5;
    s.process (buffer, kBlock, 12);
    for (unsigned i = 0; i < kBlock; i += 17)
    {
        const double g = std::sin (1.5707963267948966 * s.mRamp.mValues.data[i]);
        ASSERT_NEAR (buffer.getReadPointer (0)[i], (0.5 * g + 1.0) * g, 1e-12) << i;
    }
    EXPECT_EQ (contexts, (std::vector<int> { 11, 12 }));

    // run to the switch; the empty model leaves the fading buffer otherwise untouched
    while (s.mCurrentModel != 1)
        s.process (buffer, kBlock, 13);
    // Refilled because the loop above has faded the same buffer repeatedly.
    for (unsigned i = 0; i < kBlock; ++i)
        buffer.getWritePointer (0)[i] = 0.5;
    s.process (buffer, kBlock, 14);
    for (unsigned i = 0; i < kBlock; i += 17)
    {
        const double g = std::sin (1.5707963267948966 * s.mRamp.mValues.data[i]);
        ASSERT_NEAR (buffer.getReadPointer (0)[i], 0.5 * g * g, 1e-12) << i;
    }
    // The last call that reached the first model was in the loop; the block with context 14 ran on
    // the empty slot.
    EXPECT_EQ (contexts.back(), 13);
}
} // namespace

namespace
{
TEST (SeamlessSwitcher, ZeroFadeOutSilencesTheSwitchBlockAroundTheModel)
{
    KYRSeamlessSwitcher<float, int> s (KYRAudioSetup (64, kRate));
    s.mFadeOutMs = 0;
    s.mFadeInMs = 0;
    const auto addOne = [] (KYRAudioBuffer<float>& b, unsigned n, int) {
        for (unsigned i = 0; i < n; ++i)
            b.getWritePointer (0)[i] += 1.0f;
    };
    // Both models add 1, so a block of zeros can only come from the gain applied after the model.
    s.mModels = { addOne, addOne };
    KYRAudioBuffer<float> buffer (1, 64);
    // Needed before setModel: until a block has been processed, a change takes effect at once
    // instead of waiting for silence.
    s.process (buffer, 64, 0);

    s.setModel (1);
    EXPECT_FALSE (s.mSwitchedThisBlock); // running: the change waits for silence
    s.process (buffer, 64, 0);
    for (unsigned i = 0; i < 64; ++i)
        ASSERT_EQ (buffer.getReadPointer (0)[i], 0.0f); // zeroed before and after the model
    EXPECT_TRUE (s.mSwitchedThisBlock);
    EXPECT_EQ (s.mCurrentModel, 1u);

    s.process (buffer, 64, 0); // jumps back to full gain
    EXPECT_EQ (buffer.getReadPointer (0)[63], 1.0f);
}
} // namespace
