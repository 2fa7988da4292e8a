/*
 * Checks filter designs as plain numbers, with no audio converted: the tests call designSRC or the
 * Kaiser window functions and compare what comes back with worked values, limits and symmetry
 * rules. The last test goes one step further and evaluates the designed taps as a frequency
 * response, with measure scanning relativeMagnitude over the stop and pass bands. The tests share
 * no state except the cache behind sharedKaiserWindow, which must be empty of a window once its
 * holders are gone.
 */
#include "dsp/KYRKaiserWindow.h"
#include "dsp/KYRSRCDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
struct DesignCase
{
    KYRSRCProfile profile;
    double from, to;
    double cutoff;
    unsigned taps, priming;
    double latency;
    unsigned L, M;
};

// Returns the message instead of asserting, so one comparison covers both the refusal and its
// wording. An exception that is not a std::runtime_error passes through and fails the calling
// test.
std::string expectThrow (double from, double to)
{
    try
    {
        designSRC (KYRSRCProfile::host, from, 64, to);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "no exception";
}
} // namespace

TEST (SRCDesign, WorkedDesigns)
{
    // Priming and latency follow from the tap count. With 261 taps the centre is tap 130, so going
    // up primes 131 inputs and reports 130 output samples, while going down primes all 261 and
    // reports 130 / 2 = 65. From 44.1 to 48 kHz the centre is tap 10437, and 10437 / M = 71; the
    // priming is 20875 / 160 rounded down, 130.
    const DesignCase cases[] = {
        { KYRSRCProfile::host, 44100, 88200, 0.4765646, 261, 131, 130.0, 1, 1 },
        { KYRSRCProfile::host, 88200, 44100, 0.4765646, 261, 261, 65.0, 1, 1 },
        { KYRSRCProfile::host, 48000, 96000, 0.4585625, 169, 85, 84.0, 1, 1 },
        { KYRSRCProfile::host, 44100, 48000, 0.0059571, 20875, 130, 71.0, 160, 147 },
        { KYRSRCProfile::oversampler, 44100, 88200, 0.3683787, 49, 25, 24.0, 1, 1 },
        { KYRSRCProfile::oversampler, 88200, 44100, 0.3683787, 49, 49, 12.0, 1, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.from) + " -> " + std::to_string (c.to));
        const auto d = designSRC (c.profile, c.from, 512, c.to);
        EXPECT_NEAR (d.cutoff, c.cutoff, 5e-7);
        EXPECT_EQ (d.numTaps, c.taps);
        EXPECT_EQ (d.priming, c.priming);
        EXPECT_DOUBLE_EQ (d.latency, c.latency);
        // L and M are compared for fractional designs only; the ones in the other rows are
        // fillers.
        if (d.fractional)
        {
            EXPECT_EQ (d.L, c.L);
            EXPECT_EQ (d.M, c.M);
        }
        ASSERT_EQ (d.taps.size(), c.taps);
        EXPECT_EQ (d.numTaps % 2, 1u);
    }
}

TEST (SRCDesign, KaiserBetaPerProfile)
{
    // Kaiser's formula 0.1102 (A - 8.7) gives both values: 132 dB yields 0.1102 x 123.3 =
    // 13.58766, and 100 dB yields 0.1102 x 91.3 = 10.06126.
    EXPECT_NEAR (designSRC (KYRSRCProfile::host, 44100, 64, 88200).beta, 13.58766, 1e-9);
    EXPECT_NEAR (designSRC (KYRSRCProfile::oversampler, 44100, 64, 88200).beta, 10.06126, 1e-9);
}

TEST (SRCDesign, TapsAreSymmetricWithTheModesDcGain)
{
    // Going up stuffs L - 1 zeros after each input, so the taps must sum to L to keep the level: 2
    // for doubling, 160 for 44.1 to 48 kHz. Going down stuffs none and needs a sum of 1.
    struct { double from, to, gain; } cases[] = { { 44100, 88200, 2.0 }, { 88200, 44100, 1.0 }, { 44100, 48000, 160.0 } };
    for (const auto& c : cases)
    {
        const auto d = designSRC (KYRSRCProfile::host, c.from, 64, c.to);
        const double sum = std::accumulate (d.taps.begin(), d.taps.end(), 0.0);
        EXPECT_NEAR (sum, c.gain, 1e-9 * c.gain);
        for (size_t i = 0; i < d.taps.size() / 2; ++i)
            ASSERT_NEAR (d.taps[i], d.taps[d.taps.size() - 1 - i], 1e-15);
    }
}

TEST (SRCDesign, LengthsPerMode)
{
    const auto same = designSRC (KYRSRCProfile::host, 44100, 100, 44100);
    EXPECT_EQ (same.mode, KYRSRCDesign::passThrough);
    EXPECT_EQ (same.maxDestLength, 100u);
    EXPECT_EQ (same.latency, 0.0);

    const auto up = designSRC (KYRSRCProfile::host, 44100, 100, 88200);
    EXPECT_EQ (up.maxDestLength, 200u);
    EXPECT_EQ (up.destCapacity, 202u);

    // An odd block rounds up, because a sample carried over from the block before can complete the
    // 51st output.
    const auto down = designSRC (KYRSRCProfile::host, 88200, 101, 44100);
    EXPECT_EQ (down.maxDestLength, 51u);

    const auto frac = designSRC (KYRSRCProfile::host, 44100, 441, 48000);
    EXPECT_TRUE (frac.fractional);
    EXPECT_EQ (frac.maxDestLength, unsigned (441 * (48000.0 / 44100.0)) + 2u);
}

TEST (SRCDesign, RateBoundsAndRunawayDesigns)
{
    EXPECT_EQ (expectThrow (7999, 44100), "KYRSRC: source Sr is out of bounds");
    EXPECT_EQ (expectThrow (44100, 7999), "KYRSRC: dest Sr is out of bounds");
    // Ordered comparisons with NaN are false, so a range check has to be phrased in a way that
    // rejects it.
    EXPECT_EQ (expectThrow (NAN, 44100), "KYRSRC: source Sr is out of bounds");
    EXPECT_EQ (expectThrow (44100, NAN), "KYRSRC: dest Sr is out of bounds");
    EXPECT_EQ (expectThrow (8000, 8000), "no exception");
    // coprime neighbouring rates would need a filter of millions of taps
    EXPECT_EQ (expectThrow (44100, 44101), "KYRSRC: conversion needs too many taps");
}

TEST (KaiserWindow, BesselAndWindowValues)
{
    EXPECT_EQ (besselI0 (0.0), 1.0);
    EXPECT_EQ (besselI0 (0.0f), 1.0f);
    EXPECT_NEAR (besselI0 (1.0), 1.2660658777520082, 1e-15);
    EXPECT_NEAR (besselI0 (10.0) / 2815.716628466254, 1.0, 1e-14);

    std::vector<double> w (5);
    kaiserWindow (w.data(), 5, 0.0, false);
    for (double v : w)
        EXPECT_DOUBLE_EQ (v, 1.0);

    std::vector<double> full (9), half (5);
    kaiserWindow (full.data(), 9, 8.0, false);
    kaiserWindow (half.data(), 5, 8.0, true);
    EXPECT_DOUBLE_EQ (full[4], 1.0);
    EXPECT_DOUBLE_EQ (half[0], 1.0);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (full[i], full[8 - i], 1e-15);
    // the one-sided window is the right half of the window of length 2n - 1
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR (half[j], full[4 + j], 1e-12);
}

TEST (KaiserWindow, LargeBetaStaysFiniteAndShaped)
{
    // far beyond the 33-term series and beyond the double range of I0 itself
    for (double beta : { 60.0, 400.0, 2000.0 })
    {
        // I0(x) grows like e^x / sqrt(2 pi x) and leaves the double range a little above x = 700.
        // At beta 2000 a plain quotient of two I0 values would be infinity over infinity, which is
        // NaN; 60 and 400 still fit.
        std::vector<double> w (33);
        kaiserWindow (w.data(), 33, beta, false);
        EXPECT_NEAR (w[16], 1.0, 1e-12) << beta;
        for (int i = 0; i < 16; ++i)
        {
            ASSERT_TRUE (std::isfinite (w[i])) << beta;
            // Zero is allowed: at beta 2000 the edge value is near e^-2000, which underflows, so
            // neighbours may also be equal.
            EXPECT_GE (w[i], 0.0);
            EXPECT_LE (w[i], w[i + 1]) << "rises towards the middle, beta " << beta;
        }
    }
    // the series beyond its first 33 terms: I0(60) = 5.894077055609e24 (to 13 digits)
    EXPECT_NEAR (besselI0 (60.0) / 5.894077055609e24, 1.0, 1e-11);
}

TEST (KaiserWindow, SharedWindowIsOneCopyPerSetUpWithTheSameValues)
{
    auto a = sharedKaiserWindow (64, 7.5, true);
    auto b = sharedKaiserWindow (64, 7.5, true);
    EXPECT_EQ (a.get(), b.get()) << "equal set-ups share one window";

    std::vector<double> direct (64);
    kaiserWindow (direct.data(), 64, 7.5, true);
    for (unsigned i = 0; i < 64; ++i)
        ASSERT_EQ (a->data[i], direct[i]) << i;

    // each parameter on its own tells windows apart
    for (const auto& other : { sharedKaiserWindow (32, 7.5, true), sharedKaiserWindow (64, 7.25, true),
                               sharedKaiserWindow (64, 7.5, false) })
        EXPECT_NE (other.get(), a.get());

    // the cache holds no window alive: with its holders gone the next request builds a new one
    std::weak_ptr<const KYRArray<double>> gone = a;
    // Both holders must go before the check, since either one alone keeps the window alive.
    a.reset();
    b.reset();
    EXPECT_TRUE (gone.expired());
    EXPECT_EQ (sharedKaiserWindow (64, 7.5, true)->data[0], direct[0]);
}

namespace
{
// Magnitude of the taps' response at f (fraction of the filter rate's Nyquist), relative to DC.
double relativeMagnitude (const std::vector<double>& h, double f)
{
    // Sums the taps against a rotating phase of pi f per tap, so f = 1 is Nyquist. Dividing by the
    // DC sum removes the design's gain (2 for doubling), which puts the pass band at 0 dB in
    // either direction.
    double re = 0.0, im = 0.0, dc = 0.0;
    for (size_t k = 0; k < h.size(); ++k)
    {
        re += h[k] * std::cos (M_PI * f * double (k));
        im -= h[k] * std::sin (M_PI * f * double (k));
        dc += h[k];
    }
    return std::hypot (re, im) / std::fabs (dc);
}

struct Quality
{
    double stopbandDb;   // smallest attenuation from the stop edge to the filter rate's Nyquist
    double rippleDb;     // largest deviation from 0 dB up to the pass edge
};

Quality measure (const KYRSRCDesign& d, double passEdge)
{
    const double f = double (d.factor);
    Quality q { 1e9, 0.0 };
    for (int i = 0; i <= 4000; ++i)
    {
        // Both edges are fractions of the lower rate's Nyquist, hence the division by the factor.
        // For factor 2 the stop scan runs from 0.51 to 1. An exact null gives infinite
        // attenuation, which the minimum ignores.
        const double fs = 1.02 / f + (1.0 - 1.02 / f) * i / 4000.0;
        q.stopbandDb = std::min (q.stopbandDb, -20.0 * std::log10 (relativeMagnitude (d.taps, fs)));
        const double fp = passEdge / f * i / 4000.0;
        q.rippleDb = std::max (q.rippleDb, std::fabs (20.0 * std::log10 (relativeMagnitude (d.taps, fp))));
    }
    return q;
}
} // namespace

TEST (SRCDesign, StopbandAndPassbandMeetTheProfiles)
{
    // host: 132 dB; oversampler: 100 dB (Kaiser's estimate; measured 131.5 and 99.9)
    const auto host = designSRC (KYRSRCProfile::host, 44100, 64, 88200);
    const auto hostQ = measure (host, 0.9771 * 40000.0 / 44100.0);
    EXPECT_GT (hostQ.stopbandDb, 130.0);
    EXPECT_LT (hostQ.rippleDb, 1e-3);

    const auto over = designSRC (KYRSRCProfile::oversampler, 48000, 64, 96000);
    const auto overQ = measure (over, 10000.0 / 24000.0);
    EXPECT_GT (overQ.stopbandDb, 98.0);
    EXPECT_LT (overQ.rippleDb, 1e-3);
}
