/*
 * Tests a smoothed parameter that moves to a new target along a cubic ease, one block at a time.
 * setTarget plans the ramp, advance(n) writes the next n values into mValues, and the apply and
 * crossfade methods then use those values on audio. A ramp still reports that it is moving during
 * the block that reaches the target and settles on the following advance, which several tests and
 * the helpers depend on. After reset the next target is taken at once, and the tests use this to
 * obtain settled values. Transforms and links to other ramps shape the output, and a linked ramp
 * must be advanced before the one that reads it.
 */
#include "dsp/KYREasingFloat.h"
#include "dsp/KYRResetter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
// The ramp lengths used below, 1200, 2400 and 4800 samples, are not multiples of 256, so with this
// block size a ramp ends inside a block.
constexpr unsigned kBlock = 256;

// Runs the ramp block by block until it settles and returns every sample produced.
template <typename T>
std::vector<T> runUntilSettled (KYREasingFloat<T>& ramp, unsigned block = kBlock)
{
    // The result is empty if the ramp is already settled. Otherwise it ends with one block of
    // constant values, because the ramp stops reporting movement only on the advance after its
    // end. block must not exceed the size the ramp was built with.
    std::vector<T> out;
    while (ramp.isRamping())
    {
        ramp.advance (block);
        out.insert (out.end(), ramp.mValues.data, ramp.mValues.data + block);
        // Stops a ramp that never settles from hanging the test run.
        if (out.size() > 1000000)
            break;
    }
    return out;
}

template <typename T>
std::vector<T> runFor (KYREasingFloat<T>& ramp, unsigned samples, unsigned block = kBlock)
{
    std::vector<T> out;
    while (out.size() < samples)
    {
        // The last block is shortened, so exactly the requested number of samples is produced and
        // the ramp can be stopped at a chosen point.
        const unsigned n = std::min<unsigned> (block, samples - (unsigned) out.size());
        ramp.advance (n);
        out.insert (out.end(), ramp.mValues.data, ramp.mValues.data + n);
    }
    return out;
}

// Index of the first sample equal to v, or -1.
template <typename T>
long firstIndexOf (const std::vector<T>& v, T x)
{
    // The comparison is exact on purpose: callers want the sample that lands on the target, not
    // one that comes close.
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == x)
            return (long) i;
    return -1;
}

template <typename T>
class EasingFloatTyped : public ::testing::Test {};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (EasingFloatTyped, SampleTypes);

TYPED_TEST (EasingFloatTyped, RampLengthsFollowRateLimitAndMinimum)
{
    using T = TypeParam;
    // Starting from zero, the length is 4800 samples per unit of distance, with a floor of 1200. A
    // step of 0.5 takes 2400 in either direction, while 0.001 would come to about 5 samples and is
    // raised to 1200.
    struct Case { T target; uint32_t length; };
    for (const Case c : { Case { T (1), 4800u }, Case { T (0.001), 1200u }, Case { T (-0.5), 2400u } })
    {
        // blocks of 240 end where the ramp ends: the target arrives exactly on the ramp's last sample
        KYREasingFloat<T> aligned (240, kRate);
        aligned.setTarget (c.target);
        EXPECT_EQ (aligned.mLength, c.length);
        const std::vector<T> values = runUntilSettled (aligned, 240);
        // (in float the cubic may already round to the target one sample earlier)
        const long first = firstIndexOf (values, c.target);
        // Index length - 1 is the last sample of the ramp. Double must reach the target exactly
        // there, and float may do so at length - 2.
        EXPECT_GE (first, (long) c.length - (std::is_same_v<T, float> ? 2 : 1)) << c.target;
        EXPECT_LE (first, (long) c.length - 1) << c.target;
        for (size_t i = c.length - 1; i < values.size(); ++i)
            ASSERT_EQ (values[i], c.target);

        // otherwise the block that ends the ramp still closes on the exact target
        KYREasingFloat<T> ragged (kBlock, kRate);
        ragged.setTarget (c.target);
        // Rounds the length up to the end of its block: 4800 becomes 4864, 2400 becomes 2560 and
        // 1200 becomes 1280. The check below makes sure the ramp really ends inside a block.
        const size_t blockEnd = (c.length + kBlock - 1) / kBlock * kBlock;
        ASSERT_NE (blockEnd, c.length);
        const std::vector<T> raggedValues = runFor (ragged, (unsigned) blockEnd);
        EXPECT_EQ (raggedValues[blockEnd - 1], c.target);
        EXPECT_EQ (ragged.mCurrent, c.target);
        // The value has arrived, but the flag stays true for this block, so a user of mValues
        // still treats the block as changing.
        EXPECT_TRUE (ragged.isRamping());
        // Two samples before the ramp's last one the value must still differ, which shows that the
        // ramp was not cut short.
        EXPECT_NE (raggedValues[c.length - 3], c.target);
    }
}

TYPED_TEST (EasingFloatTyped, FollowsTheCubicEaseAndReportsRampingUntilTheNextAdvance)
{
    using T = TypeParam;
    KYREasingFloat<T> ramp (480, kRate);
    ramp.setTarget (T (1));
    const std::vector<T> values = runFor (ramp, 4800, 480); // the ramp ends exactly at a block end
    EXPECT_TRUE (ramp.isRamping());
    for (size_t i = 0; i < values.size(); i += 97)
    {
        // The first sample has already moved one step, so sample i stands at (i + 1) / 4800 and
        // the last one, 4799, at exactly 1.
        const double t = double (i + 1) / 4800.0;
        EXPECT_NEAR (values[i], 3 * t * t - 2 * t * t * t, 1e-5) << i;
    }
    EXPECT_EQ (values.back(), T (1));
    // Any further advance settles the ramp, however short. mPrevious then holds the target as
    // well.
    ramp.advance (16);
    EXPECT_FALSE (ramp.isRamping());
    EXPECT_EQ (ramp.mPrevious, T (1));
}

TEST (EasingFloat, JumpsAfterResetOrWithInfiniteStep)
{
    KYREasingFloat<double> reset (kBlock, kRate);
    reset.reset();
    reset.setTarget (1.0);
    EXPECT_FALSE (reset.isRamping());
    // In immediate mode setTarget itself writes the first array element, so the new value can be
    // read before any advance.
    EXPECT_EQ (reset.mValues.data[0], 1.0);
    reset.advance (kBlock);
    for (unsigned i = 0; i < kBlock; ++i)
        ASSERT_EQ (reset.mValues.data[i], 1.0);
    reset.setTarget (0.0); // immediate mode ended with that advance
    EXPECT_TRUE (reset.isRamping());

    KYREasingFloat<double> infinite (kBlock, kRate);
    // An infinite step makes each target a jump. Unlike reset, it lasts beyond one advance, which
    // is why two targets are tried in a row.
    infinite.mStep = std::numeric_limits<double>::infinity();
    for (double target : { 0.25, -3.0 })
    {
        infinite.setTarget (target);
        EXPECT_FALSE (infinite.isRamping());
        infinite.advance (4);
        EXPECT_EQ (infinite.mValues.data[3], target);
    }
}

TEST (EasingFloat, ResetterPutsRegisteredRampsIntoImmediateMode)
{
    auto resetter = std::make_shared<KYRResetter>();
    const double rate = kRate;
    KYREasingFloat<double> ramp (kBlock, &rate, resetter);
    // Built without the resetter, this ramp must be untouched by resetAll and so moves gradually.
    KYREasingFloat<double> unregistered (KYRAudioSetup (kBlock, kRate));
    resetter->resetAll();
    ramp.setTarget (2.0);
    unregistered.setTarget (2.0);
    EXPECT_FALSE (ramp.isRamping());
    EXPECT_EQ (ramp.mCurrent, 2.0);
    EXPECT_TRUE (unregistered.isRamping());

    KYREasingFloat<double> defaultRate (kBlock, nullptr, nullptr);
    EXPECT_EQ (defaultRate.getSampleRate(), 44100.0);
    defaultRate.setTarget (1.0);
    // A null rate pointer falls back to 44100, and a unit step then takes 4410 samples, the same
    // tenth of a second as 4800 at 48000.
    EXPECT_EQ (defaultRate.mLength, 4410u);
}

TEST (EasingFloat, RetargetingKeepsTheSlopeButNeverPassesTheFartherTarget)
{
    KYREasingFloat<double> ramp (kBlock, kRate);
    ramp.setTarget (1.0);
    // At 3840 of 4800 samples t is 0.8 and the value is 3 * 0.64 - 2 * 0.512 = 0.896. The new
    // target 0.89 is therefore just below the present value, while the slope still points up.
    runFor (ramp, 3840); // 80 % of the way, still rising steeply
    const double before = ramp.mCurrent;
    ramp.setTarget (0.89);
    // The carried slope first moves away from the new target, so a limit has to be in force. The
    // peak check below shows that it sits at the old target, 1.0.
    ASSERT_TRUE (ramp.mOvershootMaximum.isValid());
    const std::vector<double> values = runUntilSettled (ramp);

    EXPECT_GT (values[0], before); // keeps moving up first
    double peak = 0;
    for (double v : values)
        peak = std::max (peak, v);
    // unbounded, the carried slope would take this ramp to about 1.037
    EXPECT_EQ (peak, 1.0);
    EXPECT_EQ (ramp.mCurrent, 0.89);
    // The remaining distance is only about 0.006, so the minimum length applies. Sample 1199 ends
    // the ramp and sample 1279 ends its block, 5 * 256.
    ASSERT_EQ (ramp.mLength, 1200u);
    EXPECT_NEAR (values[1199], 0.89, 1e-12);
    EXPECT_EQ (values[1279], 0.89); // the block that ends the ramp closes on the exact target
    EXPECT_NEAR (values[1198], 0.89, 1e-6); // arrives flat
    // The sample before the last must be close but not equal, otherwise the flat arrival could be
    // a jump to the target.
    EXPECT_GT (std::abs (values[1198] - 0.89), 1e-12);
}

TEST (EasingFloat, ReversingFromRiseToZeroStaysBelowOneAndEndsAtZero)
{
    KYREasingFloat<float> ramp (kBlock, kRate);
    ramp.setTarget (1.0f);
    // Half way through the ramp the value is 0.5 and the slope is at its steepest, the hardest
    // moment to reverse.
    runFor (ramp, 2400);
    ramp.setTarget (0.0f);
    const std::vector<float> values = runUntilSettled (ramp);
    for (float v : values)
        ASSERT_LE (v, 1.0f);
    EXPECT_GT (values[0], 0.5f);
    EXPECT_EQ (ramp.mCurrent, 0.0f);
    // Once the ramp has settled, no lower limit may remain, or it would restrict later ramps.
    EXPECT_FALSE (ramp.mOvershootMinimum.isValid());
}

TEST (EasingFloat, TargetEqualToPresentValueFreezesOrDoesNothing)
{
    KYREasingFloat<double> ramp (kBlock, kRate);
    ramp.setTarget (1.0);
    runFor (ramp, 1000);
    const double frozen = ramp.mCurrent;
    // Asking for the value the ramp is passing through stops it there. mCurrent is then the value
    // that counts, since mTarget still holds the earlier 1.0.
    ramp.setTarget (frozen);
    EXPECT_FALSE (ramp.isRamping());
    EXPECT_EQ (ramp.mTarget, 1.0); // the old target is kept
    ramp.advance (64);
    for (unsigned i = 0; i < 64; ++i)
        ASSERT_EQ (ramp.mValues.data[i], frozen);

    // Cleared by hand so that a repeated request, which must do nothing, would be noticed if it
    // set the flag again.
    ramp.mChanged = false;
    ramp.setTarget (frozen);
    EXPECT_FALSE (ramp.mChanged);
    EXPECT_FALSE (ramp.isRamping());
}

TEST (EasingFloat, FixedLowerBoundHoldsTheRamp)
{
    KYREasingFloat<double> ramp (kBlock, kRate);
    // The limit equals the starting value, so a target below it must leave every sample at zero.
    // The ramp still has to run out and settle, or runUntilSettled would only stop at its guard.
    ramp.mMinimum = 0.0;
    ramp.setTarget (-1.0);
    const std::vector<double> values = runUntilSettled (ramp);
    for (double v : values)
        ASSERT_EQ (v, 0.0);
    EXPECT_EQ (ramp.mCurrent, 0.0);
    EXPECT_EQ (ramp.mOutput, 0.0);

    KYREasingFloat<double> both (kBlock, kRate);
    both.mMinimum = -0.25;
    both.mMaximum = 0.5;
    both.setTarget (1.0);
    const std::vector<double> clipped = runUntilSettled (both);
    // The target 1.0 lies beyond the upper limit, so the ramp settles on 0.5, in mCurrent as well
    // as in the samples.
    EXPECT_EQ (clipped.back(), 0.5);
    EXPECT_EQ (both.mCurrent, 0.5);
}

TEST (EasingFloat, ConstantOutputCoversEveryBlockLength)
{
    KYREasingFloat<float> ramp (64, kRate);
    ramp.reset();
    ramp.setTarget (0.5f); // fills one element only
    ramp.advance (64);
    for (unsigned i = 0; i < 64; ++i)
        ASSERT_EQ (ramp.mValues.data[i], 0.5f) << i;
    // A short block must not reduce the stretch of the array known to be filled. If it did, the
    // next 64-sample block would fill it again and wipe out the marker 9.0.
    ramp.advance (3);
    ramp.mValues.data[40] = 9.0f; // a settled ramp leaves the array alone while it stays valid
    ramp.advance (64);
    EXPECT_EQ (ramp.mValues.data[40], 9.0f);
}

// Transform codes, scalar (settled) and array (ramping) forms: {code, input, result}.
struct TransformCase
{
    // Codes 9 and -1 name no transform in these cases and are expected to leave the value as it
    // is.
    int code;
    double x;
    // NaN here means that the output must be NaN, as for code 5 with -8: the cube root is not
    // taken for negative input.
    double expected;
};

class EasingTransforms : public ::testing::TestWithParam<TransformCase> {};

// A transform runs on a single value when the ramp is settled and on a whole array when it moves.
// The first half checks the single form against fixed numbers, and the second checks the array
// form against the single one.
TEST_P (EasingTransforms, ScalarAndArrayFormsAgree)
{
    const TransformCase& c = GetParam();
    KYREasingFloat<double> settled (8, kRate);
    // The transform is added before the target is set, because in immediate mode setTarget already
    // computes mOutput.
    settled.addTransform (c.code);
    settled.reset();
    settled.setTarget (c.x);
    settled.advance (8);
    if (std::isnan (c.expected))
        EXPECT_TRUE (std::isnan (settled.mOutput));
    else
        EXPECT_NEAR (settled.mOutput, c.expected, 1e-12 * std::max (1.0, std::abs (c.expected)));
    EXPECT_EQ (std::isnan (settled.mValues.data[7]), std::isnan (settled.mOutput));

    // the array form on a ramp: compare with the same ramp untransformed
    KYREasingFloat<double> plain (64, kRate);
    KYREasingFloat<double> transformed (64, kRate);
    transformed.addTransform (c.code);
    plain.setTarget (c.x);
    transformed.setTarget (c.x);
    plain.advance (64);
    transformed.advance (64);
    for (unsigned i = 0; i < 64; i += 7)
    {
        // A ramp of block size one in immediate mode serves as a calculator for the single form:
        // reset, set the target, read mOutput.
        const double want = [&] {
            KYREasingFloat<double> one (1, kRate);
            one.addTransform (c.code);
            one.reset();
            one.setTarget (plain.mValues.data[i]);
            return one.mOutput;
        }();
        const double got = transformed.mValues.data[i];
        if (std::isnan (want))
            EXPECT_TRUE (std::isnan (got)) << i;
        else
            EXPECT_NEAR (got, want, 1e-12 * std::max (1.0, std::abs (want))) << i;
    }
}

// The expected values can be checked by hand: -20 dB is 0.1, the square root of 6.25 is 2.5, the
// fourth root of 16 is 2, and one minus 0.25 is 0.75.
INSTANTIATE_TEST_SUITE_P (Codes, EasingTransforms,
                          ::testing::Values (TransformCase { 0, -20.0, 0.1 }, TransformCase { 0, 0.0, 1.0 },
                                             TransformCase { 1, 1.0, std::exp (1.0) }, TransformCase { 2, -2.5, 2.5 },
                                             TransformCase { 3, -3.0, 9.0 }, TransformCase { 4, 6.25, 2.5 },
                                             TransformCase { 5, 27.0, 3.0 }, TransformCase { 5, -8.0, NAN },
                                             TransformCase { 6, 16.0, 2.0 }, TransformCase { 7, 0.25, 0.75 },
                                             TransformCase { 8, std::exp (2.0), 2.0 }, TransformCase { 9, 4.0, 4.0 },
                                             TransformCase { -1, 4.0, 4.0 }));

TEST (EasingFloat, TransformsAndLinksApplyInTheOrderAdded)
{
    KYREasingFloat<double> other (8, kRate);
    // In immediate mode its output is 3.0 as soon as the target is set, so the linking ramps can
    // read it without an advance.
    other.reset();
    other.setTarget (3.0);

    KYREasingFloat<double> squareThenLink (8, kRate);
    squareThenLink.addTransform (KYREasingFloat<double>::kSquare);
    squareThenLink.addLink (KYREasingFloat<double>::kMultiply, &other);
    squareThenLink.addTransform (KYREasingFloat<double>::kOneMinus);
    squareThenLink.reset();
    squareThenLink.setTarget (2.0);
    // 2 is squared to 4, multiplied to 12 and taken from one, which gives -11. The second ramp
    // goes 2, -1, -3, 9. Each order has its own result, so a reordered chain would be caught.
    EXPECT_EQ (squareThenLink.mOutput, 1.0 - 4.0 * 3.0);

    KYREasingFloat<double> linkThenSquare (8, kRate);
    linkThenSquare.addTransform (KYREasingFloat<double>::kOneMinus);
    linkThenSquare.addLink (KYREasingFloat<double>::kMultiply, &other);
    linkThenSquare.addTransform (KYREasingFloat<double>::kSquare);
    linkThenSquare.reset();
    linkThenSquare.setTarget (2.0);
    EXPECT_EQ (linkThenSquare.mOutput, 9.0);
}

TEST (EasingFloat, LinkOperations)
{
    struct Case { int op; double x, y, expected; };
    // Operations 0 to 3 give x * y, x / y, x to the power y, and y to the power x: for 2 and 3 the
    // last two are 8 and 9. Code 7 names no operation and leaves x unchanged.
    for (const Case c : { Case { 0, 2.0, 3.0, 6.0 }, Case { 1, 3.0, 2.0, 1.5 }, Case { 2, 2.0, 3.0, 8.0 },
                          Case { 3, 2.0, 3.0, 9.0 }, Case { 7, 2.0, 3.0, 2.0 } })
    {
        KYREasingFloat<double> other (8, kRate);
        KYREasingFloat<double> ramp (8, kRate);
        ramp.addLink (c.op, &other);
        other.reset();
        ramp.reset();
        // The linked ramp goes first, here and in the advances below, because the ramp reading it
        // uses the value present at that moment.
        other.setTarget (c.y);
        ramp.setTarget (c.x);
        EXPECT_DOUBLE_EQ (ramp.mOutput, c.expected) << c.op;
        other.advance (8);
        ramp.advance (8);

        // while the other ramp moves, the settled ramp delivers per-sample values
        other.setTarget (c.y + 1.0);
        other.advance (8);
        ramp.advance (8);
        // The ramp's own value rests, but its output changes with the link. It must report
        // movement, or a user would take mOutput as constant for the block.
        EXPECT_TRUE (ramp.isRamping());
        for (unsigned i = 0; i < 8; ++i)
        {
            KYREasingFloat<double> check (1, kRate);
            KYREasingFloat<double> checkOther (1, kRate);
            check.addLink (c.op, &checkOther);
            checkOther.reset();
            check.reset();
            // Each sample of the moving link is replayed as a settled value, so the array form is
            // compared with the single form element by element.
            checkOther.setTarget (other.mValues.data[i]);
            check.setTarget (c.x);
            ASSERT_DOUBLE_EQ (ramp.mValues.data[i], check.mOutput) << c.op << " " << i;
        }
    }
}

// A settled ramp keeps giving the transform of its value times its linked ramp's output: a new value
// of either (the other ramp jumping while this one rests) shows in the next block.
TEST (EasingFloat, SettledOutputFollowsItsValueAndItsLinkedRamp)
{
    KYREasingFloat<double> gain (kBlock, kRate), other (kBlock, kRate);
    gain.addTransform (KYREasingFloat<double>::kDecibelsToGain);
    gain.addLink (KYREasingFloat<double>::kMultiply, &other);
    // Advances the linked ramp first, then checks that a settled output fills the whole block with
    // one value equal to mOutput.
    const auto block = [&] {
        other.advance (kBlock);
        gain.advance (kBlock);
        for (unsigned i = 0; i < kBlock; ++i)
            EXPECT_EQ (gain.mValues.data[i], gain.mOutput) << i;
        return gain.mOutput;
    };
    gain.jumpTo (6.0);
    other.jumpTo (2.0);
    const double sixDb = std::exp (6.0 * 0.11512925464970228);
    EXPECT_EQ (block(), sixDb * 2.0);
    // A second block without changes must repeat the result. If the link were applied to the
    // previous output, this would give another factor of 2.
    EXPECT_EQ (block(), sixDb * 2.0);
    other.jumpTo (3.0);
    EXPECT_EQ (block(), sixDb * 3.0);
    gain.jumpTo (-6.0);
    EXPECT_EQ (block(), std::exp (-6.0 * 0.11512925464970228) * 3.0);
    other.jumpTo (-0.0);
    // Minus zero compares equal to plus zero, so an equality check could not tell whether the
    // change was passed on. The sign bit can.
    EXPECT_TRUE (std::signbit (block()));
}

TEST (EasingFloat, AddLinkRefusesNullAndBackLinks)
{
    KYREasingFloat<double> a (8, kRate);
    KYREasingFloat<double> b (8, kRate);
    a.addLink (0, nullptr);
    EXPECT_TRUE (a.mLinks.empty());
    a.addLink (0, &b);
    // With links in both directions each ramp would need the other's output first, so the second
    // link is refused.
    b.addLink (0, &a);
    EXPECT_EQ (a.mLinks.size(), 1u);
    EXPECT_TRUE (b.mLinks.empty());
    // A refused link must not leave an entry in the list of operations either, since that entry
    // would have no ramp to read.
    EXPECT_TRUE (b.mOperations.empty());
}

TEST (EasingFloat, ZeroDecibelsLeavesAudioBitIdentical)
{
    std::vector<float> audio (64);
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = std::sin (0.37f * (float) i) * 1.0e-3f + (i == 5 ? std::numeric_limits<float>::denorm_min() : 0.0f);
    const std::vector<float> original = audio;

    KYREasingFloat<float> gain (64, kRate);
    gain.addTransform (KYREasingFloat<float>::kDecibelsToGain);
    // Moving away and back makes 0 dB a value reached by a ramp, not just the starting state. It
    // has to arrive at exactly zero for the gain to become exactly 1.0f.
    gain.setTarget (-6.0f);
    runUntilSettled (gain, 64);
    gain.setTarget (0.0f);
    runUntilSettled (gain, 64);
    gain.advance (64);
    EXPECT_EQ (gain.mOutput, 1.0f);
    gain.applyGain (audio.data(), 64);
    // Only multiplication by exactly one returns each sample bit for bit. A gain off by the last
    // digit would already alter some of them.
    EXPECT_EQ (audio, original);
}

class EasingApply : public ::testing::Test
{
protected:
    static constexpr unsigned n = 16;

    // A ramp that is still moving after one block, with known values.
    KYREasingFloat<double> moving { n, kRate };
    // Has no value of its own until settle is called, so a test calls that before using it.
    KYREasingFloat<double> settled { n, kRate };
    std::vector<double> a = std::vector<double> (n), b = std::vector<double> (n);

    void SetUp() override
    {
        moving.setTarget (1.0);
        // 2400 samples are 150 blocks of 16, so mValues holds the last block before the midpoint
        // and the ramp still has half its length to run.
        runFor (moving, 2400, n); // half way: values near 0.5
        for (unsigned i = 0; i < n; ++i)
        {
            a[i] = 1.0 + i;
            // Runs from -3.0 to 8.25 and is zero at index 4, so the power tests meet negative,
            // zero and positive inputs.
            b[i] = 0.75 * i - 3.0;
        }
    }

    void settle (double value)
    {
        // reset makes the following setTarget a jump, and advance then fills all n array values,
        // which the tests read directly.
        settled.reset();
        settled.setTarget (value);
        settled.advance (n);
    }
};

TEST_F (EasingApply, CrossfadeSettledCopiesAndRampingInterpolates)
{
    std::vector<double> out (n, 99.0);
    // The ramp's value is the weight of the first input, so 0 returns b and 1 returns a. Both are
    // compared exactly, as no arithmetic may disturb a full copy.
    settle (0.0);
    settled.crossfade (a.data(), b.data(), out.data(), n);
    EXPECT_EQ (out, b);
    settle (1.0);
    settled.crossfade (a.data(), b.data(), out.data(), n);
    EXPECT_EQ (out, a);
    settle (0.25);
    settled.crossfade (a.data(), b.data(), out.data(), n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_DOUBLE_EQ (out[i], 0.25 * a[i] + 0.75 * b[i]);

    moving.crossfade (a.data(), b.data(), out.data(), n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_NEAR (out[i], b[i] + moving.mValues.data[i] * (a[i] - b[i]), 1e-12);
}

TEST_F (EasingApply, EqualPowerWeightsSineAndCosineForEveryAliasing)
{
    std::vector<double> scratch (n);
    settle (0.5);
    std::vector<double> out (n);
    settled.crossfadeEqualPower (scratch.data(), a.data(), b.data(), out.data(), n);
    // At 0.5 sine and cosine are both the sine of 45 degrees, about 0.707, so the two inputs get
    // equal weights.
    const double w = std::sin (std::acos (-1.0) / 4);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_NEAR (out[i], w * (a[i] + b[i]), 1e-12);

    const double* t = moving.mValues.data;
    // Reads the fixture's a and b, which stay unchanged: the in-place calls below work on copies.
    auto expected = [&] (unsigned i) {
        return a[i] * std::sin (t[i] * 1.5707963267948966) + b[i] * std::cos (t[i] * 1.5707963267948966);
    };
    moving.crossfadeEqualPower (scratch.data(), a.data(), b.data(), out.data(), n);
    for (unsigned i = 0; i < n; ++i)
        EXPECT_NEAR (out[i], expected (i), 1e-12) << i;

    // The output may be the same array as either input. The result must not change, so no input
    // sample may be overwritten before its last use.
    std::vector<double> inA = a;
    moving.crossfadeEqualPower (scratch.data(), inA.data(), b.data(), inA.data(), n);
    std::vector<double> inB = b;
    moving.crossfadeEqualPower (scratch.data(), a.data(), inB.data(), inB.data(), n);
    for (unsigned i = 0; i < n; ++i)
    {
        EXPECT_NEAR (inA[i], expected (i), 1e-12) << i;
        EXPECT_NEAR (inB[i], expected (i), 1e-12) << i;
    }

    // buffers: channel by channel over the channels of a
    KYRAudioBuffer<double> bufA (2, n), bufB (2, n), bufOut (2, n);
    for (unsigned i = 0; i < n; ++i)
    {
        bufA.getWritePointer (1)[i] = a[i];
        bufB.getWritePointer (1)[i] = b[i];
        // Channel 0 of both inputs stays at zero, so this filler must be replaced by zeros. That
        // shows the channel was processed and not skipped.
        bufOut.getWritePointer (0)[i] = 7.0;
    }
    moving.crossfadeEqualPowerBuffers (scratch.data(), bufA, bufB, bufOut, n);
    for (unsigned i = 0; i < n; ++i)
    {
        EXPECT_EQ (bufOut.getReadPointer (0)[i], 0.0);
        EXPECT_NEAR (bufOut.getReadPointer (1)[i], expected (i), 1e-12) << i;
    }
}

TEST_F (EasingApply, GainPowerAndOffset)
{
    // {settled value or moving, operation}: compare with the element-wise definition
    for (bool ramping : { false, true })
    {
        if (! ramping)
            settle (2.0);
        // The same checks run on both forms: settled at 2.0, where each element of t is 2, and
        // moving, where the values lie near 0.5.
        const KYREasingFloat<double>& g = ramping ? moving : settled;
        const double* t = g.mValues.data;

        std::vector<double> gain = a, power = b, offset = a;
        g.applyGain (gain.data(), n);
        g.applyPower (power.data(), n);
        g.addTo (offset.data(), n);
        KYRAudioBuffer<double> buffer (2, n);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < n; ++i)
                buffer.getWritePointer (c)[i] = a[i] * (c + 1);
        g.applyInverseGain (buffer, n);

        for (unsigned i = 0; i < n; ++i)
        {
            EXPECT_NEAR (gain[i], a[i] * t[i], 1e-12);
            // Negative inputs are raised to zero before the power is taken, because a fractional
            // power of a negative number is NaN.
            EXPECT_NEAR (power[i], std::pow (std::max (b[i], 0.0), t[i]), 1e-12);
            EXPECT_NEAR (offset[i], a[i] + t[i], 1e-12);
            // Channel 1 carries twice the values of channel 0, so a result copied from the wrong
            // channel would not match.
            EXPECT_NEAR (buffer.getReadPointer (1)[i], 2 * a[i] / t[i], 1e-12);
        }
    }

    std::vector<double> ones = b;
    settle (0.0);
    settled.applyPower (ones.data(), n);
    // The power 0 gives one for each input, including the negative ones, which become zero first:
    // zero to the power zero counts as one.
    EXPECT_EQ (ones, std::vector<double> (n, 1.0));
    std::vector<double> clipped = b;
    settle (1.0);
    settled.applyPower (clipped.data(), n);
    // The power 1 is no plain copy: the inputs below zero, at indices 0 to 3, must still come out
    // as zero.
    for (unsigned i = 0; i < n; ++i)
        EXPECT_EQ (clipped[i], std::max (b[i], 0.0));
}
} // namespace
