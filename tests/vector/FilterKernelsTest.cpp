// The biquad, layout, convolution, correlation and complex kernels of every supported class: the
// split-complex element kernels bit for bit against references that follow each class's fused
// multiply-add rule, the sums against long-double references, and the documented values.

#include "tests/vector/KernelHarness.h"

#include <limits>

namespace
{
using namespace kernel_harness;

template <class T>
using Row = KernelRow<T>;
using S = const KYRSIMD&;

// a b as {re, im} and acc + a b, rounded as a class computes them with or without fusing.
template <class T>
std::pair<T, T> product (T ar, T ai, T br, T bi, bool fused)
{
    // Fusing leaves one product rounded on its own: bi * ai for the real part, bi * ar for the
    // imaginary part. The br product goes into the fma unrounded. Swapping the two products would
    // keep the mathematics but change last bits, and the comparison with the kernels is exact.
    if (fused)
        return { std::fma (br, ar, -(bi * ai)), std::fma (br, ai, bi * ar) };
    // Both products are rounded before the sum. With a = b = i, that is {0, 1} twice, the real
    // part is 0 * 0 - 1 * 1 = -1 and the imaginary part is 0 * 1 + 1 * 0 = 0.
    return { br * ar - bi * ai, br * ai + bi * ar };
}

template <class T>
std::pair<T, T> productAdded (T ar, T ai, T br, T bi, T accRe, T accIm, bool fused)
{
    // The accumulator joins the br product in the inner fma, and the bi product is then added to
    // that rounded result, so each part is rounded twice. For acc = (2, 3) and a = b = i the real
    // part goes 2, then 2 - 1 = 1, while the imaginary part stays 3.
    if (fused)
        return { std::fma (-bi, ai, std::fma (br, ar, accRe)), std::fma (bi, ar, std::fma (br, ai, accIm)) };
    // The parentheses fix the same order as the fused form: br product plus accumulator first, bi
    // product last. Computing the whole product first and then adding the accumulator would round
    // differently.
    return { (br * ar + accRe) - bi * ai, (br * ai + accIm) + bi * ar };
}

template <class T>
void fillUniform (std::mt19937& rng, T* p, unsigned n)
{
    // The magnitude limit of 4 is what sumTolerance and the fixed tolerances further down build
    // on. Widening this range means widening those as well.
    std::uniform_real_distribution<T> v (T (-4), T (4));
    for (unsigned i = 0; i < n; ++i)
        p[i] = v (rng);
}

// Builds one table row for a kernel with two outputs. `run` calls the kernel on the arrays; `elem`
// computes the expected pair for element i and is told whether to fuse. `inputs` counts the arrays
// in a.in only, so operands held in the outputs are not part of it.
template <class T, class Run, class Elem>
Row<T> complexRow (std::string name, Width w, unsigned inputs, bool accumulates, Run run, Elem elem)
{
    Row<T> r;
    r.name = std::move (name);
    r.width = w;
    r.inputs = inputs;
    r.outputs = 2;
    // When the outputs already carry operands there is no separate first input to alias, so the
    // in-place placement is offered just for the kernels that purely write their outputs.
    r.inPlace = ! accumulates; // the real output may be the first input's real array
    r.specials = true;
    r.run = run;
    // `elem` is captured by value because the row outlives this call: it is returned and stored in
    // the table.
    r.reference = [elem] (const RefInfo& info, KernelArrays<T>& e, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
        {
            // Elements below mainCount follow the class's vector rounding, the rest its scalar
            // rounding. With mainCount = 16 and n = 19, elements 0 to 15 use fuseVector and 16 to
            // 18 use fuseScalar. The pair is completed before either output is stored, since
            // `elem` may read e.out[0][i] and e.out[1][i] as operands.
            const auto v = elem (e, i, i < info.mainCount ? info.fuseVector : info.fuseScalar);
            e.out[0][i] = v.first;
            e.out[1][i] = v.second;
        }
    };
    if (accumulates) // the outputs hold operands (or sums) before the call
        r.fill = [inputs] (std::mt19937& rng, KernelArrays<T>& a, unsigned n) {
            // Inputs are drawn before outputs from the one generator, so the order of these calls
            // decides which values each array receives.
            for (unsigned k = 0; k < inputs; ++k)
                fillUniform (rng, a.in[k], n);
            fillUniform (rng, a.out[0], n);
            fillUniform (rng, a.out[1], n);
        };
    return r;
}

// The table that both split-complex tests run, once for float and once for double. Each entry
// pairs a kernel call with the element formula that must reproduce it exactly.
template <class T>
std::vector<Row<T>> complexRows()
{
    using A = KernelArrays<T>;
    const auto W = Width::Wide, N = Width::Normal;
    std::vector<Row<T>> rows;
    rows.push_back (complexRow<T> ("vComplexAdd", W, 4, false,
                                   [] (S k, A& a, unsigned n) { k.vComplexAdd (a.in[0], a.in[1], a.in[2], a.in[3], a.out[0], a.out[1], n); },
                                   [] (A& e, unsigned i, bool) {
                                       // A sum has no product to fuse, so the flag is ignored and
                                       // the same result is expected in vector and scalar
                                       // elements.
                                       return std::pair { e.in[0][i] + e.in[2][i], e.in[1][i] + e.in[3][i] };
                                   }));
    rows.push_back (complexRow<T> ("vComplexMul", N, 4, false,
                                   [] (S k, A& a, unsigned n) {
                                       // The four input arrays are taken in pairs: in[0] and in[1]
                                       // are the real and imaginary parts of the first factor,
                                       // in[2] and in[3] those of the second.
                                       const KYRSplitComplex<T> x { a.in[0], a.in[1] }, y { a.in[2], a.in[3] };
                                       KYRSplitComplex<T> out { a.out[0], a.out[1] };
                                       k.vComplexMul (&x, &y, &out, n);
                                   },
                                   [] (A& e, unsigned i, bool f) { return product (e.in[0][i], e.in[1][i], e.in[2][i], e.in[3][i], f); }));
    // a is the output pair itself
    rows.push_back (complexRow<T> ("vComplexMulInPlace", W, 2, true,
                                   [] (S k, A& a, unsigned n) {
                                       // The row is marked as accumulating although nothing is
                                       // summed: that makes the fill put random operands into the
                                       // outputs, where the first factor lives. Hence just two
                                       // inputs, both belonging to the second factor.
                                       KYRSplitComplex<T> x { a.out[0], a.out[1] };
                                       const KYRSplitComplex<T> y { a.in[0], a.in[1] };
                                       k.vComplexMulInPlace (&x, &y, n);
                                   },
                                   [] (A& e, unsigned i, bool f) { return product (e.out[0][i], e.out[1][i], e.in[0][i], e.in[1][i], f); }));
    rows.push_back (complexRow<T> ("vComplexMulAcc", W, 4, true,
                                   [] (S k, A& a, unsigned n) {
                                       k.vComplexMulAcc (a.in[0], a.in[1], a.in[2], a.in[3], a.out[0], a.out[1], n);
                                   },
                                   [] (A& e, unsigned i, bool f) {
                                       // The outputs are passed as the accumulator, so the
                                       // reference needs their values from before the call and
                                       // must read them ahead of storing the new sums.
                                       return productAdded (e.in[0][i], e.in[1][i], e.in[2][i], e.in[3][i], e.out[0][i], e.out[1][i], f);
                                   }));
    return rows;
}

using FilterKernels = KernelClassTest;

TEST_P (FilterKernels, SplitComplexFloatMatchesReferenceForEveryCountAndPlacement)
{
    runKernelRows (GetParam(), complexRows<float>());
}

TEST_P (FilterKernels, SplitComplexDoubleMatchesReferenceForEveryCountAndPlacement)
{
    runKernelRows (GetParam(), complexRows<double>());
}

//==== biquad

// Sample by sample, section by section, as the filter is defined; products fused where the
// class fuses its scalar code.
template <class T>
void biquadReference (T* data, unsigned n, const T* c, T* s, unsigned sections, bool fused)
{
    // One sample passes through the whole cascade before the next is read. The state has two
    // values per section and is carried from sample to sample and on to the caller. With zero
    // sections the data comes back unchanged.
    for (unsigned i = 0; i < n; ++i)
    {
        T v = data[i];
        for (unsigned k = 0; k < sections; ++k)
        {
            // A section takes six coefficients. Index 3 is skipped here because it is the leading
            // feedback coefficient, which is 1 once the section is normalised.
            const T* ck = c + 6 * k;
            T* sk = s + 2 * k;
            const T y = mulAdd (ck[0], v, sk[0], fused);
            // The output y has to be formed from the old sk[0], and this line needs the old sk[1],
            // so the three updates cannot be reordered. The feed-forward product is added to the
            // state before the feedback product is taken off, in both the fused and the plain
            // form.
            sk[0] = fused ? std::fma (-ck[4], y, std::fma (ck[1], v, sk[1])) : (ck[1] * v + sk[1]) - ck[4] * y;
            // There is no older state to add in the last delay, so even the fused form rounds
            // ck[2] * v on its own before fusing the feedback product.
            sk[1] = fused ? std::fma (-ck[5], y, ck[2] * v) : ck[2] * v - ck[5] * y;
            // The output of this section is the input of the next one.
            v = y;
        }
        data[i] = v;
    }
}

// Eleven resonant low-pass sections (stable, normalised by a0) with a state already running:
// enough for every way a cascade splits into groups of four sections and a rest.
template <class T>
struct BiquadCase
{
    static constexpr unsigned sections = 11;
    std::vector<T> coeffs, state, data;

    // Everything here depends on n alone, so two cases built with the same n are identical. The
    // tests rely on that to run a kernel and its reference, or a whole and a split block, from
    // equal starting points.
    BiquadCase (unsigned n)
    {
        for (unsigned k = 0; k < sections; ++k)
        {
            // Across the 11 sections w runs from 0.05 to 1.35 radians and q from 0.7 to 9.7. That
            // keeps sin (w) positive, so alpha is positive and the last feedback coefficient (1 -
            // alpha) / a0 stays below 1 in magnitude, as stability requires.
            const double w = 0.05 + 0.13 * k, q = 0.7 + 0.9 * k;
            const double alpha = std::sin (w) / (2 * q), cw = std::cos (w), a0 = 1 + alpha;
            const double b1 = (1 - cw) / a0;
            // The order is three feed-forward coefficients, the normalised 1, then two feedback
            // coefficients, matching the indices biquadReference reads. For a constant input the
            // gain is 2 * b1 / (1 - 2 * cw / a0 + (1 - alpha) / a0), which works out to exactly 1
            // in real arithmetic.
            for (double v : { b1 / 2, b1, b1 / 2, 1.0, -2 * cw / a0, (1 - alpha) / a0 })
                coeffs.push_back (T (v));
            // The start values differ between sections, for example 0.04 and -0.06 for k = 3, so a
            // kernel that mixes up the states of two sections gives different output.
            state.push_back (T (0.01 * (k + 1)));
            state.push_back (T (-0.02 * k));
        }
        std::mt19937 rng (n);
        data.resize (n);
        fillUniform (rng, data.data(), n);
    }
};

template <class T>
void checkBiquad (const KYRSIMD& simd, bool fused)
{
    // The counts include an empty block and a single sample; the section counts go through one,
    // two and three left over beside groups of four, as well as no sections at all.
    for (unsigned n : { 0u, 1u, 7u, 64u, 301u })
        for (unsigned sections : { 0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 11u })
        {
            SCOPED_TRACE ("n=" + std::to_string (n) + " sections=" + std::to_string (sections));
            // Coefficients and state are always built for 11 sections, even when fewer are run.
            BiquadCase<T> got (n), want (n);
            simd.vBiquad (got.data.data(), n, got.coeffs.data(), got.state.data(), sections);
            biquadReference (want.data.data(), n, want.coeffs.data(), want.state.data(), sections, fused);
            for (unsigned i = 0; i < n; ++i)
                ASSERT_TRUE (sameValue (got.data[i], want.data[i])) << i << ": " << got.data[i] << " vs " << want.data[i];
            // The whole state is compared, including sections beyond the number run. The reference
            // leaves those alone, so the kernel must too.
            for (unsigned i = 0; i < got.state.size(); ++i)
                ASSERT_TRUE (sameValue (got.state[i], want.state[i])) << "state " << i;
        }
}

TEST_P (FilterKernels, BiquadCascadeFollowsTheTransposedDirectForm)
{
    // The scalar rule is used for both element types and for the whole block, unlike the
    // split-complex rows, which switch rule at mainCount.
    checkBiquad<float> (*mSimd, GetParam().fuseScalar);
    checkBiquad<double> (*mSimd, GetParam().fuseScalar);
}

TEST_P (FilterKernels, BiquadIdentityAndSplitBlocks)
{
    std::mt19937 rng (3);
    std::vector<double> data (37), original (37);
    fillUniform (rng, data.data(), 37);
    original = data;
    // With a leading coefficient of 1 and zeros elsewhere, each output is v + 0 and both delays
    // receive 0 * v + 0 - 0 * y = 0, so data and state can be compared exactly.
    const double identity[] = { 1, 0, 0, 1, 0, 0 };
    double state[2] = { 0, 0 };
    mSimd->vBiquad (data.data(), 37, identity, state, 1);
    EXPECT_EQ (data, original);
    EXPECT_EQ (state[0], 0.0);
    EXPECT_EQ (state[1], 0.0);

    // Two calls on the halves of a block give the output of one call on the whole block.
    BiquadCase<float> whole (200), halves (200);
    mSimd->vBiquad (whole.data.data(), 200, whole.coeffs.data(), whole.state.data(), 5);
    mSimd->vBiquad (halves.data.data(), 77, halves.coeffs.data(), halves.state.data(), 5);
    // This call must come second and use the state left by the first: 77 + 123 = 200 samples, with
    // the filter's memory carried across the cut. Resetting the state in between would change the
    // output from sample 77 on.
    mSimd->vBiquad (halves.data.data() + 77, 123, halves.coeffs.data(), halves.state.data(), 5);
    EXPECT_EQ (whole.data, halves.data);
    EXPECT_EQ (whole.state, halves.state);
}

//==== convolution and correlation

template <class T>
std::vector<T> randomVector (unsigned n, unsigned seed)
{
    // A fixed seed makes the result repeatable: the same length and seed give the same values, and
    // different seeds keep two signals distinguishable.
    std::mt19937 rng (seed);
    std::vector<T> v (n);
    fillUniform (rng, v.data(), n);
    return v;
}

// Tolerance for a sum of nTaps products of values up to 4 in magnitude.
template <class T>
double sumTolerance (unsigned nTaps)
{
    // 16 is the largest magnitude of one product, 4 * 4. For 16 taps the result is 16 * 17 * 4 =
    // 1088 epsilons, about 1.3e-4 for float and 2.4e-13 for double. The + 1 keeps the tolerance
    // above zero when there are no taps.
    return 16.0 * (nTaps + 1) * 4 * std::numeric_limits<T>::epsilon();
}

template <class T>
void checkConv (const KYRSIMD& simd)
{
    // The loops cover empty output, empty taps, both tap directions and signals that start one
    // element into their storage.
    for (unsigned nOut : { 0u, 1u, 2u, 3u, 5u, 8u, 9u, 17u, 40u })
        for (unsigned nTaps : { 0u, 1u, 3u, 4u, 5u, 9u, 16u })
            for (int hStride : { 1, -1 })
                for (unsigned offset : { 0u, 1u })
                {
                    SCOPED_TRACE ("nOut=" + std::to_string (nOut) + " nTaps=" + std::to_string (nTaps)
                                  + " hStride=" + std::to_string (hStride) + " offset=" + std::to_string (offset));
                    const auto x = randomVector<T> (offset + nOut + nTaps, nOut * 31 + nTaps);
                    // One tap more than needed is allocated, so the array is not empty when nTaps
                    // is 0.
                    const auto taps = randomVector<T> (nTaps + 1, nTaps + 5);
                    // The extra last element holds -99 and must still do so after the call.
                    std::vector<T> out (offset + nOut + 1, T (-99));
                    // For a negative stride the pointer starts at the last tap and the kernel
                    // walks down: three taps are read as taps[2], taps[1], taps[0]. The guard
                    // matters for zero taps, where the unsigned nTaps - 1 would wrap round.
                    const T* h = hStride > 0 ? taps.data() : taps.data() + (nTaps > 0 ? nTaps - 1 : 0);
                    simd.vConv (x.data() + offset, 1, h, hStride, out.data() + offset, 1, nOut, nTaps);
                    for (unsigned i = 0; i < nOut; ++i)
                    {
                        // With no taps the sum is 0, so the kernel has to store 0 in each output
                        // and may not leave the -99 in place.
                        long double sum = 0;
                        for (unsigned k = 0; k < nTaps; ++k)
                            sum += (long double) x[offset + i + k] * (hStride > 0 ? taps[k] : taps[nTaps - 1 - k]);
                        ASSERT_NEAR (out[offset + i], double (sum), sumTolerance<T> (nTaps)) << "output " << i;
                    }
                    EXPECT_EQ (out[offset + nOut], T (-99)) << "wrote past nOut";
                }
}

TEST_P (FilterKernels, ConvolutionAndCorrelationSumTheTaps)
{
    checkConv<float> (*mSimd);
    checkConv<double> (*mSimd);
}

TEST_P (FilterKernels, ConvolutionOfAnImpulseReproducesTheTaps)
{
    const float taps[] = { 0.5f, -1.25f, 2, 3.5f, -0.75f };
    for (unsigned nOut : { 5u, 8u, 13u })
    {
        // The input has nOut + nTaps - 1 elements, exactly what the windows of all outputs span.
        std::vector<float> x (nOut + 4, 0.0f), out (nOut, -9.0f);
        x[4] = 1; // at nTaps - 1: output i then sees tap i
        // Output i sums x[i + k] * taps[4 - k], and the impulse is met at k = 4 - i, which leaves
        // taps[i]. Output 2, for instance, meets it at k = 2 and gives 2. From i = 5 on no k
        // reaches it. Products with 0 and 1 are exact, so the results can be compared without a
        // tolerance.
        mSimd->vConv (x.data(), 1, taps + 4, -1, out.data(), 1, nOut, 5);
        for (unsigned i = 0; i < nOut; ++i)
            EXPECT_EQ (out[i], i < 5 ? taps[i] : 0.0f) << "nOut=" << nOut << " output " << i;
    }
}

// Outputs computed several vectors at a time are the sums a call of one vector of outputs gives, for
// every size of the last group (one to four vectors after whole groups of four, and alone).
template <class T>
void checkConvGrouping (const KYRSIMD& simd, unsigned lanes)
{
    constexpr unsigned nTaps = 37;
    // Nine to twelve vectors are two whole groups of four plus one to four more; two and three are
    // a group on its own.
    for (unsigned vectors : { 2u, 3u, 9u, 10u, 11u, 12u })
    {
        const unsigned nOut = vectors * lanes;
        const auto x = randomVector<T> (nOut + nTaps, 3);
        const auto h = randomVector<T> (nTaps, 4);
        std::vector<T> all (nOut), one (lanes);
        simd.vConv (x.data(), 1, h.data() + nTaps - 1, -1, all.data(), 1, nOut, nTaps);
        for (unsigned i = 0; i < nOut; i += lanes)
        {
            // Starting the input i elements later makes output k of this call the same sum as
            // output i + k of the long one. The results must be identical, so the order of
            // additions may not depend on how outputs are grouped.
            simd.vConv (x.data() + i, 1, h.data() + nTaps - 1, -1, one.data(), 1, lanes, nTaps);
            for (unsigned k = 0; k < lanes; ++k)
                ASSERT_TRUE (sameValue (all[i + k], one[k])) << vectors << " vectors, output " << i + k;
        }
    }
}

TEST_P (FilterKernels, ConvolutionGivesTheSameSumsInGroupsOfVectors)
{
    // The lane count is the wide vector size over the element size: 32 bytes would give 8 floats
    // or 4 doubles.
    checkConvGrouping<float> (*mSimd, GetParam().wideBytes / 4);
    checkConvGrouping<double> (*mSimd, GetParam().wideBytes / 8);
}

// Two signals convolved in one pass give each signal's vConv sums exactly, whatever the grouping.
template <class T>
void checkConvPair (const KYRSIMD& simd, unsigned lanes)
{
    // The counts sit around the vector size. With 8 lanes they are 1, 7, 8, 19, 32 and 57: less
    // than a vector, one vector, and several vectors with and without a remainder.
    for (unsigned nOut : { 1u, lanes - 1, lanes, 2 * lanes + 3, 4 * lanes, 7 * lanes + 1 })
        for (unsigned nTaps : { 0u, 5u, 37u })
            for (int hStride : { 1, -1 })
            {
                SCOPED_TRACE ("nOut=" + std::to_string (nOut) + " nTaps=" + std::to_string (nTaps)
                              + " hStride=" + std::to_string (hStride));
                // Different seeds for the two signals let a kernel that swaps or mixes them show
                // up.
                const auto x0 = randomVector<T> (nOut + nTaps, 11), x1 = randomVector<T> (nOut + nTaps, 12);
                const auto taps = randomVector<T> (nTaps + 1, 13);
                const T* h = hStride > 0 ? taps.data() : taps.data() + (nTaps > 0 ? nTaps - 1 : 0);
                std::vector<T> pair0 (nOut + 1, T (-99)), pair1 (nOut + 1, T (-99)), one0 (nOut), one1 (nOut);
                simd.vConvPair (x0.data(), x1.data(), h, hStride, pair0.data(), pair1.data(), nOut, nTaps);
                simd.vConv (x0.data(), 1, h, hStride, one0.data(), 1, nOut, nTaps);
                simd.vConv (x1.data(), 1, h, hStride, one1.data(), 1, nOut, nTaps);
                for (unsigned i = 0; i < nOut; ++i)
                {
                    // No tolerance is allowed: processing two signals together may not change the
                    // order or the fusing of either one's additions.
                    ASSERT_TRUE (sameValue (pair0[i], one0[i])) << "first signal, output " << i;
                    ASSERT_TRUE (sameValue (pair1[i], one1[i])) << "second signal, output " << i;
                }
                EXPECT_EQ (pair0[nOut], T (-99)) << "wrote past nOut";
                EXPECT_EQ (pair1[nOut], T (-99)) << "wrote past nOut";
            }
}

TEST_P (FilterKernels, ConvolutionOfTwoSignalsGivesEachSignalsSums)
{
    checkConvPair<float> (*mSimd, GetParam().wideBytes / 4);
    checkConvPair<double> (*mSimd, GetParam().wideBytes / 8);
}

TEST_P (FilterKernels, LastOddOutputAgreesWithTheSameOutputInABlock)
{
    // Output 16 of a 17-output call comes from the one-by-one path; shifted by one element it is
    // output 15 of a 16-output call, inside a block. The sums are the same products in the same
    // order, so they agree exactly where the class fuses alike in both paths.
    const auto x = randomVector<double> (40, 11);
    const auto h = randomVector<double> (9, 12);
    std::vector<double> odd (17), even (16);
    // Output 16 here reads x[16] to x[24]. In the next call x starts one element later, so its
    // output 15 reads x[1 + 15] to x[24], the same nine elements against the same taps.
    mSimd->vConv (x.data(), 1, h.data(), 1, odd.data(), 1, 17, 9);
    mSimd->vConv (x.data() + 1, 1, h.data(), 1, even.data(), 1, 16, 9);
    // If vector and scalar code round differently, the two paths may differ in the last bits, so
    // only closeness can be asked for.
    if (GetParam().fuseVector == GetParam().fuseScalar)
        EXPECT_EQ (odd[16], even[15]);
    else
        EXPECT_NEAR (odd[16], even[15], 1e-13);
}

template <class T>
void checkStridedCorrelation (const KYRSIMD& simd)
{
    for (int step : { 1, 2, 3 })
        for (unsigned nOut : { 0u, 1u, 3u, 4u, 5u, 9u, 17u })
            for (unsigned nTaps : { 0u, 1u, 7u, 8u, 17u, 35u, 129u })
            {
                SCOPED_TRACE ("step=" + std::to_string (step) + " nOut=" + std::to_string (nOut)
                              + " nTaps=" + std::to_string (nTaps));
                // The last element read is 1 + (nOut - 1) * step + nTaps - 1. With step 3, nOut 4
                // and nTaps 7 that is index 16, within the 20 elements allocated.
                const unsigned len = nOut * unsigned (step) + nTaps + 1;
                const auto x1 = randomVector<T> (len, len), x2 = randomVector<T> (len, len + 1);
                const auto h = randomVector<T> (nTaps + 1, nTaps);
                std::vector<T> out (nOut + 1, T (-99)), out1 (nOut + 1, T (-99)), out2 (nOut + 1, T (-99));
                // unaligned x on purpose
                simd.vCorrelateStrided (x1.data() + 1, step, h.data(), nTaps, out.data(), nOut);
                simd.vCorrelateStrided2 (x1.data() + 1, x2.data() + 1, step, h.data(), nTaps, out1.data(), out2.data(), nOut);
                for (unsigned k = 0; k < nOut; ++k)
                {
                    long double sum = 0;
                    // Window k starts k * step elements after the first, while the taps always
                    // advance by one.
                    for (unsigned i = 0; i < nTaps; ++i)
                        sum += (long double) x1[1 + k * unsigned (step) + i] * h[i];
                    ASSERT_NEAR (out[k], double (sum), sumTolerance<T> (nTaps)) << "output " << k;
                    // the paired form does the same arithmetic for each of its signals
                    ASSERT_TRUE (sameValue (out1[k], out[k])) << "output " << k;
                    // an output of a group folds its lanes as an output on its own does
                    T alone = T (-99);
                    // The single output starts at window k, so it must equal out[k] exactly. This
                    // ties the grouped path to the path for one output.
                    simd.vCorrelateStrided (x1.data() + 1 + k * unsigned (step), step, h.data(), nTaps, &alone, 1);
                    ASSERT_TRUE (sameValue (alone, out[k])) << "output " << k;
                }
                std::vector<T> single2 (nOut + 1, T (-99));
                simd.vCorrelateStrided (x2.data() + 1, step, h.data(), nTaps, single2.data(), nOut);
                // The second signal is checked against its own single-signal call. The comparison
                // includes the extra last element, which started as -99 in both arrays.
                EXPECT_TRUE (std::equal (out2.begin(), out2.end(), single2.begin(), [] (T a, T b) { return sameValue (a, b); }));
                EXPECT_EQ (out[nOut], T (-99));
                EXPECT_EQ (out1[nOut], T (-99));
            }
}

TEST_P (FilterKernels, StridedCorrelationSumsEachWindow)
{
    checkStridedCorrelation<float> (*mSimd);
    checkStridedCorrelation<double> (*mSimd);

    // step 1 is the correlation form of vConv
    const auto x = randomVector<float> (60, 1), h = randomVector<float> (13, 2);
    // 47 outputs of 13 taps end at x[46 + 12] = x[58], inside the 60 elements.
    std::vector<float> a (47), b (47);
    mSimd->vCorrelateStrided (x.data(), 1, h.data(), 13, a.data(), 47);
    mSimd->vConv (x.data(), 1, h.data(), 1, b.data(), 1, 47, 13);
    // The two kernels may add their products in different orders, so they are held to the
    // tolerance of the sum and not to equality.
    for (unsigned i = 0; i < 47; ++i)
        EXPECT_NEAR (a[i], b[i], sumTolerance<float> (13)) << i;
}

//==== complex layouts

TEST_P (FilterKernels, ImaginaryUnitSquaredIsMinusOneInEveryLayout)
{
    for (unsigned n : { 1u, 5u, 16u, 19u })
    {
        SCOPED_TRACE ("n=" + std::to_string (n));
        std::vector<double> re (n, 0.0), im (n, 1.0), re2 (n, 0.0), im2 (n, 1.0), outRe (n), outIm (n);
        KYRSplitComplex<double> a { re.data(), im.data() };
        const KYRSplitComplex<double> b { re2.data(), im2.data() };
        KYRSplitComplex<double> out { outRe.data(), outIm.data() };
        // This has to run before the in-place form, which overwrites a with the product.
        // Afterwards re and im hold -1 and 0, and a second use of a would no longer multiply by i.
        mSimd->vComplexMul (&a, &b, &out, n);
        mSimd->vComplexMulInPlace (&a, &b, n);
        std::vector<float> inter (2 * n), interOut (2 * n);
        for (unsigned k = 0; k < n; ++k)
            inter[2 * k] = 0, inter[2 * k + 1] = 1;
        // Both factors are the same array, which is allowed here as the product goes to a separate
        // one.
        mSimd->vInterleavedComplexMul (inter.data(), inter.data(), interOut.data(), n);
        for (unsigned k = 0; k < n; ++k)
        {
            EXPECT_EQ (outRe[k], -1.0);
            EXPECT_EQ (outIm[k], 0.0);
            EXPECT_EQ (re[k], -1.0);
            EXPECT_EQ (im[k], 0.0);
            EXPECT_EQ (interOut[2 * k], -1.0f);
            EXPECT_EQ (interOut[2 * k + 1], 0.0f);
        }

        // Accumulating forms add the product to what the accumulators hold: (2, 3) + i i = (1, 3).
        std::vector<double> accRe (n, 2.0), accIm (n, 3.0), acc2Re (n, 2.0), acc2Im (n, 3.0);
        std::vector<double> zero (n, 0.0), one (n, 1.0);
        mSimd->vComplexMulAcc (zero.data(), one.data(), zero.data(), one.data(), accRe.data(), accIm.data(), n);
        std::vector<double> interAcc (2 * n);
        for (unsigned k = 0; k < n; ++k)
            interAcc[2 * k] = 2, interAcc[2 * k + 1] = 3;
        std::vector<double> interUnit (2 * n);
        for (unsigned k = 0; k < n; ++k)
            interUnit[2 * k] = 0, interUnit[2 * k + 1] = 1;
        mSimd->vInterleavedComplexMulAcc (interUnit.data(), interUnit.data(), interAcc.data(), n);
        std::vector<double> dual1Re (n, 2.0), dual1Im (n, 3.0);
        // Both signals and the shared weight are i, so both accumulators must move from (2, 3) to
        // (1, 3). They are separate arrays, which shows an update that reaches just one of them.
        mSimd->vComplexDualMulAcc (zero.data(), one.data(), zero.data(), one.data(), zero.data(), one.data(),
                                   dual1Re.data(), dual1Im.data(), acc2Re.data(), acc2Im.data(), n);
        for (unsigned k = 0; k < n; ++k)
        {
            EXPECT_EQ (accRe[k], 1.0);
            EXPECT_EQ (accIm[k], 3.0);
            EXPECT_EQ (interAcc[2 * k], 1.0);
            EXPECT_EQ (interAcc[2 * k + 1], 3.0);
            EXPECT_EQ (dual1Re[k], 1.0);
            EXPECT_EQ (dual1Im[k], 3.0);
            EXPECT_EQ (acc2Re[k], 1.0);
            EXPECT_EQ (acc2Im[k], 3.0);
        }
    }
}

TEST_P (FilterKernels, PartlyOverlappingArraysRunElementByElement)
{
    // The output's real part starts one element after a's: each product feeds the next element's
    // operand, as in a plain loop over the elements.
    const bool fused = GetParam().fuseScalar;
    for (unsigned n : { 4u, 19u, 33u })
    {
        SCOPED_TRACE ("n=" + std::to_string (n));
        // The extra element gives room for the shift: a's real part occupies elements 0 to n - 1
        // and the output's real part elements 1 to n of the same array.
        auto shared = randomVector<double> (n + 1, n);
        const auto aIm = randomVector<double> (n, 2), bRe = randomVector<double> (n, 3), bIm = randomVector<double> (n, 4);
        std::vector<double> outIm (n);
        auto want = shared;
        std::vector<double> wantIm (n);
        for (unsigned i = 0; i < n; ++i)
        {
            const auto r = product (want[i], aIm[i], bRe[i], bIm[i], fused);
            // This store is the real operand of the next element: element 0 writes want[1], which
            // element 1 then reads. A kernel that loaded several operands before storing would use
            // the old values and fail the comparison.
            want[i + 1] = r.first;
            wantIm[i] = r.second;
        }
        // The pair holds non-const pointers, so the casts are needed to wrap constant arrays.
        // Those arrays are const objects and must not be written through these pointers.
        const KYRSplitComplex<double> a { shared.data(), const_cast<double*> (aIm.data()) };
        const KYRSplitComplex<double> b { const_cast<double*> (bRe.data()), const_cast<double*> (bIm.data()) };
        KYRSplitComplex<double> out { shared.data() + 1, outIm.data() };
        mSimd->vComplexMul (&a, &b, &out, n);
        EXPECT_EQ (shared, want);
        EXPECT_EQ (outIm, wantIm);

        // the same chain through the accumulating dual form: acc1's real part trails x1's by one
        auto chain = randomVector<double> (n + 1, n + 7);
        auto chainWant = chain;
        std::vector<double> acc1Im (n, 0.5), acc2Re (n, 0.25), acc2Im (n, -0.5), want1Im = acc1Im, want2Re = acc2Re,
                                                                                   want2Im = acc2Im;
        for (unsigned i = 0; i < n; ++i)
        {
            // chainWant[i + 1] is read here as the accumulator's old value and overwritten below,
            // then serves as x1's real part for the next element. Both products are therefore
            // formed before anything is stored.
            const auto r1 = productAdded (chainWant[i], aIm[i], bRe[i], bIm[i], chainWant[i + 1], want1Im[i], fused);
            const auto r2 = productAdded (aIm[i], bIm[i], bRe[i], bIm[i], want2Re[i], want2Im[i], fused);
            chainWant[i + 1] = r1.first;
            want1Im[i] = r1.second;
            want2Re[i] = r2.first;
            want2Im[i] = r2.second;
        }
        // aIm is both the first signal's imaginary part and the second signal's real part. Sharing
        // inputs is harmless; the dependence between elements comes from chain + 1 being written
        // while chain is read.
        mSimd->vComplexDualMulAcc (chain.data(), aIm.data(), aIm.data(), bIm.data(), bRe.data(), bIm.data(), chain.data() + 1,
                                   acc1Im.data(), acc2Re.data(), acc2Im.data(), n);
        EXPECT_EQ (chain, chainWant);
        EXPECT_EQ (acc1Im, want1Im);
        EXPECT_EQ (acc2Re, want2Re);
        EXPECT_EQ (acc2Im, want2Im);
    }
}

template <class T>
void checkInterleavedAndDual (const KYRSIMD& simd)
{
    for (unsigned n : { 0u, 1u, 7u, 16u, 33u })
        for (unsigned offset : { 0u, 1u })
        {
            SCOPED_TRACE ("n=" + std::to_string (n) + " offset=" + std::to_string (offset));
            // There is one spare element behind the range, and with offset 1 also one in front of
            // it.
            const unsigned len = n + offset + 1;
            const auto ar = randomVector<T> (len, 1), ai = randomVector<T> (len, 2), br = randomVector<T> (len, 3),
                       bi = randomVector<T> (len, 4), cr = randomVector<T> (len, 5), ci = randomVector<T> (len, 6);
            const unsigned o = offset;

            // interleaved products and sums against long double
            std::vector<T> a (2 * len), b (2 * len), out (2 * len, T (-99)), acc (2 * len);
            for (unsigned k = 0; k < len; ++k)
            {
                // The same values are kept split and interleaved, so the reference can work from
                // the split arrays while the kernels read pairs.
                a[2 * k] = ar[k], a[2 * k + 1] = ai[k], b[2 * k] = br[k], b[2 * k + 1] = bi[k];
                acc[2 * k] = cr[k], acc[2 * k + 1] = ci[k];
            }
            simd.vInterleavedComplexMul (a.data() + 2 * o, b.data() + 2 * o, out.data() + 2 * o, n);
            simd.vInterleavedComplexMulAcc (a.data() + 2 * o, b.data() + 2 * o, acc.data() + 2 * o, n);
            const double tol = 64 * std::numeric_limits<T>::epsilon();
            for (unsigned k = o; k < o + n; ++k)
            {
                const long double re = (long double) br[k] * ar[k] - (long double) bi[k] * ai[k];
                const long double im = (long double) br[k] * ai[k] + (long double) bi[k] * ar[k];
                ASSERT_NEAR (out[2 * k], double (re), tol) << k;
                ASSERT_NEAR (out[2 * k + 1], double (im), tol) << k;
                // The accumulator started as a copy of cr and ci, which stay unchanged, so the
                // expected sum can still be formed after the kernel has run.
                ASSERT_NEAR (acc[2 * k], double (re + cr[k]), tol) << k;
                ASSERT_NEAR (acc[2 * k + 1], double (im + ci[k]), tol) << k;
            }
            EXPECT_EQ (out[2 * (o + n)], T (-99));

            // the dual form is two split multiply-accumulates sharing the weights
            std::vector<T> d1r = cr, d1i = ci, d2r = ar, d2i = bi, s1r = cr, s1i = ci, s2r = ar, s2i = bi;
            simd.vComplexDualMulAcc (ar.data() + o, ai.data() + o, cr.data() + o, br.data() + o, br.data() + o,
                                     bi.data() + o, d1r.data() + o, d1i.data() + o, d2r.data() + o, d2i.data() + o, n);
            simd.vComplexMulAcc (ar.data() + o, ai.data() + o, br.data() + o, bi.data() + o, s1r.data() + o, s1i.data() + o, n);
            simd.vComplexMulAcc (cr.data() + o, br.data() + o, br.data() + o, bi.data() + o, s2r.data() + o, s2i.data() + o, n);
            // The whole arrays are compared, including the elements outside the range, which
            // neither form may touch.
            for (const auto& [got, want] : { std::pair { &d1r, &s1r }, { &d1i, &s1i }, { &d2r, &s2r }, { &d2i, &s2i } })
                EXPECT_TRUE (std::equal (got->begin(), got->end(), want->begin(), [] (T p, T q) { return sameValue (p, q); }));
        }
}

TEST_P (FilterKernels, InterleavedAndDualFormsComputeTheSameProducts)
{
    checkInterleavedAndDual<float> (*mSimd);
    checkInterleavedAndDual<double> (*mSimd);
}

TEST_P (FilterKernels, InterleavedDataSplitsIntoRealAndImaginaryArrays)
{
    for (unsigned n : { 0u, 1u, 6u, 17u })
    {
        std::vector<std::complex<float>> in (n);
        std::vector<float> flat (2 * n);
        for (unsigned k = 0; k < n; ++k)
        {
            // Real and imaginary parts differ for each k, for example 3.5 and -3 for k = 3, so
            // swapped halves or a shifted index fail.
            in[k] = { float (k) + 0.5f, -float (k) };
            flat[2 * k] = float (k) + 0.5f;
            flat[2 * k + 1] = -float (k);
        }
        std::vector<float> re (n + 1, -9), im (n + 1, -9), re2 (n + 1, -9), im2 (n + 1, -9);
        mSimd->vSplitComplex (in.data(), re.data(), im.data(), n);
        mSimd->vDeinterleave (flat.data(), re2.data(), im2.data(), n);
        for (unsigned k = 0; k < n; ++k)
        {
            EXPECT_EQ (re[k], float (k) + 0.5f);
            EXPECT_EQ (im[k], -float (k));
        }
        EXPECT_EQ (re, re2);
        EXPECT_EQ (im, im2);
        EXPECT_EQ (re[n], -9.0f); // nothing written past n
        EXPECT_EQ (im[n], -9.0f);
    }
}

// A run of `count` terms walks backwards through one store of x and one of w (as the partitioned
// convolver does); it must give bit for bit what `count` single multiply-accumulates give, and write
// nothing outside its n elements.
template <class T>
void checkRuns (const KYRSIMD& simd)
{
    constexpr int xStride = 40, wStride = 37; // distinct, so a kernel that mixes them up shows
    for (unsigned count : { 0u, 1u, 2u, 7u })
        for (unsigned n : { 0u, 1u, 15u, 16u, 33u, 36u })
        {
            SCOPED_TRACE ("count=" + std::to_string (count) + " n=" + std::to_string (n));
            // With no terms, count - 1 would wrap round in unsigned arithmetic. Treating it as one
            // term keeps the offsets and sizes below valid while the kernels still receive a count
            // of 0.
            const unsigned terms = std::max (1u, count);
            // term j starts j strides before the last term's start, one element into each store
            const unsigned lastX = 1 + (terms - 1) * xStride, lastW = 1 + (terms - 1) * wStride;
            const auto x1r = randomVector<T> (lastX + n, 1), x1i = randomVector<T> (lastX + n, 2),
                       x2r = randomVector<T> (lastX + n, 3), x2i = randomVector<T> (lastX + n, 4),
                       wr = randomVector<T> (lastW + n, 5), wi = randomVector<T> (lastW + n, 6);
            // The accumulators begin one element in, so there is a guard element before and after
            // the n that may change.
            const auto start = randomVector<T> (n + 2, 7);
            std::vector<T> w1r = start, w1i = start, w2r = start, w2i = start;
            for (unsigned j = 0; j < count; ++j)
            {
                // Term 0 is the one furthest along and later terms lie further back. The order
                // matters because each addition rounds, and the run must accumulate its terms in
                // the same order to agree exactly.
                const unsigned o = lastX - j * xStride, q = lastW - j * wStride;
                simd.vComplexDualMulAcc (x1r.data() + o, x1i.data() + o, x2r.data() + o, x2i.data() + o, wr.data() + q,
                                         wi.data() + q, w1r.data() + 1, w1i.data() + 1, w2r.data() + 1, w2i.data() + 1, n);
            }
            std::vector<T> g1r = start, g1i = start, g2r = start, g2i = start, s1r = start, s1i = start;
            // The pointers name the first term and the strides are negative, so the run moves
            // towards the start of both stores. A count of 0 must leave the accumulators as they
            // were.
            simd.vComplexDualMulAccRun (x1r.data() + lastX, x1i.data() + lastX, x2r.data() + lastX, x2i.data() + lastX,
                                        -xStride, wr.data() + lastW, wi.data() + lastW, -wStride, count,
                                        g1r.data() + 1, g1i.data() + 1, g2r.data() + 1, g2i.data() + 1, n);
            // The run for one signal uses the first signal's data, so its result is compared with
            // w1r and w1i as well.
            simd.vComplexMulAccRun (x1r.data() + lastX, x1i.data() + lastX, -xStride, wr.data() + lastW,
                                    wi.data() + lastW, -wStride, count, s1r.data() + 1, s1i.data() + 1, n);
            const auto same = [] (const std::vector<T>& got, const std::vector<T>& want) {
                // Comparing from begin to end takes in the two guard elements, so a write outside
                // the n elements fails here.
                return std::equal (got.begin(), got.end(), want.begin(), [] (T p, T q) { return sameValue (p, q); });
            };
            EXPECT_TRUE (same (g1r, w1r));
            EXPECT_TRUE (same (g1i, w1i));
            EXPECT_TRUE (same (g2r, w2r));
            EXPECT_TRUE (same (g2i, w2i));
            EXPECT_TRUE (same (s1r, w1r));
            EXPECT_TRUE (same (s1i, w1i));
        }
}

TEST_P (FilterKernels, RunsOfTermsEqualSuccessiveMultiplyAccumulates)
{
    checkRuns<float> (*mSimd);
    checkRuns<double> (*mSimd);
}

// Each TEST_P above runs once per class returned by kernelClasses, with the class description as
// its parameter.
INSTANTIATE_TEST_SUITE_P (AllClasses, FilterKernels, testing::ValuesIn (kernelClasses()), className);
// A second instantiation repeats the same tests for the wide emulation class, under its own
// prefix.
INSTANTIATE_TEST_SUITE_P (WideEmulation, FilterKernels, testing::Values (wideEmulationClass()), className);
} // namespace
