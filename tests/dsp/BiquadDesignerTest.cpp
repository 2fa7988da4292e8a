/*
 * Checks the function that turns a filter type, frequency, gain, q and order into biquad sections.
 * Parameter tables pin the section counts, some raw coefficients and the magnitudes at chosen
 * frequencies, using numeric type codes so that renumbering the enum would fail as well. Separate
 * tests cover relations between designs, such as inversion, repeated Butterworth halves and
 * high-pass mirroring, and the limits on slope, frequency and output size. The helpers design into
 * a vector of eight default sections and evaluate the cascade directly from its polynomials.
 */
#include "dsp/KYRBiquadDesigner.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>

namespace
{
constexpr double kPi = std::numbers::pi;
constexpr double kFs = 48000.0;

// Complex response of the first count sections at frequency f.
std::complex<double> response (const std::vector<KYRBiquadSection>& s, unsigned count, double f, double fs = kFs)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * kPi * f / fs);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h = 1.0;
    // With count 0 the product stays at 1, which reads as 0 dB, so callers have to check the count
    // before trusting a flat result.
    for (unsigned i = 0; i < count; ++i)
        h *= (s[i].b[0] + s[i].b[1] * z1 + s[i].b[2] * z2) / (s[i].a[0] + s[i].a[1] * z1 + s[i].a[2] * z2);
    return h;
}

double magnitudeDb (const std::vector<KYRBiquadSection>& s, unsigned count, double f)
{
    return 20.0 * std::log10 (std::abs (response (s, count, f)));
}

struct Design
{
    // Eight sections are more than any design made through this helper needs, which leaves
    // untouched entries after the count to inspect.
    std::vector<KYRBiquadSection> out = std::vector<KYRBiquadSection> (8);
    unsigned count = 0;
};

// type is the numeric type code, so the tables below pin the numbering as well as the designs.
Design designOf (double f, double g, double q, double order, int type, bool invert = false, double fs = kFs)
{
    Design d;
    d.count = designBiquadSections (d.out, fs, f, g, q, order, static_cast<KYRBiquadType> (type), invert);
    return d;
}

// Compares in the order b0, b1, b2, a0, a1, a2 without normalising by a0. A tolerance of 0 demands
// equal values.
void expectSection (const KYRBiquadSection& s, const std::array<double, 6>& e, double tol)
{
    const double got[6] = { s.b[0], s.b[1], s.b[2], s.a[0], s.a[1], s.a[2] };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (got[i], e[i], tol) << "coefficient " << i;
}

struct CountCase
{
    const char* name;
    int type;
    double freq, gainDb, q, order;
    unsigned sections;
    // Left empty where only the number of sections is of interest.
    std::optional<std::array<double, 6>> first;
};

class DesignerCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P (DesignerCounts, SectionCountAndFirstSection)
{
    const CountCase& c = GetParam();
    const Design d = designOf (c.freq, c.gainDb, c.q, c.order, c.type);
    EXPECT_EQ (d.count, c.sections);
    if (c.first)
        expectSection (d.out[0], *c.first, 1e-4);
    // A default section is the identity { 1, 0, 0, 1, 0, 0 }, so the entry after the last designed
    // one must still hold it. For the rows that design nothing, this is entry 0.
    if (c.sections < d.out.size())
        expectSection (d.out[c.sections], { 1, 0, 0, 1, 0, 0 }, 0.0); // nothing written beyond the count
}

const double r2 = std::sqrt (2.0);

// At a quarter of the rate tan (pi f / fs) is 1, which reduces the order-2 low-pass to 1, 2, 1
// over 2 + sqrt 2, 0, 2 - sqrt 2. A fractional order is floored, so 2.7 designs order 2 in one
// section, and an odd order adds a first-order section: order 5 takes 2 + 1 = 3. Linkwitz-Riley
// order 6 is order 3 twice, hence 4 sections and not 3. Codes outside 0 to 12 design nothing.
INSTANTIATE_TEST_SUITE_P (
    Table, DesignerCounts,
    ::testing::Values (
        CountCase { "ButterworthOrder2AtQuarterRate", 0, kFs / 4, 0, 1, 2, 1, std::array<double, 6> { 1, 2, 1, 2 + r2, 0, 2 - r2 } },
        CountCase { "ButterworthOrder0", 0, 1000, 0, 1, 0, 0, std::nullopt },
        CountCase { "ButterworthOrder1AtQuarterRate", 0, kFs / 4, 0, 1, 1, 1, std::array<double, 6> { 0.5, 0.5, 0, 1, 0, 0 } },
        CountCase { "ButterworthOrder2Point7", 0, 1000, 0, 1, 2.7, 1, std::nullopt },
        CountCase { "ButterworthOrder5", 0, 1000, 0, 1, 5, 3, std::nullopt },
        CountCase { "HighPassOrder2AtQuarterRate", 1, kFs / 4, 0, 1, 2, 1, std::array<double, 6> { 1, -2, 1, 2 + r2, 0, 2 - r2 } },
        CountCase { "LinkwitzRileyOrder4", 2, 1000, 0, 1, 4, 2, std::nullopt },
        CountCase { "LinkwitzRileyHighOrder6", 3, 1000, 0, 1, 6, 4, std::nullopt },
        CountCase { "FlatGainMinus6dB", 9, 1000, -6.0206, 1, 0, 1, std::array<double, 6> { 0.5, 0, 0, 1, 0, 0 } },
        CountCase { "LowShelfZeroGain", 4, 1000, 0, 3, 0, 1, std::array<double, 6> { 1, 0, 0, 1, 0, 0 } },
        CountCase { "HighShelfZeroGain", 5, 1000, 0, 0.2, 0, 1, std::array<double, 6> { 1, 0, 0, 1, 0, 0 } },
        CountCase { "AllPassAtRateOverPi", 8, kFs / kPi, 0, 1, 0, 1, std::array<double, 6> { 0, -2, 0, 2, 0, 0 } },
        CountCase { "TypeAboveRange", 13, 1000, 0, 1, 2, 0, std::nullopt },
        CountCase { "NegativeType", -1, 1000, 0, 1, 2, 0, std::nullopt }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (BiquadDesigner, InvertNegatesOnlyTheFirstNumerator)
{
    // Order 8 gives four sections. Negating one numerator flips the sign of the whole cascade,
    // whereas negating all four would cancel out.
    const Design plain = designOf (1000, 0, 1, 8, 2);
    const Design inverted = designOf (1000, 0, 1, 8, 2, true);
    ASSERT_EQ (plain.count, 4u);
    ASSERT_EQ (inverted.count, 4u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (inverted.out[0].b[i], -plain.out[0].b[i]);
        EXPECT_EQ (inverted.out[0].a[i], plain.out[0].a[i]);
    }
    for (unsigned s = 1; s < 4; ++s)
        expectSection (inverted.out[s], { plain.out[s].b[0], plain.out[s].b[1], plain.out[s].b[2],
                                          plain.out[s].a[0], plain.out[s].a[1], plain.out[s].a[2] }, 0.0);

    // With no section designed, invert must not touch the first entry either.
    Design none = designOf (1000, 0, 1, 2, 13, true);
    EXPECT_EQ (none.count, 0u);
    expectSection (none.out[0], { 1, 0, 0, 1, 0, 0 }, 0.0);
}

TEST (BiquadDesigner, LinkwitzRileyOrder2IsLowPassWithHalfQAndHigherOrdersRepeatTheButterworth)
{
    const Design lr2 = designOf (30000, 0, 7, 2, 2);   // unclamped frequency, q replaced by 0.5
    const Design lp = designOf (30000, 0, 0.5, 0, 10);
    ASSERT_EQ (lr2.count, 1u);
    expectSection (lr2.out[0], { lp.out[0].b[0], lp.out[0].b[1], lp.out[0].b[2], lp.out[0].a[0], lp.out[0].a[1], lp.out[0].a[2] }, 0.0);

    const Design lr6 = designOf (2000, 0, 1, 6, 3);
    const Design bw3 = designOf (2000, 0, 1, 3, 1);
    ASSERT_EQ (bw3.count, 2u);
    for (unsigned i = 0; i < 4; ++i)
    {
        // The order-3 Butterworth has two sections, so sections 0 and 1 of it must appear again as
        // 2 and 3.
        const KYRBiquadSection& e = bw3.out[i % 2];
        expectSection (lr6.out[i], { e.b[0], e.b[1], e.b[2], e.a[0], e.a[1], e.a[2] }, 0.0);
    }
}

TEST (BiquadDesigner, ShelfSlopeIsLimitedToTheSteepestRealSlope)
{
    const double a = std::pow (10.0, 24.0 / 40.0);
    // In the usual shelf formula the bandwidth term holds the square root of (a + 1/a)(1/s - 1) +
    // 2, which turns negative once the slope s exceeds this value. For 24 dB, a is 3.981 and the
    // bound is 16.849 / 8.887 = 1.896, so the requested slope of 10 has to be cut back or the
    // coefficients would be NaN.
    const double steepest = (a * a + 1.0) / ((a - 1.0) * (a - 1.0));
    EXPECT_NEAR (steepest, 1.896, 1e-3);
    for (int type : { 4, 5 })
    {
        const Design limited = designOf (1000, 24, 10, 0, type);
        const Design atLimit = designOf (1000, 24, steepest, 0, type);
        ASSERT_EQ (limited.count, 1u);
        const KYRBiquadSection& e = atLimit.out[0];
        expectSection (limited.out[0], { e.b[0], e.b[1], e.b[2], e.a[0], e.a[1], e.a[2] }, 0.0);
        for (double c : limited.out[0].b)
            EXPECT_TRUE (std::isfinite (c));
    }
}

TEST (BiquadDesigner, ClampedTypesDesignAtTheLimitAndOthersUseTheFrequencyUnchanged)
{
    const double limit = 0.99 * kFs / 2.0;
    // 23976 Hz lies above the limit of 23760 Hz but still below Nyquist. A clamped type gives the
    // same coefficients for both, the others must differ.
    const double above = 0.999 * kFs / 2.0;
    for (int type = 0; type <= 12; ++type)
    {
        const Design atLimit = designOf (limit, 6, 0.7, 2, type);
        const Design high = designOf (above, 6, 0.7, 2, type);
        // The clamped types are both Butterworth filters (0 and 1), both shelves (4 and 5) and the
        // peak (6).
        const bool clamped = type <= 1 || (type >= 4 && type <= 6);
        const bool same = atLimit.out[0].a[1] == high.out[0].a[1] && atLimit.out[0].b[0] == high.out[0].b[0];
        if (type == 9)
            continue; // flat gain has no frequency
        EXPECT_EQ (same, clamped) << "type " << type;
    }
}

TEST (BiquadDesigner, TooSmallOutputDesignsNothing)
{
    struct Case { int type; double order; size_t capacity; };
    // The first four rows are short by one or two sections: order 5 needs 3 and gets 2, for
    // example. Two rows have no room at all, one has a negative order, and 1e12 asks for more
    // sections than a 32-bit count can hold. Invert is on, so a failed design must also leave the
    // first numerator alone.
    for (const Case c : { Case { 0, 5, 2 }, Case { 1, 4, 1 }, Case { 2, 8, 3 }, Case { 3, 6, 3 }, Case { 6, 0, 0 },
                          Case { 10, 0, 0 }, Case { 0, -3, 8 }, Case { 0, 1e12, 8 } })
    {
        std::vector<KYRBiquadSection> out (c.capacity);
        EXPECT_EQ (designBiquadSections (out, kFs, 1000, 0, 1, c.order, static_cast<KYRBiquadType> (c.type), true), 0u) << c.type << " " << c.order;
        EXPECT_EQ (out.size(), c.capacity);
        for (const auto& s : out)
            expectSection (s, { 1, 0, 0, 1, 0, 0 }, 0.0);
    }
    // Exactly enough room is accepted.
    std::vector<KYRBiquadSection> exact (3);
    EXPECT_EQ (designBiquadSections (exact, kFs, 1000, 0, 1, 5, kKYRBiquadButterworthLowPass, false), 3u);
}

// Magnitudes at chosen frequencies: {type, f, g, q, order, probe frequency, expected dB}.
struct MagnitudeCase
{
    const char* name;
    int type;
    double f, g, q, order, probe, expectedDb;
};

class DesignerMagnitude : public ::testing::TestWithParam<MagnitudeCase> {};

TEST_P (DesignerMagnitude, MatchesAtProbe)
{
    const MagnitudeCase& c = GetParam();
    const Design d = designOf (c.f, c.g, c.q, c.order, c.type);
    // An empty design would read as 0 dB and pass the rows that expect 0.
    ASSERT_GT (d.count, 0u);
    EXPECT_NEAR (magnitudeDb (d.out, d.count, c.probe), c.expectedDb, 1e-6);
}

const double halfPowerDb = 20.0 * std::log10 (std::sqrt (0.5));
// The gain of a Butterworth type acts as resonance at the corner: 6 dB doubles the magnitude there
// from 0.707 to 1.414, about +3 dB, for odd and even orders alike.
const double resonance6Db = 20.0 * std::log10 (2.0 / std::sqrt (2.0)); // 2^(6/6) / sqrt 2

// A Linkwitz-Riley corner is two Butterworth corners in series, so it sits at twice the half-power
// level, about -6 dB. For types 10 and 11 the magnitude at the corner equals q, so q = 2 gives +6
// dB and q = 0.5 gives -6 dB. Shelves and the peak are probed both where the full gain applies and
// where it must be 0 dB.
INSTANTIATE_TEST_SUITE_P (
    Table, DesignerMagnitude,
    ::testing::Values (
        MagnitudeCase { "LowPass2Dc", 0, 1000, 0, 1, 2, 0, 0 },
        MagnitudeCase { "LowPass2AtCorner", 0, 1000, 0, 1, 2, 1000, halfPowerDb },
        MagnitudeCase { "LowPass5AtCorner", 0, 3000, 0, 1, 5, 3000, halfPowerDb },
        MagnitudeCase { "LowPass3Resonance", 0, 3000, 6, 1, 3, 3000, resonance6Db },
        MagnitudeCase { "LowPass4Resonance", 0, 3000, 6, 1, 4, 3000, resonance6Db },
        MagnitudeCase { "HighPass3AtCorner", 1, 5000, 0, 1, 3, 5000, halfPowerDb },
        MagnitudeCase { "HighPass4Nyquist", 1, 5000, 0, 1, 4, kFs / 2, 0 },
        MagnitudeCase { "LinkwitzRiley4AtCorner", 2, 2000, 0, 1, 4, 2000, 2 * halfPowerDb },
        MagnitudeCase { "LinkwitzRiley2HighAtCorner", 3, 2000, 0, 1, 2, 2000, 2 * halfPowerDb },
        MagnitudeCase { "LowShelfDc", 4, 500, 9, 1, 0, 0, 9 },
        MagnitudeCase { "LowShelfNyquist", 4, 500, 9, 1, 0, kFs / 2, 0 },
        MagnitudeCase { "HighShelfNyquist", 5, 500, -7, 0.5, 0, kFs / 2, -7 },
        MagnitudeCase { "HighShelfDc", 5, 500, -7, 0.5, 0, 0, 0 },
        MagnitudeCase { "PeakCentre", 6, 1200, 5, 2, 0, 1200, 5 },
        MagnitudeCase { "PeakDc", 6, 1200, 5, 2, 0, 0, 0 },
        MagnitudeCase { "BandPassCentre", 7, 1200, -3, 2, 0, 1200, -3 },
        MagnitudeCase { "AllPassFlat", 8, 700, 0, 1, 0, 3456, 0 },
        MagnitudeCase { "FlatGain", 9, 0, 4.5, 1, 0, 1000, 4.5 },
        MagnitudeCase { "LowPassQAtCorner", 10, 4000, 0, 2, 0, 4000, 20 * std::log10 (2.0) },
        MagnitudeCase { "HighPassQAtCorner", 11, 4000, 0, 0.5, 0, 4000, 20 * std::log10 (0.5) }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (BiquadDesigner, NotchAndAllPassPhase)
{
    const Design notch = designOf (1000, 0, 3, 0, 12);
    // Checked as a plain magnitude, because the level of a perfect zero in dB would be minus
    // infinity.
    EXPECT_LT (std::abs (response (notch.out, 1, 1000)), 1e-9);

    const Design ap = designOf (700, 0, 1, 0, 8);
    // The magnitude is 1 everywhere, so only the sign tells the ends apart: the phase is inverted
    // at 0 Hz and back to zero at Nyquist.
    EXPECT_NEAR (response (ap.out, 1, 0).real(), -1.0, 1e-12);
    EXPECT_NEAR (response (ap.out, 1, kFs / 2).real(), 1.0, 1e-12);
}

TEST (BiquadDesigner, HighPassMirrorsLowPass)
{
    for (double order : { 2.0, 3.0, 6.0 })
    {
        const Design hp = designOf (3000, 3, 1, order, 1);
        // Reflecting the frequency axis about a quarter of the rate replaces z by -z, which
        // changes the sign of the odd coefficients only. A 3 kHz high-pass thus pairs with a 21
        // kHz low-pass, and its level at 20 kHz with that of the low-pass at 4 kHz. Both corners
        // lie below the frequency clamp, which would otherwise break the symmetry.
        const Design lp = designOf (kFs / 2 - 3000, 3, 1, order, 0);
        ASSERT_EQ (hp.count, lp.count);
        for (double f : { 100.0, 3000.0, 9000.0, 20000.0 })
            EXPECT_NEAR (magnitudeDb (hp.out, hp.count, f), magnitudeDb (lp.out, lp.count, kFs / 2 - f), 1e-9);
        for (unsigned i = 0; i < hp.count; ++i)
        {
            EXPECT_EQ (hp.out[i].b[1], -lp.out[i].b[1]);
            EXPECT_EQ (hp.out[i].a[1], -lp.out[i].a[1]);
        }
    }
}
} // namespace
