/*
 * Tests a biquad filter that glides its frequency, gain, Q and order to new values while audio
 * runs, then settles into a fixed design. Parameter sets go into the filter, noise or a tone runs
 * through it in blocks, and the output is compared with plain cascades built straight from the
 * designer, with a fresh filter, or with a step limit. Many tests also read the ramps, the two
 * banks and the flag mActive, which is true from a change until the block after the last ramp
 * sample. Parameters are changed only between blocks.
 */
#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRBiquadDesigner.h"
#include "dsp/KYRBiquadS.h"
#include "tests/signals/AllocationCounter.h"
#include "vector/vKYR_biquad.h"
#include "tests/dsp/TestNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr unsigned kBlock = 256;

using Filter = KYRBiquadS<double>;

struct Params
{
    double freq, gain, q, order;
    KYRBiquadType type;
};

// Keeps the argument order in one place: four doubles in a row would compile in any order, so the
// tests rely on this order matching the fields of Params.
void setParams (Filter& f, const Params& p) { f.setParameters (p.freq, p.gain, p.q, p.order, p.type); }

// Rows {b0/a0, b1/a0, b2/a0, a1/a0, a2/a0} of a design, as the cascades take them.
std::vector<double> designRows (const Params& p, double order)
{
    // The designer fills sections that already exist and returns how many it used, so only the
    // first count entries are read below.
    std::vector<KYRBiquadSection> sections (16);
    const unsigned count = designBiquadSections (sections, kRate, p.freq, p.gain, p.q, order, p.type, false);
    std::vector<double> rows;
    for (unsigned k = 0; k < count; ++k)
    {
        // Dividing by a0 makes the leading feedback coefficient 1, which is why it is left out and
        // each section takes five numbers instead of six.
        const auto& s = sections[k];
        for (double v : { s.b[0], s.b[1], s.b[2], s.a[1], s.a[2] })
            rows.push_back (v / s.a[0]);
    }
    return rows;
}

// A plain cascade with one fixed design, running from silence.
struct PlainCascade
{
    // The order is passed separately from p so that one fractional request can be split into two
    // cascades of neighbouring integer orders, for example 2 and 3 for 2.5.
    PlainCascade (const Params& p, double order) : cascade (16)
    {
        const auto rows = designRows (p, order);
        cascade.setCoefficients (unsigned (rows.size() / 5), rows.data());
    }
    double tick (double x)
    {
        // The sample is filtered in place through the reference, so x holds the output when it is
        // returned.
        cascade.processSample (x);
        return x;
    }
    vKYR_biquad::Scalar<double> cascade;
};

// Runs `signal` (one vector per channel) through the filter in blocks of `block`, calling `between`
// before every block with the index of its first sample.
std::vector<std::vector<double>> run (Filter& f, const std::vector<std::vector<double>>& signal, unsigned block,
                                      const std::function<void (unsigned)>& between = {})
{
    const unsigned channels = unsigned (signal.size());
    // The first channel sets the length for every channel, so all the vectors in signal must be at
    // least that long and there must be at least one.
    const unsigned total = unsigned (signal[0].size());
    KYRAudioBuffer<double> buffer (channels, block);
    std::vector<std::vector<double>> out (channels, std::vector<double> (total));
    for (unsigned start = 0; start < total; start += block)
    {
        // The last block may be short: 1000 samples in blocks of 256 end with one of 232.
        const unsigned n = std::min (block, total - start);
        // The callback runs after the previous block is finished and before the next is processed,
        // so it sees the state that block left behind, and a change it makes applies from sample
        // start on.
        if (between)
            between (start);
        for (unsigned ch = 0; ch < channels; ++ch)
            std::copy_n (signal[ch].data() + start, n, buffer.getWritePointer (ch));
        f.process (buffer, n);
        for (unsigned ch = 0; ch < channels; ++ch)
            std::copy_n (buffer.getReadPointer (ch), n, out[ch].data() + start);
    }
    return out;
}

//==============================================================================
TEST (SmoothedBiquad, FreshFilterPassesAudioUnchangedAndSettles)
{
    Filter f (2, 2, kBlock, kRate, nullptr);
    const std::vector<std::vector<double>> in { uniformNoise<double> (1000, 1), uniformNoise<double> (1000, 2) };
    const auto out = run (f, in, kBlock);
    // The comparison is exact, with no tolerance: before any parameters are set, the filter must
    // not even round a sample.
    EXPECT_EQ (out, in);
    EXPECT_FALSE (f.mActive);
}

TEST (SmoothedBiquad, FrequencyIsLimitedBelowNyquist)
{
    // The limit is 99 % of half the sample rate, 23760 Hz at 48 kHz. A request of 30000 Hz or NaN
    // must end up there.
    const double limit = 0.99 * kRate / 2.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double freq, accepted, rampTarget;
    } cases[] = {
        { 1000.0, 1000.0, std::log (1000.0) },
        { 30000.0, limit, std::log (limit) },
        { nan, limit, std::log (limit) },
        { 0.25, 0.25, 0.0 }, // the ramp treats anything below 1 Hz as 1 Hz
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.freq);
        Filter f (1, 1, kBlock, kRate, nullptr);
        f.setParameters (c.freq, 3.0, 1.0, 0.0, kKYRBiquadPeak);
        // The accepted frequency and the ramp target are separate values. For 0.25 Hz the accepted
        // value stays 0.25 while the ramp, which works on the natural log, aims at log (1) = 0.
        EXPECT_EQ (f.mLastFrequency, c.accepted);
        EXPECT_DOUBLE_EQ (f.mFrequencyRamp.mTarget, c.rampTarget);
        // the same request again is recognised as unchanged
        f.mActive = false;
        // The flag was cleared by hand, so only this call could set it again. The case matters for
        // NaN, which compares unequal to itself: the comparison has to work on the accepted value,
        // not on the raw request.
        f.setParameters (c.freq, 3.0, 1.0, 0.0, kKYRBiquadPeak);
        EXPECT_FALSE (f.mActive);
    }
}

// Which ramp a glide moves, and how long it must take at 48 kHz.
TEST (SmoothedBiquad, GlideDurations)
{
    enum Ramp
    {
        frequency,
        gain,
        quality,
        order
    };
    // A full-range move takes 24000 samples (0.5 s), or 48000 (1 s) for the order, and the small
    // steps here take a quarter of that. A 1 dB step is 1/18 of the gain range, yet it still lasts
    // 6000 samples and not 1333.
    const struct
    {
        const char* name;
        Params from, to;
        Ramp ramp;
        unsigned length;
    } cases[] = {
        { "two decades up", { 100, 6, 1, 0, kKYRBiquadPeak }, { 10000, 6, 1, 0, kKYRBiquadPeak }, frequency, 24000 },
        { "two decades down", { 10000, 6, 1, 0, kKYRBiquadPeak }, { 100, 6, 1, 0, kKYRBiquadPeak }, frequency, 24000 },
        { "small frequency step", { 1000, 6, 1, 0, kKYRBiquadPeak }, { 1100, 6, 1, 0, kKYRBiquadPeak }, frequency, 6000 },
        { "full gain range", { 1000, 0, 1, 0, kKYRBiquadPeak }, { 1000, 18, 1, 0, kKYRBiquadPeak }, gain, 24000 },
        { "1 dB", { 1000, 0, 1, 0, kKYRBiquadPeak }, { 1000, 1, 1, 0, kKYRBiquadPeak }, gain, 6000 },
        { "full Q range", { 1000, 6, 1, 0, kKYRBiquadPeak }, { 1000, 6, 19, 0, kKYRBiquadPeak }, quality, 24000 },
        { "small Q step", { 1000, 6, 1, 0, kKYRBiquadPeak }, { 1000, 6, 1.5, 0, kKYRBiquadPeak }, quality, 6000 },
        { "order 0 to 16", { 1000, 0, 1, 0, kKYRBiquadButterworthLowPass },
          { 1000, 0, 1, 16, kKYRBiquadButterworthLowPass }, order, 48000 },
        { "order 2 to 3", { 1000, 0, 1, 2, kKYRBiquadButterworthLowPass },
          { 1000, 0, 1, 3, kKYRBiquadButterworthLowPass }, order, 12000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Filter f (8, 1, kBlock, kRate, nullptr);
        // The array is indexed with the Ramp enum, so both must list the ramps in the same order.
        KYREasingFloat<double>* ramps[] = { &f.mFrequencyRamp, &f.mGainRamp, &f.mQRamp, &f.mOrderRamp };
        KYREasingFloat<double>& ramp = *ramps[c.ramp];

        KYRAudioBuffer<double> buffer (1, kBlock);
        // The first parameters on a fresh filter are taken without a glide, so one block is enough
        // to settle at the starting point. Without it there would be no glide to measure.
        setParams (f, c.from);
        f.process (buffer, kBlock);
        ASSERT_FALSE (f.mActive);
        setParams (f, c.to);
        ASSERT_TRUE (f.mActive);

        // one sample at a time: the ramp must reach its target exactly at sample `length`
        unsigned reached = 0;
        // Two samples beyond the expected length are tried, so a slightly late ramp shows its real
        // length. A reached value of 0 means it did not arrive at all.
        for (unsigned i = 1; i <= c.length + 2 && reached == 0; ++i)
        {
            f.process (buffer, 1);
            // Exact equality is intended: the ramp has to land on its target, not merely come
            // close to it.
            if (ramp.mCurrent == ramp.mTarget)
                reached = i;
        }
        EXPECT_EQ (reached, c.length);
        EXPECT_TRUE (f.mActive); // still moving in the block that produced the last ramp sample
        f.process (buffer, 1);
        EXPECT_FALSE (f.mActive);
    }
}

// Order, bank orders and weight of bank 0 after a fractional design.
TEST (SmoothedBiquad, FractionalOrderMapsOntoTwoBanks)
{
    // Bank 0 takes the even order and bank 1 the odd one, and weight is the share of bank 0. Order
    // 2.9 is 0.1 of order 2 plus 0.9 of order 3; order 3.1 is 0.1 of order 4 plus 0.9 of order 3.
    const struct
    {
        unsigned maxSections;
        double order;
        double bank0Order, bank1Order, weight;
    } cases[] = {
        { 4, 2.5, 2, 3, 0.5 },  { 4, 2.9, 2, 3, 0.1 }, { 4, 3.1, 4, 3, 0.1 }, { 4, 0.5, 0, 1, 0.5 },
        { 4, 7.5, 8, 7, 0.5 },  { 4, 9.0, 8, 7, 1.0 }, // beyond 2 x maxSections: the top pair, all on bank 0
        { 1, 1.5, 2, 1, 0.5 },  { 1, 2.0, 2, 1, 1.0 }, { 1, 5.0, 2, 1, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.maxSections << " sections, order " << c.order);
        Filter f (c.maxSections, 1, kBlock, kRate, nullptr);
        f.setParameters (1000.0, 0.0, 1.0, c.order, kKYRBiquadButterworthLowPass);
        KYRAudioBuffer<double> buffer (1, kBlock);
        f.process (buffer, kBlock);

        EXPECT_TRUE (f.mFractional);
        EXPECT_EQ (f.mBanks[0].mLastOrder, c.bank0Order);
        EXPECT_EQ (f.mBanks[1].mLastOrder, c.bank1Order);
        EXPECT_NEAR (f.mBlendWeight, c.weight, 1e-12);
        // The count is in second-order sections, not single coefficients: order 3 needs 2, order 2
        // needs 1 and order 0 needs none.
        EXPECT_EQ (f.mBanks[0].mCoefficientCount, unsigned (std::ceil (c.bank0Order / 2)));
        EXPECT_EQ (f.mBanks[1].mCoefficientCount, unsigned (std::ceil (c.bank1Order / 2)));
    }
}

TEST (SmoothedBiquad, OrderGlideAcrossAnIntegerKeepsTheOddDesign)
{
    Filter f (4, 1, kBlock, kRate, nullptr);
    KYRAudioBuffer<double> buffer (1, kBlock);
    f.setParameters (1000.0, 0.0, 1.0, 2.9, kKYRBiquadButterworthLowPass);
    f.process (buffer, kBlock);
    ASSERT_EQ (f.mBanks[0].mLastOrder, 2.0);
    f.setParameters (1000.0, 0.0, 1.0, 3.1, kKYRBiquadButterworthLowPass);

    bool sawOrderFour = false;
    // An order glide this small lasts 12000 samples, or 750 blocks of 16, so the limit of 1000
    // only stops a filter that never settles. Short blocks let the test see the bank orders often
    // during the glide.
    for (int block = 0; block < 1000 && f.mActive; ++block)
    {
        f.process (buffer, 16);
        // At order 3 all the weight is on bank 1, so bank 0 can swap order 2 for order 4 there
        // without being heard. Redesigning bank 1 to another order at that point would be audible.
        EXPECT_EQ (f.mBanks[1].mLastOrder, 3.0) << "block " << block;
        const double bank0 = f.mBanks[0].mLastOrder;
        EXPECT_TRUE (bank0 == 2.0 || bank0 == 4.0);
        if (bank0 == 4.0)
            sawOrderFour = true;
        else
            EXPECT_FALSE (sawOrderFour) << "bank 0 went back to order 2";
    }
    EXPECT_FALSE (f.mActive);
    EXPECT_TRUE (sawOrderFour);
    EXPECT_NEAR (f.mBlendWeight, 0.1, 1e-9);
}

// Parameters set once on a fresh filter: the moving first block, the hand-over and the settled
// blocks together must equal plain cascades of the final design (blended for fractional orders).
TEST (SmoothedBiquad, MatchesPlainCascadesThroughTheHandOver)
{
    const struct
    {
        const char* name;
        unsigned maxSections;
        Params p;
        double order0, order1, weight0;
    } cases[] = {
        { "peak", 1, { 1000, 6, 2, 0, kKYRBiquadPeak }, 0, 0, 1 },
        { "low shelf", 1, { 300, -9, 0.7, 0, kKYRBiquadLowShelf }, 0, 0, 1 },
        { "high shelf", 1, { 5000, 4, 1, 0, kKYRBiquadHighShelf }, 0, 0, 1 },
        { "low-pass 2.5", 2, { 2000, 0, 1, 2.5, kKYRBiquadButterworthLowPass }, 2, 3, 0.5 },
        { "high-pass 3.75", 2, { 500, 0, 1, 3.75, kKYRBiquadButterworthHighPass }, 4, 3, 0.75 },
        { "one section, order 1.25", 1, { 800, 0, 1, 1.25, kKYRBiquadButterworthLowPass }, 2, 1, 0.25 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Filter f (c.maxSections, 2, kBlock, kRate, nullptr);
        setParams (f, c.p);
        // The channels get different noise, so state or samples mixed up between them would show
        // in the comparison.
        const std::vector<std::vector<double>> in { uniformNoise<double> (5 * kBlock, 3), uniformNoise<double> (5 * kBlock, 4) };
        bool settledAfterFirst = false;
        // The callback at sample 256 runs after exactly one block, so it records whether the
        // filter had settled by then. The remaining four blocks test the settled path.
        const auto out = run (f, in, kBlock, [&] (unsigned start) {
            if (start == kBlock)
                settledAfterFirst = ! f.mActive;
        });
        EXPECT_TRUE (settledAfterFirst);

        for (unsigned ch = 0; ch < 2; ++ch)
        {
            // New cascades are built for each channel because they carry state; the second channel
            // must also start from silence.
            PlainCascade first (c.p, c.order0), second (c.p, c.order1);
            double worst = 0.0;
            for (unsigned i = 0; i < in[ch].size(); ++i)
            {
                // For order 3.75 this is 0.75 of order 4 plus 0.25 of order 3. The peak and shelf
                // rows have weight 1, so the second cascade adds nothing there.
                const double expected = c.weight0 * first.tick (in[ch][i]) + (1.0 - c.weight0) * second.tick (in[ch][i]);
                worst = std::max (worst, std::abs (out[ch][i] - expected));
            }
            EXPECT_LT (worst, 1e-9) << "channel " << ch;
        }
    }
}

// A DC or low tone through a sequence of same-type changes: each change starts from the settled
// block cascades and each settling hands the per-sample state back, so the output never steps.
TEST (SmoothedBiquad, GlidesAndHandOversAreClickFree)
{
    const struct
    {
        const char* name;
        unsigned interval;
        std::vector<Params> steps;
    } cases[] = {
        { "peak gain, per-sample design", 0,
          { { 120, 6, 1, 0, kKYRBiquadPeak }, { 120, 15, 2, 0, kKYRBiquadPeak }, { 60, -6, 1, 0, kKYRBiquadPeak } } },
        { "peak gain, interpolated", 47,
          { { 120, 6, 1, 0, kKYRBiquadPeak }, { 120, 15, 2, 0, kKYRBiquadPeak }, { 60, -6, 1, 0, kKYRBiquadPeak } } },
        { "low shelf", 47,
          { { 200, -6, 0.7, 0, kKYRBiquadLowShelf }, { 400, 6, 0.7, 0, kKYRBiquadLowShelf } } },
        { "low-pass order up and down", 0,
          { { 2000, 0, 1, 2, kKYRBiquadButterworthLowPass }, { 2000, 0, 1, 5.5, kKYRBiquadButterworthLowPass },
            { 700, 0, 1, 1.2, kKYRBiquadButterworthLowPass } } },
        { "low-pass order, fractional interval", 47,
          { { 2000, 0, 1, 2, kKYRBiquadButterworthLowPass }, { 2000, 0, 1, 5.5, kKYRBiquadButterworthLowPass } } },
    };

    constexpr unsigned total = 48000 * 5 / 2;
    std::vector<double> tone (total);
    // By itself the tone moves by at most 0.5 * 2 pi * 20 / 48000, about 0.0013 per sample. The
    // limit of 0.01 below leaves room for the filter's gain but not for a jump.
    for (unsigned i = 0; i < total; ++i)
        tone[i] = 0.5 + 0.5 * std::sin (2.0 * M_PI * 20.0 * i / kRate);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Filter f (4, 1, kBlock, kRate, nullptr);
        // Interval 0 redesigns at every sample; 47 spaces the designs out, so both update paths
        // are checked for clicks.
        f.mUpdateInterval = c.interval;
        unsigned next = 0;
        unsigned handOvers = 0;
        bool wasActive = false;
        const auto out = run (f, { tone }, 100, [&] (unsigned start) {
            // Active at the last callback and inactive now means the filter settled in between,
            // which is one hand-over.
            if (wasActive && ! f.mActive)
                ++handOvers;
            // a new step once the previous one has settled and had time to ring out
            if (next < c.steps.size() && (start == 0 || ! f.mActive) && start % 24000 == 0)
                setParams (f, c.steps[next++]);
            // Read after setParams, so that a step started in this very call is already counted as
            // active.
            wasActive = f.mActive;
        });
        // Without this check a glide that never ended would hold back the later steps, and the
        // click test would pass without trying them.
        ASSERT_EQ (next, c.steps.size());
        EXPECT_EQ (handOvers, c.steps.size());

        // skip the start from silence
        double worstStep = 0.0;
        unsigned worstAt = 0;
        // The first quarter of a second is skipped because the tone starts at 0.5, a real jump
        // from silence. The second parameter set comes no earlier than sample 24000, so its glide
        // is fully covered.
        for (unsigned i = 12000; i < total; ++i)
            if (std::abs (out[0][i] - out[0][i - 1]) > worstStep)
            {
                worstStep = std::abs (out[0][i] - out[0][i - 1]);
                worstAt = i;
            }
        SCOPED_TRACE (worstAt);
        EXPECT_LT (worstStep, 0.01);
    }
}

TEST (SmoothedBiquad, TypeChangeJumpsAndRestartsFromSilence)
{
    const Params peak { 1000, 6, 1, 0, kKYRBiquadPeak };
    const Params shelf { 500, -4, 0.7, 0, kKYRBiquadLowShelf };
    const auto warmUp = uniformNoise<double> (4 * kBlock, 5);
    const auto block = uniformNoise<double> (kBlock, 6);

    Filter f (1, 1, kBlock, kRate, nullptr);
    setParams (f, peak);
    run (f, { warmUp }, kBlock);
    ASSERT_FALSE (f.mActive);

    setParams (f, shelf);
    // A glide between two types would pass through designs that belong to neither, so the ramps
    // have to stand at the new values at once, before any block is processed.
    EXPECT_FALSE (f.mFrequencyRamp.isRamping());
    EXPECT_FALSE (f.mGainRamp.isRamping());
    EXPECT_DOUBLE_EQ (f.mFrequencyRamp.mCurrent, std::log (500.0));
    EXPECT_EQ (f.mGainRamp.mCurrent, -4.0);
    const auto out = run (f, { block }, kBlock);

    Filter fresh (1, 1, kBlock, kRate, nullptr);
    setParams (fresh, shelf);
    // Exact equality with a filter that never saw the warm-up shows that no state of the old type
    // is left.
    EXPECT_EQ (out, run (fresh, { block }, kBlock));
}

TEST (SmoothedBiquad, GainChangeKeepsTheStateAndGlides)
{
    const Params peak { 1000, 6, 1, 0, kKYRBiquadPeak };
    const auto warmUp = uniformNoise<double> (4 * kBlock, 5);
    const auto block = uniformNoise<double> (kBlock, 6);

    Filter f (1, 1, kBlock, kRate, nullptr);
    setParams (f, peak);
    run (f, { warmUp }, kBlock);
    f.setParameters (1000, 12, 1, 0, kKYRBiquadPeak);
    EXPECT_TRUE (f.mGainRamp.isRamping());
    const auto out = run (f, { block }, kBlock);

    // the same block from silence differs at its start; the carried state decides the first samples
    Filter fresh (1, 1, kBlock, kRate, nullptr);
    setParams (fresh, peak);
    const auto fromSilence = run (fresh, { block }, kBlock);
    EXPECT_GT (std::abs (out[0][0] - fromSilence[0][0]), 1e-3);
    // while the gain is still near 6 dB the output follows the old response continued from its state
    Filter reference (1, 1, kBlock, kRate, nullptr);
    setParams (reference, peak);
    run (reference, { warmUp }, kBlock);
    const auto unchanged = run (reference, { block }, kBlock);
    // Only the first sample is compared, since the two responses drift apart as the gain rises
    // towards 12 dB.
    EXPECT_NEAR (out[0][0], unchanged[0][0], 1e-6);
}

TEST (SmoothedBiquad, RepeatedIdenticalCallDoesNothing)
{
    const auto signal = uniformNoise<double> (48000, 7);
    Filter once (1, 1, kBlock, kRate, nullptr);
    Filter twice (1, 1, kBlock, kRate, nullptr);
    setParams (once, { 100, 0, 1, 0, kKYRBiquadPeak });
    setParams (twice, { 100, 0, 1, 0, kKYRBiquadPeak });

    const Params target { 3000, 9, 2, 0, kKYRBiquadPeak };
    const auto a = run (once, { signal }, kBlock, [&] (unsigned start) {
        if (start == kBlock)
            setParams (once, target);
    });
    const auto b = run (twice, { signal }, kBlock, [&] (unsigned start) {
        // The repeat comes at sample 5120, 4864 samples after the change, while even the shortest
        // frequency glide lasts 6000. It therefore lands in mid-glide, where restarting a ramp
        // would change the output.
        if (start == kBlock || start == 20 * kBlock)
            setParams (twice, target);
    });
    EXPECT_EQ (a, b);
    EXPECT_FALSE (once.mActive);
    EXPECT_FALSE (twice.mActive);
}

TEST (SmoothedBiquad, ResetClearsStateAndTheNextChangeJumps)
{
    const auto warmUp = uniformNoise<double> (4 * kBlock, 8);
    const auto block = uniformNoise<double> (kBlock, 9);
    const Params target { 2000, -8, 3, 0, kKYRBiquadPeak };

    auto resetter = std::make_shared<KYRResetter>();
    Filter f (1, 1, kBlock, kRate, resetter);
    setParams (f, { 1000, 6, 1, 0, kKYRBiquadPeak });
    run (f, { warmUp }, kBlock);
    resetter->resetAll();
    setParams (f, target);
    // Both settings are of the peak type, which would normally glide. The jump therefore comes
    // from the reset alone.
    EXPECT_FALSE (f.mFrequencyRamp.isRamping());
    EXPECT_FALSE (f.mGainRamp.isRamping());
    EXPECT_FALSE (f.mQRamp.isRamping());

    Filter fresh (1, 1, kBlock, kRate, nullptr);
    setParams (fresh, target);
    EXPECT_EQ (run (f, { block }, kBlock), run (fresh, { block }, kBlock));
}

// With an update interval, an integer type redesigns every N + 1 samples and interpolates the rows in
// between; a fractional type redesigns every N samples and holds the rows.
TEST (SmoothedBiquad, UpdateIntervalSetsTheRedesignGrid)
{
    constexpr unsigned interval = 47;
    for (bool fractional : { false, true })
    {
        const unsigned period = fractional ? interval : interval + 1;
        // These lengths end just before, on and just after a redesign. All are at most 200
        // samples, so a single process call covers them and the ramp values of the whole stretch
        // can still be read.
        for (unsigned n : { period, period + 1, 2 * period, 2 * period + 1, 200u })
        {
            SCOPED_TRACE (testing::Message() << (fractional ? "fractional" : "integer") << ", block " << n);
            const KYRBiquadType type = fractional ? kKYRBiquadButterworthLowPass : kKYRBiquadPeak;
            Filter f (2, 1, kBlock, kRate, nullptr);
            f.mUpdateInterval = interval;
            KYRAudioBuffer<double> buffer (1, kBlock);
            f.setParameters (1000, 0, 1, 2, type);
            f.process (buffer, kBlock);
            ASSERT_FALSE (f.mActive);
            f.setParameters (4000, 10, 1, 2, type);
            f.process (buffer, n);

            // Integer division finds the grid point at or before the last sample. With period 48,
            // n = 49 gives design 48 and c = 0, while n = 200 gives design 192 and c = 7.
            const unsigned lastDesign = (n - 1) / period * period;
            const unsigned c = (n - 1) - lastDesign;
            // Rebuilds the design from the ramp values of the last block. The frequency values are
            // used as Hz as they stand, although the ramp's target is a log. Q and order did not
            // change, so they are constants here.
            auto designAt = [&] (unsigned i) {
                const Params p { f.mFrequencyRamp.mValues.data[i], f.mGainRamp.mValues.data[i], 1, 2, type };
                return designRows (p, fractional ? 2 : 0);
            };
            const KYRBiquadBank& bank = f.mBanks[0];
            const auto latest = designAt (lastDesign);
            ASSERT_EQ (latest.size(), 5u);
            const auto& used = bank.mScalarCascades[0].coefficients;
            for (unsigned k = 0; k < 5; ++k)
            {
                EXPECT_EQ (bank.mCoefficients.data[k], latest[k]) << k;
                const unsigned slot = k < 3 ? k : k + 1; // the cascade stores {b0, b1, b2, 1, a1, a2}
                if (fractional)
                {
                    EXPECT_EQ (used.data[slot], latest[k]) << k;
                }
                else
                {
                    // If the latest design is the first of the block, the one before it is the
                    // settled starting point, 1000 Hz at 0 dB.
                    const std::vector<double> previous = lastDesign >= period
                                                             ? designAt (lastDesign - period)
                                                             : designRows ({ 1000, 0, 1, 0, type }, 0);
                    EXPECT_EQ (bank.mPreviousCoefficients.data[k], previous[k]) << k;
                    // The rows trail by one design: at c = 0 the previous rows are used whole, and
                    // at c = 47 of 48 the latest ones have a share of 47/48.
                    const double t = double (c) / double (period);
                    EXPECT_NEAR (used.data[slot], latest[k] * t + previous[k] * (1.0 - t), 1e-15) << k;
                }
            }
        }
    }
}

TEST (SmoothedBiquad, ParameterChangesAndBlocksAllocateNothing)
{
    Filter f (4, 2, kBlock, kRate, nullptr);
    f.mUpdateInterval = 47;
    KYRAudioBuffer<double> buffer (2, kBlock);
    const Params steps[] = {
        { 1000, 0, 1, 2.5, kKYRBiquadButterworthLowPass }, { 3000, 0, 1, 6.5, kKYRBiquadButterworthLowPass },
        { 1000, 6, 1, 0, kKYRBiquadPeak },                 { 200, -6, 2, 0, kKYRBiquadPeak },
    };
    // Counting starts after the filter, the buffer and the steps exist, since construction may
    // allocate but changes, processing and reset may not.
    const auto before = AllocationCounter::newCalls();
    for (const auto& p : steps)
    {
        setParams (f, p);
        // The 300 blocks add up to 43950 samples, long enough for each glide here to end, so the
        // moving, hand-over and settled paths are all counted. Alternating 256 and 37 also covers
        // changing block lengths.
        for (int block = 0; block < 300; ++block)
            f.process (buffer, block % 2 == 0 ? kBlock : 37);
        EXPECT_FALSE (f.mActive);
    }
    f.reset();
    EXPECT_EQ (AllocationCounter::newCalls(), before);
}
} // namespace
