// The lookup, polynomial, waveform, bound and sorting kernels of every supported class: bit for bit
// against scalar references that model the main part / remainder split and each class's fused
// multiply-add rule, then the values these kernels are documented to give.

#include "tests/vector/KernelHarness.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace
{
using namespace kernel_harness;

// Every row built below pairs one kernel call with a scalar reference for the same arrays.
template <class T>
using Row = KernelRow<T>;
using S = const KYRSIMD&;

constexpr unsigned kTableLen = 9;
constexpr unsigned kQuadTableLen = 12;

template <class T>
T nan() { return std::numeric_limits<T>::quiet_NaN(); }

// Element i of every output from element i of the inputs; fused and main say how the class
// computes that element.
template <class T, class Elem>
std::function<void (const RefInfo&, KernelArrays<T>&, unsigned)> eachElement (Elem elem)
{
    // elem is captured by copy because the returned function outlives this call.
    return [elem] (const RefInfo& r, KernelArrays<T>& e, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
        {
            // Elements below mainCount take the class's vector rule for fused multiply-add, the
            // rest its scalar rule. The two can differ within one class, so an element's last bit
            // may depend on where it lies.
            const bool main = i < r.mainCount;
            elem (e, i, main ? r.fuseVector : r.fuseScalar, main);
        }
    };
}

// Fills in what the rows have in common. A kernel that needs a table or a limited range of
// positions gets its own fill from the caller afterwards. elem is called as elem (arrays, index,
// fused, main).
template <class T, class Run, class Elem>
Row<T> row (std::string name, Width w, unsigned vectors, unsigned inputs, Run run, Elem elem)
{
    Row<T> r;
    r.name = std::move (name);
    r.width = w;
    r.floatVectors = r.doubleVectors = vectors;
    r.inputs = inputs;
    r.outputs = 1;
    r.inPlace = true; // x (in[0]) may be the output
    r.specials = true;
    r.run = run;
    r.reference = eachElement<T> (elem);
    return r;
}

// c - a b rounded once or twice.
template <class T>
T negMulAdd (T a, T b, T c, bool fused)
{
    // std::fma rounds once; the other form rounds the product and then the difference. Negating a
    // is exact, so it adds no rounding of its own.
    return fused ? std::fma (-a, b, c) : c - a * b;
}

// Positions around and inside a table of len entries, with the stated special positions mixed in.
template <class T>
void fillPositions (std::mt19937& rng, KernelArrays<T>& a, unsigned n, T lo, T hi, std::vector<T> specials)
{
    // specials must not be empty, since its size is used as a divisor. About one position in four
    // comes from that list, the others from the range lo to hi.
    std::uniform_real_distribution<T> pos (lo, hi);
    for (unsigned i = 0; i < n; ++i)
        a.in[0][i] = (rng() % 4 == 0) ? specials[rng() % specials.size()] : pos (rng);
}

template <class T>
void fillTable (std::mt19937& rng, T* table, unsigned len)
{
    std::uniform_real_distribution<T> v (T (-3), T (3));
    for (unsigned i = 0; i < len; ++i)
        table[i] = v (rng);
}

// Clamped or extrapolated lookup at t = slope x + offset: the case form of the remainder.
template <class T>
T lookupRest (const T* table, unsigned len, T t, bool extrapolate, bool fused)
{
    // Largest valid index, 8 for a table of 9 entries. The extrapolating branches read table[1]
    // and table[len - 2], so they need at least two entries.
    const T last = T (len - 1);
    // Written as a negated >= so that NaN lands here together with negative t. The clamped form
    // then gives table[0], while the extrapolated form carries the NaN through mulAdd.
    if (! (t >= T (0)))
        return extrapolate ? mulAdd (t, table[1] - table[0], table[0], fused) : table[0];
    // t equal to last is taken here as well, so the general case below never reads table[len].
    if (t >= last)
        return extrapolate ? mulAdd (t - last, table[len - 1] - table[len - 2], table[len - 1], fused) : table[len - 1];
    // t lies between 0 and last here, so the conversion, which truncates, equals the floor.
    const int j = int (t);
    const T f = t - T (j);
    // Weights both neighbours, f * hi + (1 - f) * lo, where the main part uses lo + (hi - lo) * f.
    // For neighbours 1 and 3 and f = 0.5 both give 2, but in general they round differently.
    return mulAdd (f, table[j + 1], (T (1) - f) * table[j], fused);
}

template <class T>
std::vector<Row<T>> lookupRows()
{
    using A = KernelArrays<T>;
    // Passed on as the width of a row; only the polynomial rows use W.
    const auto N = Width::Normal, W = Width::Wide;
    std::vector<Row<T>> rows;

    rows.push_back (row<T> ("vLowerBound", N, 1, 1, [] (S k, A& a, unsigned n) { k.vLowerBound (a.in[0], a.s[0], a.out[0], n); },
                            [] (A& e, unsigned i, bool, bool) {
                                // The comparison is false for NaN, so a NaN input gives the bound.
                                // The order of the operands therefore matters: x < bound ? bound :
                                // x would let the NaN through.
                                const T x = e.in[0][i];
                                e.out[0][i] = e.s[0] <= x ? x : e.s[0];
                            }));
    // An input equal to the threshold, or NaN, fails the < and gives the positive level.
    rows.push_back (row<T> ("vSignedThreshold", N, 4, 1,
                            [] (S k, A& a, unsigned n) { k.vSignedThreshold (a.in[0], a.s[0], a.s[1], a.out[0], n); },
                            [] (A& e, unsigned i, bool, bool) { e.out[0][i] = e.in[0][i] < e.s[0] ? -e.s[1] : e.s[1]; }));
    rows.push_back (row<T> ("vMinMagnitude", N, 1, 1, [] (S k, A& a, unsigned n) { k.vMinMagnitude (a.in[0], a.s[0], a.out[0], n); },
                            [] (A& e, unsigned i, bool, bool) {
                                // A NaN magnitude fails the comparison below and is replaced by
                                // the bound. copysign then applies the input's sign bit, so -0.0
                                // gives the negative bound.
                                const T mag = std::fabs (e.in[0][i]);
                                e.out[0][i] = std::copysign (e.s[0] < mag ? mag : e.s[0], e.in[0][i]);
                            }));
    rows.push_back (row<T> ("vTriangle", N, 1, 1, [] (S k, A& a, unsigned n) { k.vTriangle (a.in[0], a.s[0], a.s[1], a.out[0], n); },
                            [] (A& e, unsigned i, bool, bool main) {
                                // y counts periods, and the result grows with the distance from y
                                // to the nearest integer. With s[0] = 2, s[1] = 0.5 and x = 1, y
                                // is 0.5 and the result 4 * 0.5 = 2.
                                const T y = e.s[1] * e.in[0][i];
                                // nearbyint takes halves to the even neighbour in the default
                                // rounding mode, round takes them away from zero. At y = 0.5 they
                                // give 0 and 1, both at distance 0.5.
                                const T r = main ? std::nearbyint (y) : std::round (y);
                                e.out[0][i] = (e.s[0] + e.s[0]) * std::fabs (r - y);
                            }));
    rows.push_back (row<T> ("vUnitTriangle", N, 1, 1, [] (S k, A& a, unsigned n) { k.vUnitTriangle (a.in[0], a.out[0], n); },
                            [] (A& e, unsigned i, bool, bool main) {
                                // Twice the distance to the nearest integer, found in two ways. x
                                // + 0.5 is itself rounded: for the double just below 0.5 it
                                // becomes 1, so the main form yields 1 while the remainder form
                                // yields a value just below 1. Hence the two forms are kept apart.
                                const T x = e.in[0][i];
                                e.out[0][i] = main ? std::fabs (T (2) * (x - std::floor (x + T (0.5))))
                                                   : std::fabs (T (2) * (std::round (x) - x));
                            }));

    // Table lookups: x in in[0], the table in in[1]; t = 2x + 1 spans both ends, and the stated
    // positions (t = -0.5, 0, N - 1 and NaN) are mixed in.
    const auto fillLookup = [] (std::mt19937& rng, A& a, unsigned n) {
        a.s[0] = T (2);
        a.s[1] = T (1);
        // x from -1.5 to 5.5 gives t from -2 to 12, while the table's indexes run from 0 to 8. The
        // listed x values give t = -0.5, 0, 1.5, 8, NaN and infinity.
        fillPositions<T> (rng, a, n, T (-1.5), T (5.5), { T (-0.75), T (-0.5), T (0.25), T (3.5), nan<T>(), T (INFINITY) });
        fillTable (rng, a.in[1], kTableLen);
    };
    for (const bool extrapolate : { false, true })
    {
        // Both lambdas capture extrapolate by copy because the row is run long after this loop has
        // ended.
        auto r = row<T> (extrapolate ? "vTableLookupExtrapolated" : "vTableLookup", N, 4, 2,
                         [extrapolate] (S k, A& a, unsigned n) {
                             if (extrapolate)
                                 k.vTableLookupExtrapolated (a.in[0], a.s[0], a.s[1], a.in[1], kTableLen, a.out[0], n);
                             else
                                 k.vTableLookup (a.in[0], a.s[0], a.s[1], a.in[1], kTableLen, a.out[0], n);
                         },
                         [extrapolate] (A& e, unsigned i, bool fused, bool main) {
                             const T* table = e.in[1];
                             // t must be rounded as the kernel rounds it: a difference in the last
                             // bit can move a position across a segment border or change the
                             // fraction.
                             const T t = mulAdd (e.s[0], e.in[0][i], e.s[1], fused);
                             if (! main)
                             {
                                 e.out[0][i] = lookupRest (table, kTableLen, t, extrapolate, fused);
                                 return;
                             }
                             const T last = T (kTableLen - 1);
                             if (! extrapolate)
                             {
                                 // lo + (hi - lo) f, the neighbours equal and f = 0 at the clamped ends
                                 const bool inside = t >= T (0) && t < last;
                                 // NaN fails both comparisons and so selects entry 0. The
                                 // conversion to int is reached only for t inside the table, where
                                 // it is defined.
                                 const int j = inside ? int (t) : (t >= last ? int (kTableLen - 1) : 0);
                                 const T f = inside ? t - T (j) : T (0);
                                 // At the upper clamp j is already the last index, so hi repeats
                                 // lo and table[kTableLen] is not read.
                                 const T lo = table[j], hi = table[inside ? j + 1 : j];
                                 e.out[0][i] = mulAdd (hi - lo, f, lo, fused);
                                 return;
                             }
                             // one expression for all cases, NaN clamped to 0 and the segment to N - 2
                             const T above0 = t > T (0) ? t : T (0);
                             // c is t limited to the range 0 to last. NaN has become 0 in above0
                             // already, which keeps the conversion to int below defined.
                             const T c = above0 < last ? above0 : last;
                             const T belowLast = t < last ? t : last;
                             // At c = last the limit picks the final segment with a fraction of 1,
                             // so table[j + 1] stays inside the table.
                             const int j = std::min (int (c), int (kTableLen) - 2);
                             T r = mulAdd (table[j + 1] - table[j], c - T (j), table[j], fused);
                             // Zero slope part for finite t >= 0; for t = -0.5 it adds -0.5 *
                             // (table[1] - table[0]). NaN comes back in here, since t - above0 is
                             // NaN. An infinite t also turns into NaN, as infinity minus infinity,
                             // unlike in lookupRest.
                             r = mulAdd (t - above0, table[1] - table[0], r, fused);
                             // Adds the part beyond the last entry. With final entries 8 and 9,
                             // last = 4 and t = 8, the first step gives 9 and this one adds 4 * 1,
                             // which makes 13.
                             r = mulAdd (t - belowLast, table[kTableLen - 1] - table[kTableLen - 2], r, fused);
                             e.out[0][i] = r;
                         });
        r.fill = fillLookup;
        rows.push_back (r);
    }

    // Quadratic interpolation: positions in in[0] (below 1 extrapolates, NaN uses index 1), table in in[1].
    {
        // The kernel takes the table first, but the row keeps the positions in in[0], because
        // in[0] is the input that may double as the output.
        auto r = row<T> ("vQuadInterp", N, 4, 2, [] (S k, A& a, unsigned n) { k.vQuadInterp (a.in[1], a.in[0], a.out[0], n); },
                         [] (A& e, unsigned i, bool fused, bool main) {
                             const T p = e.in[0][i];
                             const T* table = e.in[1];
                             // Middle one of the three entries used, never below 1 because table[j
                             // - 1] is read. NaN fails the comparison and gets index 1, but stays
                             // in d and so reaches the result.
                             const int j = p >= T (2) ? int (p) : 1;
                             const T d = p - T (j), d2 = d * d;
                             // Outer two terms of the three-point parabola, still to be halved.
                             // For entries 0, 0, 2 at indexes 1 to 3 and p = 2.5, d is 0.5 and the
                             // bracket 0.75 * 2 = 1.5, so the result is 0.75.
                             const T bracket = mulAdd (d2 + d, table[j + 1], (d2 - d) * table[j - 1], fused);
                             // The weight 1 - d2 of the middle entry is applied as table[j] -
                             // table[j] * d2 in the main part and as a product in the remainder,
                             // which round differently.
                             const T centre = main ? negMulAdd (table[j], d2, table[j], fused) : (T (1) - d2) * table[j];
                             e.out[0][i] = mulAdd (T (0.5), bracket, centre, fused);
                         });
        r.fill = [] (std::mt19937& rng, A& a, unsigned n) {
            // The upper limit 10.99 keeps j at 10 or less, so table[j + 1] is at most entry 11,
            // the last of the twelve.
            fillPositions<T> (rng, a, n, T (-0.5), T (kQuadTableLen - 1.01), { T (0), T (1), T (2), T (10), T (0.5), nan<T>() });
            fillTable (rng, a.in[1], kQuadTableLen);
        };
        rows.push_back (r);
    }

    // Polynomials of m coefficients (highest power first) in in[1]: the constant alone, the
    // remainder's one-term loop (m < 5) and its four-term passes with and without leftovers.
    for (const unsigned m : { 1u, 3u, 5u, 6u, 9u })
    {
        // m is captured by copy in all three lambdas of the row, since they run after the loop
        // variable is gone.
        auto r = row<T> ("vPoly m=" + std::to_string (m), W, 1, 2,
                         [m] (S k, A& a, unsigned n) { k.vPoly (a.in[0], a.in[1], m, a.out[0], n); },
                         [m] (A& e, unsigned i, bool fused, bool main) {
                             const T x = e.in[0][i];
                             const T* c = e.in[1];
                             // Starts from the constant term and climbs through the powers, with p
                             // holding the power that belongs to c[j]. This is not Horner's
                             // scheme, and the order of operations has to stay as it is for the
                             // results to match bit for bit.
                             T acc = c[m - 1], p = x;
                             int j = int (m) - 2;
                             // Four terms are needed above the constant, so m >= 5 means that j
                             // starts at 3 or more. m = 9 takes two passes and leaves nothing; m =
                             // 6 takes one and leaves c[0] to the loop below.
                             if (! main && m >= 5)
                                 for (const T x2 = x * x, x3 = x2 * x, x4 = x2 * x2; j >= 3; j -= 4)
                                 {
                                     acc = mulAdd (p, c[j], acc, fused);
                                     acc = mulAdd (p * x, c[j - 1], acc, fused);
                                     acc = mulAdd (p * x2, c[j - 2], acc, fused);
                                     acc = mulAdd (p * x3, c[j - 3], acc, fused);
                                     // After the first pass p goes from x to x^5, the power of the
                                     // next coefficient, whichever loop uses it.
                                     p = p * x4;
                                 }
                             // Does all the work in the main part and for small m, and the
                             // leftovers of the four-term passes otherwise. With m = 1, j starts
                             // at -1 and the constant is the result.
                             for (; j >= 0; --j)
                             {
                                 acc = mulAdd (p, c[j], acc, fused);
                                 p = p * x;
                             }
                             e.out[0][i] = acc;
                         });
        r.fill = [m] (std::mt19937& rng, A& a, unsigned n) {
            // At most 1.5 in magnitude, so the eighth power for m = 9 stays below 26 and the terms
            // keep comparable sizes.
            fillPositions<T> (rng, a, n, T (-1.5), T (1.5), { T (0), T (1), T (-1) });
            fillTable (rng, a.in[1], m);
        };
        rows.push_back (r);
    }
    return rows;
}

class LookupKernels : public KernelClassTest
{
protected:
    // Runs fn (x, out, n) on arrays of every length up to 49 that hold the inputs in every rotation,
    // so each input lands in main parts and remainders, and checks each output against expected.
    template <class T, class Fn>
    void checkEverywhere (const std::vector<T>& inputs, const std::vector<T>& expected, const Fn& fn)
    {
        for (unsigned n = 1; n <= 49; ++n)
            for (unsigned rotation = 0; rotation < inputs.size(); ++rotation)
            {
                // One spare element leaves room to start at index 1. The outputs begin as -77,
                // which no expected list contains, so an unwritten element is noticed.
                std::vector<T> x (n + 1), out (n + 1, T (-77));
                for (unsigned i = 0; i < n; ++i)
                    x[i + 1] = inputs[(i + rotation) % inputs.size()];
                // unaligned by one element on purpose half of the time
                const unsigned base = rotation % 2;
                // Moves the inputs down by one for the even rotations. The ranges overlap, which
                // std::copy permits when the destination starts before the source.
                if (base == 0)
                    std::copy (x.begin() + 1, x.end(), x.begin());
                fn (x.data() + base, out.data() + base, n);
                for (unsigned i = 0; i < n; ++i)
                {
                    // Uses the same rotation as the inputs above, so expected must be as long as
                    // inputs and in the same order.
                    const T want = expected[(i + rotation) % inputs.size()];
                    const T got = out[base + i];
                    ASSERT_TRUE (sameValue (got, want))
                        << "n=" << n << " element " << i << " input " << x[base + i] << ": got " << got << ", expected " << want;
                }
            }
    }
};

TEST_P (LookupKernels, FloatMatchesReferenceForEveryCountAndPlacement)
{
    // The rows are built anew for each class; the class itself reaches the references through
    // RefInfo.
    runKernelRows (GetParam(), lookupRows<float>());
}

TEST_P (LookupKernels, DoubleMatchesReferenceForEveryCountAndPlacement)
{
    runKernelRows (GetParam(), lookupRows<double>());
}

TEST_P (LookupKernels, TableLookupClampsAndExtrapolatesAtTheStatedPositions)
{
    // N = 5, slope 1, offset 0; s0 = 2, s1 = 1.
    const double table[] = { 1, 3, 4, 8, 9 };
    const std::vector<double> x = { -0.5, 0, 0.5, 4, 8, nan<double>() };
    const std::vector<double> clamped = { 1, 1, 2, 9, 9, 1 };
    // x = -0.5 gives 1 - 0.5 * (3 - 1) = 0, and x = 8 gives 9 + (8 - 4) * (9 - 8) = 13. NaN stays
    // NaN here, while the clamped lookup returns table[0] for it.
    const std::vector<double> extrapolated = { 0, 1, 2, 9, 13, nan<double>() };
    checkEverywhere<double> (x, clamped, [&] (const double* in, double* out, unsigned n) {
        mSimd->vTableLookup (in, 1.0, 0.0, table, 5, out, n);
    });
    checkEverywhere<double> (x, extrapolated, [&] (const double* in, double* out, unsigned n) {
        mSimd->vTableLookupExtrapolated (in, 1.0, 0.0, table, 5, out, n);
    });

    // The positions, entries and results are all exact in float, so the expected values are the
    // same as for double.
    const float tableF[] = { 1, 3, 4, 8, 9 };
    const std::vector<float> xF = { -0.5f, 0, 0.5f, 4, 8, nan<float>() };
    checkEverywhere<float> (xF, { 1, 1, 2, 9, 9, 1 }, [&] (const float* in, float* out, unsigned n) {
        mSimd->vTableLookup (in, 1.0f, 0.0f, tableF, 5, out, n);
    });
    checkEverywhere<float> (xF, { 0, 1, 2, 9, 13, nan<float>() }, [&] (const float* in, float* out, unsigned n) {
        mSimd->vTableLookupExtrapolated (in, 1.0f, 0.0f, tableF, 5, out, n);
    });

    // A one-entry table is constant and reads nothing past its end.
    const double single[] = { 7 };
    // With one entry the last index is 0, so each position counts as outside the table and gives
    // that entry. x = 0.5 would need a second entry if it were interpolated.
    checkEverywhere<double> ({ -1, 0, 0.5, 3 }, { 7, 7, 7, 7 }, [&] (const double* in, double* out, unsigned n) {
        mSimd->vTableLookup (in, 1.0, 0.0, single, 1, out, n);
    });
}

TEST_P (LookupKernels, SignedThresholdDependsOnlyOnTheValue)
{
    // An input equal to the threshold belongs to the upper side, and NaN goes there too.
    checkEverywhere<double> ({ 0.2, 0.25, 0.3, nan<double>() }, { -0.5, 0.5, 0.5, 0.5 },
                             [&] (const double* in, double* out, unsigned n) { mSimd->vSignedThreshold (in, 0.25, 0.5, out, n); });
    checkEverywhere<float> ({ 0.2f, 0.25f, 0.3f }, { -0.5f, 0.5f, 0.5f },
                            [&] (const float* in, float* out, unsigned n) { mSimd->vSignedThreshold (in, 0.25f, 0.5f, out, n); });
}

TEST_P (LookupKernels, BoundsAndWaveformsGiveTheStatedValues)
{
    // The sign bit alone decides the sign of a raised value, so 0 and -0.0 give 0.001 and -0.001.
    // The NaN used here has a clear sign bit and gives the positive bound.
    checkEverywhere<double> ({ 0, -0.0001, 2, -0.0, nan<double>() }, { 0.001, -0.001, 2, -0.001, 0.001 },
                             [&] (const double* in, double* out, unsigned n) { mSimd->vMinMagnitude (in, 0.001, out, n); });
    // Twice the distance to the nearest integer: 0.25 away gives 0.5, a half gives the peak 1,
    // integers give 0.
    checkEverywhere<double> ({ 0.25, -0.25, 0.5, 1.5, 0, -3 }, { 0.5, 0.5, 1, 1, 0, 0 },
                             [&] (const double* in, double* out, unsigned n) { mSimd->vUnitTriangle (in, out, n); });
    checkEverywhere<float> ({ 0.25f, -0.25f, 0.5f, 1.5f }, { 0.5f, 0.5f, 1, 1 },
                            [&] (const float* in, float* out, unsigned n) { mSimd->vUnitTriangle (in, out, n); });
    // a = 2, b = 0.5: period 2, 0 at even x, a at odd x (halves of b x, whichever way they round).
    checkEverywhere<double> ({ 0, 1, 2, 3, 0.5, -1 }, { 0, 2, 0, 2, 1, 2 },
                             [&] (const double* in, double* out, unsigned n) { mSimd->vTriangle (in, 2.0, 0.5, out, n); });
    checkEverywhere<double> ({ -1, 0.5, 1, 3, nan<double>() }, { 0.5, 0.5, 1, 3, 0.5 },
                             [&] (const double* in, double* out, unsigned n) { mSimd->vLowerBound (in, 0.5, out, n); });
}

TEST_P (LookupKernels, PolynomialTakesTheFirstCoefficientForTheHighestPower)
{
    const std::vector<double> x = { 1.5, -2, 0.1, 3, -0.7 };
    std::vector<double> cubes;
    // Multiplied from left to right, as the one-term loop builds its powers. With four
    // coefficients the remainder uses that loop too, so the results can be compared without a
    // tolerance.
    for (double v : x)
        cubes.push_back (v * v * v);
    const double cube[] = { 1, 0, 0, 0 };
    checkEverywhere<double> (x, cubes, [&] (const double* in, double* out, unsigned n) { mSimd->vPoly (in, cube, 4, out, n); });
    const double constant[] = { 0, 0, 0, 5 };
    checkEverywhere<double> (x, { 5, 5, 5, 5, 5 },
                             [&] (const double* in, double* out, unsigned n) { mSimd->vPoly (in, constant, 4, out, n); });

    // Nine coefficients against Horner's scheme in long double, main part and remainder alike.
    const float c[] = { 0.5f, -1, 0.25f, 2, -3, 1, 0.125f, -0.5f, 4 };
    std::vector<float> xs (37), out (37);
    // Spans -1.2 to 1.14, so both signs and magnitudes above 1 occur.
    for (unsigned i = 0; i < xs.size(); ++i)
        xs[i] = -1.2f + 0.065f * float (i);
    mSimd->vPoly (xs.data(), c, 9, out.data(), unsigned (xs.size()));
    for (unsigned i = 0; i < xs.size(); ++i)
    {
        long double h = 0;
        // Takes c[0] first and multiplies it by x eight times, which makes it the coefficient of
        // the highest power.
        for (float coefficient : c)
            h = h * xs[i] + coefficient;
        // A tolerance is needed because the kernel adds rising powers in float and rounds
        // differently from this sum.
        EXPECT_NEAR (out[i], double (h), 2e-5) << "x=" << xs[i];
    }
}

TEST_P (LookupKernels, QuadraticInterpolationIsExactAtIntegersAndReproducesParabolas)
{
    // f(k) = k^2 - 3k + 2: three-point quadratic interpolation reproduces it everywhere, also
    // below 1 where the first parabola is extrapolated.
    std::vector<double> table (10);
    for (unsigned k = 0; k < table.size(); ++k)
        table[k] = double (k) * k - 3.0 * k + 2.0;
    std::vector<double> pos, wanted;
    // The step and start are exact in binary, so the positions carry no error. The last one is
    // 7.75, which uses entries 6 to 8 of the ten.
    for (double p = -0.5; p < 8.0; p += 0.375)
    {
        pos.push_back (p);
        wanted.push_back (p * p - 3 * p + 2);
    }
    std::vector<double> out (pos.size());
    mSimd->vQuadInterp (table.data(), pos.data(), out.data(), unsigned (pos.size()));
    for (size_t i = 0; i < pos.size(); ++i)
        EXPECT_NEAR (out[i], wanted[i], 1e-12) << "p=" << pos[i];

    std::vector<double> random = { 0.3, -1.7, 2.9, 0.05, 1.1, -0.4, 0.8, 2.2, -2.5, 1.9 };
    // At an integer position d is 0, so the outer terms vanish and the middle entry comes back
    // unchanged. Position 8 is the highest that fits ten entries, since entry 9 is read as its
    // neighbour.
    checkEverywhere<double> ({ 1, 2, 5, 8 }, { random[1], random[2], random[5], random[8] },
                             [&] (const double* in, double* o, unsigned n) { mSimd->vQuadInterp (random.data(), in, o, n); });
}

TEST_P (LookupKernels, ArgSortOrdersIndexesAndLeavesValuesAlone)
{
    const double values[] = { 3, 1, 2 };
    // Starts at -1, which is no valid index, so an entry that is not written fails the comparison.
    int idx[3] = { -1, -1, -1 };
    mSimd->vArgSort (values, idx, 3, true);
    EXPECT_EQ (std::vector<int> (idx, idx + 3), (std::vector<int> { 1, 2, 0 }));
    mSimd->vArgSort (values, idx, 3, false);
    EXPECT_EQ (std::vector<int> (idx, idx + 3), (std::vector<int> { 0, 2, 1 }));

    // Larger inputs with NaNs among them: still a permutation, the numbers in order (NaNs may go
    // anywhere the order is unspecified, but the sort must stay inside the array).
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> v (-10, 10);
    for (const bool ascending : { true, false })
    {
        std::vector<float> x (300);
        for (auto& e : x)
            e = rng() % 10 == 0 ? nan<float>() : v (rng);
        const std::vector<float> before = x;
        std::vector<int> order (x.size(), -1);
        mSimd->vArgSort (x.data(), order.data(), unsigned (x.size()), ascending);
        // Uses sameValue because NaN entries would fail a plain ==.
        EXPECT_TRUE (std::equal (x.begin(), x.end(), before.begin(), [] (float a, float b) { return sameValue (a, b); }));
        std::vector<int> sorted = order;
        std::sort (sorted.begin(), sorted.end());
        std::vector<int> identity (x.size());
        std::iota (identity.begin(), identity.end(), 0);
        // Equal to 0 to 299 after sorting means that each index occurs exactly once. It has to be
        // an ASSERT: the loop below uses the indexes to read x.
        ASSERT_EQ (sorted, identity);
        std::vector<float> numbers;
        // NaNs are left out because they have no place in the < order that std::is_sorted relies
        // on.
        for (int i : order)
            if (! std::isnan (x[size_t (i)]))
                numbers.push_back (x[size_t (i)]);
        // Walking backwards turns a descending sequence into an ascending one, and equal
        // neighbours are accepted in both directions.
        EXPECT_TRUE (ascending ? std::is_sorted (numbers.begin(), numbers.end())
                               : std::is_sorted (numbers.rbegin(), numbers.rend()));
    }
}

INSTANTIATE_TEST_SUITE_P (AllClasses, LookupKernels, testing::ValuesIn (kernelClasses()), className);
// The separate prefix keeps these instances apart from those of AllClasses, although both run the
// same tests.
INSTANTIATE_TEST_SUITE_P (WideEmulation, LookupKernels, testing::Values (wideEmulationClass()), className);
} // namespace
