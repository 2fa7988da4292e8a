/*
 * Feeds the array functions of the platform library short inputs with known answers and compares
 * element by element. The transcendental functions run from one table in double and float, with
 * input and output in the same array; the later tests cover reductions, arithmetic, thresholds,
 * ramps, reversal and conversion. Much of the weight lies on edge values: NaN, infinities, signed
 * zeros and empty arrays.
 */
#include "platform/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace pf = kyr::platform;

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
const double qnan = std::numeric_limits<double>::quiet_NaN();

// Equality for special values: == alone would call 0.0 and -0.0 equal and NaN different from
// itself.
bool same (double a, double b)
{
    return (std::isnan (a) && std::isnan (b)) || (a == b && std::signbit (a) == std::signbit (b));
}
} // namespace

// Special values and exact points of the transcendental functions, double and float, in place.
TEST (PlatformVectorMath, TranscendentalsAtTellingPoints)
{
    struct Case
    {
        const char* name;
        void (*fd) (const double*, double*, unsigned) noexcept;
        void (*ff) (const float*, float*, unsigned) noexcept;
        std::vector<double> in, out;
        // Applies to the float result; finite double results are held to a fixed 1e-15. Zero asks
        // for exact results in both types, including the sign of a zero.
        double tol;
    };
    // The fractional part keeps the sign of its input, so -2.75 gives -0.75 and not 0.25. The
    // looser 1e-6 of exp leaves room for the float spacing of about 2.4e-7 around e.
    const std::vector<Case> cases {
        { "ln", pf::naturalLog<double>, pf::naturalLog<float>, { 1, M_E, 0, -1, inf, qnan }, { 0, 1, -inf, qnan, inf, qnan }, 1e-7 },
        { "exp", pf::exponential<double>, pf::exponential<float>, { 0, 1, -inf, inf, 1000 }, { 1, M_E, 0, inf, inf }, 1e-6 },
        { "sin", pf::sine<double>, pf::sine<float>, { 0, M_PI / 2, -M_PI / 6, inf }, { 0, 1, -0.5, qnan }, 1e-7 },
        { "cos", pf::cosine<double>, pf::cosine<float>, { 0, M_PI, M_PI / 3 }, { 1, -1, 0.5 }, 1e-7 },
        { "atan", pf::arcTangent<double>, pf::arcTangent<float>, { 0, 1, -inf }, { 0, M_PI / 4, -M_PI / 2 }, 1e-7 },
        { "invsqrt", pf::inverseSquareRoot<double>, pf::inverseSquareRoot<float>, { 4, 0.25, 0, -1, inf }, { 0.5, 2, inf, qnan, 0 }, 0 },
        { "sqrt", pf::squareRoot<double>, pf::squareRoot<float>, { 9, 0, -0.0, -4 }, { 3, 0, -0.0, qnan }, 0 },
        { "abs", pf::absoluteValue<double>, pf::absoluteValue<float>, { -2.5, -0.0, -inf, 3 }, { 2.5, 0, inf, 3 }, 0 },
        { "frac", pf::fractionalPart<double>, pf::fractionalPart<float>, { 2.75, -2.75, 3, -0.5, inf }, { 0.75, -0.75, 0, -0.5, qnan }, 0 },
    };
    for (const auto& c : cases)
    {
        // The functions overwrite their input here, so the messages below quote the argument from
        // c.in.
        std::vector<double> d = c.in;
        c.fd (d.data(), d.data(), unsigned (d.size()));
        std::vector<float> f (c.in.begin(), c.in.end());
        c.ff (f.data(), f.data(), unsigned (f.size()));
        for (size_t i = 0; i < c.in.size(); ++i)
        {
            const double want = c.out[i];
            // The difference of two infinities or with a NaN is NaN, which no tolerance can bound,
            // so these expectations go through same().
            if (std::isnan (want) || std::isinf (want) || c.tol == 0)
            {
                EXPECT_TRUE (same (d[i], want)) << c.name << " double of " << c.in[i] << " gave " << d[i];
                EXPECT_TRUE (same (f[i], want)) << c.name << " float of " << c.in[i] << " gave " << f[i];
            }
            else
            {
                EXPECT_NEAR (d[i], want, 1e-15) << c.name << " double of " << c.in[i];
                EXPECT_NEAR (f[i], want, c.tol) << c.name << " float of " << c.in[i];
            }
        }
    }
}

TEST (PlatformVectorMath, PowerAndSineCosineInPlace)
{
    std::vector<double> x { 2, 9, 0 };
    pf::power (x.data(), 0.5, x.data(), 3);
    EXPECT_DOUBLE_EQ (x[0], std::sqrt (2.0));
    EXPECT_EQ (x[1], 3.0);
    EXPECT_EQ (x[2], 0.0);

    std::vector<float> a { 0.0f, float (M_PI / 2) }, c (2);
    pf::sineCosine (a.data(), a.data(), c.data(), 2); // sine over its own input
    EXPECT_EQ (a[0], 0.0f);
    EXPECT_EQ (c[0], 1.0f);
    EXPECT_FLOAT_EQ (a[1], 1.0f);
    // The float nearest to pi / 2 is off by about 4.4e-8, so its cosine is that small number and
    // not exactly zero.
    EXPECT_NEAR (c[1], 0.0f, 1e-7f);
}

// Float reductions are accumulated in double: small terms next to a large one are not lost.
TEST (PlatformVectorMath, ReductionsKeepSmallTermsOfFloatArrays)
{
    std::vector<float> v (1001, 1.0f);
    v[0] = 16777216.0f; // 2^24: a float sum would stay there
    // In float, 16777216 + 1 rounds back to 16777216, and a thousand such steps change nothing.
    // The true sum 16778216 is even, so the returned float can hold it exactly.
    EXPECT_EQ (pf::sum (v.data(), 1001), 16777216.0f + 1000.0f);
    EXPECT_EQ (pf::sum (v.data(), 0), 0.0f);

    const std::vector<double> a { 1, 2, 3, 4, 5 }, b { 2, 2, 2, 2, -1 };
    // 2 + 4 + 6 + 8 - 5 = 15; with a count of 3 the sum stops at 2 + 4 + 6 = 12.
    EXPECT_EQ (pf::dotProduct (a.data(), b.data(), 5), 15.0);
    EXPECT_EQ (pf::dotProduct (a.data(), b.data(), 3), 12.0);
    EXPECT_EQ (pf::dotProduct (a.data(), b.data(), 0), 0.0);
}

TEST (PlatformVectorMath, ArithmeticAndThresholdsFollowTheirNaNRules)
{
    const std::vector<double> x { -3, -1, 0.5, 2, qnan, inf };
    std::vector<double> out (6);

    pf::divideByConstant (x.data(), 2.0, out.data(), 6);
    EXPECT_EQ (out[0], -1.5);
    EXPECT_EQ (out[5], inf);
    // Computes the constant minus the element: 1 - (-3) = 4 and 1 - 2 = -1.
    pf::reverseSubtract (x.data(), 1.0, out.data(), 6);
    EXPECT_EQ (out[0], 4.0);
    EXPECT_EQ (out[3], -1.0);
    EXPECT_EQ (out[5], -inf);

    const std::vector<double> den { 2, -1, 0, 4, 1, 2 };
    pf::divide (x.data(), den.data(), out.data(), 6);
    EXPECT_EQ (out[0], -1.5);
    EXPECT_EQ (out[1], 1.0);
    EXPECT_EQ (out[2], inf);

    const std::vector<double> q { 0, 0, 0, 0, 0, qnan };
    // The order of the operands matters for NaN: in the first array it loses and gives 0 at index
    // 4, in the second it wins at index 5, as with a > b ? a : b.
    pf::maximumEvery (x.data(), q.data(), out.data(), 6);
    const std::vector<double> wantMax { 0, 0, 0.5, 2, 0, qnan };
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (same (out[i], wantMax[i])) << i;

    // NaN is not below the threshold, so it passes through instead of becoming -1.
    pf::raiseBelow (x.data(), -1.0, out.data(), 6);
    const std::vector<double> wantRaise { -1, -1, 0.5, 2, qnan, inf };
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (same (out[i], wantRaise[i])) << i;

    // Values below -1 become -10 and those above 1 become 10, so -3 gives -10 and 2 gives 10. The
    // limit -1 itself stays, and so does NaN, which compares as neither.
    pf::replaceOutside (x.data(), -1.0, -10.0, 1.0, 10.0, out.data(), 6);
    const std::vector<double> wantReplace { -10, -1, 0.5, 10, qnan, 10 };
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (same (out[i], wantReplace[i])) << i;
}

TEST (PlatformVectorMath, RampsReversalAndConversions)
{
    std::vector<double> d (4);
    pf::slope (1.0, 0.5, d.data(), 4);
    EXPECT_EQ (d, (std::vector<double> { 1, 1.5, 2, 2.5 }));

    // a long float ramp is exact to one rounding, not a sum of rounded steps
    std::vector<float> f (100001);
    pf::slope (0.1f, 0.1f, f.data(), 100001);
    // Element i has to be start + i * step computed in double and rounded once. Adding the step in
    // float 100000 times would drift away from this value.
    EXPECT_EQ (f[100000], float (double (0.1f) + 100000.0 * double (0.1f)));

    // Covers the empty array, even and odd lengths; with 5 elements the middle one stays where it
    // is.
    for (unsigned n : { 0u, 1u, 4u, 5u })
    {
        std::vector<int> order (n);
        std::vector<float> v (n);
        for (unsigned i = 0; i < n; ++i)
            v[i] = float (i);
        pf::reverseInPlace (v.data(), n);
        for (unsigned i = 0; i < n; ++i)
            EXPECT_EQ (v[i], float (n - 1 - i)) << n;
    }

    const std::vector<double> wide { 0.1, 1e300, -1e300, 1.0 + 1e-12 };
    std::vector<float> narrow (4);
    // 1e300 is beyond the float range and becomes infinity, while 1 + 1e-12 falls within the float
    // spacing of about 1.2e-7 above 1 and rounds to 1.
    pf::convert (wide.data(), narrow.data(), 4);
    EXPECT_EQ (narrow[0], 0.1f);
    EXPECT_EQ (narrow[1], std::numeric_limits<float>::infinity());
    EXPECT_EQ (narrow[2], -std::numeric_limits<float>::infinity());
    EXPECT_EQ (narrow[3], 1.0f);
    std::vector<double> back (4);
    pf::convert (narrow.data(), back.data(), 4);
    // Widening is exact but brings no digits back: the result is the rounded float value, not the
    // double 0.1.
    EXPECT_EQ (back[0], double (0.1f));
}
