/*
 * Checks the free vKYR_ vector functions against values worked out by hand, by a scalar formula or
 * by a simpler call of the same family. The tests are independent: each fills small buffers,
 * mostly passes raw pointers with an element count, and compares what was written; only the two
 * NaN constants are shared. Comparison is mostly exact where the expected numbers are
 * representable, with a tolerance where rounding or a transcendental function enters. Several
 * calls use one buffer as input and output, so working in place is part of the behaviour held
 * fixed here.
 */
#include "vector/vKYR_Functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
// NaN compares unequal even to itself, so results that should be NaN are tested with std::isnan
// and left out of whole-vector comparisons.
const double qnan = std::numeric_limits<double>::quiet_NaN();
const float fnan = std::numeric_limits<float>::quiet_NaN();
} // namespace

// The level conversions with their fixed factors: 10 is 20 dB, -20 dB is 0.1, in both precisions.
TEST (vKYR_Functions, LevelConversions)
{
    // An amplitude of 0.5 gives 20 log10 (0.5) = -6.0206 dB, and 1 must give exactly 0 dB because
    // its logarithm is 0.
    const std::vector<double> amp { 10, 1, 0.5 };
    std::vector<double> db (3), back (3);
    vKYR_vAmpToDb (amp.data(), db.data(), 3);
    EXPECT_NEAR (db[0], 20.0, 1e-12);
    EXPECT_EQ (db[1], 0.0);
    EXPECT_NEAR (db[2], -6.020599913279624, 1e-12);
    // The round trip starts from the computed levels, so an error in either direction shows up
    // against the original amplitudes.
    vKYR_vDbToAmp (db.data(), back.data(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (back[i], amp[i], 1e-12);

    // Each call converts one element in place with a count of 1. The first must leave f[1] alone,
    // otherwise the second would not start from -20.
    std::vector<float> f { 10.0f, -20.0f };
    vKYR_vAmpToDb (f.data(), f.data(), 1);
    // Floats near 20 are about 1.9e-6 apart, so this allows roughly ten steps of rounding error.
    EXPECT_NEAR (f[0], 20.0f, 2e-5f);
    vKYR_vDbToAmp (f.data() + 1, f.data() + 1, 1);
    EXPECT_NEAR (f[1], 0.1f, 1e-7f);
    const double minus20 = -20.0;
    double a = 0;
    vKYR_vDbToAmp (&minus20, &a, 1);
    EXPECT_NEAR (a, 0.1, 1e-15);
}

// sinc(0) is 1 and the input array is left holding pi x with 1 at the zeros.
TEST (vKYR_Functions, SincOverwritesItsInput)
{
    // This array cannot be const because the function writes to it. The last input gives sin (-1.5
    // pi) / (-1.5 pi) = 1 / -4.712, about -0.212.
    std::vector<double> x { 0.0, 0.5, 1.0, -1.5 }, dst (4);
    vKYR_vSinc (x.data(), dst.data(), 4);
    EXPECT_EQ (dst[0], 1.0);
    EXPECT_NEAR (dst[1], 2 / M_PI, 1e-15);
    // The double nearest to pi is not exactly pi, so its sine is about 1.2e-16 and the result need
    // not be an exact zero.
    EXPECT_NEAR (dst[2], 0.0, 1e-15);
    EXPECT_NEAR (dst[3], std::sin (-1.5 * M_PI) / (-1.5 * M_PI), 1e-15);
    EXPECT_EQ (x[0], 1.0);
    EXPECT_EQ (x[1], 0.5 * 3.141592653589793);
    EXPECT_EQ (x[3], -1.5 * 3.141592653589793);
}

// 1/sqrt(2) at the corner for any order, 1 and 0 at zero frequency, the slope of the order far away.
TEST (vKYR_Functions, ButterworthMagnitude)
{
    for (bool highPass : { false, true })
    {
        // The order 2.5 shows that fractional orders are accepted; all three orders convert to
        // float without rounding for the second half of the loop.
        for (double order : { 1.0, 2.5, 4.0 })
        {
            const std::vector<double> f { 1000, 0, 10000 };
            std::vector<double> m (3);
            vKYR_vButterworthMagnitude (1000.0, order, highPass, f.data(), m.data(), 3);
            EXPECT_NEAR (m[0], 1 / std::sqrt (2.0), 1e-15) << order;
            EXPECT_EQ (m[1], highPass ? 0.0 : 1.0) << order;
            // The high pass uses the inverted ratio, corner over frequency. A decade above the
            // corner at order 1, the low pass gives 1 / sqrt (101), about 0.0995, and the high
            // pass 1 / sqrt (1.01), about 0.995.
            const double r = highPass ? 0.1 : 10.0;
            EXPECT_NEAR (m[2], 1 / std::sqrt (1 + std::pow (r, 2 * order)), 1e-14) << order;

            const std::vector<float> ff { 1000.0f, 0.0f };
            std::vector<float> mf (2);
            vKYR_vButterworthMagnitude (1000.0f, float (order), highPass, ff.data(), mf.data(), 2);
            EXPECT_NEAR (mf[0], 1 / std::sqrt (2.0f), 1e-6f);
            EXPECT_EQ (mf[1], highPass ? 0.0f : 1.0f);
        }
    }
}

// The window is 1 - cos (2 pi i / n), twice the usual height so that its mean is 1. It divides by
// n, not n - 1: for n = 4 the values are 0, 1, 2, 1 and the closing 0 belongs to the next period.
TEST (vKYR_Functions, HannWindowAndRaisedCosine)
{
    std::vector<float> w (4);
    vKYR_vHannWindow (w.data(), 4);
    EXPECT_EQ (w, (std::vector<float> { 0, 1, 2, 1 }));

    std::vector<float> long_ (512);
    vKYR_vHannWindow (long_.data(), 512);
    // Summing in double keeps the accumulated rounding of 512 additions well below the tolerance
    // on the mean.
    double sum = 0;
    for (float v : long_)
        sum += v;
    EXPECT_NEAR (sum / 512, 1.0, 1e-6); // mean 1
    EXPECT_NEAR (long_[256], 2.0f, 1e-6f);

    // The expected values follow (1 - cos (2 pi t)) / 2, so the rise from 0 to 1 is complete at t
    // = 0.5, not at t = 1.
    const std::vector<double> t { 0, 0.25, 0.5 };
    std::vector<double> r (3);
    vKYR_vRaisedCosine (t.data(), r.data(), 3);
    EXPECT_EQ (r[0], 0.0);
    EXPECT_NEAR (r[1], 0.5, 1e-15);
    EXPECT_EQ (r[2], 1.0);
}

// The threshold functions differ on NaN: vClip and vLowerBound let it through, vUpperBound replaces it.
TEST (vKYR_Functions, ClipAndBoundsWithTheirNaNRules)
{
    // One value below the lower limit, one exactly on it, one inside, one above the upper limit,
    // and a NaN last so that the first four can be compared as a vector.
    const std::vector<double> x { -2, -1, 0.5, 3, qnan };
    std::vector<double> out (5);
    vKYR_vClip (x.data(), -1.0, 1.0, out.data(), 5);
    EXPECT_EQ (std::vector<double> (out.begin(), out.begin() + 4), (std::vector<double> { -1, -1, 0.5, 1 }));
    EXPECT_TRUE (std::isnan (out[4]));
    vKYR_vLowerBound (x.data(), 0.0, out.data(), 5);
    EXPECT_EQ (std::vector<double> (out.begin(), out.begin() + 4), (std::vector<double> { 0, 0, 0.5, 3 }));
    EXPECT_TRUE (std::isnan (out[4]));
    vKYR_vUpperBound (x.data(), 1.0, out.data(), 5);
    // The NaN has become the bound itself, so here all five elements can be compared at once.
    EXPECT_EQ (out, (std::vector<double> { -2, -1, 0.5, 1, 1 }));

    // The NaN sits between two values that must be clipped, so passing it through must not disturb
    // its neighbours.
    std::vector<float> f { 5.0f, fnan, -5.0f };
    vKYR_vClip (f.data(), -1.0f, 1.0f, f.data(), 3);
    EXPECT_EQ (f[0], 1.0f);
    EXPECT_TRUE (std::isnan (f[1]));
    EXPECT_EQ (f[2], -1.0f);
}

// A true result means that no element is a non-zero number; it does not rule out NaN. Negative
// zero counts as zero too.
TEST (vKYR_Functions, IsZeroCountsNaNAsZero)
{
    const std::vector<float> zeros { 0.0f, -0.0f, fnan, 0.0f };
    EXPECT_TRUE (vKYR_vIsZero (zeros.data(), 4));
    // An empty array is all zero, and with a count of 0 the null pointer must not be read.
    EXPECT_TRUE (vKYR_vIsZero (nullptr, 0));
    // The smallest positive float must still count as non-zero, so the check may neither use a
    // tolerance nor treat denormals as zero.
    const std::vector<float> tiny { 0.0f, std::numeric_limits<float>::denorm_min() };
    EXPECT_FALSE (vKYR_vIsZero (tiny.data(), 2));
}

// out = a (1 - b) into a third array, over a, and over b.
TEST (vKYR_Functions, MulOneMinusInEveryArrangement)
{
    // All products are exact in binary, which permits exact comparison: 2 x 0.75 = 1.5, -1 x (1 -
    // 2) = 1, 5 x (1 + 1) = 10.
    const std::vector<double> a { 2, 3, -1, 4, 5 }, b { 0.25, 1, 2, 0.5, -1 };
    const std::vector<double> want { 1.5, 0, 1, 2, 10 };
    std::vector<double> out (5);
    vKYR_vMulOneMinus (a.data(), b.data(), out.data(), 5);
    EXPECT_EQ (out, want);
    auto aa = a;
    vKYR_vMulOneMinus (aa.data(), b.data(), aa.data(), 5);
    EXPECT_EQ (aa, want);
    // Writing over b works only if each b value is read before its result is stored; the copy
    // keeps b itself intact.
    auto bb = b;
    vKYR_vMulOneMinus (a.data(), bb.data(), bb.data(), 5);
    EXPECT_EQ (bb, want);
}

TEST (vKYR_Functions, RangesRampsAndMaps)
{
    std::vector<float> lin (5);
    // Both ends are included, so five points have four steps of 1 / 4.
    vKYR_vLinspace (lin.data(), { 0.0f, 1.0f }, 5);
    EXPECT_EQ (lin, (std::vector<float> { 0, 0.25f, 0.5f, 0.75f, 1 }));

    std::vector<double> ramp (3);
    vKYR_vRamp (1.0, -0.5, ramp.data(), 3);
    EXPECT_EQ (ramp, (std::vector<double> { 1, 0.5, 0 }));

    const std::vector<double> x { 0, 5, 10 };
    std::vector<double> mapped (3);
    // The output range may run downwards: 5 maps to 100 + 5 x (50 - 100) / 10 = 75.
    vKYR_vMapRange (x.data(), KYRRange<double> { 0, 10 }, mapped.data(), KYRRange<double> { 100, 50 }, 3);
    EXPECT_EQ (mapped, (std::vector<double> { 100, 75, 50 }));

    std::vector<double> so (3);
    // The scale is applied before the offset: 5 x 2 - 1 = 9.
    vKYR_vScaleOffset (x.data(), 2.0, -1.0, so.data(), 3);
    EXPECT_EQ (so, (std::vector<double> { -1, 9, 19 }));

    std::vector<double> om (3), mixed (3);
    vKYR_vOneMinus (x.data(), om.data(), 3);
    EXPECT_EQ (om, (std::vector<double> { 1, -4, -9 }));
    // The factor weights the first input and its complement the second: 0.25 x 5 + 0.75 x -4 =
    // -1.75.
    vKYR_vMix (x.data(), om.data(), 0.25, mixed.data(), 3);
    EXPECT_EQ (mixed, (std::vector<double> { 0.75, -1.75, -4.25 }));

    std::vector<float> neg { 2.0f, -3.0f };
    vKYR_vNegate (neg.data(), neg.data(), 2);
    EXPECT_EQ (neg, (std::vector<float> { -2.0f, 3.0f }));

    std::vector<double> d (3);
    vKYR_vDivScalar (x.data(), 4.0, d.data(), 3);
    EXPECT_EQ (d, (std::vector<double> { 0, 1.25, 2.5 }));
}

// vPow takes an array of bases with one exponent, vPowBase one base with an array of exponents.
TEST (vKYR_Functions, PowersRemaindersAndRms)
{
    const std::vector<double> x { 4, 9, 0.25 };
    std::vector<double> out (3);
    vKYR_vPow (x.data(), 0.5, out.data(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (out[i], std::sqrt (x[i]), 1e-15);
    const std::vector<double> e { 0, 3, -1 };
    vKYR_vPowBase (2.0, e.data(), out.data(), 3);
    EXPECT_EQ (out[0], 1.0);
    EXPECT_NEAR (out[1], 8.0, 1e-14);
    EXPECT_NEAR (out[2], 0.5, 1e-15);

    // the remainder keeps the sign of src / s
    const std::vector<double> m { 7.5, -7, 6 };
    // The quotient is truncated towards zero: -7 / 2 becomes -3, leaving -7 + 6 = -1.
    vKYR_vFmod (m.data(), 2.0, out.data(), 3);
    EXPECT_NEAR (out[0], 1.5, 1e-15);
    EXPECT_NEAR (out[1], -1.0, 1e-15);
    EXPECT_EQ (out[2], 0.0);

    const std::vector<double> r { 3, 4 };
    double rms = 0;
    // The result is both returned and stored through the pointer: sqrt ((9 + 16) / 2) = sqrt
    // (12.5).
    EXPECT_EQ (vKYR_vRms (r.data(), &rms, 2), std::sqrt (12.5));
    EXPECT_EQ (rms, std::sqrt (12.5));
    const std::vector<float> rf { 1, -1, 1, -1 };
    float rmsf = 0;
    EXPECT_EQ (vKYR_vRms (rf.data(), &rmsf, 4), 1.0f);
}

TEST (vKYR_Functions, StridedGatherRunningSumAndPairs)
{
    const std::vector<double> src { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
    // The -1 filling marks untouched elements, so dst[6] reveals a write past the six requested.
    std::vector<double> dst (12, -1);
    vKYR_vCopyStrided (src.data(), 2, dst.data(), 1, 6);
    EXPECT_EQ (std::vector<double> (dst.begin(), dst.begin() + 6), (std::vector<double> { 0, 2, 4, 6, 8, 10 }));
    EXPECT_EQ (dst[6], -1);

    // Fractional indices are truncated, not rounded or interpolated: 1.9 reads entry 1 and 0.99
    // reads entry 0.
    const std::vector<float> table { 10, 20, 30 }, idx { 1.9f, 0.0f, 2.0f, 0.99f };
    std::vector<float> g (4);
    vKYR_vGather (table.data(), idx.data(), g.data(), 4);
    EXPECT_EQ (g, (std::vector<float> { 20, 10, 30, 10 }));

    std::vector<double> run { 1, 2, 3, 4 };
    vKYR_vRunningSum (run.data(), 4);
    EXPECT_EQ (run, (std::vector<double> { 1, 3, 6, 10 }));

    auto pairs = src;
    // Result i is the sum of elements 2i and 2i + 1, so six results use up all twelve inputs.
    // Working in place is possible because the write position never passes the elements still to
    // be read.
    vKYR_vAddStride2 (pairs.data(), pairs.data() + 1, pairs.data(), 6); // adjacent pairs, in place
    EXPECT_EQ (std::vector<double> (pairs.begin(), pairs.begin() + 6), (std::vector<double> { 1, 5, 9, 13, 17, 21 }));

    // The multiple comes first and the value second. Negative values go towards zero: -10 gives
    // -8.
    EXPECT_EQ (vKYR_floorToMultiple (4, 10), 8);
    EXPECT_EQ (vKYR_floorToMultiple (4, 8), 8);
    EXPECT_EQ (vKYR_floorToMultiple (4, -10), -8);
}

// Strides other than +1 and -1 take the function's own loop: taps read every hStride-th value.
TEST (vKYR_Functions, ConvolutionWithWideTapStride)
{
    const std::vector<double> x { 1, 2, 3, 4, 5 };
    // The 99s lie in the gaps and would spoil the sums if read. The first output is 1 x 1 + 2 x 10
    // + 3 x 100 = 321.
    const std::vector<double> h { 1, 99, 10, 99, 100 }; // taps 1, 10, 100 at stride 2
    std::vector<double> out (3);
    vKYR_vConv (x.data(), h.data(), 2, out.data(), 3, 3);
    EXPECT_EQ (out, (std::vector<double> { 321, 432, 543 }));
    const std::vector<float> hr { 100, 99, 10, 99, 1 }; // stride -2 from the last tap
    const std::vector<float> xf { 1, 2, 3 };
    float o = 0;
    // With a negative stride the tap pointer must be at the highest element used; from hr[4] the
    // taps are again read as 1, 10, 100.
    vKYR_vConv (xf.data(), hr.data() + 4, -2, &o, 1, 3);
    EXPECT_EQ (o, 321.0f);
}

// Bin 0 of a packed spectrum holds two real bins: DC in re, Nyquist in im. They are multiplied
// separately (re x re, im x im) and added to what the accumulators held; the other bins get the
// complex product. An accumulator may also be one of the inputs.
TEST (vKYR_Functions, PackedMultiplyAccumulateTreatsBinZeroAsTwoRealBins)
{
    const std::vector<float> ar { 2, 1, 0, 3 }, ai { 3, 2, 1, -1 }, br { 5, 3, 0, 2 }, bi { 7, -1, 1, 4 };
    // Different non-zero starting values show that the call adds instead of overwriting, and that
    // the real and imaginary sums are not swapped.
    std::vector<float> accRe { 1, 1, 1, 1 }, accIm { 10, 10, 10, 10 };
    vKYR_vComplexMulAccPacked (ar.data(), ai.data(), br.data(), bi.data(), accRe.data(), accIm.data(), 4);
    EXPECT_EQ (accRe[0], 1 + 2 * 5);
    EXPECT_EQ (accIm[0], 10 + 3 * 7);
    // For k = 1 the product is 3 x 1 - (-1) x 2 = 5 in re and 3 x 2 + (-1) x 1 = 5 in im, giving 6
    // and 15 after accumulation.
    for (int k = 1; k < 4; ++k)
    {
        EXPECT_EQ (accRe[k], 1 + (br[k] * ar[k] - bi[k] * ai[k])) << k;
        EXPECT_EQ (accIm[k], 10 + (br[k] * ai[k] + bi[k] * ar[k])) << k;
    }

    // Both outputs of a bin need both parts of a, so the old re and im must be read before either
    // is overwritten.
    auto selfRe = ar, selfIm = ai; // acc is a
    vKYR_vComplexMulAccPacked (selfRe.data(), selfIm.data(), br.data(), bi.data(), selfRe.data(), selfIm.data(), 4);
    EXPECT_EQ (selfRe[0], 2 + 2 * 5);
    EXPECT_EQ (selfIm[0], 3 + 3 * 7);
    EXPECT_EQ (selfRe[1], 1 + (3 * 1 - (-1) * 2));

    // With a count of 0 even the specially treated bin 0 must stay as it was.
    std::vector<float> untouched { 42 };
    vKYR_vComplexMulAccPacked (ar.data(), ai.data(), br.data(), bi.data(), untouched.data(), untouched.data(), 0);
    EXPECT_EQ (untouched[0], 42);
}

// One shared factor w multiplies two independent inputs, x1 into the first accumulator pair and x2
// into the second. In bin 0 the second pair gets 5 x -1 = -5 and 7 x 5 = 35; in bin 1 it gets 12
// and -4.
TEST (vKYR_Functions, PackedDualMultiplyAccumulate)
{
    const std::vector<float> x1Re { 2, 1 }, x1Im { 3, 2 }, x2Re { -1, 4 }, x2Im { 5, 0 }, wRe { 5, 3 }, wIm { 7, -1 };
    std::vector<float> a1Re { 1, 1 }, a1Im { 1, 1 }, a2Re { 0, 0 }, a2Im { 0, 0 };
    vKYR_vComplexDualMulAccPacked (x1Re.data(), x1Im.data(), x2Re.data(), x2Im.data(), wRe.data(), wIm.data(),
                                   a1Re.data(), a1Im.data(), a2Re.data(), a2Im.data(), 2);
    EXPECT_EQ (a1Re[0], 1 + 5 * 2);
    EXPECT_EQ (a1Im[0], 1 + 7 * 3);
    EXPECT_EQ (a2Re[0], 5 * -1);
    EXPECT_EQ (a2Im[0], 7 * 5);
    EXPECT_EQ (a1Re[1], 1 + (3 * 1 - (-1) * 2));
    EXPECT_EQ (a1Im[1], 1 + (3 * 2 + (-1) * 1));
    EXPECT_EQ (a2Re[1], 3 * 4 - (-1) * 0);
    EXPECT_EQ (a2Im[1], 3 * 0 + (-1) * 4);
}

// A run over several partitions stored back to back (as the partitioned convolver keeps them, the
// next term one partition lower) sums exactly what one packed call per partition sums, bin 0's two
// real chains included.
TEST (vKYR_Functions, PackedRunsEqualOnePackedCallPerTerm)
{
    // 20 is not a multiple of 8 or 16, so vector blocks of those sizes leave a remainder to handle
    // in each partition.
    constexpr unsigned n = 20, terms = 5;
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> d (-2.0f, 2.0f);
    // The generator is captured by reference, so successive calls continue one random stream and
    // give different arrays; the fixed seed makes them repeatable.
    const auto values = [&] (unsigned count) {
        std::vector<float> v (count);
        for (float& x : v)
            x = d (rng);
        return v;
    };
    const auto x1Re = values (n * terms), x1Im = values (n * terms), x2Re = values (n * terms),
               x2Im = values (n * terms), wRe = values (n * terms), wIm = values (n * terms), start = values (n);
    // The terms are visited from the last partition down, at offsets 80, 60, 40, 20 and 0.
    const unsigned last = n * (terms - 1);
    std::vector<float> w1Re = start, w1Im = start, w2Re = start, w2Im = start, oRe = start, oIm = start;
    for (unsigned j = 0; j < terms; ++j)
    {
        const unsigned o = last - j * n;
        vKYR_vComplexDualMulAccPacked (x1Re.data() + o, x1Im.data() + o, x2Re.data() + o, x2Im.data() + o,
                                       wRe.data() + o, wIm.data() + o, w1Re.data(), w1Im.data(), w2Re.data(),
                                       w2Im.data(), n);
        vKYR_vComplexMulAccPacked (wRe.data() + o, wIm.data() + o, x2Re.data() + o, x2Im.data() + o, oRe.data(),
                                   oIm.data(), n);
    }
    std::vector<float> g1Re = start, g1Im = start, g2Re = start, g2Im = start, sRe = start, sIm = start;
    // The conversion to a signed type must come before the negation; negating the unsigned n would
    // wrap round to a large positive number.
    const std::ptrdiff_t back = -std::ptrdiff_t (n);
    vKYR_vComplexDualMulAccPackedRun (x1Re.data() + last, x1Im.data() + last, x2Re.data() + last, x2Im.data() + last,
                                      back, wRe.data() + last, wIm.data() + last, back, terms, g1Re.data(),
                                      g1Im.data(), g2Re.data(), g2Im.data(), n);
    vKYR_vComplexMulAccPackedRun (wRe.data() + last, wIm.data() + last, back, x2Re.data() + last, x2Im.data() + last,
                                  back, terms, sRe.data(), sIm.data(), n);
    // Float addition depends on order and rounding, so exact equality requires the run to add its
    // terms in the same order and with the same fusing as the separate calls.
    EXPECT_EQ (g1Re, w1Re);
    EXPECT_EQ (g1Im, w1Im);
    EXPECT_EQ (g2Re, w2Re);
    EXPECT_EQ (g2Im, w2Im);
    EXPECT_EQ (sRe, oRe);
    EXPECT_EQ (sIm, oIm);
    // Guards against both sides agreeing only because nothing was accumulated.
    EXPECT_NE (g1Re[0], start[0]);

    std::vector<float> untouched { 42 };
    // Zero terms add nothing, even though one bin is requested.
    vKYR_vComplexMulAccPackedRun (x1Re.data(), x1Im.data(), 0, wRe.data(), wIm.data(), 0, 0, untouched.data(),
                                  untouched.data(), 1);
    EXPECT_EQ (untouched[0], 42);
}

// The range ratio maps x onto table positions: from {0, 1} onto {0, 3} reads a 4-value table across.
TEST (vKYR_Functions, TableInterpolationByRange)
{
    const std::vector<double> table { 0, 10, 20, 30 };
    const std::vector<double> x { 0.5, -1, 2, 1 };
    std::vector<double> out (4);
    // One unit of x is three table positions: 0.5 lands at 1.5 and gives 15. The inputs -1 and 2
    // land at -3 and 6, outside the table, and are held at its end values 0 and 30.
    vKYR_vTableInterp (x.data(), KYRRange<double> { 0, 1 }, KYRRange<double> { 0, 3 }, table.data(), 4, out.data(), 4);
    EXPECT_NEAR (out[0], 15, 1e-12);
    EXPECT_NEAR (out[1], 0, 1e-12);
    EXPECT_NEAR (out[2], 30, 1e-12);
    EXPECT_NEAR (out[3], 30, 1e-12);
    // Here the end segments are continued with their slope of 10 per position, so positions -3 and
    // 6 give -30 and 60.
    vKYR_vTableInterpExtrapolated (x.data(), KYRRange<double> { 0, 1 }, KYRRange<double> { 0, 3 }, table.data(), 4,
                                   out.data(), 4);
    EXPECT_NEAR (out[1], -30, 1e-12);
    EXPECT_NEAR (out[2], 60, 1e-12);

    // an input range that does not start at 0: x in {100, 200} onto the positions {0, 3}
    const std::vector<float> tf { 0, 10, 20, 30 }, xf { 150 };
    float o = 0;
    // The start of the input range is subtracted first: (150 - 100) x 3 / 100 = 1.5. Without that
    // the position would be 4.5, past the end of the table.
    vKYR_vTableInterp (xf.data(), KYRRange<float> { 100, 200 }, KYRRange<float> { 0, 3 }, tf.data(), 4, &o, 1);
    EXPECT_NEAR (o, 15.0f, 1e-4f);
}

// Three outputs with three taps read 3 + 3 - 1 = 5 inputs, exactly the length of x; a shorter
// input would be read past its end.
TEST (vKYR_Functions, ConvolutionAndCorrelationThroughTheKernel)
{
    const std::vector<double> x { 1, 2, 3, 4, 5 }, h { 1, 10, 100 };
    std::vector<double> out (3);
    vKYR_vConv (x.data(), h.data(), 1, out.data(), 3, 3); // correlation
    EXPECT_EQ (out, (std::vector<double> { 321, 432, 543 }));
    // The taps are read backwards as 100, 10, 1, so the first output is 1 x 100 + 2 x 10 + 3 x 1 =
    // 123.
    vKYR_vConv (x.data(), h.data() + 2, -1, out.data(), 3, 3); // convolution, h at its last tap
    EXPECT_EQ (out, (std::vector<double> { 123, 234, 345 }));
}

TEST (vKYR_Functions, ShapingFunctionsFromTheKernel)
{
    const std::vector<double> x { -0.1, 0.75, -2.0, 0.25 };
    std::vector<double> out (4);
    // Values smaller than 0.5 in magnitude are pushed out to it with their sign kept, so -0.1
    // becomes -0.5; larger ones pass unchanged.
    vKYR_vMinMagnitude (x.data(), 0.5, out.data(), 4);
    EXPECT_EQ (out, (std::vector<double> { -0.5, 0.75, -2.0, 0.5 }));
    // 0.25 and 0.75 lie symmetrically about 0.5 and both give 0.5, while the whole number -2 gives
    // 0.
    vKYR_vTriangle (x.data(), 1.0, 1.0, out.data(), 4);
    EXPECT_NEAR (out[1], 0.5, 1e-15);
    EXPECT_NEAR (out[3], 0.5, 1e-15);
    EXPECT_NEAR (out[2], 0.0, 1e-15);
    // The output takes only the sign of the input and not its size: -0.1 gives -3 and 0.75 gives
    // 3.
    vKYR_vSignedThreshold (x.data(), 0.0, 3.0, out.data(), 4);
    EXPECT_EQ (out[0], -3.0);
    EXPECT_EQ (out[1], 3.0);
}
