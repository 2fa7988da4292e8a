// The stated results of the element-wise and reduction kernels for special values (NaN rules of
// maxima and clipping, signed zeros, integer wrap and conversion limits, n = 0 results) in every
// supported class, with each value placed both in the main part and in the remainder.

#include "tests/vector/KernelHarness.h"

#include <climits>
#include <limits>
#include <future>
#include <xmmintrin.h>

namespace
{
using namespace kernel_harness;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One example: input value lists (all the same length p) and the expected output lists. The
// inputs are repeated to every length from 1 to 200, so each value meets the main part and the
// remainder of every class. Zeros must match in sign; NaN matches NaN.
struct Example
{
    const char* name;
    std::vector<std::vector<double>> inputs;
    std::vector<std::vector<double>> expected;
    // Both runners take the input pointers, then the output pointers, then the count. Pointer k
    // belongs to list k of inputs or expected, so a call must use in[k] and out[k] in the order of
    // those lists.
    std::function<void (const KYRSIMD&, const std::vector<const float*>&, const std::vector<float*>&, unsigned)> runFloat;
    std::function<void (const KYRSIMD&, const std::vector<const double*>&, const std::vector<double*>&, unsigned)> runDouble;
    bool nanSignMatters = false; // the NaN's sign bit is part of the result (vAbs)
};

// Both overloads of one call written once.
#define BOTH(call)                                                                                                    \
    [] (const KYRSIMD& k, const std::vector<const float*>& in, const std::vector<float*>& out, unsigned n) {         \
        using T = float;                                                                                              \
        (void) sizeof (T);                                                                                            \
        call;                                                                                                         \
    },                                                                                                                \
        [] (const KYRSIMD& k, const std::vector<const double*>& in, const std::vector<double*>& out, unsigned n) {    \
            using T = double;                                                                                         \
            (void) sizeof (T);                                                                                        \
            call;                                                                                                     \
        }

// The text handed to BOTH is pasted into two lambdas, so it may use only their names k, in, out
// and n, and T for constants of the element type. Commas inside the call's own parentheses are
// fine; a bare comma would split the macro argument.
const std::vector<Example>& examples()
{
    // Built on the first call and returned by reference afterwards, so it must stay constant. An
    // entry needs input and expected lists of one length, because checkExample takes the period
    // from the first input list and indexes all the others with it.
    static const std::vector<Example> list = {
        { "vClip lo -1 hi 1", { { -2, 0.5, 2, kNaN } }, { { -1, 0.5, 1, -1 } }, BOTH (k.vClip (in[0], T (-1), T (1), out[0], n)) },
        { "vClip lo above hi", { { -2, 0.5, 2, kNaN } }, { { 1, 1, 1, 1 } }, BOTH (k.vClip (in[0], T (2), T (1), out[0], n)) },
        { "vMax NaN gives b", { { kNaN, 1 }, { 1, kNaN } }, { { 1, kNaN } }, BOTH (k.vMax (in[0], in[1], out[0], n)) },
        { "vMaxMagnitude", { { -3, kNaN, -0.0 }, { 2, -2, 0 } }, { { 3, 2, 0 } },
          BOTH (k.vMaxMagnitude (in[0], in[1], out[0], n)) },
        { "vFrac", { { -2.75, 2.75, 3, -3, -0.0, kInf } }, { { -0.75, 0.75, 0, 0, 0, kNaN } }, BOTH (k.vFrac (in[0], out[0], n)) },
        { "vFloor", { { -2.5, 2.5, -0.0, 7, -kInf, kNaN } }, { { -3, 2, -0.0, 7, -kInf, kNaN } }, BOTH (k.vFloor (in[0], out[0], n)) },
        { "vAbs", { { -0.0, -3, -kNaN, 2 } }, { { 0, 3, kNaN, 2 } }, BOTH (k.vAbs (in[0], out[0], n)), true },
        { "vNeg", { { 0, 2, -0.0 } }, { { -0.0, -2, 0 } }, BOTH (k.vNeg (in[0], out[0], n)) },
        { "vCopySign", { { 2, 2, -3, kInf }, { -0.0, 0, 1, -1 } }, { { -2, 2, 3, -kInf } },
          BOTH (k.vCopySign (in[0], in[1], out[0], n)) },
        { "vSplitSign negate", { { 2, -3, -0.0, kNaN } }, { { 2, 0, -0.0, 0 }, { 0, 3, 0, kNaN } },
          BOTH (k.vSplitSign (in[0], out[0], out[1], n, true)) },
        { "vSplitSign keep", { { 2, -3, -0.0, kNaN } }, { { 2, 0, -0.0, 0 }, { 0, -3, 0, kNaN } },
          BOTH (k.vSplitSign (in[0], out[0], out[1], n, false)) },
        { "vSumDiff", { { 3 }, { 1 } }, { { 4 }, { 2 } }, BOTH (k.vSumDiff (in[0], in[1], out[0], out[1], n, false)) },
        { "vSumDiff halve", { { 3 }, { 1 } }, { { 2 }, { 1 } }, BOTH (k.vSumDiff (in[0], in[1], out[0], out[1], n, true)) },
        // t = 0 gives b exactly, whatever a is
        { "vCrossfade t 0", { { 1e30, -7, 0.1 }, { 0.3, 1e-3, -2.5 }, { 0, 0, 0 } }, { { 0.3, 1e-3, -2.5 } },
          BOTH (k.vCrossfade (in[0], in[1], in[2], out[0], n)) },
        { "vDiv by zero", { { 1, -1, 0 }, { 0, 0, 0 } }, { { kInf, -kInf, kNaN } }, BOTH (k.vDiv (in[0], in[1], out[0], n)) },
        { "vRecip of zeros", { { 0, -0.0, kInf } }, { { kInf, -kInf, 0 } }, BOTH (k.vRecip (in[0], out[0], n)) },
    };
    return list;
}
#undef BOTH

// Converting want to T lets the expected 0.3 of the crossfade example match the float nearest to
// it, which is not equal to the double 0.3.
template <class T>
bool sameResult (T got, double want, bool nanSignMatters)
{
    // NaN compares unequal even to itself, so the == below would reject a correct NaN.
    if (std::isnan (want))
        return std::isnan (got) && (! nanSignMatters || std::signbit (got) == std::signbit (want));
    // -0.0 == 0.0 is true, so only the sign bits tell the two zeros apart.
    return got == T (want) && std::signbit (got) == std::signbit (want);
}

// The ASSERT macros leave only this function, not the test that calls it. After a failure the
// remaining lengths of this example are skipped, but the caller goes on with the next example or
// type.
template <class T, class Run>
void checkExample (const KYRSIMD& simd, const Example& ex, const Run& run)
{
    constexpr unsigned kMaxCount = 200;
    const size_t period = ex.inputs[0].size();
    std::vector<std::vector<T>> in (ex.inputs.size(), std::vector<T> (kMaxCount));
    // One element more than the longest count, so that out[k][n] exists as a guard even for n =
    // 200.
    std::vector<std::vector<T>> out (ex.expected.size(), std::vector<T> (kMaxCount + 1));
    for (size_t k = 0; k < in.size(); ++k)
        for (unsigned i = 0; i < kMaxCount; ++i)
            in[k][i] = T (ex.inputs[k][i % period]);
    // The pointers stay valid because the vectors are never resized after this point; the
    // std::fill below rewrites the elements in place.
    std::vector<const T*> inPtrs;
    for (auto& v : in)
        inPtrs.push_back (v.data());
    std::vector<T*> outPtrs;
    for (auto& v : out)
        outPtrs.push_back (v.data());

    for (unsigned n = 1; n <= kMaxCount; ++n)
    {
        // Without the refill, an element the kernel fails to write could still hold the right
        // value from the previous, shorter run. The value 99 occurs in no expected list, so a
        // skipped element shows up.
        for (auto& v : out)
            std::fill (v.begin(), v.end(), T (99));
        run (simd, inPtrs, outPtrs, n);
        for (size_t k = 0; k < out.size(); ++k)
        {
            for (unsigned i = 0; i < n; ++i)
                ASSERT_TRUE (sameResult (out[k][i], ex.expected[k][i % period], ex.nanSignMatters))
                    << ex.name << " output " << k << " n=" << n << " element " << i << ": got " << out[k][i]
                    << ", expected " << ex.expected[k][i % period];
            // Checks the first element behind each output; it was set to 99 before the call and
            // must still be 99.
            ASSERT_EQ (out[k][n], T (99)) << ex.name << ": wrote past n=" << n;
        }
    }
}

// Adds nothing to its base, but gives these tests a suite name of their own for TEST_P and the
// instantiations below.
class KernelSpecialValues : public KernelClassTest
{
};

TEST_P (KernelSpecialValues, StatedResultsInMainPartAndRemainder)
{
    for (const auto& ex : examples())
    {
        checkExample<float> (*mSimd, ex, ex.runFloat);
        checkExample<double> (*mSimd, ex, ex.runDouble);
    }
}

// Each of the eight columns is one case. 7 * 0.5 = 3.5 gives 3 and -3.5 gives -3, so the fraction
// is dropped towards zero. 2000000000 * 1.5 = 3e9 lies above INT_MAX and gives INT_MIN, as do
// -3e9, NaN and -infinity.
TEST_P (KernelSpecialValues, MulIntTruncatesAndMapsOutOfRangeToIntMin)
{
    const std::int32_t a[] = { 7, -7, 2000000000, 5, -2000000000, 16777217, INT_MAX, 3 };
    const double b[] = { 0.5, 0.5, 1.5, kNaN, 1.5, 1, 1, -kInf };
    const std::int32_t forDouble[] = { 3, -3, INT_MIN, INT_MIN, INT_MIN, 16777217, INT_MAX, INT_MIN };
    // float rounds 2^24 + 1 and INT_MAX to the nearest float (2^24, 2^31) before multiplying
    const std::int32_t forFloat[] = { 3, -3, INT_MIN, INT_MIN, INT_MIN, 16777216, INT_MIN, INT_MIN };
    // The eight cases repeated nine times, 72 elements.
    constexpr unsigned kCount = 8 * 9;
    std::vector<std::int32_t> in (kCount), outF (kCount), outD (kCount);
    std::vector<float> bf (kCount);
    std::vector<double> bd (kCount);
    for (unsigned i = 0; i < kCount; ++i)
    {
        in[i] = a[i % 8];
        // Each b value is exact in float, so the two expected lists differ only through the
        // conversion of the integer operand.
        bf[i] = float (b[i % 8]);
        bd[i] = b[i % 8];
    }
    mSimd->vMulInt (in.data(), bf.data(), outF.data(), kCount);
    mSimd->vMulInt (in.data(), bd.data(), outD.data(), kCount);
    for (unsigned i = 0; i < kCount; ++i)
    {
        EXPECT_EQ (outF[i], forFloat[i % 8]) << "float, element " << i;
        EXPECT_EQ (outD[i], forDouble[i % 8]) << "double, element " << i;
    }
}

// Signed overflow is undefined for plain C++ arithmetic, so wrapping is a property the kernels
// have to provide themselves, in vector and scalar code alike. INT_MAX + 1 must come out as
// INT_MIN.
TEST_P (KernelSpecialValues, Int32ScalarFormsWrap)
{
    constexpr unsigned kCount = 67; // main part and remainder in every class
    std::vector<std::int32_t> src (kCount, INT_MAX), dst (kCount, 0);
    mSimd->vAddScalar (src.data(), 1, dst.data(), kCount);
    for (unsigned i = 0; i < kCount; ++i)
        ASSERT_EQ (dst[i], INT_MIN) << i;
    std::fill (src.begin(), src.end(), 65537);
    mSimd->vMulScalar (src.data(), 65537, dst.data(), kCount);
    for (unsigned i = 0; i < kCount; ++i)
        ASSERT_EQ (dst[i], 131073) << i; // (2^16 + 1)^2 = 2^32 + 2^17 + 1
}

TEST_P (KernelSpecialValues, ReductionExamplesAndEmptyInputs)
{
    const double x5[] = { 1, 2, 3, 4, 5 };
    const float x5f[] = { 1, 2, 3, 4, 5 };
    double d = 0;
    float f = 0;
    mSimd->vMean (x5, &d, 5);
    mSimd->vMean (x5f, &f, 5);
    EXPECT_EQ (d, 3);
    EXPECT_EQ (f, 3);
    // The count is 3 although the array holds five values: 1 + 4 + 9 = 14. Reading on would give
    // 30 or 55.
    mSimd->vSumOfSquares (x5, &d, 3);
    mSimd->vSumOfSquares (x5f, &f, 3);
    EXPECT_EQ (d, 14);
    EXPECT_EQ (f, 14);
    // (1 + 4 + 9 + 16 + 25) / 5 = 55 / 5 = 11.
    mSimd->vMeanSquare (x5, &d, 5);
    EXPECT_EQ (d, 11);
    const double a[] = { 1, 2 }, b[] = { 3, 4 }, c[] = { 5, 6 };
    double o1 = 0, o2 = 0;
    // The third array is paired with each of the first two: a with c gives 1 * 5 + 2 * 6 = 17, b
    // with c gives 3 * 5 + 4 * 6 = 39.
    mSimd->vDot2 (a, b, c, &o1, &o2, 2);
    EXPECT_EQ (o1, 17);
    EXPECT_EQ (o2, 39);
    // o1 still holds 17 here, so the expected 1 * 3 + 2 * 4 = 11 also shows that the result is
    // stored and not added.
    mSimd->vDot (a, b, &o1, 2);
    EXPECT_EQ (o1, 11);

    // n = 0: sums are written as 0, means as 0 / 0
    double s1 = 5, s2 = 5, s3 = 5, m1 = 5, m2 = 5;
    // The outputs start at 5, and o2 still holds 39 from above, so a kernel that returns early
    // without writing its result fails the checks.
    mSimd->vSumOfSquares (x5, &s1, 0);
    mSimd->vDot (x5, x5, &s2, 0);
    mSimd->vDot2 (x5, x5, x5, &s3, &o2, 0);
    mSimd->vMean (x5, &m1, 0);
    mSimd->vMeanSquare (x5, &m2, 0);
    EXPECT_EQ (s1, 0);
    EXPECT_EQ (s2, 0);
    EXPECT_EQ (s3, 0);
    EXPECT_EQ (o2, 0);
    EXPECT_TRUE (std::isnan (m1));
    EXPECT_TRUE (std::isnan (m2));
}

// Restores the thread's control word whatever the test does.
struct ControlWordGuard
{
    // Read when the guard is constructed, so the guard must be declared before the test changes
    // the word. Otherwise the changed rounding mode or flush bits would stay on for later tests on
    // the same thread.
    unsigned saved = _mm_getcsr();
    ~ControlWordGuard() { _mm_setcsr (saved); }
};

TEST_P (KernelSpecialValues, FlushDenormalsSetsAndClearsOnlyBothBitsOfThisThread)
{
    ControlWordGuard guard;
    // Bit 15 (flush to zero, for results) and bit 6 (denormals are zero, for operands) of the SSE
    // control word.
    constexpr unsigned kFlushBits = 0x8040;
    // Another rounding mode in the word shows that the other bits are kept.
    mSimd->setMXCSR ((guard.saved & ~kFlushBits & ~0x6000u) | 0x2000u);
    // Read back after the write; the later comparisons are made against this value and not against
    // guard.saved.
    const unsigned before = mSimd->getMXCSR();
    EXPECT_EQ (before & kFlushBits, 0u);

    // A thread that already runs keeps its own word (new threads inherit the creator's word).
    std::promise<void> flushed;
    // std::launch::async forces a real thread; a deferred call would run inside get() on this
    // thread and see the flush bits. The checks before set_value must not return early:
    // otherThread would be destroyed first, and its destructor waits for a thread that is itself
    // still waiting for the promise.
    std::future<unsigned> otherThread = std::async (std::launch::async, [&, ready = flushed.get_future()] {
        ready.wait();
        return mSimd->getMXCSR();
    });
    mSimd->setFlushDenormals (true);
    EXPECT_EQ (mSimd->getMXCSR(), before | kFlushBits);
    // Released only now, so the other thread reads its word while the bits are set on this one.
    flushed.set_value();
    EXPECT_EQ (otherThread.get() & kFlushBits, 0u) << "the flush bits belong to the calling thread";

    // The kernels of this thread now see denormals as zero.
    const float tiny[] = { 1e-40f, -1e-40f, 1e-40f, 1e-40f, 1e-40f };
    const float zeros[] = { 0, 0, 0, 0, 0 };
    float out[5];
    mSimd->vAdd (tiny, zeros, out, 5);
    for (float v : out)
        EXPECT_EQ (v, 0.0f);

    mSimd->setFlushDenormals (false);
    // The word also holds sticky exception flags. Adding denormals with the flush bits clear can
    // set one of them, so this comparison has to come before the next vAdd.
    EXPECT_EQ (mSimd->getMXCSR(), before);
    mSimd->vAdd (tiny, zeros, out, 5);
    // Adding zero to a denormal is exact in any rounding mode, so equality holds. With four floats
    // to a vector, element 0 lies in the main part and element 4 in the remainder.
    EXPECT_EQ (out[0], 1e-40f);
    EXPECT_EQ (out[4], 1e-40f);
}

// className supplies the name suffix of each instance, so a failure tells which class it came
// from.
INSTANTIATE_TEST_SUITE_P (AllClasses, KernelSpecialValues, testing::ValuesIn (kernelClasses()), className);
INSTANTIATE_TEST_SUITE_P (WideEmulation, KernelSpecialValues, testing::Values (wideEmulationClass()), className);
} // namespace
