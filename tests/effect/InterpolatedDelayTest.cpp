/*
 * Checks the interpolation kernels on their own first, then the delay line that uses them. The
 * kernels must reproduce polynomials and pass through their sample points; the delay tests build
 * on that and check where the line reads. A helper writes a signal in blocks of random size and,
 * after each write, reads every channel back with a delay per sample, so results must not depend
 * on how the signal is cut up. Reads refer to the block written last, so each write has to come
 * before its reads.
 */
#include "effect/tape/KYRInterpolatedDelay.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using Kernel = KYRInterpolatorOS::Kernel;

// Value of sum c[k] t^k.
double poly (const std::vector<double>& c, double t)
{
    // Horner's scheme, starting at the highest coefficient. The condition tests k before lowering
    // it, so the unsigned index stops after 0 and an empty c gives 0.
    double v = 0.0;
    for (size_t k = c.size(); k-- > 0;)
        v = v * t + c[k];
    return v;
}

struct KernelCase
{
    const char* name;
    Kernel kernel;
    int points;
    // The point with this index sits at position 0, and the kernel interpolates between it and the
    // next one. Six points with 2 before cover positions -2 to 3.
    int pointsBefore;
    int exactDegree;
    double tolerance;
};

const KernelCase kKernels[] = {
    { "linear", &KYRInterpolatorOS::linear, 2, 0, 1, 1e-12 },
    { "6-point", &KYRInterpolatorOS::sixPoint, 6, 2, 4, 1e-10 },
    { "optimal-2x", &KYRInterpolatorOS::optimal2x, 6, 2, 0, 1e-7 },
    { "8-point", &KYRInterpolatorOS::eightPoint, 8, 3, 1, 1e-10 },
    { "Lagrange", &KYRInterpolatorOS::lagrange8, 8, 3, 7, 1e-9 },
};

TEST (InterpolatorKernelTest, ExactOnPolynomialsUpToTheirDegree)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> coef (-1.0, 1.0);
    for (const KernelCase& k : kKernels)
    {
        for (int degree = 0; degree <= k.exactDegree; ++degree)
        {
            std::vector<double> c (size_t (degree + 1));
            for (double& v : c)
                v = coef (rng);
            std::vector<double> y (size_t (k.points));
            for (int j = 0; j < k.points; ++j)
                y[size_t (j)] = poly (c, j - k.pointsBefore);
            for (double x : { 0.25, 0.5, 0.75 })
                EXPECT_NEAR (k.kernel (x, y.data()), poly (c, x), k.tolerance)
                    << k.name << " degree " << degree << " at " << x;
        }
    }
}

TEST (InterpolatorKernelTest, HigherDegreesAreNotExact)
{
    // the tables above would pass for any kernel that is exact one degree higher
    const std::vector<double> c6 = { 0.1, -0.3, 0.2, 0.5, -0.4, 0.3 };
    std::vector<double> y (6);
    for (int j = 0; j < 6; ++j)
        y[size_t (j)] = poly (c6, j - 2);
    // The six coefficients make a degree 5 polynomial, one above what the kernel keeps. Only
    // off-centre fractions are probed, since a kernel with mirrored weights has no degree 5 error
    // at 0.5.
    for (double x : { 0.25, 0.75 })
        EXPECT_GT (std::fabs (KYRInterpolatorOS::sixPoint (x, y.data()) - poly (c6, x)), 1e-4) << x;
}

TEST (InterpolatorKernelTest, EightPointKernelPassesThroughItsMiddlePoints)
{
    std::mt19937 rng (9);
    std::uniform_real_distribution<double> value (-1.0, 1.0);
    for (int trial = 0; trial < 20; ++trial)
    {
        double y[8];
        for (double& v : y)
            v = value (rng);
        // At fraction 0 the result must be the stored sample bit for bit, which the exact
        // comparisons at zero delay rely on. At fraction 1 it must meet the next sample, so a
        // moving delay makes no jump when it crosses a whole sample.
        EXPECT_EQ (KYRInterpolatorOS::eightPoint (0.0, y), y[3]);
        EXPECT_NEAR (KYRInterpolatorOS::eightPoint (1.0, y), y[4], 1e-12);
        EXPECT_EQ (KYRInterpolatorOS::lagrange8 (0.0, y), y[3]);
        EXPECT_NEAR (KYRInterpolatorOS::lagrange8 (1.0, y), y[4], 1e-12);
        EXPECT_EQ (KYRInterpolatorOS::sixPoint (0.0, y), y[2]);
        EXPECT_NEAR (KYRInterpolatorOS::sixPoint (1.0, y), y[3], 1e-12);
    }
}

constexpr double kRate = 48000.0;

struct DelayType
{
    // Selects the kernel: 1 reads two points, 2 reads six, 3 and 4 read eight.
    int type;
    int factor;
};

// Input of `channels` channels, total samples, written in random block sizes up to maxBlock; the
// delays of every sample come from delayOf(t). Returns what the modulated read gave per channel.
template <typename DelayOf>
std::vector<std::vector<double>> runDelay (KYRInterpolatedDelay& delay, const std::vector<std::vector<double>>& input,
                                           unsigned maxBlock, DelayOf delayOf, unsigned seed)
{
    const unsigned channels = unsigned (input.size());
    const unsigned total = unsigned (input[0].size());
    std::mt19937 rng (seed);
    std::uniform_int_distribution<unsigned> blockSize (1, maxBlock);
    KYRAudioBuffer<double> block (channels, maxBlock);
    std::vector<double> delays (maxBlock), out (maxBlock);
    std::vector<std::vector<double>> result (channels);
    for (unsigned done = 0; done < total;)
    {
        // The seed fixes the sequence of block sizes, so two runs with the same seed, length and
        // maxBlock are cut up identically. The last block is trimmed to the samples left.
        const unsigned n = std::min (blockSize (rng), total - done);
        for (unsigned c = 0; c < channels; ++c)
            std::copy_n (input[c].begin() + done, n, block.getWritePointer (c));
        delay.write (block, n);
        // Delays are computed from the absolute sample index, so block borders leave no trace in
        // them, and both channels share them.
        for (unsigned i = 0; i < n; ++i)
            delays[i] = delayOf (done + i);
        for (unsigned c = 0; c < channels; ++c)
        {
            delay.readModulated (c, delays.data(), out.data(), n);
            result[c].insert (result[c].end(), out.begin(), out.begin() + n);
        }
        done += n;
    }
    return result;
}

std::vector<std::vector<double>> noise (unsigned channels, unsigned n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> value (-1.0, 1.0);
    std::vector<std::vector<double>> x (channels, std::vector<double> (n));
    for (auto& channel : x)
        for (double& v : channel)
            v = value (rng);
    return x;
}

TEST (InterpolatedDelayTest, ZeroDelayGivesTheInputDelayedByTheLatency)
{
    const struct
    {
        DelayType t;
        // The longer kernels need points after the read position, and the latency makes these
        // available: 6 - 1 - 2 = 3 and 8 - 1 - 3 = 4. The linear kernel needs none, because a
        // delay of 0.3 reads between the previous sample and the current one.
        unsigned latency;
    } cases[] = { { { 1, 1 }, 0 }, { { 2, 1 }, 3 }, { { 3, 1 }, 4 }, { { 4, 1 }, 4 }, { { 4, 2 }, 4 } };
    for (const auto& c : cases)
    {
        KYRInterpolatedDelay delay;
        ASSERT_TRUE (delay.setup (c.t.type, 2, 64, 16, kRate, c.t.factor));
        EXPECT_EQ (delay.getLatency(), c.latency);
        const auto x = noise (2, 1000, 3);
        const auto y = runDelay (delay, x, 64, [] (unsigned) { return 0.0; }, 11);
        // Exact equality holds because a zero delay gives fraction 0. The first samples, before
        // the latency has passed, must read as 0 from a new line.
        for (unsigned ch = 0; ch < 2; ++ch)
            for (unsigned t = 0; t < 1000; ++t)
                ASSERT_EQ (y[ch][t], t >= c.latency ? x[ch][t - c.latency] : 0.0)
                    << "type " << c.t.type << " channel " << ch << " sample " << t;
    }
}

TEST (InterpolatedDelayTest, MovingDelayMatchesAnOfflineReference)
{
    constexpr unsigned kTotal = 4000, kCapacity = 40;
    for (const DelayType t : { DelayType { 1, 1 }, DelayType { 2, 1 }, DelayType { 3, 1 }, DelayType { 4, 1 } })
    {
        KYRInterpolatedDelay delay;
        // The reference below uses the unfiltered input, so it fits only settings without a
        // pre-filter.
        delay.setup (t.type, 2, 96, kCapacity, kRate, t.factor);
        const auto& interpolator = delay.getInterpolator();
        const unsigned latency = delay.getLatency();
        // sweeps the whole capacity, slowly and fast, hitting whole-sample delays too
        const auto delayOf = [] (unsigned s) { return 20.0 + 20.0 * std::sin (s * 0.0031) * std::cos (s * 0.017); };
        const auto x = noise (2, kTotal, 21);
        const auto y = runDelay (delay, x, 96, delayOf, 31);

        const int points = t.type == 1 ? 2 : (t.type == 2 ? 6 : 8);
        for (unsigned ch = 0; ch < 2; ++ch)
        {
            for (unsigned s = 0; s < kTotal; ++s)
            {
                // Early positions are negative: sample 0 has delay 20, so type 4 reads at -24.
                // Floor, unlike a cast, rounds down there too and keeps the fraction from 0 up to
                // 1: -2.25 splits into -3 and 0.75.
                const double position = double (s) - latency - delayOf (s);
                const double whole = std::floor (position);
                std::vector<double> pts (static_cast<size_t> (points));
                for (int j = 0; j < points; ++j)
                {
                    const long at = long (whole) - long (interpolator.mPointsBefore) + j;
                    pts[size_t (j)] = at >= 0 ? x[ch][size_t (at)] : 0.0;
                }
                // The line's own kernel is used on both sides, so this checks the position, the
                // fraction and the ring's indexing, not the kernel's formula.
                ASSERT_NEAR (y[ch][s], interpolator.mKernel (position - whole, pts.data()), 1e-12)
                    << "type " << t.type << " channel " << ch << " sample " << s;
            }
        }
    }
}

TEST (InterpolatedDelayTest, SpanReadAndClear)
{
    KYRInterpolatedDelay delay;
    delay.setup (4, 1, 32, 50, kRate, 1);
    const auto x = noise (1, 320, 8);
    KYRAudioBuffer<double> block (1, 32);
    std::vector<double> out (32);
    for (unsigned b = 0; b < 10; ++b)
    {
        std::copy_n (x[0].begin() + b * 32, 32, block.getWritePointer (0));
        delay.write (block, 32);
    }
    // The tenth block starts at sample 288, and the latency of 4 adds to the delay of 45. The
    // first value read is therefore x[239].
    delay.readSpan (0, 45, out.data(), 32);
    for (unsigned i = 0; i < 32; ++i)
        ASSERT_EQ (out[i], x[0][288 + i - 4 - 45]) << i;

    delay.clear();
    const std::vector<double> delays (32, 7.25);
    delay.write (block, 32);
    delay.readModulated (0, delays.data(), out.data(), 32);
    for (unsigned i = 0; i < 32; ++i)
    {
        // 7.25 + L = 11.25 samples back: between i - 12 and i - 11, the points from i - 15 on
        if (i >= 15)
        {
            ASSERT_EQ (out[i], KYRInterpolatorOS::lagrange8 (0.75, block.getReadPointer (0) + i - 15)) << i;
        }
    }
    // everything before the cleared ring's last block reads as silence
    EXPECT_EQ (out[0], 0.0);
    // Sample 7 is the last one untouched by the new block: it reads at -4.25, so its eight points
    // run from -8 to -1. Sample 8 would already include the block's first value.
    EXPECT_EQ (out[7], 0.0);
}

TEST (InterpolatedDelayTest, PreFilterShapesTheStoredSignal)
{
    constexpr double rate = 96000.0;
    KYRInterpolatedDelay delay;
    delay.setup (2, 2, 128, 16, rate, 2);
    EXPECT_EQ (delay.getLatency(), 3u);
    ASSERT_TRUE (delay.getInterpolator().mHasPreFilter);

    // channel 0 an impulse, channel 1 DC
    std::vector<std::vector<double>> x (2, std::vector<double> (4096, 1.0));
    std::fill (x[0].begin(), x[0].end(), 0.0);
    x[0][0] = 1.0;
    const auto y = runDelay (delay, x, 128, [] (unsigned) { return 0.0; }, 41);
    // the peaks have unity gain at DC, and the kernel keeps constants
    EXPECT_NEAR (y[1][4095], 1.0, 1e-6);
    // the impulse comes out shaped, not just delayed
    EXPECT_GT (std::fabs (y[0][3] - 1.0), 0.01);
    // The impulse enters at sample 0 and appears at sample 3, the latency. A plain delay would
    // give 1 there and 0 at sample 4.
    EXPECT_GT (std::fabs (y[0][4]), 1e-3);

    // the span read evaluates the kernel at whole positions of the filtered signal
    std::vector<double> span (128), modulated (128);
    const std::vector<double> zeros (128, 0.0);
    delay.readSpan (1, 0, span.data(), 128);
    delay.readModulated (1, zeros.data(), modulated.data(), 128);
    for (unsigned i = 0; i < 128; ++i)
        ASSERT_EQ (span[i], modulated[i]) << i;
}

TEST (InterpolatedDelayTest, ClearForgetsThePreFilterToo)
{
    // after loud noise and a clear, a pre-filtered line answers an impulse as a new one does
    constexpr double rate = 96000.0;
    // The delay moves between 1 and 11 samples, inside the capacity of 16.
    const auto modulation = [] (unsigned s) { return 6.0 + 5.0 * std::sin (s * 0.013); };
    std::vector<std::vector<double>> impulse (2, std::vector<double> (600, 0.0));
    impulse[0][2] = impulse[1][2] = 1.0;

    KYRInterpolatedDelay fresh;
    fresh.setup (2, 2, 128, 16, rate, 2);
    const auto expected = runDelay (fresh, impulse, 128, modulation, 5);

    KYRInterpolatedDelay used;
    used.setup (2, 2, 128, 16, rate, 2);
    // The 777 samples end at a different point of the ring than a new line starts from, so the
    // comparison also shows that the write position does not matter after a clear.
    runDelay (used, noise (2, 777, 9), 128, modulation, 6);
    used.clear();
    const auto got = runDelay (used, impulse, 128, modulation, 5);
    for (unsigned ch = 0; ch < 2; ++ch)
        for (unsigned s = 0; s < 600; ++s)
            ASSERT_NEAR (got[ch][s], expected[ch][s], 1e-12) << "channel " << ch << " sample " << s;
}

TEST (InterpolatedDelayTest, WriteAndReadAllocateNothing)
{
    KYRInterpolatedDelay delay;
    delay.setup (2, 2, 256, 300, 96000.0, 2);
    KYRAudioBuffer<double> block (2, 256);
    std::vector<double> delays (256, 123.4), out (256);
    const auto before = AllocationCounter::newCalls();
    // Eight blocks make 2048 samples, several times the capacity of 300, so the count covers more
    // than the first filling.
    for (int b = 0; b < 8; ++b)
    {
        delay.write (block, 256);
        delay.readModulated (1, delays.data(), out.data(), 256);
        delay.readSpan (0, 5, out.data(), 256);
    }
    EXPECT_EQ (AllocationCounter::newCalls(), before);
}
} // namespace
