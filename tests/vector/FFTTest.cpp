#include "vector/KYRArray.h"
#include "vector/vKYR_FFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

using namespace vKYR_FFT;

namespace
{
template <typename Holder>
std::string constructionError (unsigned length)
{
    try
    {
        Holder h (length);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "no error";
}

template <typename T>
double tolerance (unsigned n)
{
    return (std::is_same_v<T, float> ? 1e-6 : 2e-15) * std::log2 (double (n)) * 4;
}
} // namespace

// Every length below 2 (0 and 1 included) and every length that is not a power of two is refused
// with the same text, by every holder.
TEST (vKYR_FFT, RefusesLengthsThatAreNotPowersOfTwoFromTwo)
{
    const std::string text = "vKYR_FFT: FFT length is not a power of two";
    for (unsigned bad : { 0u, 1u, 3u, 12u, 1000u, 65535u })
    {
        EXPECT_EQ (constructionError<Fwd_RtoC<float>> (bad), text) << bad;
        EXPECT_EQ (constructionError<Inv_CtoR<double>> (bad), text) << bad;
        EXPECT_EQ (constructionError<Fwd_CtoC> (bad), text) << bad;
        EXPECT_EQ (constructionError<Inv_CtoC> (bad), text) << bad;
    }
    for (unsigned good : { 2u, 1024u })
    {
        EXPECT_EQ (constructionError<Fwd_RtoC<double>> (good), "no error");
        EXPECT_EQ (constructionError<Inv_CtoC> (good), "no error");
    }
    EXPECT_EQ (Fwd_RtoC<float> (1024).length(), 1024u);
    FFTDataBase<float>* base = new FFTData<0, float> (4096);
    EXPECT_EQ (base->order, 12);
    EXPECT_EQ (base->length, 4096);
    delete base; // through the virtual destructor
}

template <typename T>
class vKYR_FFTTyped : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE (vKYR_FFTTyped, Precisions);

// A constant c has only a DC bin, c N; the alternating signal +1, -1, ... only a Nyquist bin, N,
// which the packed layout keeps in im[0].
TYPED_TEST (vKYR_FFTTyped, ConstantAndAlternatingSignalsLandInTheirPackedBins)
{
    using T = TypeParam;
    for (unsigned n : { 2u, 8u, 1024u })
    {
        Fwd_RtoC<T> fft (n);
        KYRArray<T> x (n), re (n / 2), im (n / 2);
        const T c = T (0.75);
        for (unsigned i = 0; i < n; ++i)
            x.data[i] = c;
        fft.process (x.data, re.data, im.data);
        EXPECT_NEAR (re.data[0], c * T (n), tolerance<T> (n) * n) << n;
        for (unsigned k = 0; k < n / 2; ++k)
        {
            if (k > 0)
            {
                EXPECT_NEAR (re.data[k], 0, tolerance<T> (n) * n) << n << " bin " << k;
            }
            EXPECT_NEAR (im.data[k], 0, tolerance<T> (n) * n) << n << " bin " << k;
        }

        for (unsigned i = 0; i < n; ++i)
            x.data[i] = i % 2 == 0 ? T (1) : T (-1);
        fft.process (x.data, re.data, im.data);
        EXPECT_NEAR (im.data[0], T (n), tolerance<T> (n) * n) << n;
        for (unsigned k = 0; k < n / 2; ++k)
        {
            EXPECT_NEAR (re.data[k], 0, tolerance<T> (n) * n) << n << " bin " << k;
            if (k > 0)
            {
                EXPECT_NEAR (im.data[k], 0, tolerance<T> (n) * n) << n << " bin " << k;
            }
        }
    }
}

// A cosine at bin m gives re[m] = N/2 and a sine im[m] = -N/2 (the e^(-i...) forward convention).
TYPED_TEST (vKYR_FFTTyped, ForwardSignConvention)
{
    using T = TypeParam;
    const unsigned n = 64, m = 5;
    Fwd_RtoC<T> fft (n);
    KYRArray<T> x (n), re (n / 2), im (n / 2);
    for (unsigned i = 0; i < n; ++i)
        x.data[i] = T (std::cos (2 * M_PI * m * i / n) + std::sin (2 * M_PI * 2 * m * i / n));
    fft.process (x.data, re.data, im.data);
    EXPECT_NEAR (re.data[m], n / 2.0, 1e-4);
    EXPECT_NEAR (im.data[2 * m], -(n / 2.0), 1e-4);
}

// Forward then inverse returns the input for every size from 2 to 65536.
TYPED_TEST (vKYR_FFTTyped, RealRoundTripForEverySize)
{
    using T = TypeParam;
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> d (-1, 1);
    for (unsigned n = 2; n <= 65536; n *= 2)
    {
        Fwd_RtoC<T> fwd (n);
        Inv_CtoR<T> inv (n);
        KYRArray<T> x (n), re (n / 2), im (n / 2), back (n);
        for (unsigned i = 0; i < n; ++i)
            x.data[i] = T (d (rng));
        fwd.process (x.data, re.data, im.data);
        inv.process (re.data, im.data, back.data);
        double worst = 0;
        for (unsigned i = 0; i < n; ++i)
            worst = std::max (worst, std::abs (double (back.data[i]) - double (x.data[i])));
        EXPECT_LT (worst, tolerance<T> (n)) << n;
    }
}

// An inverse holder built on a forward holder's engine transforms exactly as one of its own, also
// when the two take turns; the forward holder may go first.
TYPED_TEST (vKYR_FFTTyped, InverseOnTheForwardEngineEqualsAnInverseOfItsOwn)
{
    using T = TypeParam;
    std::mt19937 rng (8);
    std::uniform_real_distribution<double> d (-1, 1);
    const unsigned n = 512;
    Inv_CtoR<T> own (n);
    auto forward = std::make_unique<Fwd_RtoC<T>> (n);
    Inv_CtoR<T> shared (*forward);
    KYRArray<T> x (n), re (n / 2), im (n / 2), a (n), b (n);
    for (int round = 0; round < 3; ++round)
    {
        for (unsigned i = 0; i < n; ++i)
            x.data[i] = T (d (rng));
        forward->process (x.data, re.data, im.data);
        own.process (re.data, im.data, a.data);
        shared.process (re.data, im.data, b.data);
        for (unsigned i = 0; i < n; ++i)
            ASSERT_EQ (a.data[i], b.data[i]) << "round " << round << " sample " << i;
    }
    forward.reset();
    shared.process (re.data, im.data, b.data);
    EXPECT_EQ (std::memcmp (a.data, b.data, n * sizeof (T)), 0);
}

TEST (vKYR_FFT, ComplexRoundTripForEverySizeInPlaceAndApart)
{
    std::mt19937 rng (4);
    std::uniform_real_distribution<double> d (-1, 1);
    for (unsigned n = 2; n <= 65536; n *= 2)
    {
        Fwd_CtoC fwd (n);
        Inv_CtoC inv (n);
        KYRArray<double> re (n), im (n), fr (n), fi (n);
        for (unsigned i = 0; i < n; ++i)
        {
            re.data[i] = d (rng);
            im.data[i] = d (rng);
        }
        fwd.process (re.data, im.data, fr.data, fi.data);
        double dc = 0;
        for (unsigned i = 0; i < n; ++i)
            dc += re.data[i];
        EXPECT_NEAR (fr.data[0], dc, 1e-12 * n) << n;
        inv.process (fr.data, fi.data, fr.data, fi.data); // in place, as the cepstrum step runs it
        double worst = 0;
        for (unsigned i = 0; i < n; ++i)
            worst = std::max ({ worst, std::abs (fr.data[i] - re.data[i]), std::abs (fi.data[i] - im.data[i]) });
        EXPECT_LT (worst, tolerance<double> (n)) << n;
    }
}
