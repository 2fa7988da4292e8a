/*
 * Checks a short-time Fourier analysis against slow double-precision references computed here from
 * definitions. Most tests build a KYRMultirateSTFTSettings, construct the transform from it, pass
 * one full frame of fftSize samples to analyse, then read the result from mSpectra, one spectrum
 * per band. The helpers in the anonymous namespace supply the expected window, the expected DFT
 * and a comparison with a tolerance tied to the largest bin. The remaining tests look at what
 * construction leaves behind (rounded sizes, rings, window tables, overlap-add factors), at
 * refused lengths, at independence between frames and at heap use.
 */
#include "dsp/KYRMultirateSTFT.h"
#include "tests/signals/AllocationCounter.h"
#include "tests/dsp/TestNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Analysis windows written from their definitions, in double, each scaled to sum 1.
std::vector<double> referenceWindow (unsigned N, unsigned kind)
{
    // The two shapes treat the end points differently: the cosine has period N, so w[0] is 0 and
    // the matching closing zero is left out, while the Bessel window is symmetric over N - 1 and
    // has equal first and last values.
    std::vector<double> w (N);
    for (unsigned k = 0; k < N; ++k)
    {
        if (kind == 0)
            w[k] = 1.0 - std::cos (2.0 * pi * k / N);
        else
        {
            const double beta = 2.6 * pi;
            // Maps k = 0..N-1 onto -1..1, so N must be at least 2 for this shape. Rounding could
            // push 1 - r * r just below 0 at the ends, and the max keeps the square root from
            // returning NaN.
            const double r = 2.0 * k / (N - 1) - 1.0;
            w[k] = std::cyl_bessel_i (0.0, beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / std::cyl_bessel_i (0.0, beta);
        }
    }
    double sum = 0.0;
    for (double v : w)
        sum += v;
    // Dividing by the sum makes a constant input of 1 give a windowed sum of 1 at every N. For N =
    // 4 the raw cosine values 0, 1, 2, 1 become 0, 0.25, 0.5, 0.25.
    for (auto& v : w)
        v /= sum;
    return w;
}

// Bins 0..N/2 of the plain DFT of x[0..N) (times w when given), divided by N / 2.
std::vector<std::complex<double>> referenceSpectrum (const float* x, unsigned N, const std::vector<double>* w)
{
    std::vector<std::complex<double>> X (N / 2 + 1);
    for (unsigned k = 0; k <= N / 2; ++k)
    {
        std::complex<double> acc;
        for (unsigned n = 0; n < N; ++n)
        {
            // A null w means no window, so the sample enters the sum unchanged.
            const double v = double (x[n]) * (w ? (*w)[n] : 1.0);
            acc += v * std::polar (1.0, -2.0 * pi * double (k) * n / N);
        }
        X[k] = acc / double (N / 2);
    }
    return X;
}

// The tolerance is relative to the largest expected bin, not to each bin, because float rounding
// error in a transform spreads over all bins and would swamp a purely relative check on quiet
// ones. A failed ASSERT here leaves only this helper; the calling test carries on. The bin count
// is asserted first so that the loops below cannot read past the spectrum.
void expectSpectrum (const KYRSpectrum::Cartesian<float>& s, const std::vector<std::complex<double>>& X,
                     const std::string& what)
{
    ASSERT_EQ (s.mNumBins, X.size());
    double peak = 0.0;
    for (auto& v : X)
        peak = std::max (peak, std::abs (v));
    const float* re = s.mFirst.getReadPointer (0);
    const float* im = s.mSecond.getReadPointer (0);
    for (unsigned k = 0; k < X.size(); ++k)
    {
        EXPECT_NEAR (re[k], X[k].real(), 2e-5 * peak) << what << " bin " << k;
        EXPECT_NEAR (im[k], X[k].imag(), 2e-5 * peak) << what << " bin " << k;
    }
    // DC and Nyquist are real: their imaginary parts are exactly 0, not merely small
    EXPECT_EQ (im[0], 0.0f) << what;
    EXPECT_EQ (im[X.size() - 1], 0.0f) << what;
}
} // namespace

TEST (MultirateSTFTSettings, SizeIsRoundedUpToAPowerOfTwo)
{
    struct Case
    {
        unsigned size, fftSize;
    };
    // Powers of two stay as they are and 0 stays 0. For 0x80000001 the next power would be 2^32,
    // which does not fit in 32 bits, so the expected size is 0.
    for (const Case c : { Case { 3000, 4096 }, Case { 4096, 4096 }, Case { 4097, 8192 }, Case { 3, 4 },
                          Case { 1, 1 }, Case { 0, 0 }, Case { 0x80000001u, 0 } })
    {
        const KYRMultirateSTFTSettings s (c.size, 750);
        EXPECT_EQ (s.fftSize, c.fftSize) << c.size;
    }
    const KYRMultirateSTFTSettings s (3000, 750);
    EXPECT_EQ (s.numBands, 1u);
    EXPECT_EQ (s.bandSizes, std::vector<uint32_t> { 4096 });
    EXPECT_EQ (s.hopSize, 750u);
    EXPECT_EQ (s.mode, 1u);
    EXPECT_EQ (s.windowKind, 0u);
}

TEST (MultirateSTFT, ConstructionTakesTheSettingsAndBuildsOneSpectrumPerBand)
{
    // The settings constructor sets up a single band, so numBands and bandSizes have to be changed
    // together before the transform is built.
    KYRMultirateSTFTSettings s (4096, 1024);
    s.numBands = 2;
    s.bandSizes = { 4096, 1024 };
    KYRMultirateSTFT<float> stft (512, s);
    EXPECT_EQ (stft.mFftSize, 4096u);
    EXPECT_EQ (stft.mHopSize, 1024u);
    EXPECT_EQ (stft.mNumChannels, 1u);
    ASSERT_EQ (stft.mSpectra.size(), 2u);
    EXPECT_EQ (stft.mSpectra[0]->mNumBins, 2049u);
    EXPECT_EQ (stft.mSpectra[1]->mNumBins, 513u);
    EXPECT_EQ (stft.mFrameOffsets.data[0], 0);
    // The shorter band is centred in the frame: (4096 - 1024) / 2 = 1536 samples are skipped on
    // each side.
    EXPECT_EQ (stft.mFrameOffsets.data[1], 1536);
    // ring capacity fftSize + max (block, fftSize) - hop; the input ring starts with fftSize - hop zeros
    EXPECT_EQ (stft.mInputRing->getCapacity(), 4096u + 4096u - 1024u);
    EXPECT_EQ (stft.mInputRing->getFill(), 3072u);
    EXPECT_EQ (stft.mOutputRing->getFill(), 0u);
}

TEST (MultirateSTFT, WindowsFollowTheirDefinitionsAndSumToOne)
{
    // Kind 5 stands for values beyond the two basic ones: anything non-zero tried here is expected
    // to give the Bessel window, hence the mapping to 0 or 1 for the reference.
    for (unsigned kind : { 0u, 1u, 5u })
        for (unsigned N : { 16u, 1024u, 8192u })
        {
            KYRMultirateSTFTSettings s (N, N / 4);
            s.windowKind = kind;
            KYRMultirateSTFT<float> stft (256, s);
            const auto expected = referenceWindow (N, kind == 0 ? 0 : 1);
            const float* w = stft.mWindows[0]->data;
            double sum = 0.0, peak = 0.0;
            for (unsigned k = 0; k < N; ++k)
            {
                sum += w[k];
                peak = std::max (peak, expected[k]);
            }
            EXPECT_NEAR (sum, 1.0, 1e-5) << "kind " << kind << " N " << N;
            for (unsigned k = 0; k < N; ++k)
                ASSERT_NEAR (w[k], expected[k], 2e-5 * peak) << "kind " << kind << " N " << N << " k " << k;
        }
}

// With raw window values scaled by d, the factors are hop / (1.5 d^2) for mode 0, where 1.5 is the
// mean square of 1 - cos, hop / d for modes 1 and 2, and plain hop for mode 3. For hop 256 and N
// 1024 mode 1 gives 262144. Other modes give 0.
TEST (MultirateSTFT, OverlapAddFactorFollowsTheMode)
{
    // Hann of 1024: the raw window sums to N, so d = 1 / 1024
    const double N = 1024.0, hop = 256.0;
    struct Case
    {
        unsigned mode;
        double factor;
    };
    for (const Case c : { Case { 0, hop * N * N / 1.5 }, Case { 1, hop * N }, Case { 2, hop * N }, Case { 3, hop },
                          Case { 4, 0.0 }, Case { 99, 0.0 } })
    {
        KYRMultirateSTFTSettings s (1024, 256);
        s.mode = c.mode;
        KYRMultirateSTFT<float> stft (512, s);
        // The tolerance scales with the factor, so for modes 4 and 99 it is 0 and the result must
        // be exactly 0.
        EXPECT_NEAR (stft.mNormalisation.data[0], c.factor, 1e-5 * c.factor) << "mode " << c.mode;
    }
}

// The raw window 1 - cos holds only a constant and one cosine, so a frame of ones leaves energy in
// bins 0 and 1 alone. With the window summing to 1, bin 0 is 1 / (N / 2) = 2 / N, and bin 1 is
// minus half of that. For N = 4 this gives 0.5 and -0.25.
TEST (MultirateSTFT, ConstantFrameWithHannGivesTwoBins)
{
    for (unsigned N : { 4u, 64u, 4096u })
    {
        KYRMultirateSTFT<float> stft (512, KYRMultirateSTFTSettings (N, N / 2));
        const std::vector<float> ones (N, 1.0f);
        stft.analyse (ones.data());
        const auto& s = *stft.mSpectra[0];
        const float* re = s.mFirst.getReadPointer (0);
        const float* im = s.mSecond.getReadPointer (0);
        EXPECT_NEAR (re[0], 2.0 / N, 1e-6 / N) << N;
        EXPECT_NEAR (re[1], -1.0 / N, 1e-6 / N) << N;
        EXPECT_EQ (im[0], 0.0f) << N;
        EXPECT_EQ (im[N / 2], 0.0f) << N;
        for (unsigned k = 2; k <= N / 2; ++k)
            EXPECT_NEAR (re[k], 0.0, 1e-6 / N) << N << " bin " << k;
        // Bins 0 and N / 2 are left out because they were compared with exact zero above.
        for (unsigned k = 1; k < N / 2; ++k)
            EXPECT_NEAR (im[k], 0.0, 1e-6 / N) << N << " bin " << k;
    }
}

// Every mode and window against a direct DFT: windowing (or none), the bin layout with the Nyquist
// value in its own bin, and the 2 / N scaling.
TEST (MultirateSTFT, SpectrumMatchesDirectTransform)
{
    const unsigned N = 256;
    const auto frame = uniformNoise<float> (N, 7);
    for (unsigned mode : { 0u, 1u, 2u, 3u })
        for (unsigned kind : { 0u, 1u })
        {
            KYRMultirateSTFTSettings s (N, 64);
            s.mode = mode;
            s.windowKind = kind;
            KYRMultirateSTFT<float> stft (128, s);
            stft.analyse (frame.data());
            const auto w = referenceWindow (N, kind);
            // Only modes 0 and 1 window the frame. Modes 2 and 3 still run with both window kinds,
            // which shows that the kind has no influence on their spectrum.
            const bool windowed = mode <= 1;
            expectSpectrum (*stft.mSpectra[0], referenceSpectrum (frame.data(), N, windowed ? &w : nullptr),
                            "mode " + std::to_string (mode) + " window " + std::to_string (kind));
        }
}

TEST (MultirateSTFT, ShorterBandAnalysesTheCentreOfTheFrame)
{
    KYRMultirateSTFTSettings s (4096, 1024);
    s.numBands = 2;
    s.bandSizes = { 4096, 1024 };
    KYRMultirateSTFT<float> stft (512, s);

    const auto frame = uniformNoise<float> (4096, 11);
    stft.analyse (frame.data());
    const auto w0 = referenceWindow (4096, 0);
    const auto w1 = referenceWindow (1024, 0);
    expectSpectrum (*stft.mSpectra[0], referenceSpectrum (frame.data(), 4096, &w0), "long band");
    // The reference starts at sample 1536, the band's frame offset, and covers 1024 samples.
    expectSpectrum (*stft.mSpectra[1], referenceSpectrum (frame.data() + 1536, 1024, &w1), "short band");

    // signal only outside [1536, 2560): the short band sees nothing of it
    auto outside = frame;
    // The end is exclusive, so samples 1536 to 2559 are cleared, exactly the stretch the short
    // band reads. Its spectrum held noise from the previous call, so the zeros below also show
    // that analyse overwrites old results.
    std::fill (outside.begin() + 1536, outside.begin() + 2560, 0.0f);
    stft.analyse (outside.data());
    const auto& shortBand = *stft.mSpectra[1];
    for (unsigned k = 0; k < shortBand.mNumBins; ++k)
    {
        ASSERT_EQ (shortBand.mFirst.getReadPointer (0)[k], 0.0f) << k;
        ASSERT_EQ (shortBand.mSecond.getReadPointer (0)[k], 0.0f) << k;
    }
}

TEST (MultirateSTFT, BandLengthThatIsNotAPowerOfTwoIsRefused)
{
    KYRMultirateSTFTSettings s (4096, 1024);
    s.numBands = 2;
    s.bandSizes = { 4096, 1000 };
    try
    {
        KYRMultirateSTFT<float> stft (512, s);
        // Reached only if the constructor accepts the length; FAIL then returns from the test.
        FAIL() << "constructed with a band of 1000";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "vKYR_FFT: FFT length is not a power of two");
    }
    // A size of 0 stays 0 after rounding, and construction must throw for it as well.
    EXPECT_THROW (KYRMultirateSTFT<float> (512, KYRMultirateSTFTSettings (0, 0)), std::runtime_error);
}

TEST (SingleSTFT, EachFrameIsAnalysedOnItsOwn)
{
    const unsigned N = 1024;
    KYRSingleSTFT stft (256, KYRMultirateSTFTSettings (N, 256));
    std::vector<float> sine (N);
    // Ten whole periods fit in the frame, so the sine sits exactly on bin 10.
    for (unsigned n = 0; n < N; ++n)
        sine[n] = float (std::sin (2.0 * pi * 10.0 * n / N));

    // Returns a copy, because the next analyse call writes into the same spectrum objects.
    auto magnitudes = [&] {
        const auto& s = *stft.mSpectra[0];
        std::vector<double> m (s.mNumBins);
        for (unsigned k = 0; k < s.mNumBins; ++k)
            m[k] = std::hypot (s.mFirst.getReadPointer (0)[k], s.mSecond.getReadPointer (0)[k]);
        return m;
    };

    stft.analyse (sine.data());
    const auto first = magnitudes();
    EXPECT_EQ (std::max_element (first.begin(), first.end()) - first.begin(), 10);
    // a windowed unit sine at bin 10: half the window sum, over N / 2
    EXPECT_NEAR (first[10], 1.0 / N, 1e-3 / N);

    const auto noise = uniformNoise<float> (N, 3);
    stft.analyse (noise.data());
    stft.analyse (sine.data());
    // Exact equality is intended: the same frame must give identical bits whatever was analysed in
    // between, so nothing may carry over from the noise frame.
    EXPECT_EQ (magnitudes(), first);
}

TEST (MultirateSTFT, AnalyseAllocatesNothing)
{
    KYRMultirateSTFTSettings s (4096, 1024);
    s.numBands = 3;
    s.bandSizes = { 4096, 1024, 256 };
    s.windowKind = 1;
    KYRMultirateSTFT<float> stft (512, s);
    const auto frame = uniformNoise<float> (4096, 5);
    // The count is taken after the transform and the frame exist, so only allocations made by
    // analyse itself can change it. Three bands and the non-default window are set up to cover the
    // multi-band path.
    const auto before = AllocationCounter::newCalls();
    for (int i = 0; i < 4; ++i)
        stft.analyse (frame.data());
    EXPECT_EQ (AllocationCounter::newCalls(), before);
}
