/*
 * Checks a noise generator bit for bit against a plain per-element model, and then its statistics,
 * gain, silence and heap use. Both hold two state values per output sample of the largest block;
 * each channel replaces one state with a fresh Mersenne Twister value, steps the states it needs
 * and averages them in pairs. The states carry over from channel to channel and block to block, so
 * two generators agree only after the same sequence of seeds, block sizes and channel counts.
 * Several tests depend on this by running a pair in lockstep.
 */
#include "dsp/KYRNoiseGenerator.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// The generator written out per element from its description: the reference for exact output.
struct ReferenceNoise
{
    // Uses the seed the generator itself starts with, so a new model and a new generator agree
    // without an explicit seed call.
    explicit ReferenceNoise (unsigned maxBlock) : states (2 * maxBlock) { seed (33333); }

    double fresh()
    {
        // Declarators are evaluated left to right, so d0 is the first draw and forms the low 32
        // bits, d1 the high 32 bits. Swapping them would change all the states.
        const double d0 = double (engine()), d1 = double (engine());
        const double u = (d0 + d1 * 4294967296.0) / 18446744073709551616.0;
        // Scales u to the modulus 2147483647 used in process. The value keeps its fraction; the
        // states are not whole numbers.
        return u * 2147483647.0;
    }
    void seed (unsigned s)
    {
        engine.seed (s);
        for (auto& x : states)
            x = fresh();
        position = 0;
    }
    // Needs n no larger than maxBlock, since 2 * n states are read and written. Channels are
    // handled in order on the same states, so the second continues from what the first left
    // behind.
    void process (std::vector<std::vector<double>>& out, unsigned n)
    {
        for (auto& channel : out)
        {
            // The position moves before the write, so after a seed the first replaced index is 1,
            // not 0. It advances once per channel whatever n is, and a fresh value placed at or
            // beyond 2 * n waits there until a larger block reaches it.
            position = (position + 1) % unsigned (states.size());
            states[position] = fresh();
            std::vector<double> work (2 * n);
            for (unsigned k = 0; k < 2 * n; ++k)
            {
                double x = states[k];
                // Product, sum and reduction are kept as separate double operations in this order.
                // The product can approach 2^62, beyond the 53 bits a double holds, so rounding is
                // part of the sequence and regrouping the steps would break the exact comparisons.
                x = x * 2147483629.0;
                x = x + 2147483587.0;
                const double q = x * (1.0 / 2147483647.0);
                // Keeps the fractional part of the quotient and scales it back, a remainder
                // computed in floating point that leaves x from 0 to below 2147483647.
                x = 2147483647.0 * (q - std::trunc (q));
                states[k] = x;
                // Centres the value around zero for the output only; the stored state stays
                // uncentred for the next step.
                work[k] = x - 1073741823.0;
            }
            const double g = 9.313225754828403e-10 * 0.5;
            channel.assign (n, 0.0);
            // Averaging two roughly uniform values gives the triangular distribution checked
            // further down.
            for (unsigned k = 0; k < n; ++k)
                channel[k] = (work[2 * k] + work[2 * k + 1]) * g;
        }
    }

    std::mt19937 engine;
    std::vector<double> states;
    unsigned position = 0;
};

// Copies only the first n samples, so whatever lies behind a short block does not take part in a
// comparison.
std::vector<double> channel (const KYRAudioBuffer<double>& b, unsigned c, unsigned n)
{
    return std::vector<double> (b.getReadPointer (c), b.getReadPointer (c) + n);
}

// Mixes full blocks of 64 with short and odd ones; no entry may exceed the 64 the generators are
// built for.
const unsigned blockSizes[] = { 64, 1, 17, 64, 33, 2, 64, 40 };
} // namespace

TEST (NoiseGenerator, DefaultsAndSeededStates)
{
    KYRNoiseGenerator gen (64);
    EXPECT_EQ (gen.mPairs, 1u);
    EXPECT_EQ (gen.mValuesPerSample, 2u);
    EXPECT_EQ (gen.mScale, std::ldexp (1.0, -30) + std::ldexp (1.0, -60));
    EXPECT_EQ (gen.mGain, 1.0);
    EXPECT_FALSE (gen.mSilent);
    EXPECT_EQ (gen.mPosition, 0u);
    ASSERT_EQ (gen.mStates.count, 128u);
    ReferenceNoise ref (64);
    for (unsigned k = 0; k < 128; ++k)
        ASSERT_EQ (gen.mStates.data[k], ref.states[k]) << k;
}

// Exact output over stereo blocks of changing size, long enough for the fresh-value position to wrap
// (64 states, two channels per block), and again after a reseed.
TEST (NoiseGenerator, OutputMatchesTheStepByStepDescription)
{
    const unsigned maxBlock = 32;
    KYRNoiseGenerator gen (maxBlock);
    ReferenceNoise ref (maxBlock);
    KYRAudioBuffer<double> out (2, maxBlock);
    std::vector<std::vector<double>> expected (2);
    for (int round = 0; round < 2; ++round)
    {
        // Six passes over six sizes make 36 stereo blocks, or 72 position steps over 64 states. In
        // the first round the position therefore wraps once and ends at 8.
        for (int rep = 0; rep < 6; ++rep)
            for (unsigned n : { 32u, 1u, 17u, 2u, 9u, 32u })
            {
                gen.process (out, n);
                ref.process (expected, n);
                for (unsigned c = 0; c < 2; ++c)
                    ASSERT_EQ (channel (out, c, n), expected[c]) << "round " << round << " block " << n << " ch " << c;
                ASSERT_EQ (gen.mPosition, ref.position);
            }
        // Both sides are reseeded in the middle of a stream, so the second round also shows that
        // seed resets the states and position, not just the engine.
        gen.seed (4242);
        ref.seed (4242);
    }
}

TEST (NoiseGenerator, SeedPutsTheNextFreshValueAtIndexOne)
{
    KYRNoiseGenerator gen (16);
    KYRAudioBuffer<double> out (1, 16);
    // Two mono blocks move the position to 2, so the 0 expected after seed is a real reset.
    gen.process (out, 16);
    gen.process (out, 16);
    gen.seed (99);
    EXPECT_EQ (gen.mPosition, 0u);
    gen.process (out, 16);
    EXPECT_EQ (gen.mPosition, 1u);
}

TEST (NoiseGenerator, SameSeedSameNoiseOtherSeedOtherNoise)
{
    KYRNoiseGenerator a (64), b (64);
    KYRAudioBuffer<double> outA (2, 64), outB (2, 64);
    for (unsigned n : blockSizes)
    {
        a.process (outA, n);
        b.process (outB, n);
        for (unsigned c = 0; c < 2; ++c)
            ASSERT_EQ (channel (outA, c, n), channel (outB, c, n));
        // each channel gets its own noise
        EXPECT_NE (channel (outA, 0, n), channel (outA, 1, n));
    }

    b.seed (12345);
    a.process (outA, 64);
    b.process (outB, 64);
    EXPECT_NE (channel (outA, 0, 64), channel (outB, 0, 64));

    // reseeding with the construction seed starts the construction stream again
    KYRNoiseGenerator fresh (64);
    // Channel 1 is compared because it depends on the pass over channel 0 as well, so a leftover
    // from the old stream in either pass would show.
    KYRAudioBuffer<double> outFresh (2, 64);
    a.seed (33333);
    a.process (outA, 64);
    fresh.process (outFresh, 64);
    EXPECT_EQ (channel (outA, 1, 64), channel (outFresh, 1, 64));
}

TEST (NoiseGenerator, TriangularNoiseWithinTheStatedBounds)
{
    const unsigned n = 512;
    KYRNoiseGenerator gen (n);
    KYRAudioBuffer<double> out (2, n);
    // The centred values run from -1073741823 to just under 1073741824. Times the scale 2^-30 +
    // 2^-60 this gives -(1 - 2^-60) and 1 + 2^-30, so the upper bound lies slightly above 1 and is
    // exclusive. In double the lower bound rounds to -1.
    const double lo = -(1.0 - std::ldexp (1.0, -60)), hi = 1.0 + std::ldexp (1.0, -30);
    double sum = 0.0, sumSquares = 0.0;
    long inner = 0, count = 0;
    for (int block = 0; block < 200; ++block)
    {
        gen.process (out, n);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned k = 0; k < n; ++k)
            {
                const double x = out.getReadPointer (c)[k];
                ASSERT_GE (x, lo);
                ASSERT_LT (x, hi);
                sum += x;
                sumSquares += x * x;
                inner += std::fabs (x) < 0.5 ? 1 : 0;
                ++count;
            }
    }
    const double mean = sum / count;
    // 200 blocks of 512 samples on two channels make 204800 values. The seed is fixed, so the
    // figures are the same on each run and the tolerances cannot fail by chance.
    EXPECT_NEAR (mean, 0.0, 0.01);
    // the mean of two uniforms on [-1, 1]: variance 1/6, and three quarters of the mass within +-0.5
    // (a uniform distribution would give 1/3 and one half)
    EXPECT_NEAR (sumSquares / count - mean * mean, 1.0 / 6.0, 0.005);
    EXPECT_NEAR (double (inner) / count, 0.75, 0.01);
}

TEST (NoiseGenerator, GainScalesTheOutput)
{
    KYRNoiseGenerator a (32), b (32);
    // A gain of 0.25 is a power of two, so multiplying by it does not round and exact equality
    // holds.
    b.mGain = 0.25;
    KYRAudioBuffer<double> outA (1, 32), outB (1, 32);
    a.process (outA, 32);
    b.process (outB, 32);
    for (unsigned k = 0; k < 32; ++k)
        EXPECT_EQ (outB.getReadPointer (0)[k], 0.25 * outA.getReadPointer (0)[k]) << k;
}

TEST (NoiseGenerator, SilentZeroesWholeChannelsAndKeepsTheStates)
{
    KYRNoiseGenerator gen (40);
    KYRAudioBuffer<double> out (2, 40);
    gen.process (out, 40);
    const std::vector<double> before (gen.mStates.data, gen.mStates.data + gen.mStates.count);
    const unsigned position = gen.mPosition;

    gen.mGain = 0.0;
    gen.mSilent = true;
    // Only 3 samples are requested, but the loop below expects zeros over the full stride,
    // including the 37 samples left over from the previous block and any padding.
    gen.process (out, 3);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned k = 0; k < out.getStride(); ++k)
            ASSERT_EQ (out.getReadPointer (c)[k], 0.0) << c << " " << k;
    EXPECT_EQ (std::vector<double> (gen.mStates.data, gen.mStates.data + gen.mStates.count), before);
    EXPECT_EQ (gen.mPosition, position);

    // back on: the noise continues from where it stopped, as if the silent block never happened
    KYRNoiseGenerator twin (40);
    KYRAudioBuffer<double> twinOut (2, 40);
    // The twin runs the first block only and skips the silent one, so it stands where the
    // generator must resume.
    twin.process (twinOut, 40);
    gen.mGain = 1.0;
    gen.mSilent = false;
    gen.process (out, 40);
    twin.process (twinOut, 40);
    EXPECT_EQ (channel (out, 1, 40), channel (twinOut, 1, 40));
}

TEST (NoiseGenerator, ProcessAllocatesNothing)
{
    KYRNoiseGenerator gen (256);
    KYRAudioBuffer<double> out (2, 256);
    const auto before = AllocationCounter::newCalls();
    for (unsigned n : { 256u, 1u, 100u })
        gen.process (out, n);
    // The silent branch is measured too, as it takes a different path through process.
    gen.mSilent = true;
    gen.process (out, 256);
    EXPECT_EQ (AllocationCounter::newCalls(), before);
}
