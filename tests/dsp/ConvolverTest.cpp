/*
 * Checks three stages of a convolution chain against independent references: a converter that
 * turns a magnitude curve into filter taps, a holder for such taps, and a direct and a partitioned
 * convolver that apply them. The reference sums are plain double-precision loops, slow but easy to
 * verify by reading. Both convolvers carry history from one call to the next, so the tests push a
 * long signal through them in uneven blocks and compare the joined output with one convolution of
 * the whole signal. Random block sizes are drawn from fixed seeds, so a failing sequence can be
 * reproduced.
 */
#include "dsp/KYRDirectConvolver.h"
#include "dsp/KYRImpulseResponse.h"
#include "dsp/KYRMinPhaseConverter.h"
#include "dsp/KYRPartitionedConvolver.h"
#include "tests/dsp/TestNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace
{
// y = x * h in double, the reference every convolver is held to.
std::vector<double> convolve (const std::vector<double>& x, const std::vector<double>& h)
{
    // The result is as long as x, not x plus h, because the convolvers return one output sample
    // per input sample and the ringing after the last input is not collected.
    std::vector<double> y (x.size(), 0.0);
    for (size_t t = 0; t < x.size(); ++t)
    {
        double s = 0.0;
        // The bound k <= t treats samples before the start as silence. It also keeps the unsigned
        // index t - k from wrapping round below zero.
        for (size_t k = 0; k < h.size() && k <= t; ++k)
            s += h[k] * x[t - k];
        y[t] = s;
    }
    return y;
}

// |sum_k taps[k] e^(-j w k)| at w = 2 pi bin / N
double magnitudeAtBin (const std::vector<double>& taps, unsigned bin)
{
    // N is the number of taps, so a bin here matches the same index in a converter's input curve
    // only when the whole tap array is passed.
    const double w = 2.0 * std::numbers::pi * bin / double (taps.size());
    std::complex<double> s = 0.0;
    for (size_t k = 0; k < taps.size(); ++k)
        s += taps[k] * std::polar (1.0, -w * double (k));
    return std::abs (s);
}

// Runs a block processor over a whole signal in the given block sizes (cycled), channel by channel.
template <typename T, typename Fn>
std::vector<std::vector<double>> runInBlocks (const std::vector<std::vector<double>>& input,
                                              const std::vector<unsigned>& blockSizes, unsigned maxBlock,
                                              Fn&& processBlock)
{
    // The first channel sets the length for all channels, so input must hold at least one channel
    // and the others must be at least as long. blockSizes must not be empty, since its size is
    // used as a divisor, and no entry may exceed maxBlock, the size of the buffer.
    const unsigned numChannels = unsigned (input.size());
    const size_t total = input[0].size();
    KYRAudioBuffer<T> buffer (numChannels, maxBlock);
    std::vector<std::vector<double>> output (numChannels, std::vector<double> (total));
    size_t pos = 0;
    for (size_t b = 0; pos < total; ++b)
    {
        // The last block is cut to what remains. With 40 samples and sizes 2, 5, 1, 8 the cycle
        // covers 16 samples per pass, so the third pass runs 2, 5 and 1 and ends exactly at 40.
        const unsigned n = unsigned (std::min<size_t> (blockSizes[b % blockSizes.size()], total - pos));
        for (unsigned c = 0; c < numChannels; ++c)
            for (unsigned j = 0; j < n; ++j)
                buffer.getWritePointer (c)[j] = T (input[c][pos + j]);
        // The callback must leave its result in the same buffer it reads from, because the output
        // is collected from there straight afterwards.
        processBlock (buffer, n);
        for (unsigned c = 0; c < numChannels; ++c)
            for (unsigned j = 0; j < n; ++j)
                output[c][pos + j] = buffer.getReadPointer (c)[j];
        pos += n;
    }
    return output;
}

double maxAbsDifference (const std::vector<double>& a, const std::vector<double>& b)
{
    double m = 0.0;
    // The length comes from a, so b must be at least as long.
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max (m, std::abs (a[i] - b[i]));
    return m;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Minimum-phase converter

struct FlatCase
{
    // Need not be a power of two: the test expects the converter to round it up, for example 100
    // to 128 and 1000 to 1024.
    unsigned requestedSize;
    bool linearPhase;
    // Selects how the input curve is read: a flat curve is 0.0 when given in dB and 1.0 when given
    // as plain magnitude.
    bool inDb;
};

class MinPhaseFlat : public ::testing::TestWithParam<FlatCase>
{
};

// A flat spectrum of magnitude one belongs to a single unit tap, so each way of feeding the
// converter has an exact answer. Only the position of that tap depends on the phase type.
TEST_P (MinPhaseFlat, FlatMagnitudeGivesAUnitImpulse)
{
    const auto p = GetParam();
    KYRMinPhaseConverter converter (nullptr, p.requestedSize, p.linearPhase);
    const unsigned n = converter.getSize();
    // These three checks together pin the size to the smallest power of two that holds the
    // request. For 100, 128 passes because 64 is below 100, while 256 would fail because 128 is
    // not.
    ASSERT_EQ (n & (n - 1), 0u);
    ASSERT_GE (n, p.requestedSize);
    ASSERT_LT (n / 2, std::max (p.requestedSize, 2u));

    // The filler value 99.0 makes a tap that the conversion leaves unwritten show up as a failure.
    std::vector<double> taps (n, 99.0);
    for (int round = 0; round < 2; ++round) // a second conversion must not depend on the first
    {
        // The curve holds n / 2 bins, from zero frequency up to just below half the sample rate.
        // It is written again for each round, so the test does not rely on the input surviving a
        // conversion.
        for (unsigned k = 0; k < n / 2; ++k)
            converter.getInput()[k] = p.inDb ? 0.0 : 1.0;
        converter.convert (taps.data(), p.inDb);
        // Linear phase centres the impulse, which delays it by n / 2 samples. Minimum phase puts
        // it at tap 0.
        const unsigned peak = p.linearPhase ? n / 2 : 0;
        for (unsigned k = 0; k < n; ++k)
            ASSERT_NEAR (taps[k], k == peak ? 1.0 : 0.0, 1e-12) << "tap " << k << " round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, MinPhaseFlat,
                          ::testing::Values (FlatCase { 64, false, true }, FlatCase { 64, false, false },
                                             FlatCase { 100, false, true }, FlatCase { 64, true, true },
                                             FlatCase { 64, true, false }, FlatCase { 1000, true, true }));

TEST (MinPhaseConverter, OnePoleMagnitudeGivesItsMinimumPhaseResponse)
{
    // |1 / (1 - a e^-jw)| belongs to the causal one-pole a^k, which is minimum phase.
    const double a = 0.6;
    KYRMinPhaseConverter converter (nullptr, 2048, false);
    const unsigned n = converter.getSize();
    std::vector<double> magnitude (n / 2);
    for (unsigned k = 0; k < n / 2; ++k)
    {
        const double w = 2.0 * std::numbers::pi * k / n;
        magnitude[k] = 1.0 / std::abs (1.0 - a * std::polar (1.0, -w));
    }
    std::vector<double> taps (n);
    converter.convertFromMagnitude (magnitude.data(), taps.data());
    // The tolerance is absolute. From tap 13 on, where 0.6^13 is about 0.0013, the expected value
    // lies below it, so the later taps mainly show that the response has died away.
    for (unsigned k = 0; k < 40; ++k)
        EXPECT_NEAR (taps[k], std::pow (a, k), 2e-3) << "tap " << k;

    // the same curve in dB gives the same taps
    std::vector<double> tapsDb (n);
    // This refills the converter that has just done the plain-magnitude conversion, so agreement
    // also shows that the first run left nothing behind that alters the second.
    for (unsigned k = 0; k < n / 2; ++k)
        converter.getInput()[k] = 20.0 * std::log10 (magnitude[k]);
    converter.convert (tapsDb.data(), true);
    EXPECT_LT (maxAbsDifference (taps, tapsDb), 1e-12);
}

TEST (MinPhaseConverter, ResultKeepsTheRequestedMagnitude)
{
    for (bool linear : { false, true })
    {
        SCOPED_TRACE (linear ? "linear phase" : "minimum phase");
        KYRMinPhaseConverter converter (nullptr, 512, linear);
        const unsigned n = converter.getSize();
        std::vector<double> db (n / 2);
        // With n at 512, bin 40 comes to 9 - 6 * 40 / 256, about 8.06 dB, and the last bin to
        // nearly -6 dB.
        for (unsigned k = 0; k < n / 2; ++k) // a smooth bump of +9 dB and a dip towards the top
            db[k] = 9.0 * std::exp (-std::pow ((k - 40.0) / 12.0, 2)) - 6.0 * double (k) / (n / 2);
        for (unsigned k = 0; k < n / 2; ++k)
            converter.getInput()[k] = db[k];
        std::vector<double> taps (n);
        converter.convert (taps.data(), true);
        // Every seventh bin is enough for a curve this smooth, and the step keeps the direct sums
        // cheap. The topmost bin is left out of the comparison.
        for (unsigned k = 0; k < n / 2 - 1; k += 7)
            EXPECT_NEAR (20.0 * std::log10 (magnitudeAtBin (taps, k)), db[k], 0.05) << "bin " << k;
        // Symmetry is about tap n / 2, so tap 0 has no partner and the loop starts at distance 1.
        if (linear)
            for (unsigned k = 1; k < n / 2; ++k)
                ASSERT_NEAR (taps[n / 2 + k], taps[n / 2 - k], 1e-12) << "linear-phase taps are symmetric";
        else // minimum phase: the energy sits at the front
        {
            // Despite its name, all collects only the taps after the first n / 8. The check
            // therefore asks for more than 1000 times as much energy in the first 64 taps as in
            // the remaining 448.
            double front = 0.0, all = 0.0;
            for (unsigned k = 0; k < n; ++k)
                (k < n / 8 ? front : all) += taps[k] * taps[k];
            EXPECT_GT (front, 1000.0 * all);
        }
    }
}

// The logarithm of zero is minus infinity, which would spread through the transforms into every
// tap. The finite check proves that zeros are caught before that can happen.
TEST (MinPhaseConverter, ZeroMagnitudeIsTreatedAsMinus300Db)
{
    KYRMinPhaseConverter converter (nullptr, 128, false);
    std::vector<double> magnitude (64, 1.0);
    for (unsigned k = 40; k < 64; ++k)
        magnitude[k] = 0.0;
    std::vector<double> taps (128);
    converter.convertFromMagnitude (magnitude.data(), taps.data());
    for (double t : taps)
        ASSERT_TRUE (std::isfinite (t));
    // the zeroed bins stay far below the unit ones
    EXPECT_GT (magnitudeAtBin (taps, 5), 0.5);
    // The limit is loose because 128 taps have to follow an abrupt step from one to zero between
    // bins 39 and 40. Bin 55 lies well inside the zeroed range.
    EXPECT_LT (magnitudeAtBin (taps, 55), 0.05);
}

// ---------------------------------------------------------------------------------------------------
// Impulse response

TEST (ImpulseResponse, TrimmingKeepsTheTapsWhoseTailExceedsTheThreshold)
{
    // Trimming drops taps from the end while the sum of their magnitudes stays within the
    // threshold. For 1.0, 0.5, 0.0004, 0.0004 and a threshold of 0.001 the last two add up to
    // 0.0008 and go, but adding 0.5 would exceed it, so two taps remain. At least one tap is kept,
    // even when all are zero or the only tap is below the threshold.
    struct Case
    {
        std::vector<double> taps;
        bool trim;
        double threshold;
        unsigned effective;
    };
    const Case cases[] = {
        { { 1.0, 0.5, 0.0004, 0.0004 }, true, 0.001, 2 },
        { { 1.0, 0.5, 0.0004, 0.0004 }, true, 0.0, 4 },
        { { 1.0, 0.5, 0.0004, 0.0004 }, false, 0.001, 4 },
        { { 1.0, 0.0, 0.0, 0.0 }, true, 0.0, 1 },
        { { 0.0, 0.0, 0.0, 0.0 }, true, 0.0, 1 },
        { { 1.0, 0.0006, -0.0006, 0.0 }, true, 0.001, 2 }, // magnitudes, not signed values, are summed
        { { 0.3 }, true, 0.5, 1 },
    };
    for (const auto& c : cases)
    {
        KYRImpulseResponse<double> ir (unsigned (c.taps.size()));
        // Both trim settings are in place before setTaps, the call after which the effective
        // length is read.
        ir.mTrimTail = c.trim;
        ir.mTailThreshold = c.threshold;
        ir.setTaps (c.taps.data());
        // The identity flag is not worked out from the values: it is false even for the case 1, 0,
        // 0, 0, which would sound the same as an identity.
        EXPECT_FALSE (ir.mIdentity);
        EXPECT_EQ (ir.mEffectiveLength, c.effective) << "threshold " << c.threshold << " trim " << c.trim;
        EXPECT_EQ (ir.mTailLength, c.taps.size() - c.effective);
    }
}

TEST (ImpulseResponse, IdentityAtTheFrontOrCentred)
{
    // A new response starts as an identity, so a convolver passes audio through before taps are
    // loaded.
    KYRImpulseResponse<float> ir (8);
    EXPECT_TRUE (ir.mIdentity);
    EXPECT_EQ (ir.mTaps.data[0], 1.0f);
    std::vector<float> taps (8, 0.25f);
    // Loading non-trivial taps first means that setIdentity has to clear all eight values, not
    // just set one.
    ir.setTaps (taps.data());
    const double stamp = ir.mTimestampMs;
    ir.setIdentity (true);
    EXPECT_TRUE (ir.mIdentity);
    // Equality is allowed because the two calls can fall within the same reading of the clock.
    EXPECT_GE (ir.mTimestampMs, stamp);
    // The centred form puts the one at length / 2, here index 4, the same place as the peak of the
    // converter's linear-phase result.
    for (unsigned k = 0; k < 8; ++k)
        EXPECT_EQ (ir.mTaps.data[k], k == 4 ? 1.0f : 0.0f);
    ir.setIdentity (false);
    for (unsigned k = 0; k < 8; ++k)
        EXPECT_EQ (ir.mTaps.data[k], k == 0 ? 1.0f : 0.0f);
}

// ---------------------------------------------------------------------------------------------------
// Direct convolver

template <typename T>
class DirectConvolverTyped : public ::testing::Test
{
};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (DirectConvolverTyped, SampleTypes);

TYPED_TEST (DirectConvolverTyped, MatchesConvolutionAcrossRandomBlockSizes)
{
    using T = TypeParam;
    // Block sizes run from 1 to 64 around a filter of 50 taps, so some blocks are shorter than the
    // history they need and some are longer.
    const unsigned length = 50, maxBlock = 64;
    const auto h = uniformNoise<double> (length, 3, 0.3);
    std::vector<T> taps (h.begin(), h.end());
    KYRDirectConvolver<T> conv (2, maxBlock, length);
    conv.mImpulse.setTaps (taps.data());

    const std::vector<std::vector<double>> input { uniformNoise<double> (2000, 1), uniformNoise<double> (2000, 2) };
    std::vector<unsigned> blocks;
    std::mt19937 rng (7);
    for (int i = 0; i < 60; ++i)
        blocks.push_back (1 + rng() % maxBlock);
    // Input and output are the same buffer, so the convolver must take in the samples it still
    // needs before it overwrites them.
    const auto out = runInBlocks<T> (input, blocks, maxBlock, [&] (auto& buffer, unsigned n) {
        conv.process (buffer, buffer, n);
    });
    // The reference uses the double taps and input, while the float run rounds both, so float gets
    // the wider tolerance.
    const double tol = std::is_same_v<T, float> ? 1e-5 : 1e-12;
    for (unsigned c = 0; c < 2; ++c)
        EXPECT_LT (maxAbsDifference (out[c], convolve (input[c], h)), tol) << "channel " << c;
}

TYPED_TEST (DirectConvolverTyped, UnitTapAtThreeDelaysAcrossBlocks)
{
    using T = TypeParam;
    KYRDirectConvolver<T> conv (1, 8, 6);
    std::vector<T> taps (6, T (0));
    taps[3] = T (1);
    conv.mImpulse.setTaps (taps.data());
    const std::vector<std::vector<double>> input { uniformNoise<double> (40, 11) };
    const auto out = runInBlocks<T> (input, { 2, 5, 1, 8 }, 8, [&] (auto& b, unsigned n) { conv.process (b, b, n); });
    // Exact equality holds because the sum has one term of weight one and otherwise only zeros.
    // The expected value passes through T to receive the same rounding as the input did.
    for (size_t t = 0; t < 40; ++t)
        ASSERT_EQ (out[0][t], t < 3 ? 0.0 : double (T (input[0][t - 3]))) << "sample " << t;
}

TYPED_TEST (DirectConvolverTyped, OneChannelInputFeedsEveryChannel)
{
    using T = TypeParam;
    KYRDirectConvolver<T> conv (2, 16, 4);
    const T taps[4] = { T (0.5), T (0.25), T (0), T (0) };
    conv.mImpulse.setTaps (taps);
    KYRAudioBuffer<T> mono (1, 16), stereo (2, 16);
    for (unsigned j = 0; j < 16; ++j)
        mono.getWritePointer (0)[j] = T (j + 1);
    conv.process (mono, stereo, 16);
    // channel 1's history has received the mono input too: the next block continues from it
    KYRAudioBuffer<T> next (2, 16);
    // Only channel 1 gets a new sample. Channel 0 stays at the zeros the buffer starts with, so
    // its output shows the history alone.
    next.getWritePointer (1)[0] = T (2);
    conv.process (next, next, 1);
    // The mono input is 1 to 16, so sample 3 is 0.5 * 4 + 0.25 * 3 = 2.75. In the next block
    // channel 1 gives 0.5 * 2 + 0.25 * 16 = 5 and channel 0 gives 4.
    EXPECT_EQ (stereo.getReadPointer (0)[3], T (0.5 * 4 + 0.25 * 3));
    EXPECT_EQ (next.getReadPointer (1)[0], T (0.5 * 2 + 0.25 * 16));
    EXPECT_EQ (next.getReadPointer (0)[0], T (0.25 * 16));
}

TEST (DirectConvolver, TrimmedTailIsNotSummed)
{
    KYRDirectConvolver<double> conv (1, 8, 4);
    conv.mImpulse.mTrimTail = true;
    conv.mImpulse.mTailThreshold = 0.001;
    const double taps[4] = { 1.0, 0.5, 0.0004, 0.0004 };
    conv.mImpulse.setTaps (taps);
    KYRAudioBuffer<double> b (1, 8);
    for (unsigned j = 0; j < 8; ++j)
        b.getWritePointer (0)[j] = 1.0;
    conv.process (b, b, 8);
    EXPECT_EQ (b.getReadPointer (0)[7], 1.5); // the two dropped taps would add 0.0008
}

TEST (DirectConvolver, DoubleIdentityCopiesAndKeepsHistory)
{
    KYRDirectConvolver<double> conv (1, 8, 3);
    KYRAudioBuffer<double> in (1, 8), out (1, 8);
    for (unsigned j = 0; j < 8; ++j)
        in.getWritePointer (0)[j] = j + 1.0;
    // No taps are loaded yet, so this runs the initial identity, here with separate input and
    // output buffers.
    conv.process (in, out, 8);
    for (unsigned j = 0; j < 8; ++j)
        EXPECT_EQ (out.getReadPointer (0)[j], j + 1.0);
    // the history kept running while the identity only copied
    const double delay2[3] = { 0.0, 0.0, 1.0 };
    conv.mImpulse.setTaps (delay2);
    conv.process (in, out, 2);
    // A delay of two samples reaches back to 7 and 8, the last two inputs of the previous call.
    // The samples 1 and 2 fed now would appear only after that.
    EXPECT_EQ (out.getReadPointer (0)[0], 7.0);
    EXPECT_EQ (out.getReadPointer (0)[1], 8.0);
}

// ---------------------------------------------------------------------------------------------------
// Partitioned convolver

namespace
{
std::vector<std::vector<double>> runPartitioned (KYRPartitionedConvolver& conv,
                                                 const std::vector<std::vector<double>>& input,
                                                 const std::vector<unsigned>& blocks)
{
    // The buffer is sized from the largest entry, so callers can mix block sizes without passing a
    // maximum.
    unsigned maxBlock = 1;
    for (unsigned b : blocks)
        maxBlock = std::max (maxBlock, b);
    return runInBlocks<float> (input, blocks, maxBlock, [&] (auto& b, unsigned n) { conv.process (b, b, n); });
}

std::vector<unsigned> randomBlocks (unsigned seed, unsigned maxBlock, int count)
{
    std::mt19937 rng (seed);
    std::vector<unsigned> blocks;
    // Adding one to the remainder gives sizes from 1 to maxBlock and rules out empty blocks, which
    // would not move the signal forward. maxBlock must not be zero.
    for (int i = 0; i < count; ++i)
        blocks.push_back (1 + rng() % maxBlock);
    return blocks;
}
} // namespace

// 700 is 5 * 128 + 60, so the delay is not a multiple of the 128-sample blocks. An error in lining
// up the parts of the filter would move the output or split the impulse.
TEST (PartitionedConvolver, UnitTapAt700DelaysBy700ForAnyBlocks)
{
    std::vector<float> taps (1024, 0.0f);
    taps[700] = 1.0f;
    const std::vector<std::vector<unsigned>> blockSets { { 128 }, { 37 }, { 128, 37, 128, 128, 5, 91, 300, 128 },
                                                         randomBlocks (5, 400, 50) };
    const std::vector<std::vector<double>> input { uniformNoise<double> (6000, 21) };
    for (const auto& blocks : blockSets)
    {
        // A new convolver for each block set keeps the history of one run out of the next.
        KYRPartitionedConvolver conv (1, 1024);
        conv.loadImpulse (taps.data());
        const auto out = runPartitioned (conv, input, blocks);
        for (size_t t = 0; t < input[0].size(); ++t)
            ASSERT_NEAR (out[0][t], t < 700 ? 0.0 : double (float (input[0][t - 700])), 1e-6)
                << "sample " << t << ", first block " << blocks[0];
    }
}

TEST (PartitionedConvolver, EqualsDirectConvolutionForRandomBlockSequences)
{
    struct Case
    {
        unsigned irLength;
        unsigned numChannels;
        unsigned maxBlock;
        unsigned seed;
    };
    const Case cases[] = { { 1024, 2, 200, 1 }, { 1000, 3, 128, 2 }, { 300, 1, 600, 3 }, { 2048, 2, 64, 4 },
                           { 257, 1, 130, 5 }, { 200, 2, 150, 6 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("length " + std::to_string (c.irLength) + ", channels " + std::to_string (c.numChannels));
        // Rounds the length up to a multiple of 128, with 256 as the least: 300 becomes 384 and
        // 1000 becomes 1024. loadImpulse receives a pointer without a length, so the array is
        // padded with zeros to that size.
        const unsigned stored = std::max (256u, (c.irLength + 127) / 128 * 128);
        auto h = uniformNoise<double> (c.irLength, c.seed + 100, 1.0);
        for (size_t k = 0; k < h.size(); ++k)
            h[k] *= std::exp (-3.0 * double (k) / double (h.size())) * 0.1;
        std::vector<float> taps (stored, 0.0f);
        std::copy (h.begin(), h.end(), taps.begin());
        // The reference takes the taps after their rounding to float, so the comparison measures
        // the convolver's error and not that of the conversion.
        std::vector<double> hf (taps.begin(), taps.begin() + c.irLength);

        KYRPartitionedConvolver conv (c.numChannels, c.irLength);
        conv.loadImpulse (taps.data());
        std::vector<std::vector<double>> input;
        for (unsigned ch = 0; ch < c.numChannels; ++ch)
            input.push_back (uniformNoise<double> (5000, c.seed * 10 + ch));
        auto blocks = randomBlocks (c.seed, c.maxBlock, 80);
        // These can be larger than the case's own maxBlock, as with 64. That works because
        // runPartitioned finds the largest block itself.
        blocks.insert (blocks.begin() + 3, { 128, 128, 128 }); // some aligned stretches as well
        const auto out = runPartitioned (conv, input, blocks);
        for (unsigned ch = 0; ch < c.numChannels; ++ch)
            EXPECT_LT (maxAbsDifference (out[ch], convolve (input[ch], hf)), 2e-5) << "channel " << ch;
    }
}

TEST (PartitionedConvolver, AlignedBlocksEqualDirectConvolution)
{
    // only whole partitions: the head runs in the frequency domain throughout
    auto h = uniformNoise<double> (1500, 77, 0.05);
    std::vector<float> taps (1536, 0.0f);
    std::copy (h.begin(), h.end(), taps.begin());
    std::vector<double> hf (taps.begin(), taps.begin() + 1500);
    KYRPartitionedConvolver conv (2, 1500);
    conv.loadImpulse (taps.data());
    const std::vector<std::vector<double>> input { uniformNoise<double> (4096, 1), uniformNoise<double> (4096, 2) };
    // The 4096 samples are 32 * 128, so the shortened last block is whole too: after 512, 1024,
    // 512, 1024 and 512 there are 512 left.
    for (const auto& blocks : std::vector<std::vector<unsigned>> { { 128 }, { 256 }, { 512, 1024 } })
    {
        // The convolver is shared by the three runs, so without this the tail of one run would be
        // added to the start of the next.
        conv.reset();
        const auto out = runPartitioned (conv, input, blocks);
        for (unsigned ch = 0; ch < 2; ++ch)
            EXPECT_LT (maxAbsDifference (out[ch], convolve (input[ch], hf)), 2e-5) << "blocks " << blocks[0];
    }
}

TEST (PartitionedConvolver, ResetForgetsThePastAndKeepsTheImpulse)
{
    auto h = uniformNoise<double> (900, 8, 0.05);
    std::vector<float> taps (1024, 0.0f);
    std::copy (h.begin(), h.end(), taps.begin());
    std::vector<double> hf (taps.begin(), taps.begin() + 900);
    KYRPartitionedConvolver conv (1, 900);
    conv.loadImpulse (taps.data());
    // leave it in the middle of a block with a tail pending
    runPartitioned (conv, { uniformNoise<double> (1000, 9, 100.0) }, { 77 });
    conv.reset();
    const std::vector<std::vector<double>> input { uniformNoise<double> (3000, 10) };
    const auto out = runPartitioned (conv, input, randomBlocks (12, 300, 40));
    EXPECT_LT (maxAbsDifference (out[0], convolve (input[0], hf)), 2e-5);
}

TEST (PartitionedConvolver, IdentityPassesThroughAndBroadcastsMono)
{
    KYRPartitionedConvolver conv (2, 512);
    KYRAudioBuffer<float> mono (1, 300), stereo (2, 300);
    for (unsigned j = 0; j < 300; ++j)
        mono.getWritePointer (0)[j] = float (j) - 100.5f;
    conv.process (mono, stereo, 300);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned j = 0; j < 300; ++j)
            ASSERT_EQ (stereo.getReadPointer (c)[j], mono.getReadPointer (0)[j]);

    // with taps loaded, a mono input also feeds both channels' filters
    std::vector<float> taps (512, 0.0f);
    // Tap 300 equals the block length, so each block's output is half of the block before it.
    taps[300] = 0.5f;
    conv.loadImpulse (taps.data());
    // The identity pass above has already gone through this convolver, so its history is cleared
    // before the filter is measured.
    conv.reset();
    KYRAudioBuffer<float> outBuf (2, 300);
    std::vector<float> got;
    for (int b = 0; b < 3; ++b)
    {
        conv.process (mono, outBuf, 300);
        for (unsigned j = 0; j < 300; ++j)
        {
            ASSERT_EQ (outBuf.getReadPointer (0)[j], outBuf.getReadPointer (1)[j]);
            got.push_back (outBuf.getReadPointer (0)[j]);
        }
    }
    // The same mono block is fed three times, hence the index modulo 300. The first 300 outputs
    // are only compared between channels, since the delayed signal has not arrived yet.
    for (size_t t = 300; t < got.size(); ++t)
        ASSERT_NEAR (got[t], 0.5f * mono.getReadPointer (0)[(t - 300) % 300], 1e-4) << t;
}
