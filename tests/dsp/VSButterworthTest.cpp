/*
 * Tests a Butterworth high-pass with a fractional order, made by mixing an even-order design A and
 * an odd-order design B with a gliding weight. Signals run through the filter in blocks, and the
 * output is compared with a sample-by-sample reference built from the same designer. Other tests
 * read the designs, the weight ramp and the crossfade ramps to check how changes are carried out.
 * The first setParameters call sets the weight at once; later calls start a glide that advances as
 * blocks are processed.
 */
#include "dsp/KYRVSButterworth.h"

#include "dsp/KYRBiquadDesigner.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr unsigned blockSize = 256;

std::vector<double> testSignal (size_t n)
{
    std::vector<double> x (n);
    uint32_t seed = 12345;
    for (size_t i = 0; i < n; ++i)
    {
        // The unsigned arithmetic wraps at 32 bits, so the sequence is the same on every run. The
        // top 24 bits become a value from -0.5 up to just under 0.5, which is added to a slow
        // sine.
        seed = seed * 1664525u + 1013904223u;
        x[i] = 0.5 * std::sin (0.002 * double (i)) + (double (seed >> 8) / double (1u << 24) - 0.5);
    }
    return x;
}

// The order-k Butterworth high-pass run sample by sample from silence, straight from the designer.
std::vector<double> reference (const std::vector<double>& x, double freq, unsigned order)
{
    std::vector<KYRBiquadSection> sections (8);
    const unsigned count = designBiquadSections (sections, fs, freq, 0.0, 0.0, double (order), kKYRBiquadButterworthHighPass, false);
    std::vector<double> y = x;
    // Each section filters the whole signal before the next one starts, which gives the same
    // result as chaining them sample by sample. With a count of 0 the input is returned unchanged.
    for (unsigned s = 0; s < count; ++s)
    {
        const auto& c = sections[s];
        double s1 = 0, s2 = 0;
        for (double& v : y)
        {
            const double in = v;
            const double out = c.b[0] / c.a[0] * in + s1;
            // s1 has to be updated before s2, because it needs the value s2 had at the previous
            // sample.
            s1 = c.b[1] / c.a[0] * in + s2 - c.a[1] / c.a[0] * out;
            s2 = c.b[2] / c.a[0] * in - c.a[2] / c.a[0] * out;
            v = out;
        }
    }
    return y;
}

std::vector<double> runFilter (KYRVSButterworth<double>& filter, const std::vector<double>& x)
{
    std::vector<double> y = x;
    for (size_t start = 0; start < y.size(); start += blockSize)
    {
        // The last block may be short: 6000 samples make 23 full blocks and one of 112.
        const unsigned n = unsigned (std::min<size_t> (blockSize, y.size() - start));
        filter.process (y.data() + start, 0, n);
    }
    return y;
}
} // namespace

TEST (VSButterworth, OrderMapsToTwoIntegerDesignsAndAWeight)
{
    struct Case
    {
        unsigned maxOrder;
        double order;
        unsigned orderA, orderB;
        double weightA;
    };
    // Index 0 holds the even order and index 1 the odd one; weightA is the share of the even one.
    // Order 3.25 gives 4 and 3 with weight 0.25. Orders above the maximum are limited to it, and
    // the partner design stays within it too: with a maximum of 7, order 7 pairs with 6 and not 8.
    const Case cases[] = {
        { 8, 2.5, 2, 3, 0.5 },  { 8, 3.25, 4, 3, 0.25 }, { 8, 2.9, 2, 3, 0.1 }, { 8, 3.1, 4, 3, 0.1 },
        { 8, 8.0, 8, 7, 1.0 },  { 8, 12.0, 8, 7, 1.0 },  { 8, 0.0, 0, 1, 1.0 }, { 8, 1.0, 2, 1, 0.0 },
        { 7, 7.0, 6, 7, 0.0 },  { 7, 6.5, 6, 7, 0.5 },   { 8, 4.0, 4, 5, 1.0 },
    };
    for (const auto& c : cases)
    {
        KYRVSButterworth<double> filter (1, c.maxOrder, blockSize, fs);
        filter.setParameters (500.0, c.order, 0.0);
        EXPECT_EQ (filter.mDesigns[0].order, c.orderA) << "order " << c.order;
        EXPECT_EQ (filter.mDesigns[1].order, c.orderB) << "order " << c.order;
        EXPECT_NEAR (filter.mRamp->mTarget, c.weightA, 1e-12) << "order " << c.order;
        // the first weight is taken at once
        EXPECT_NEAR (filter.mRamp->mCurrent, c.weightA, 1e-12) << "order " << c.order;
    }
}

// Integer orders give exactly the Butterworth response of that order: the other cascade has weight 0.
TEST (VSButterworth, IntegerOrdersGiveTheExactButterworthResponse)
{
    const auto x = testSignal (6000);
    for (unsigned order = 0; order <= 8; ++order)
    {
        // A new filter for each order means the weight is set at once, so the exact response can
        // be expected from the first sample.
        KYRVSButterworth<double> filter (1, 8, blockSize, fs);
        filter.setParameters (300.0, double (order), 0.0);
        const auto y = runFilter (filter, x);
        const auto expected = reference (x, 300.0, order);
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_NEAR (y[i], expected[i], 1e-9) << "order " << order << " sample " << i;
    }
}

TEST (VSButterworth, FractionalOrderMixesTheNeighbouringDesigns)
{
    const auto x = testSignal (6000);
    KYRVSButterworth<double> filter (1, 8, blockSize, fs);
    filter.setParameters (300.0, 3.25, 0.0);
    const auto y = runFilter (filter, x);
    const auto three = reference (x, 300.0, 3), four = reference (x, 300.0, 4);
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR (y[i], 0.25 * four[i] + 0.75 * three[i], 1e-9) << i;
}

// Crossing order 3 keeps the order-3 cascade untouched; only the other one changes design (2 -> 4)
// while its weight passes through 0.
TEST (VSButterworth, SweepAcrossAnIntegerKeepsTheCascadeOfThatOrder)
{
    KYRVSButterworth<double> filter (1, 8, blockSize, fs);
    std::vector<double> block (blockSize, 0.1);
    filter.setParameters (400.0, 2.9, 0.0);
    // 60 blocks are 15360 samples, or 0.32 s. The block is filtered in place and fed back in,
    // which does no harm because only the ramps are looked at.
    for (int i = 0; i < 60; ++i) // let every crossfade finish
        filter.process (block.data(), 0, blockSize);
    ASSERT_FALSE (filter.mFilters[0]->getChannel (0).getCrossfadeRamp()->isRamping());
    ASSERT_FALSE (filter.mFilters[1]->getChannel (0).getCrossfadeRamp()->isRamping());

    filter.setParameters (400.0, 3.1, 0.0);
    filter.process (block.data(), 0, blockSize);
    EXPECT_EQ (filter.mDesigns[1].order, 3u);
    EXPECT_FALSE (filter.mFilters[1]->getChannel (0).getCrossfadeRamp()->isRamping());
    EXPECT_EQ (filter.mDesigns[0].order, 4u);
    EXPECT_TRUE (filter.mFilters[0]->getChannel (0).getCrossfadeRamp()->isRamping());
    // The target is 0.1 both before and after the change, since 2.9 and 3.1 lie equally far from
    // 3. Only the order of design A tells the two settings apart.
    EXPECT_NEAR (filter.mRamp->mTarget, 0.1, 1e-12);
}

TEST (VSButterworth, LaterChangesGlideOver150Milliseconds)
{
    KYRVSButterworth<double> filter (1, 8, blockSize, fs);
    std::vector<double> block (blockSize, 0.0);
    filter.setParameters (400.0, 2.0, 0.0); // weight 1 at once
    filter.process (block.data(), 0, blockSize);
    filter.setParameters (400.0, 3.0, 0.0);        // odd: B alone, weight of A 0
    // a full move of the weight takes 0.15 s
    const unsigned full = unsigned (std::lround (0.15 * fs));
    unsigned done = 0;
    // The loop stops after 28 blocks, at sample 7168, where the weight must still be above 0. One
    // more block passes 7200, and by then it must be exactly 0.
    while (done + blockSize < full)
    {
        filter.process (block.data(), 0, blockSize);
        done += blockSize;
        ASSERT_GT (filter.mRamp->mCurrent, 0.0) << done;
    }
    filter.process (block.data(), 0, blockSize);
    EXPECT_EQ (filter.mRamp->mCurrent, 0.0);
}

TEST (VSButterworth, ResetClearsTheFilterMemoryButKeepsTheWeight)
{
    KYRVSButterworth<double> filter (2, 8, blockSize, fs);
    filter.setParameters (200.0, 2.5, 0.0);
    std::vector<double> loud (blockSize, 1.0);
    filter.process (loud.data(), 0, blockSize);
    filter.process (loud.data(), 1, blockSize);
    filter.reset();
    EXPECT_NEAR (filter.mRamp->mCurrent, 0.5, 1e-12);
    std::vector<double> silence (blockSize, 0.0);
    filter.process (silence.data(), 0, blockSize);
    // Exact zeros are required: any memory left from the loud block would ring on into the
    // silence.
    for (double v : silence)
        ASSERT_EQ (v, 0.0);
}

// Channels filtered together give what filtering them one after the other gives, through order
// sweeps (the mix weight gliding) and design changes.
TEST (VSButterworth, ChannelsTogetherEqualChannelsOneByOne)
{
    KYRVSButterworth<double> together (2, 4, blockSize, fs), apart (2, 4, blockSize, fs);
    const auto l = testSignal (60 * blockSize);
    // The right channel is the left one reversed, so the two differ and swapped channel state
    // would be noticed.
    std::vector<double> r (l.rbegin(), l.rend());
    std::vector<double> l1 = l, r1 = r, l2 = l, r2 = r;
    for (unsigned block = 0; block < 60; ++block)
    {
        // The order changes at blocks 20 and 40 and the frequency at block 30, so weight glides
        // and a pure frequency change are both covered.
        const double order = block < 20 ? 4.0 : block < 40 ? 2.5 : 1.0;
        const double freq = block < 30 ? 30.0 : 60.0;
        together.setParameters (freq, order, 0.0);
        apart.setParameters (freq, order, 0.0);
        double* both[2] = { l1.data() + block * blockSize, r1.data() + block * blockSize };
        together.processChannels (both, 2, blockSize);
        apart.process (l2.data() + block * blockSize, 0, blockSize);
        // The match is exact only if channel 1 is mixed with the same weights as channel 0 in this
        // block, not with weights that have moved on in between.
        apart.process (r2.data() + block * blockSize, 1, blockSize);
    }
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_EQ (l1[i], l2[i]) << "sample " << i;
        ASSERT_EQ (r1[i], r2[i]) << "sample " << i;
    }
}

TEST (VSButterworth, ParameterChangesAndProcessingAllocateNothing)
{
    KYRVSButterworth<double> filter (2, 8, blockSize, fs);
    std::vector<double> a (blockSize, 0.2), b (blockSize, -0.1);
    filter.setParameters (100.0, 1.5, 0.0);
    const auto before = AllocationCounter::newCalls();
    // Order and frequency both change on each pass, and the orders include both ends of the range,
    // 0 and 8.
    for (double order : { 1.5, 2.7, 8.0, 0.0, 5.25 })
    {
        filter.setParameters (100.0 + 10 * order, order, 0.0);
        filter.process (a.data(), 0, blockSize);
        filter.process (b.data(), 1, 100);
    }
    EXPECT_EQ (AllocationCounter::newCalls(), before);
}
