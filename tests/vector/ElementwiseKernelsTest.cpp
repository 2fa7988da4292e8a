// The element-wise, reduction and conversion kernels of every supported class against scalar
// references that model the main part / remainder split, the fused multiply-add rules of each
// class and the grouping of reduction sums, compared bit for bit.

#include "tests/vector/KernelHarness.h"

#include <climits>

namespace
{
using namespace kernel_harness;

template <class T>
using Row = KernelRow<T>;
// A reference handles a whole call rather than one element. It gets the split and fusion rules,
// the arrays it reads and overwrites, and the element count, so reductions and kernels with one
// loop fit the same signature.
template <class T>
using Ref = std::function<void (const RefInfo&, KernelArrays<T>&, unsigned)>;

// A reference that computes each element on its own; elem (e, i, fused) writes element i, with
// fused telling whether the class fuses at that index (main part or remainder).
template <class T, class Elem>
Ref<T> perElement (Elem elem)
{
    // The callable is captured by copy because the returned function is stored in a row and
    // outlives this call.
    return [elem] (const RefInfo& r, KernelArrays<T>& e, unsigned n) {
        // With mainCount 8 and n 11, elements 0 to 7 get fuseVector and main = true, and elements
        // 8 to 10 get fuseScalar and main = false.
        for (unsigned i = 0; i < n; ++i)
            elem (e, i, i < r.mainCount ? r.fuseVector : r.fuseScalar, i < r.mainCount);
    };
}

// The common shape: inputs -> one output, optional in-place run and special values.
template <class T, class Run, class Elem>
Row<T> elementRow (std::string name, Width w, unsigned fv, unsigned dv, unsigned inputs, bool specials, Run run,
                   Elem elem)
{
    Row<T> row;
    row.name = std::move (name);
    row.width = w;
    row.floatVectors = fv;
    row.doubleVectors = dv;
    row.inputs = inputs;
    row.outputs = 1;
    // A kernel without inputs has no source array to write over, so an in-place run makes sense
    // from one input upwards.
    row.inPlace = inputs > 0;
    row.specials = specials;
    row.run = run;
    // The per-element formula is wrapped here. A caller whose kernel does not follow the
    // main/remainder rule has to replace this member after pushing the row.
    row.reference = perElement<T> (elem);
    return row;
}

// Both comparisons yield the bound when they are false, which settles NaN and ties. With lo = -1
// and hi = 1, NaN fails x > lo and becomes -1, while 3 passes the first test, fails 3 < 1 and
// becomes 1.
template <class T>
T clipRef (T x, T lo, T hi)
{
    // The operand order matters: std::max (x, lo) would hand a NaN x through, whereas this form
    // replaces it with lo.
    const T y = x > lo ? x : lo;
    return y < hi ? y : hi;
}

// Builds the table for one precision. Each entry pairs a kernel call with a scalar formula on the
// same array slots, so the two must change together. The grouping and rounding order in a formula
// are part of the expected result, not a matter of style.
template <class T>
std::vector<Row<T>> elementwiseRows()
{
    using A = KernelArrays<T>;
    using S = const KYRSIMD&;
    const auto W = Width::Wide, N = Width::Normal, WF = Width::WideFloatOnly;
    std::vector<Row<T>> rows;

    // arithmetic
    rows.push_back (elementRow<T> ("vAdd", W, 1, 1, 2, true, [] (S k, A& a, unsigned n) { k.vAdd (a.in[0], a.in[1], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = e.in[0][i] + e.in[1][i]; }));
    rows.push_back (elementRow<T> ("vSub", W, 1, 1, 2, true, [] (S k, A& a, unsigned n) { k.vSub (a.in[0], a.in[1], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = e.in[0][i] - e.in[1][i]; }));
    rows.push_back (elementRow<T> ("vMul", W, 1, 1, 2, true, [] (S k, A& a, unsigned n) { k.vMul (a.in[0], a.in[1], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = e.in[0][i] * e.in[1][i]; }));
    rows.push_back (elementRow<T> ("vDiv", N, 1, 1, 2, true, [] (S k, A& a, unsigned n) { k.vDiv (a.in[0], a.in[1], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = e.in[0][i] / e.in[1][i]; }));
    rows.push_back (elementRow<T> ("vSquare", W, 1, 1, 1, true, [] (S k, A& a, unsigned n) { k.vSquare (a.in[0], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = e.in[0][i] * e.in[0][i]; }));
    rows.push_back (elementRow<T> ("vRecip", WF, 1, 1, 1, true, [] (S k, A& a, unsigned n) { k.vRecip (a.in[0], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = T (1) / e.in[0][i]; }));
    // The scalar is the numerator and comes first in the argument list; vDivScalar below has it as
    // the divisor, after the array.
    rows.push_back (elementRow<T> ("vScalarDiv", WF, 1, 1, 1, true,
                                   [] (S k, A& a, unsigned n) { k.vScalarDiv (a.s[0], a.in[0], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = e.s[0] / e.in[0][i]; }));
    // the remainder multiplies by the reciprocal of s
    rows.push_back (elementRow<T> ("vDivScalar", W, 1, 1, 1, true,
                                   [] (S k, A& a, unsigned n) { k.vDivScalar (a.in[0], a.s[0], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool main) {
                                       // The two forms can differ in the last bit. In double, 49 /
                                       // 49 is exactly 1, but 49 * (1 / 49) gives
                                       // 0.9999999999999999 because the reciprocal was rounded
                                       // first, so the split has to be modelled.
                                       e.out[0][i] = main ? e.in[0][i] / e.s[0] : e.in[0][i] * (T (1) / e.s[0]);
                                   }));
    rows.push_back (elementRow<T> ("vAddScalar", WF, 2, 4, 1, true,
                                   [] (S k, A& a, unsigned n) { k.vAddScalar (a.in[0], a.s[0], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = e.in[0][i] + e.s[0]; }));
    rows.push_back (elementRow<T> ("vMulScalar", W, 4, 4, 1, true,
                                   [] (S k, A& a, unsigned n) { k.vMulScalar (a.in[0], a.s[0], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = e.in[0][i] * e.s[0]; }));

    // compound forms: the products fuse with the following addition where the class fuses
    rows.push_back (elementRow<T> ("vScaleOffset", N, 1, 1, 1, false,
                                   [] (S k, A& a, unsigned n) { k.vScaleOffset (a.in[0], a.s[0], a.s[1], a.out[0], n); },
                                   [] (A& e, unsigned i, bool f, bool) { e.out[0][i] = mulAdd (e.in[0][i], e.s[0], e.s[1], f); }));
    rows.push_back (elementRow<T> ("vMulScalarAdd", N, 2, 1, 2, false,
                                   [] (S k, A& a, unsigned n) { k.vMulScalarAdd (a.in[0], a.s[0], a.in[1], a.out[0], n); },
                                   [] (A& e, unsigned i, bool f, bool) { e.out[0][i] = mulAdd (e.in[0][i], e.s[0], e.in[1][i], f); }));
    rows.push_back (elementRow<T> ("vWeightedSum", N, 1, 1, 2, false,
                                   [] (S k, A& a, unsigned n) { k.vWeightedSum (a.in[0], a.s[0], a.in[1], a.s[1], a.out[0], n); },
                                   [] (A& e, unsigned i, bool f, bool) {
                                       // Just one of the two products can fuse with the addition.
                                       // The second product is rounded on its own and then serves
                                       // as the addend of the first; swapping their roles could
                                       // change the last bit.
                                       e.out[0][i] = mulAdd (e.in[0][i], e.s[0], e.in[1][i] * e.s[1], f);
                                   }));
    // The difference is rounded before the multiplication, so there is no product to fuse with a
    // later addition and the fused flag is ignored. Multiplying out the bracket would round
    // differently.
    rows.push_back (elementRow<T> ("vSubScale", N, 1, 1, 2, false,
                                   [] (S k, A& a, unsigned n) { k.vSubScale (a.in[0], a.in[1], a.s[0], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = (e.in[0][i] - e.in[1][i]) * e.s[0]; }));
    rows.push_back (elementRow<T> ("vAddMul", W, 1, 1, 3, false,
                                   [] (S k, A& a, unsigned n) { k.vAddMul (a.in[0], a.in[1], a.in[2], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = (e.in[0][i] + e.in[1][i]) * e.in[2][i]; }));
    rows.push_back (elementRow<T> ("vSubMul", N, 2, 2, 3, false,
                                   [] (S k, A& a, unsigned n) { k.vSubMul (a.in[0], a.in[1], a.in[2], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = (e.in[0][i] - e.in[1][i]) * e.in[2][i]; }));
    rows.push_back (elementRow<T> ("vMulAdd", N, 1, 1, 3, false,
                                   [] (S k, A& a, unsigned n) { k.vMulAdd (a.in[0], a.in[1], a.in[2], a.out[0], n); },
                                   [] (A& e, unsigned i, bool f, bool) { e.out[0][i] = mulAdd (e.in[0][i], e.in[1][i], e.in[2][i], f); }));
    // The grouping from the left is fixed. In float, 1e30, 1e30 and 1e-30 overflow to infinity in
    // the first product, while multiplying the last two first would give about 1e30.
    rows.push_back (elementRow<T> ("vMul3", N, 2, 2, 3, false,
                                   [] (S k, A& a, unsigned n) { k.vMul3 (a.in[0], a.in[1], a.in[2], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = (e.in[0][i] * e.in[1][i]) * e.in[2][i]; }));
    rows.push_back (elementRow<T> ("vMulAddMul", N, 1, 1, 4, false,
                                   [] (S k, A& a, unsigned n) { k.vMulAddMul (a.in[0], a.in[1], a.in[2], a.in[3], a.out[0], n); },
                                   [] (A& e, unsigned i, bool f, bool) {
                                       // As in vWeightedSum, the product of the last two inputs is
                                       // rounded first and the product of the first two is fused
                                       // onto it.
                                       e.out[0][i] = mulAdd (e.in[0][i], e.in[1][i], e.in[2][i] * e.in[3][i], f);
                                   }));
    // single element loops: every element follows the remainder rule
    rows.push_back (elementRow<T> ("vMulSub", N, 1, 1, 3, false,
                                   [] (S k, A& a, unsigned n) { k.vMulSub (a.in[0], a.in[1], a.in[2], a.out[0], n); },
                                   [] (A&, unsigned, bool, bool) {}));
    // The empty element function above is a placeholder that lets elementRow fill in the other
    // members. This assignment must directly follow its push_back, since back() names the newest
    // row. Negating the third input is exact, so the fused form still rounds once.
    rows.back().reference = [] (const RefInfo& r, A& e, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            e.out[0][i] = mulAdd (e.in[0][i], e.in[1][i], -e.in[2][i], r.fuseScalar);
    };
    rows.push_back (elementRow<T> ("vMulSubMul", N, 1, 1, 4, false,
                                   [] (S k, A& a, unsigned n) { k.vMulSubMul (a.in[0], a.in[1], a.in[2], a.in[3], a.out[0], n); },
                                   [] (A&, unsigned, bool, bool) {}));
    // The second product is rounded, then negated without error, and the first product is fused
    // onto it. As in vMulSub, mainCount plays no part in choosing the fusion rule.
    rows.back().reference = [] (const RefInfo& r, A& e, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            e.out[0][i] = mulAdd (e.in[0][i], e.in[1][i], -(e.in[2][i] * e.in[3][i]), r.fuseScalar);
    };
    // ((a t) + b) - t b in the main part, ((t a) - t b) + b in the remainder
    rows.push_back (elementRow<T> ("vCrossfade", N, 2, 2, 3, false,
                                   [] (S k, A& a, unsigned n) { k.vCrossfade (a.in[0], a.in[1], a.in[2], a.out[0], n); },
                                   [] (A& e, unsigned i, bool f, bool main) {
                                       const T a = e.in[0][i], b = e.in[1][i], t = e.in[2][i];
                                       // Both forms equal a t + b (1 - t) in exact arithmetic.
                                       // With a = 4, b = 2, t = 0.5 the main part computes 2 + 2 =
                                       // 4, then 4 - 1 = 3; the remainder computes 2 - 1 = 1, then
                                       // 1 + 2 = 3. For values that need rounding the intermediate
                                       // results differ, and so may the last bits.
                                       e.out[0][i] = main ? mulAdd (-t, b, mulAdd (a, t, b, f), f) : mulAdd (t, a, -(t * b), f) + b;
                                   }));

    // sign operations
    rows.push_back (elementRow<T> ("vAbs", N, 1, 1, 1, true, [] (S k, A& a, unsigned n) { k.vAbs (a.in[0], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = std::fabs (e.in[0][i]); }));
    // Negation flips the sign of zero too: +0 becomes -0, which a kernel computing 0 - x would not
    // produce.
    rows.push_back (elementRow<T> ("vNeg", N, 1, 1, 1, true, [] (S k, A& a, unsigned n) { k.vNeg (a.in[0], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = -e.in[0][i]; }));
    // The magnitude comes from the first input and the sign from the second, where -0 counts as
    // negative.
    rows.push_back (elementRow<T> ("vCopySign", N, 1, 1, 2, true,
                                   [] (S k, A& a, unsigned n) { k.vCopySign (a.in[0], a.in[1], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = std::copysign (e.in[0][i], e.in[1][i]); }));

    // maxima, clipping, rounding
    rows.push_back (elementRow<T> ("vMax", N, 1, 1, 2, true, [] (S k, A& a, unsigned n) { k.vMax (a.in[0], a.in[1], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) {
                                       // A false comparison selects the second input, so the
                                       // operation is not symmetric. NaN and 2 give 2, but 2 and
                                       // NaN give NaN; for two zeros of opposite sign the second
                                       // one is returned.
                                       e.out[0][i] = e.in[0][i] > e.in[1][i] ? e.in[0][i] : e.in[1][i];
                                   }));
    rows.push_back (elementRow<T> ("vMaxMagnitude", N, 1, 1, 2, true,
                                   [] (S k, A& a, unsigned n) { k.vMaxMagnitude (a.in[0], a.in[1], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) {
                                       // The same selection rule as vMax, applied after the signs
                                       // are dropped: -3 and 2 give 3, not -3.
                                       const T p = std::fabs (e.in[0][i]), q = std::fabs (e.in[1][i]);
                                       e.out[0][i] = p > q ? p : q;
                                   }));
    rows.push_back (elementRow<T> ("vClip", W, 4, 4, 1, true,
                                   [] (S k, A& a, unsigned n) {
                                       // The two scalars come in either order, so they are sorted
                                       // into a lower and an upper bound here. The reference must
                                       // sort them the same way: 0.7 and -0.2 clip to the range
                                       // from -0.2 to 0.7.
                                       k.vClip (a.in[0], std::min (a.s[0], a.s[1]), std::max (a.s[0], a.s[1]), a.out[0], n);
                                   },
                                   [] (A& e, unsigned i, bool, bool) {
                                       e.out[0][i] = clipRef (e.in[0][i], std::min (e.s[0], e.s[1]), std::max (e.s[0], e.s[1]));
                                   }));
    rows.push_back (elementRow<T> ("vFloor", N, 1, 1, 1, true, [] (S k, A& a, unsigned n) { k.vFloor (a.in[0], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = std::floor (e.in[0][i]); }));
    // The fraction is taken towards zero and keeps the sign of x: -1.25 gives -0.25, where
    // subtracting the floor would give 0.75. An infinite input gives NaN, from infinity minus
    // infinity.
    rows.push_back (elementRow<T> ("vFrac", N, 1, 1, 1, true, [] (S k, A& a, unsigned n) { k.vFrac (a.in[0], a.out[0], n); },
                                   [] (A& e, unsigned i, bool, bool) { e.out[0][i] = e.in[0][i] - std::trunc (e.in[0][i]); }));

    // two outputs
    for (const bool halve : { false, true })
    {
        Row<T> row;
        row.name = halve ? "vSumDiff halve" : "vSumDiff";
        row.width = W;
        row.floatVectors = row.doubleVectors = 2;
        row.inputs = 2;
        row.outputs = 2;
        row.specials = true;
        // The flag is captured by value because the stored function runs after this loop has
        // ended.
        row.run = [halve] (S k, A& a, unsigned n) { k.vSumDiff (a.in[0], a.in[1], a.out[0], a.out[1], n, halve); };
        row.reference = perElement<T> ([halve] (A& e, unsigned i, bool, bool) {
            const T h = halve ? T (0.5) : T (1);
            // Sum and difference are both computed before either output is written, and halving
            // comes after rounding. In float, 3e38 + 3e38 is already infinite and stays so when
            // halved, although the true mean would fit.
            const T s = e.in[0][i] + e.in[1][i], d = e.in[0][i] - e.in[1][i];
            e.out[0][i] = halve ? s * h : s;
            e.out[1][i] = halve ? d * h : d;
        });
        rows.push_back (row);
    }
    for (const bool negate : { false, true })
    {
        Row<T> row;
        row.name = negate ? "vSplitSign negate" : "vSplitSign";
        row.width = N;
        row.floatVectors = row.doubleVectors = 4;
        row.inputs = 1;
        row.outputs = 2;
        row.specials = true;
        row.run = [negate] (S k, A& a, unsigned n) { k.vSplitSign (a.in[0], a.out[0], a.out[1], n, negate); };
        row.reference = perElement<T> ([negate] (A& e, unsigned i, bool, bool main) {
            const T x = e.in[0][i];
            // NaN fails the comparison and gives +0, while -0 passes it and stays -0.
            const T pos = x >= T (0) ? x : T (0);
            e.out[0][i] = pos;
            // The main part derives the second output by subtraction. For x = -2.5, pos is 0 and
            // the output is -2.5, or 2.5 with negate. For x = +infinity the subtraction gives NaN,
            // while the remainder gives 0, so the two branches cannot be merged.
            if (main)
                e.out[1][i] = negate ? pos - x : x - pos;
            else
                e.out[1][i] = (x < T (0) || std::isnan (x)) ? (negate ? -x : x) : T (0);
        });
        rows.push_back (row);
    }

    // in place on the kernel's own arrays
    {
        // One row object is changed and pushed again for each kernel in this block. push_back
        // copies it, so whatever is not reassigned, such as the width and modifiesInputs, carries
        // over to the next row.
        Row<T> row;
        row.width = W;
        row.inputs = 2;
        row.modifiesInputs = true;
        row.name = "vAddInPlace";
        // The second array is both operand and destination; the first is just read. vMulInPlace
        // follows the same pattern.
        row.run = [] (S k, A& a, unsigned n) { k.vAddInPlace (a.in[0], a.in[1], n); };
        row.reference = perElement<T> ([] (A& e, unsigned i, bool, bool) { e.in[1][i] = e.in[0][i] + e.in[1][i]; });
        rows.push_back (row);
        row.name = "vMulInPlace";
        row.run = [] (S k, A& a, unsigned n) { k.vMulInPlace (a.in[0], a.in[1], n); };
        row.reference = perElement<T> ([] (A& e, unsigned i, bool, bool) { e.in[1][i] = e.in[0][i] * e.in[1][i]; });
        rows.push_back (row);
        row.name = "vSwap";
        row.run = [] (S k, A& a, unsigned n) { k.vSwap (a.in[0], a.in[1], n); };
        row.reference = perElement<T> ([] (A& e, unsigned i, bool, bool) { std::swap (e.in[0][i], e.in[1][i]); });
        rows.push_back (row);
        row.name = "vSquareInPlace";
        // This kernel works on one array, so the count is lowered here, after the kernels that
        // take two have been pushed.
        row.inputs = 1;
        row.run = [] (S k, A& a, unsigned n) { k.vSquareInPlace (a.in[0], n); };
        row.reference = perElement<T> ([] (A& e, unsigned i, bool, bool) { e.in[0][i] = e.in[0][i] * e.in[0][i]; });
        rows.push_back (row);
    }

    // fill and zero
    {
        Row<T> row;
        row.width = W;
        row.outputs = 1;
        row.name = "vFill";
        row.run = [] (S k, A& a, unsigned n) { k.vFill (a.out[0], a.s[0], n); };
        row.reference = perElement<T> ([] (A& e, unsigned i, bool, bool) { e.out[0][i] = e.s[0]; });
        rows.push_back (row);
        row.name = "vZero";
        row.run = [] (S k, A& a, unsigned n) { k.vZero (a.out[0], n); };
        // This is positive zero; a kernel that wrote -0 would fail a comparison of bits even
        // though the values compare equal.
        row.reference = perElement<T> ([] (A& e, unsigned i, bool, bool) { e.out[0][i] = T (0); });
        rows.push_back (row);
    }

    // conversion to int32: NaN and products outside the int32 range give INT_MIN
    {
        Row<T> row;
        row.name = "vMulInt";
        row.inputs = 1;
        row.intInput = true;
        row.intOutput = true;
        row.run = [] (S k, A& a, unsigned n) { k.vMulInt (a.intIn, a.in[0], a.intOut, n); };
        // The row brings its own data so that both outcomes of the conversion occur: products that
        // fit int32, and products that overflow or are NaN.
        row.fill = [] (std::mt19937& rng, A& a, unsigned n) {
            std::uniform_int_distribution<std::int32_t> any (INT_MIN, INT_MAX);
            std::uniform_real_distribution<T> factor (T (-3), T (3));
            for (unsigned i = 0; i < n; ++i)
            {
                // Every third value spans the full int32 range, so 2000000000 times 2.5 overflows.
                // The rest are divided by 4096 to at most 524288 in magnitude, and a factor within
                // 3 keeps their products near 1.6 million at most.
                a.intIn[i] = (i % 3 == 0) ? any (rng) : any (rng) / 4096;
                a.in[0][i] = (i % 7 == 5) ? T (NAN) : factor (rng);
            }
        };
        row.reference = [] (const RefInfo&, A& e, unsigned n) {
            for (unsigned i = 0; i < n; ++i)
            {
                // The integer is converted to T and multiplied in T, so in float 16777217 becomes
                // 16777216 before the product. Widening the finished product to double is exact
                // and adds no second rounding.
                const double p = double (T (e.intIn[i]) * e.in[0][i]);
                // The bounds are open because the cast truncates: -2147483648.5 still becomes
                // INT_MIN and 2147483647.5 becomes 2147483647. NaN fails both comparisons. The
                // test must precede the cast, as converting a value outside the range is undefined
                // in C++.
                e.intOut[i] = (p > -2147483649.0 && p < 2147483648.0) ? std::int32_t (p) : INT_MIN;
            }
        };
        rows.push_back (row);
    }

    // reductions
    {
        Row<T> row;
        // A reduction leaves one value at index 0 of each output, whatever n is. The row is reused
        // down this block, so the order of the assignments between the pushes decides what each
        // kernel gets.
        row.reduction = true;
        row.outputs = 1;
        row.inputs = 1;
        row.name = "vMean";
        row.run = [] (S k, A& a, unsigned n) { k.vMean (a.in[0], a.out[0], n); };
        row.reference = [] (const RefInfo& r, A& e, unsigned n) {
            T sum = referenceMainSum<T> (r, [&] (T acc, unsigned i, bool) { return acc + e.in[0][i]; });
            // Elements from mainCount on are added one at a time to the finished main sum. With
            // mainCount 8 and n 10, elements 8 and 9 come last. Floating-point addition is not
            // associative, so another order could change the result.
            for (unsigned i = r.mainCount; i < n; ++i)
                sum += e.in[0][i];
            e.out[0][0] = sum / T (n);
        };
        rows.push_back (row);
        row.floatVectors = row.doubleVectors = 4;
        row.name = "vSumOfSquares";
        row.run = [] (S k, A& a, unsigned n) { k.vSumOfSquares (a.in[0], a.out[0], n); };
        row.reference = [] (const RefInfo& r, A& e, unsigned n) {
            // The running sum is the addend of mulAdd, so where the class fuses, the square is
            // added without being rounded first.
            e.out[0][0] = referenceReduction<T> (r, n, [&] (T acc, unsigned i, bool f) { return mulAdd (e.in[0][i], e.in[0][i], acc, f); });
        };
        rows.push_back (row);
        row.name = "vMeanSquare";
        row.run = [] (S k, A& a, unsigned n) { k.vMeanSquare (a.in[0], a.out[0], n); };
        row.reference = [] (const RefInfo& r, A& e, unsigned n) {
            // The sum is built exactly as for vSumOfSquares and divided once at the end; scaling
            // each square by n would round differently.
            const T sum = referenceReduction<T> (r, n, [&] (T acc, unsigned i, bool f) { return mulAdd (e.in[0][i], e.in[0][i], acc, f); });
            e.out[0][0] = sum / T (n);
        };
        rows.push_back (row);
        row.width = W;
        // This lowers the float value alone. doubleVectors keeps the 4 set above, for vDot and for
        // vDot2 after it.
        row.floatVectors = 2;
        row.inputs = 2;
        row.name = "vDot";
        row.run = [] (S k, A& a, unsigned n) { k.vDot (a.in[0], a.in[1], a.out[0], n); };
        row.reference = [] (const RefInfo& r, A& e, unsigned n) {
            e.out[0][0] = referenceReduction<T> (r, n, [&] (T acc, unsigned i, bool f) { return mulAdd (e.in[0][i], e.in[1][i], acc, f); });
        };
        rows.push_back (row);
        row.inputs = 3;
        row.outputs = 2;
        row.name = "vDot2";
        row.run = [] (S k, A& a, unsigned n) { k.vDot2 (a.in[0], a.in[1], a.in[2], a.out[0], a.out[1], n); };
        row.reference = [] (const RefInfo& r, A& e, unsigned n) {
            // The third input is the factor shared by both sums. Each sum is an independent
            // reduction with the same grouping, so the first output should equal vDot of the first
            // and third inputs.
            e.out[0][0] = referenceReduction<T> (r, n, [&] (T acc, unsigned i, bool f) { return mulAdd (e.in[0][i], e.in[2][i], acc, f); });
            e.out[1][0] = referenceReduction<T> (r, n, [&] (T acc, unsigned i, bool f) { return mulAdd (e.in[1][i], e.in[2][i], acc, f); });
        };
        rows.push_back (row);
    }
    return rows;
}

// The int32 forms of vAddScalar and vMulScalar: wrap modulo 2^32 (rows of the float table, as
// int32 and float are the same size).
std::vector<Row<float>> intRows()
{
    using A = KernelArrays<float>;
    std::vector<Row<float>> rows;
    Row<float> row;
    row.width = Width::Int;
    row.floatVectors = 4;
    row.intInput = true;
    row.intOutput = true;
    // Both constants force wrapping at modest inputs. The addend is 83647 below INT_MAX, so 100000
    // + 2147400000 = 2147500000 wraps to -2147467296. The factor overflows from an input of 1740
    // up: 2000 * 1234567 = 2469134000 wraps to -1825833296.
    const std::int32_t addend = 2147400000, factor = 1234567;
    row.name = "vAddScalar int32";
    row.run = [=] (const KYRSIMD& k, A& a, unsigned n) { k.vAddScalar (a.intIn, addend, a.intOut, n); };
    // The arithmetic is done on uint32, where wrapping is defined; overflow of a signed addition
    // would be undefined behaviour in the reference itself.
    row.reference = [=] (const RefInfo&, A& e, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            e.intOut[i] = std::int32_t (std::uint32_t (e.intIn[i]) + std::uint32_t (addend));
    };
    rows.push_back (row);
    row.name = "vMulScalar int32";
    row.run = [=] (const KYRSIMD& k, A& a, unsigned n) { k.vMulScalar (a.intIn, factor, a.intOut, n); };
    row.reference = [=] (const RefInfo&, A& e, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            e.intOut[i] = std::int32_t (std::uint32_t (e.intIn[i]) * std::uint32_t (factor));
    };
    rows.push_back (row);
    return rows;
}

class ElementwiseKernels : public KernelClassTest
{
};

TEST_P (ElementwiseKernels, FloatMatchesReferenceForEveryCountAndPlacement)
{
    runKernelRows (GetParam(), elementwiseRows<float>());
}

TEST_P (ElementwiseKernels, DoubleMatchesReferenceForEveryCountAndPlacement)
{
    runKernelRows (GetParam(), elementwiseRows<double>());
}

TEST_P (ElementwiseKernels, Int32WrapsForEveryCountAndPlacement)
{
    runKernelRows (GetParam(), intRows());
}

// Distance in units in the last place between a result and the scalar function's value.
template <class T>
double ulpsApart (T got, T want)
{
    // Equal values return early, which also covers equal infinities, whose difference would be
    // NaN.
    if (got == want)
        return 0.0;
    // The unit is the gap from the magnitude of want to the next larger value. For want = 1 in
    // float it is 2^-23, so a result of 1 + 2^-22 is 2 units away. Where the values differ, want
    // must be finite for the quotient to mean anything.
    const T ulp = std::nextafter (std::fabs (want), std::numeric_limits<T>::infinity()) - std::fabs (want);
    return double (std::fabs (got - want) / ulp);
}

// e^x and ln x come from the C library's vector forms: within a few units in the last place of the
// scalar functions over the ranges the DSP meets, with the scalar functions' special values, and an
// element's result does not depend on its place in the array (the remainder runs as a vector too).
template <class T>
void checkExpAndLn (const KYRSIMD& simd)
{
    // An odd count is no multiple of an even vector width, so the long run ends in a remainder.
    constexpr unsigned n = 1003;
    // These limits keep e^x a normal finite number: e^80 is about 5.5e34 in float and e^700 about
    // 1e304 in double, and the negative ends stay above the smallest normal values.
    const T range = std::is_same_v<T, float> ? T (80) : T (700);
    std::mt19937 rng (17);
    std::uniform_real_distribution<T> exponent (-range, range);
    std::vector<T> x (n), e (n), l (n);
    for (T& v : x)
        v = exponent (rng);
    simd.vExp (x.data(), e.data(), n);
    double worstExp = 0.0, worstLn = 0.0;
    for (unsigned i = 0; i < n; ++i)
        worstExp = std::max (worstExp, ulpsApart (e[i], std::exp (x[i])));
    // The results of vExp serve as the arguments here, which makes them positive and spreads them
    // over many magnitudes. The reference takes the logarithm of the same values, so errors of
    // vExp do not count against vLn.
    simd.vLn (e.data(), l.data(), n);
    for (unsigned i = 0; i < n; ++i)
        worstLn = std::max (worstLn, ulpsApart (l[i], std::log (e[i])));
    EXPECT_LE (worstExp, 4.0);
    EXPECT_LE (worstLn, 4.0);

    // the values the C library gives exactly: NaN, the infinities, overflow and underflow, e^0 = 1
    // and ln 1 = 0
    const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    // NaN never compares equal to itself, so it needs its own test. Zeros of either sign count as
    // equal here.
    const auto exact = [] (T got, T want) { return std::isnan (want) ? std::isnan (got) : got == want; };
    // The arguments 1000 and -1000 are beyond the exponent range of double as well as float,
    // giving infinity and 0 in both.
    const std::vector<T> expArgs { nan, inf, -inf, T (0), T (-0.0), T (1000), T (-1000) };
    const std::vector<T> lnArgs { nan, inf, -inf, T (0), T (-0.0), T (1), T (-1) };
    std::vector<T> se (expArgs.size()), sl (lnArgs.size());
    simd.vExp (expArgs.data(), se.data(), unsigned (expArgs.size()));
    simd.vLn (lnArgs.data(), sl.data(), unsigned (lnArgs.size()));
    for (size_t i = 0; i < expArgs.size(); ++i)
        EXPECT_TRUE (exact (se[i], std::exp (expArgs[i]))) << "exp of " << expArgs[i] << " gave " << se[i];
    for (size_t i = 0; i < lnArgs.size(); ++i)
        EXPECT_TRUE (exact (sl[i], std::log (lnArgs[i]))) << "ln of " << lnArgs[i] << " gave " << sl[i];

    // Each short run starts at the same x, and its elements are compared with those of the long
    // run. An element handled by the remainder in a short run can thus meet a value from the main
    // part of the long one.
    for (unsigned count = 1; count < 40; ++count)
    {
        std::vector<T> part (count);
        simd.vExp (x.data(), part.data(), count);
        for (unsigned i = 0; i < count; ++i)
            ASSERT_EQ (part[i], e[i]) << "count " << count << " element " << i;
    }
}

TEST_P (ElementwiseKernels, ExpAndLnFollowTheScalarFunctions)
{
    // A failed ASSERT leaves just the helper it occurs in, so the double check still runs after a
    // fatal float failure.
    checkExpAndLn<float> (*mSimd);
    checkExpAndLn<double> (*mSimd);
}

// cos, sin and atan likewise: near the scalar function over the arguments the DSP meets (2 pi times
// a phase for the waveforms, levels for the soft clip) and well beyond, the scalar function's special
// values, and no dependence on an element's place.
template <class T, class Vector, class Scalar>
void checkAgainstScalar (const char* name, Vector vector, Scalar scalar)
{
    constexpr unsigned n = 1003;
    std::mt19937 rng (23);
    std::uniform_real_distribution<T> argument (T (-100), T (100));
    std::vector<T> x (n), y (n);
    // The first 501 arguments step evenly through one turn from 0, ending one step short of 2 pi;
    // the other 502 are random between -100 and 100.
    for (unsigned i = 0; i < n; ++i)
        x[i] = i < n / 2 ? T (2.0 * 3.141592653589793 * (double (i) / double (n / 2))) : argument (rng);
    vector (x.data(), y.data(), n);
    double worst = 0.0;
    // The error is absolute, unlike the units used for vExp and vLn. Sine and cosine pass through
    // zero, where a tiny absolute error would be a huge relative one, and the results are bounded
    // by 1, or by pi / 2 for the arctangent.
    for (unsigned i = 0; i < n; ++i)
        worst = std::max (worst, double (std::fabs (y[i] - scalar (x[i]))));
    EXPECT_LE (worst, 4.0 * std::numeric_limits<T>::epsilon()) << name;

    const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    const std::vector<T> special { nan, inf, -inf, T (0), T (-0.0) };
    std::vector<T> s (special.size());
    vector (special.data(), s.data(), unsigned (special.size()));
    for (size_t i = 0; i < special.size(); ++i)
    {
        // Unlike the check for vExp and vLn, this one compares signs too, so the sine and
        // arctangent of -0 must be -0. Sine and cosine of an infinity are NaN, and for those any
        // NaN is accepted.
        const T want = scalar (special[i]);
        EXPECT_TRUE (std::isnan (want) ? std::isnan (s[i]) : s[i] == want && std::signbit (s[i]) == std::signbit (want))
            << name << " of " << special[i] << " gave " << s[i];
    }

    for (unsigned count = 1; count < 40; ++count)
    {
        std::vector<T> part (count);
        vector (x.data(), part.data(), count);
        for (unsigned i = 0; i < count; ++i)
            ASSERT_EQ (part[i], y[i]) << name << " count " << count << " element " << i;
    }
}

TEST_P (ElementwiseKernels, CosSinAndAtanFollowTheScalarFunctions)
{
    const KYRSIMD& simd = *mSimd;
    // The pointer types of the lambda select the overload of the kernel, and the explicit template
    // argument fixes the precision of the test data. Cosine and sine are checked in double, the
    // arctangent in both precisions.
    checkAgainstScalar<double> ("cos", [&] (const double* x, double* y, unsigned n) { simd.vCos (x, y, n); },
                                [] (double v) { return std::cos (v); });
    checkAgainstScalar<double> ("sin", [&] (const double* x, double* y, unsigned n) { simd.vSin (x, y, n); },
                                [] (double v) { return std::sin (v); });
    checkAgainstScalar<double> ("atan", [&] (const double* x, double* y, unsigned n) { simd.vAtan (x, y, n); },
                                [] (double v) { return std::atan (v); });
    checkAgainstScalar<float> ("atanf", [&] (const float* x, float* y, unsigned n) { simd.vAtan (x, y, n); },
                               [] (float v) { return std::atan (v); });
}

// The same tests are instantiated twice under different prefixes, once over the list of classes
// and once for a single further one, so their generated names stay apart.
INSTANTIATE_TEST_SUITE_P (AllClasses, ElementwiseKernels, testing::ValuesIn (kernelClasses()), className);
INSTANTIATE_TEST_SUITE_P (WideEmulation, ElementwiseKernels, testing::Values (wideEmulationClass()), className);
} // namespace
