#include "platform/FourierTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <algorithm>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

using kyr::platform::AlignedBlock;
using kyr::platform::RealFourier;
using kyr::platform::SplitComplexFourier;

namespace
{
using Spectrum = std::vector<std::complex<long double>>;

// X[k] = sum x[n] e^(-2 pi i k n / N), sign > 0 for the inverse exponent
Spectrum naiveDft (const std::vector<long double>& re, const std::vector<long double>& im, int sign = -1)
{
    const size_t n = re.size();
    Spectrum out (n);
    const long double pi = 3.141592653589793238462643383279502884L;
    for (size_t k = 0; k < n; ++k)
    {
        std::complex<long double> acc = 0;
        for (size_t j = 0; j < n; ++j)
        {
            const long double angle = sign * 2 * pi * (long double) ((k * j) % n) / (long double) n;
            acc += std::complex<long double> (re[j], im[j]) * std::complex<long double> (std::cos (angle), std::sin (angle));
        }
        out[k] = acc;
    }
    return out;
}

template <typename T>
std::vector<T> randomSignal (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    std::vector<T> v (n);
    for (auto& x : v)
        x = T (d (rng));
    return v;
}

template <typename T>
double tolerance (size_t n)
{
    return (std::is_same_v<T, float> ? 2e-6 : 4e-15) * std::log2 (double (n) + 1) * std::sqrt (double (n));
}
} // namespace

TEST (PlatformFourier, AcceptsOnlyPowersOfTwoFromTwo)
{
    for (unsigned bad : { 0u, 1u, 3u, 6u, 1000u, 0x80000001u })
    {
        EXPECT_THROW (RealFourier<float> f (bad), std::invalid_argument) << bad;
        EXPECT_THROW (SplitComplexFourier<double> f (bad), std::invalid_argument) << bad;
    }
    for (unsigned good : { 2u, 4u, 1024u })
    {
        EXPECT_NO_THROW (RealFourier<double> f (good));
        EXPECT_NO_THROW (SplitComplexFourier<float> f (good));
    }
}

template <typename T>
class PlatformFourierTyped : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE (PlatformFourierTyped, Precisions);

// The packed layout against a direct DFT: re[0] = DC, im[0] = Nyquist, then bins 1 .. N/2-1.
TYPED_TEST (PlatformFourierTyped, RealForwardGivesPackedSpectrumOfTheDft)
{
    using T = TypeParam;
    for (unsigned n : { 2u, 4u, 8u, 32u, 256u })
    {
        const auto x = randomSignal<T> (n, n);
        std::vector<long double> xr (x.begin(), x.end()), xi (n, 0.0L);
        const Spectrum expected = naiveDft (xr, xi);

        AlignedBlock<T> src (n), re (n / 2), im (n / 2);
        std::copy (x.begin(), x.end(), src.data());
        RealFourier<T> fft (n);
        fft.forward (src.data(), re.data(), im.data());

        const double tol = tolerance<T> (n);
        EXPECT_NEAR (re[0], (double) expected[0].real(), tol) << n;
        EXPECT_NEAR (im[0], (double) expected[n / 2].real(), tol) << n;
        for (unsigned k = 1; k < n / 2; ++k)
        {
            EXPECT_NEAR (re[k], (double) expected[k].real(), tol) << n << " bin " << k;
            EXPECT_NEAR (im[k], (double) expected[k].imag(), tol) << n << " bin " << k;
        }
    }
}

// The inverse of a packed spectrum is the real signal divided by N; the forward and inverse
// directions use opposite exponent signs.
TYPED_TEST (PlatformFourierTyped, RealInverseUndoesForwardIncludingScale)
{
    using T = TypeParam;
    for (unsigned n : { 2u, 16u, 512u, 8192u })
    {
        const auto x = randomSignal<T> (n, 7 * n);
        AlignedBlock<T> src (n), re (n / 2), im (n / 2), back (n);
        std::copy (x.begin(), x.end(), src.data());
        RealFourier<T> fft (n);
        fft.forward (src.data(), re.data(), im.data());
        fft.inverse (re.data(), im.data(), back.data());
        for (unsigned i = 0; i < n; ++i)
            ASSERT_NEAR (back[i], x[i], tolerance<T> (n)) << n << " at " << i;
    }
}

// Callers pass arrays at any element offset and may reuse the input array for the spectrum: the
// result must not depend on either.
TYPED_TEST (PlatformFourierTyped, RealTransformsTakeUnalignedAndAliasedArrays)
{
    using T = TypeParam;
    const unsigned n = 64;
    const auto x = randomSignal<T> (n, 99);
    RealFourier<T> fft (n);

    AlignedBlock<T> src (n), re (n / 2), im (n / 2), back (n);
    std::copy (x.begin(), x.end(), src.data());
    fft.forward (src.data(), re.data(), im.data());

    AlignedBlock<T> shifted (2 * n + 1);
    T* s = shifted.data() + 1; // one element off the alignment
    std::copy (x.begin(), x.end(), s);
    fft.forward (s, s, s + n / 2); // spectrum written over its own input
    for (unsigned k = 0; k < n / 2; ++k)
    {
        EXPECT_EQ (s[k], re[k]);
        EXPECT_EQ (s[n / 2 + k], im[k]);
    }
    fft.inverse (s, s + n / 2, s + 1); // output overlapping the spectrum, unaligned
    fft.inverse (re.data(), im.data(), back.data());
    for (unsigned i = 0; i < n; ++i)
        EXPECT_EQ (s[1 + i], back[i]);
}

TYPED_TEST (PlatformFourierTyped, ComplexForwardMatchesDftAndInverseRestores)
{
    using T = TypeParam;
    for (unsigned n : { 2u, 8u, 128u })
    {
        const auto xr = randomSignal<T> (n, n + 1), xi = randomSignal<T> (n, n + 2);
        const Spectrum expected = naiveDft ({ xr.begin(), xr.end() }, { xi.begin(), xi.end() });

        AlignedBlock<T> re (n), im (n), fr (n), fi (n);
        std::copy (xr.begin(), xr.end(), re.data());
        std::copy (xi.begin(), xi.end(), im.data());
        SplitComplexFourier<T> fft (n);
        fft.forward (re.data(), im.data(), fr.data(), fi.data());
        const double tol = tolerance<T> (n);
        for (unsigned k = 0; k < n; ++k)
        {
            EXPECT_NEAR (fr[k], (double) expected[k].real(), tol) << n << " bin " << k;
            EXPECT_NEAR (fi[k], (double) expected[k].imag(), tol) << n << " bin " << k;
        }
        fft.inverse (fr.data(), fi.data(), fr.data(), fi.data()); // in place
        for (unsigned i = 0; i < n; ++i)
        {
            EXPECT_NEAR (fr[i], xr[i], tol) << n;
            EXPECT_NEAR (fi[i], xi[i], tol) << n;
        }
    }
}

// An input whose spectrum has a single bin tells the exponent signs apart: e^(+2 pi i m n / N) has
// its forward transform at bin m and its inverse at bin N - m.
TEST (PlatformFourier, ComplexDirectionsUseOppositeSigns)
{
    const unsigned n = 16, m = 3;
    AlignedBlock<double> re (n), im (n), fr (n), fi (n);
    for (unsigned i = 0; i < n; ++i)
    {
        re[i] = std::cos (2 * M_PI * m * i / n);
        im[i] = std::sin (2 * M_PI * m * i / n);
    }
    SplitComplexFourier<double> fft (n);
    fft.forward (re.data(), im.data(), fr.data(), fi.data());
    fft.inverse (re.data(), im.data(), re.data(), im.data());
    for (unsigned k = 0; k < n; ++k)
    {
        EXPECT_NEAR (fr[k], k == m ? double (n) : 0.0, 1e-12) << k;
        EXPECT_NEAR (fi[k], 0.0, 1e-12) << k;
        EXPECT_NEAR (re[k], k == n - m ? 1.0 : 0.0, 1e-12) << k;
        EXPECT_NEAR (im[k], 0.0, 1e-12) << k;
    }
}

// Separate aligned arrays run FFTW's plan directly, wherever they lie relative to each other;
// unaligned arrays run it on its own planning arrays. Both must give the same values, for every
// size, in both directions, with the imaginary parts before or after the real ones.
TYPED_TEST (PlatformFourierTyped, ComplexResultDoesNotDependOnWhereTheArraysAre)
{
    using T = TypeParam;
    std::mt19937 rng (2024);
    for (unsigned n = 2; n <= 16384; n *= 2)
    {
        SplitComplexFourier<T> fft (n);
        const unsigned slot = n + 64; // aligned slots, some padding between them
        AlignedBlock<T> block (6 * std::size_t (slot) + 1);
        unsigned order[6] = { 0, 1, 2, 3, 4, 5 };
        std::shuffle (order, order + 6, rng);
        T* srcRe = block.data() + order[0] * slot;
        T* srcIm = block.data() + order[1] * slot;
        T* dstRe = block.data() + order[2] * slot;
        T* dstIm = block.data() + order[3] * slot;
        const auto xr = randomSignal<T> (n, n), xi = randomSignal<T> (n, n + 3);
        std::copy (xr.begin(), xr.end(), srcRe);
        std::copy (xi.begin(), xi.end(), srcIm);

        AlignedBlock<T> staged (4 * std::size_t (n) + 2);
        T* sRe = staged.data() + 1; // unaligned: goes through the planning arrays
        T* sIm = sRe + n;
        T* oRe = sIm + n;
        T* oIm = oRe + n;
        for (bool inverse : { false, true })
        {
            std::copy (xr.begin(), xr.end(), sRe);
            std::copy (xi.begin(), xi.end(), sIm);
            if (inverse)
            {
                fft.inverse (srcRe, srcIm, dstRe, dstIm);
                fft.inverse (sRe, sIm, oRe, oIm);
            }
            else
            {
                fft.forward (srcRe, srcIm, dstRe, dstIm);
                fft.forward (sRe, sIm, oRe, oIm);
            }
            for (unsigned k = 0; k < n; ++k)
            {
                ASSERT_EQ (dstRe[k], oRe[k]) << n << (inverse ? " inverse" : " forward") << " bin " << k;
                ASSERT_EQ (dstIm[k], oIm[k]) << n << (inverse ? " inverse" : " forward") << " bin " << k;
            }
            // in place, on the arrays just used as output: back to the input (forward then inverse)
            if (! inverse)
            {
                fft.inverse (dstRe, dstIm, dstRe, dstIm);
                for (unsigned k = 0; k < n; ++k)
                {
                    ASSERT_NEAR (dstRe[k], xr[k], tolerance<T> (n)) << n << " at " << k;
                    ASSERT_NEAR (dstIm[k], xi[k], tolerance<T> (n)) << n << " at " << k;
                }
            }
        }
    }
}

// Partly overlapping arrangements: real and imaginary output swapped over the input.
TEST (PlatformFourier, ComplexOutputMayReuseTheInputArraysCrossed)
{
    const unsigned n = 32;
    const auto xr = randomSignal<double> (n, 5), xi = randomSignal<double> (n, 6);
    SplitComplexFourier<double> fft (n);
    AlignedBlock<double> re (n), im (n), fr (n), fi (n);
    std::copy (xr.begin(), xr.end(), re.data());
    std::copy (xi.begin(), xi.end(), im.data());
    fft.forward (re.data(), im.data(), fr.data(), fi.data());

    fft.forward (re.data(), im.data(), im.data(), re.data()); // real result over the imaginary input
    for (unsigned k = 0; k < n; ++k)
    {
        EXPECT_EQ (im[k], fr[k]);
        EXPECT_EQ (re[k], fi[k]);
    }
}

// Plans are made under one planner lock; objects built on several threads at once must all work.
TEST (PlatformFourier, ObjectsBuiltOnSeveralThreadsAtOnceAllWork)
{
    std::vector<std::thread> threads;
    std::vector<int> failures (6, 0);
    for (int t = 0; t < 6; ++t)
    {
        threads.emplace_back ([t, &failures]
        {
            for (unsigned n = 2; n <= 4096; n *= 2)
            {
                RealFourier<float> fwd ((n << (t % 2)));
                SplitComplexFourier<double> cpx (n);
                const unsigned len = fwd.length();
                AlignedBlock<float> x (len), re (len / 2), im (len / 2), back (len);
                for (unsigned i = 0; i < len; ++i)
                    x[i] = float ((i * 7 + t) % 13) - 6.0f;
                fwd.forward (x.data(), re.data(), im.data());
                fwd.inverse (re.data(), im.data(), back.data());
                for (unsigned i = 0; i < len; ++i)
                    if (std::abs (back[i] - x[i]) > 1e-4f)
                        ++failures[t];
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ (failures[t], 0) << "thread " << t;
}

// The interleaved transform against the naive DFT for both length families, on aligned and on
// unaligned (offset by one value) arrays, and the inverse back to N times the signal.
template <typename T>
void checkInterleaved (unsigned n, size_t offset)
{
    kyr::platform::InterleavedRealFourier<T> fft (n);
    const auto x = randomSignal<T> (n, n + unsigned (offset));
    AlignedBlock<T> in (n + 1), spectrum (n + 3), back (n + 1);
    std::copy (x.begin(), x.end(), in.data() + offset);
    fft.forward (in.data() + offset, spectrum.data() + offset);
    std::vector<long double> re (x.begin(), x.end()), im (n, 0.0L);
    const Spectrum expected = naiveDft (re, im);
    double worst = 0.0;
    for (unsigned k = 0; k <= n / 2; ++k)
    {
        worst = std::max (worst, double (std::abs ((long double) spectrum[offset + 2 * k] - expected[k].real())));
        worst = std::max (worst, double (std::abs ((long double) spectrum[offset + 2 * k + 1] - expected[k].imag())));
    }
    EXPECT_LT (worst, tolerance<T> (n) * std::sqrt (double (n))) << n << " offset " << offset;
    fft.inverse (spectrum.data() + offset, back.data() + offset);
    worst = 0.0;
    for (unsigned i = 0; i < n; ++i)
        worst = std::max (worst, std::fabs (double (back[offset + i]) / double (n) - double (x[i])));
    EXPECT_LT (worst, tolerance<T> (n)) << n << " offset " << offset;
}

TEST (PlatformFourier, InterleavedRealTransformMatchesTheDftForBothLengthFamilies)
{
    using kyr::platform::InterleavedRealFourier;
    for (unsigned n : { 2u, 6u, 16u, 48u, 384u, 512u })
        for (size_t offset : { size_t (0), size_t (1) })
        {
            checkInterleaved<float> (n, offset);
            checkInterleaved<double> (n, offset);
        }
    for (unsigned bad : { 0u, 1u, 3u, 5u, 10u, 36u, 1000u })
        EXPECT_THROW (InterleavedRealFourier<float> f (bad), std::invalid_argument) << bad;
}
