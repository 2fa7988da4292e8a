/*
 * Array arithmetic, level conversion, table lookup and spectrum products for float and double
 * data. Public functions mostly forward to the kernel object from vKYR_simd() or to kyr::platform,
 * and the templates in the unnamed namespace keep the two precisions on one path. Functions of
 * several steps use the destination as their scratch space: the first step reads the source, later
 * ones rework the destination in place, so their order is part of the formula. The packed spectrum
 * products work out element 0 on their own before the complex kernel runs and write it back
 * afterwards.
 */
#include "vector/vKYR_Functions.h"

#include "platform/VectorMath.h"
#include "vector/KYRSIMD.h"

#include <cmath>

namespace pf = kyr::platform;

namespace
{
// Left undefined for other types, so a third sample type fails to compile until it has constants
// of its own precision. The two factors are reciprocals: amplitude 10 has the logarithm 2.302585,
// and times 8.685889 that is 20 dB.
template <typename T>
struct LevelFactors;
template <>
struct LevelFactors<float>
{
    static constexpr float ampToDb = 8.685889f;     // 20 / ln 10
    static constexpr float dbToAmp = 0.11512925f;   // ln 10 / 20
};
template <>
struct LevelFactors<double>
{
    static constexpr double ampToDb = 8.685889638065037;
    static constexpr double dbToAmp = 0.11512925464970228;
};

// The result is both stored in out and returned, and out holds the sum of squares on the way. n
// must not be 0, as the mean divides by it. For x = {3, 4} the steps are 25, 12.5 and 3.5355.
template <typename T>
T rms (const T* x, T* out, unsigned n)
{
    *out = pf::dotProduct (x, x, n);
    *out = std::sqrt (*out / T (n));
    return *out;
}

template <typename T>
void mix (const T* a, const T* b, T t, T* out, unsigned n)
{
    // a takes the weight t and b the remainder: t = 0.25 gives a quarter of a plus three quarters
    // of b, and t = 1 gives a alone.
    vKYR_simd()->vWeightedSum (a, t, b, T (1) - t, out, n);
}

template <typename T>
void mapRange (const T* src, KYRRange<T> from, T* dst, KYRRange<T> to, unsigned n)
{
    // Shift to zero, scale, then shift to the new start. Mapping 2..6 onto 10..30 takes 3 to 1,
    // then 5, then 15. Values outside the source range are carried on along the same line, not
    // clamped, and from.start must differ from from.end because the scale divides by their
    // difference.
    vKYR_simd()->vAddScalar (src, -from.start, dst, n);
    vKYR_simd()->vMulScalar (dst, (to.end - to.start) / (from.end - from.start), dst, n);
    vKYR_simd()->vAddScalar (dst, to.start, dst, n);
}

template <typename T>
void upperBound (const T* src, T s, T* dst, unsigned n)
{
    // The comparison is written so that a NaN, for which it is false, comes out as s.
    for (unsigned i = 0; i < n; ++i)
        dst[i] = src[i] < s ? src[i] : s;
}

// The logarithms and exponentials run vectorised in the kernel object (the C library's vector
// forms): a few units in the last place from the scalar functions, many times faster per element.
template <typename T>
void ampToDb (const T* src, T* dst, unsigned n)
{
    // 20 log10 (x) formed as ln x times a constant: amplitude 2 gives 0.693147, then 6.0206 dB.
    vKYR_simd()->vLn (src, dst, n);
    vKYR_simd()->vMulScalar (dst, LevelFactors<T>::ampToDb, dst, n);
}

template <typename T>
void dbToAmp (const T* src, T* dst, unsigned n)
{
    // The inverse of ampToDb, so the scaling comes before the exponential: -6 dB becomes
    // -0.690776, then 0.501187.
    vKYR_simd()->vMulScalar (src, LevelFactors<T>::dbToAmp, dst, n);
    vKYR_simd()->vExp (dst, dst, n);
}

template <typename T>
void power (const T* src, T e, T* dst, unsigned n)
{
    // x^e as exp (e ln x): 9 to the power 0.5 goes through 2.197225 and 1.098612 to 3. The base
    // has to be positive; unlike std::pow, this route has no real logarithm for a negative base,
    // even when e is a whole number.
    vKYR_simd()->vLn (src, dst, n);
    vKYR_simd()->vMulScalar (dst, e, dst, n);
    vKYR_simd()->vExp (dst, dst, n);
}

template <typename T>
void butterworth (T fc, T order, bool highPass, const T* f, T* dst, unsigned n)
{
    // The result is 1 / sqrt (1 + r^(2 order)), where r is f / fc for the low pass and its
    // reciprocal fc / f for the high pass. At f = fc the ratio is 1 for both, so the magnitude is
    // 0.7071 whatever the order. A low pass of order 2 at f = 2 fc has r^4 = 16 and gives 1 / sqrt
    // (17) = 0.2425.
    if (highPass)
        vKYR_simd()->vScalarDiv (fc, f, dst, n);
    else
        vKYR_simd()->vMulScalar (f, T (1) / fc, dst, n);
    // r^(2 order) as exp(2 order ln r), so that fractional orders work
    vKYR_simd()->vLn (dst, dst, n);
    vKYR_simd()->vMulScalar (dst, T (2) * order, dst, n);
    vKYR_simd()->vExp (dst, dst, n);
    vKYR_simd()->vAddScalar (dst, T (1), dst, n);
    pf::inverseSquareRoot (dst, dst, n);
}

template <typename T>
void copyStrided (const T* src, unsigned srcStride, T* dst, unsigned dstStride, unsigned n)
{
    unsigned i = 0;
    // Tested as i + 4 <= n because n - 4 would wrap round in unsigned arithmetic for n below 4.
    // With n = 10 this loop copies elements 0 to 7 and the next one copies 8 and 9.
    for (; i + 4 <= n; i += 4)
    {
        dst[i * dstStride] = src[i * srcStride];
        dst[(i + 1) * dstStride] = src[(i + 1) * srcStride];
        dst[(i + 2) * dstStride] = src[(i + 2) * srcStride];
        dst[(i + 3) * dstStride] = src[(i + 3) * srcStride];
    }
    for (; i < n; ++i)
        dst[i * dstStride] = src[i * srcStride];
}

template <typename T>
void gather (const T* table, const T* idx, T* out, unsigned n)
{
    // The cast drops the fraction, so an index of 2.9 reads table[2]; there is no interpolation.
    // Indices are not checked against the table, whose length is not passed in, so the caller must
    // keep them in range.
    for (unsigned i = 0; i < n; ++i)
        out[i] = table[int (idx[i])];
}

// Each output is the sum over j of x[i + j] h[j hStride], so x must hold nOut + nTaps - 1 values:
// 4 outputs with 3 taps read x[0] to x[5]. With a negative stride h points at the tap that meets
// x[i] and the taps are walked backwards from there.
template <typename T>
void conv (const T* x, const T* h, int hStride, T* out, unsigned nOut, unsigned nTaps)
{
    // Only unit strides, in either direction, go to the kernel; other strides take the scalar loop
    // below.
    if (hStride == 1 || hStride == -1)
    {
        vKYR_simd()->vConv (x, 1, h, hStride, out, 1, nOut, nTaps);
        return;
    }
    for (unsigned i = 0; i < nOut; ++i)
    {
        T acc = 0;
        // The cast keeps the offset signed. Without it j times hStride would be formed as
        // unsigned, and j = 1 with a stride of -2 would give 4294967294 instead of -2.
        for (unsigned j = 0; j < nTaps; ++j)
            acc += x[i + j] * h[std::ptrdiff_t (j) * hStride];
        out[i] = acc;
    }
}

// The table position is x x slope + offset with the offset formed by one fused multiply-add.
template <typename T>
void tableInterp (bool extrapolate, const T* x, KYRRange<T> from, KYRRange<T> to, const T* table,
                  unsigned tableLen, T* out, unsigned n)
{
    // The target range is in table positions. Mapping -1..1 onto 0..100 gives slope 50 and offset
    // 50, so x = 0 falls on position 50. The source range must not be empty, as its width is the
    // divisor.
    const T slope = (to.end - to.start) / (from.end - from.start);
    const T offset = std::fma (from.start, -slope, to.start);
    if (extrapolate)
        vKYR_simd()->vTableLookupExtrapolated (x, slope, offset, table, tableLen, out, n);
    else
        vKYR_simd()->vTableLookup (x, slope, offset, table, tableLen, out, n);
}
} // namespace

// Stops at the first nonzero element. Negative zero counts as zero, and an empty array gives true.
bool vKYR_vIsZero (const float* x, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        if (x[i] < 0.0f || x[i] > 0.0f) // a NaN compares neither way
            return false;
    return true;
}

float vKYR_vRms (const float* x, float* out, unsigned n) { return rms (x, out, n); }
double vKYR_vRms (const double* x, double* out, unsigned n) { return rms (x, out, n); }

void vKYR_vAddScalar (const float* src, float s, float* dst, unsigned n) { vKYR_simd()->vAddScalar (src, s, dst, n); }
void vKYR_vAddScalar (const double* src, double s, double* dst, unsigned n) { vKYR_simd()->vAddScalar (src, s, dst, n); }
void vKYR_vMulScalar (const float* src, float s, float* dst, unsigned n) { vKYR_simd()->vMulScalar (src, s, dst, n); }
void vKYR_vMulScalar (const double* src, double s, double* dst, unsigned n) { vKYR_simd()->vMulScalar (src, s, dst, n); }
void vKYR_vDivScalar (const float* src, float s, float* dst, unsigned n) { pf::divideByConstant (src, s, dst, n); }
void vKYR_vDivScalar (const double* src, double s, double* dst, unsigned n) { pf::divideByConstant (src, s, dst, n); }

void vKYR_vMulScalarAdd (const double* a, double s, const double* b, double* out, unsigned n)
{
    vKYR_simd()->vMulScalarAdd (a, s, b, out, n);
}

void vKYR_vWeightedSum (const float* a, float s1, const float* b, float s2, float* out, unsigned n)
{
    vKYR_simd()->vWeightedSum (a, s1, b, s2, out, n);
}
void vKYR_vWeightedSum (const double* a, double s1, const double* b, double s2, double* out, unsigned n)
{
    vKYR_simd()->vWeightedSum (a, s1, b, s2, out, n);
}

void vKYR_vMix (const float* a, const float* b, float t, float* out, unsigned n) { mix (a, b, t, out, n); }
void vKYR_vMix (const double* a, const double* b, double t, double* out, unsigned n) { mix (a, b, t, out, n); }

void vKYR_vScaleOffset (const double* src, double g, double o, double* dst, unsigned n)
{
    // Scale first, then offset: 3 with g = 2 and o = 1 gives 7, where the other order would give
    // 8.
    vKYR_simd()->vMulScalar (src, g, dst, n);
    vKYR_simd()->vAddScalar (dst, o, dst, n);
}

void vKYR_vOneMinus (const float* src, float* dst, unsigned n) { pf::reverseSubtract (src, 1.0f, dst, n); }
void vKYR_vOneMinus (const double* src, double* dst, unsigned n) { pf::reverseSubtract (src, 1.0, dst, n); }

void vKYR_vMulOneMinus (const double* a, const double* b, double* out, unsigned n)
{
    // out first receives 1 - b and is then multiplied by a, which also works when out is b. If out
    // is a, that first step would destroy a, hence the loop below. Only equal start addresses are
    // detected, so out must not partly overlap a.
    if (out != a)
    {
        pf::reverseSubtract (b, 1.0, out, n);
        vKYR_simd()->vMulInPlace (a, out, n);
        return;
    }
    for (unsigned i = 0; i < n; ++i) // out is a: read a before it is overwritten
        out[i] = (1.0 - b[i]) * a[i];
}

// Formed as 0 - x, so +0 stays +0, where a sign flip would give -0.
void vKYR_vNegate (const float* src, float* dst, unsigned n) { pf::reverseSubtract (src, 0.0f, dst, n); }

void vKYR_vFill (float* dst, float v, unsigned n) { vKYR_simd()->vFill (dst, v, n); }
void vKYR_vFill (double* dst, double v, unsigned n) { vKYR_simd()->vFill (dst, v, n); }

void vKYR_vRamp (float start, float step, float* dst, unsigned n) { pf::slope (start, step, dst, n); }
void vKYR_vRamp (double start, double step, double* dst, unsigned n) { pf::slope (start, step, dst, n); }

void vKYR_vLinspace (float* dst, KYRRange<float> range, unsigned n)
{
    // n points span n - 1 steps, so the last one lands on range.end up to rounding: five points
    // over 0..1 are 0.25 apart. n must be at least 2, or the division is by zero.
    pf::slope (range.start, (range.end - range.start) / float (n - 1), dst, n);
}

void vKYR_vMapRange (const float* src, KYRRange<float> from, float* dst, KYRRange<float> to, unsigned n)
{
    mapRange (src, from, dst, to, n);
}
void vKYR_vMapRange (const double* src, KYRRange<double> from, double* dst, KYRRange<double> to, unsigned n)
{
    mapRange (src, from, dst, to, n);
}

// Each bound is passed twice, as the limit and as the value that replaces what lies beyond it,
// which makes the general replacement a clamp.
void vKYR_vClip (const float* src, float lo, float hi, float* dst, unsigned n) { pf::replaceOutside (src, lo, lo, hi, hi, dst, n); }
void vKYR_vClip (const double* src, double lo, double hi, double* dst, unsigned n) { pf::replaceOutside (src, lo, lo, hi, hi, dst, n); }
void vKYR_vLowerBound (const float* src, float level, float* dst, unsigned n) { pf::raiseBelow (src, level, dst, n); }
void vKYR_vLowerBound (const double* src, double level, double* dst, unsigned n) { pf::raiseBelow (src, level, dst, n); }
void vKYR_vUpperBound (const float* src, float s, float* dst, unsigned n) { upperBound (src, s, dst, n); }
void vKYR_vUpperBound (const double* src, double s, double* dst, unsigned n) { upperBound (src, s, dst, n); }

void vKYR_vMinMagnitude (const double* x, double s, double* out, unsigned n) { vKYR_simd()->vMinMagnitude (x, s, out, n); }
void vKYR_vSignedThreshold (const double* x, double a, double b, double* out, unsigned n)
{
    vKYR_simd()->vSignedThreshold (x, a, b, out, n);
}
void vKYR_vTriangle (const double* x, double a, double b, double* out, unsigned n) { vKYR_simd()->vTriangle (x, a, b, out, n); }

void vKYR_vRaisedCosine (const double* src, double* dst, unsigned n)
{
    // 0.5 - 0.5 cos (2 pi x) with x in cycles: 0 gives 0, 0.25 gives 0.5 and 0.5 gives 1.
    vKYR_simd()->vMulScalar (src, 6.283185307179586, dst, n);
    pf::cosine (dst, dst, n);
    vKYR_simd()->vMulScalar (dst, -0.5, dst, n);
    vKYR_simd()->vAddScalar (dst, 0.5, dst, n);
}

// The values run from 0 up to 2, without the customary factor of one half. Dividing by N, not N -
// 1, makes the window periodic: N = 4 gives 0, 1, 2, 1.
void vKYR_vHannWindow (float* dst, unsigned N)
{
    const float reciprocal = 1.0f / float (N);
    for (unsigned i = 0; i < N; ++i)
        dst[i] = 1.0f - std::cos (float (i) * 6.2831855f * reciprocal);
}

// sin (pi x) / (pi x), so x = 0.5 gives 0.6366. x is overwritten: it is scaled by pi in place and
// then serves as the divisor. x and dst must therefore be separate arrays, since dst takes the
// sines while x is still needed.
void vKYR_vSinc (double* x, double* dst, unsigned n)
{
    vKYR_simd()->vMulScalar (x, 3.141592653589793, x, n);
    pf::sine (x, dst, n);
    for (unsigned i = 0; i < n; ++i)
    {
        // Zero would divide 0 by 0. Setting both operands to 1 makes the division below yield the
        // limit value 1, and a NaN input gives 1 the same way.
        if (x[i] == 0.0 || std::isnan (x[i]))
        {
            x[i] = 1.0;
            dst[i] = 1.0;
        }
    }
    pf::divide (dst, x, dst, n);
}

void vKYR_vAmpToDb (const float* src, float* dst, unsigned n) { ampToDb (src, dst, n); }
void vKYR_vAmpToDb (const double* src, double* dst, unsigned n) { ampToDb (src, dst, n); }
void vKYR_vDbToAmp (const float* src, float* dst, unsigned n) { dbToAmp (src, dst, n); }
void vKYR_vDbToAmp (const double* src, double* dst, unsigned n) { dbToAmp (src, dst, n); }
void vKYR_vPow (const float* src, float e, float* dst, unsigned n) { power (src, e, dst, n); }
void vKYR_vPow (const double* src, double e, double* dst, unsigned n) { power (src, e, dst, n); }

void vKYR_vCos (const double* src, double* dst, unsigned n) { vKYR_simd()->vCos (src, dst, n); }
void vKYR_vSin (const double* src, double* dst, unsigned n) { vKYR_simd()->vSin (src, dst, n); }
void vKYR_vAtan (const double* src, double* dst, unsigned n) { vKYR_simd()->vAtan (src, dst, n); }
void vKYR_vAtan (const float* src, float* dst, unsigned n) { vKYR_simd()->vAtan (src, dst, n); }

void vKYR_vPowBase (double base, const double* src, double* dst, unsigned n)
{
    // base^x as exp (x ln base), with the logarithm taken once for the whole array. The base must
    // be positive. Base 2 with x = 3 goes through 2.079442 to 8.
    vKYR_simd()->vMulScalar (src, std::log (base), dst, n);
    vKYR_simd()->vExp (dst, dst, n);
}

void vKYR_vFmod (const double* src, double s, double* dst, unsigned n)
{
    // The remainder is the fraction of x / s scaled back by s: 7.5 with s = 2 gives 3.75, 0.75,
    // then 1.5. Both the reciprocal and the product are rounded, so an input close to a whole
    // multiple of s can land near s where std::fmod gives a value near 0, or the reverse.
    vKYR_simd()->vMulScalar (src, 1.0 / s, dst, n);
    pf::fractionalPart (dst, dst, n);
    vKYR_simd()->vMulScalar (dst, s, dst, n);
}

void vKYR_vButterworthMagnitude (float fc, float order, bool highPass, const float* f, float* dst, unsigned n)
{
    butterworth (fc, order, highPass, f, dst, n);
}
void vKYR_vButterworthMagnitude (double fc, double order, bool highPass, const double* f, double* dst, unsigned n)
{
    butterworth (fc, order, highPass, f, dst, n);
}

void vKYR_vRunningSum (double* x, unsigned n)
{
    // Starts at 1 because x[0] is already its own sum; arrays of 0 or 1 elements stay as they are.
    // Each step needs the sum just written, so the order is fixed: {1, 2, 3} becomes {1, 3, 6}.
    for (unsigned i = 1; i < n; ++i)
        x[i] += x[i - 1];
}

void vKYR_vAddStride2 (const double* a, const double* b, double* out, unsigned n)
{
    // Adds the even-numbered elements and packs the sums together, reading up to index 2n - 2 of
    // each input. Running upwards makes out = a work: the write at i never reaches an element
    // still to be read, as later reads start at 2i + 2.
    for (unsigned i = 0; i < n; ++i)
    {
        const double s = a[2 * i] + b[2 * i]; // both read before out[i], which may be a[i]
        out[i] = s;
    }
}

void vKYR_vCopyStrided (const float* src, unsigned srcStride, float* dst, unsigned dstStride, unsigned n)
{
    copyStrided (src, srcStride, dst, dstStride, n);
}
void vKYR_vCopyStrided (const double* src, unsigned srcStride, double* dst, unsigned dstStride, unsigned n)
{
    copyStrided (src, srcStride, dst, dstStride, n);
}

void vKYR_vGather (const float* table, const float* idx, float* out, unsigned n) { gather (table, idx, out, n); }
void vKYR_vGather (const double* table, const double* idx, double* out, unsigned n) { gather (table, idx, out, n); }

void vKYR_vConv (const float* x, const float* h, int hStride, float* out, unsigned nOut, unsigned nTaps)
{
    conv (x, h, hStride, out, nOut, nTaps);
}
void vKYR_vConv (const double* x, const double* h, int hStride, double* out, unsigned nOut, unsigned nTaps)
{
    conv (x, h, hStride, out, nOut, nTaps);
}

void vKYR_vTableInterp (const float* x, KYRRange<float> from, KYRRange<float> to, const float* table,
                        unsigned tableLen, float* out, unsigned n)
{
    tableInterp (false, x, from, to, table, tableLen, out, n);
}
void vKYR_vTableInterp (const double* x, KYRRange<double> from, KYRRange<double> to, const double* table,
                        unsigned tableLen, double* out, unsigned n)
{
    tableInterp (false, x, from, to, table, tableLen, out, n);
}
void vKYR_vTableInterpExtrapolated (const float* x, KYRRange<float> from, KYRRange<float> to,
                                    const float* table, unsigned tableLen, float* out, unsigned n)
{
    tableInterp (true, x, from, to, table, tableLen, out, n);
}
void vKYR_vTableInterpExtrapolated (const double* x, KYRRange<double> from, KYRRange<double> to,
                                    const double* table, unsigned tableLen, double* out, unsigned n)
{
    tableInterp (true, x, from, to, table, tableLen, out, n);
}

// In the packed layout element 0 holds two real bins (DC in re, Nyquist in im); the complex kernel
// would mix them, so element 0 is redone as two real products on the accumulator's earlier value.
// The inputs of element 0 are read first, as an accumulator may be one of the inputs.
void vKYR_vComplexMulAccPacked (const float* ar, const float* ai, const float* br, const float* bi, float* accRe,
                                float* accIm, unsigned n)
{
    if (n == 0)
        return;
    // With a = (2, 3) and b = (5, 7) in element 0, the accumulators gain 10 and 21; a complex
    // product would add -11 and 29.
    const float dc = accRe[0] + ar[0] * br[0];
    const float nyquist = accIm[0] + ai[0] * bi[0];
    vKYR_simd()->vComplexMulAcc (ar, ai, br, bi, accRe, accIm, n);
    accRe[0] = dc;
    accIm[0] = nyquist;
}

void vKYR_vComplexDualMulAccPacked (const float* x1Re, const float* x1Im, const float* x2Re, const float* x2Im,
                                    const float* wRe, const float* wIm, float* acc1Re, float* acc1Im,
                                    float* acc2Re, float* acc2Im, unsigned n)
{
    if (n == 0)
        return;
    // x1 and x2 are multiplied by the same w, each into its own accumulator. All four real sums
    // are taken before the kernel call, because it writes element 0 of both accumulators.
    const float dc1 = acc1Re[0] + wRe[0] * x1Re[0];
    const float nyquist1 = acc1Im[0] + wIm[0] * x1Im[0];
    const float dc2 = acc2Re[0] + wRe[0] * x2Re[0];
    const float nyquist2 = acc2Im[0] + wIm[0] * x2Im[0];
    vKYR_simd()->vComplexDualMulAcc (x1Re, x1Im, x2Re, x2Im, wRe, wIm, acc1Re, acc1Im, acc2Re, acc2Im, n);
    acc1Re[0] = dc1;
    acc1Im[0] = nyquist1;
    acc2Re[0] = dc2;
    acc2Im[0] = nyquist2;
}

namespace
{
// Element 0's two real chains (DC in re, Nyquist in im) of a packed run, each term rounded as the
// single-term forms round it.
struct PackedBins
{
    float dc, nyquist;
};

// The accumulator comes in by value and the terms are added strictly in order of j. Float addition
// depends on order, so regrouping the sum could change the last bits against repeated single-term
// calls. Strides count elements and may be negative; the casts keep the offsets signed, so j = 2
// with a stride of -512 reads 1024 elements before the pointer.
PackedBins packedBinsRun (const float* xRe, const float* xIm, std::ptrdiff_t xStride, const float* wRe,
                          const float* wIm, std::ptrdiff_t wStride, unsigned count, PackedBins acc)
{
    for (unsigned j = 0; j < count; ++j)
    {
        acc.dc = acc.dc + wRe[std::ptrdiff_t (j) * wStride] * xRe[std::ptrdiff_t (j) * xStride];
        acc.nyquist = acc.nyquist + wIm[std::ptrdiff_t (j) * wStride] * xIm[std::ptrdiff_t (j) * xStride];
    }
    return acc;
}
} // namespace

void vKYR_vComplexMulAccPackedRun (const float* ar, const float* ai, std::ptrdiff_t aStride, const float* br,
                                   const float* bi, std::ptrdiff_t bStride, unsigned count, float* accRe,
                                   float* accIm, unsigned n)
{
    // Without terms or elements the accumulators are left untouched, and element 0 is not read.
    if (n == 0 || count == 0)
        return;
    // Carries element 0 through all count terms from the accumulator's starting value. This has to
    // come before the kernel call, which overwrites that value with complex products.
    const PackedBins bins = packedBinsRun (ar, ai, aStride, br, bi, bStride, count, { accRe[0], accIm[0] });
    vKYR_simd()->vComplexMulAccRun (ar, ai, aStride, br, bi, bStride, count, accRe, accIm, n);
    accRe[0] = bins.dc;
    accIm[0] = bins.nyquist;
}

void vKYR_vComplexDualMulAccPackedRun (const float* x1Re, const float* x1Im, const float* x2Re, const float* x2Im,
                                       std::ptrdiff_t xStride, const float* wRe, const float* wIm,
                                       std::ptrdiff_t wStride, unsigned count, float* acc1Re, float* acc1Im,
                                       float* acc2Re, float* acc2Im, unsigned n)
{
    if (n == 0 || count == 0)
        return;
    // Both chains walk the same w blocks, and both finish before the kernel writes to either
    // accumulator.
    const PackedBins bins1 = packedBinsRun (x1Re, x1Im, xStride, wRe, wIm, wStride, count, { acc1Re[0], acc1Im[0] });
    const PackedBins bins2 = packedBinsRun (x2Re, x2Im, xStride, wRe, wIm, wStride, count, { acc2Re[0], acc2Im[0] });
    vKYR_simd()->vComplexDualMulAccRun (x1Re, x1Im, x2Re, x2Im, xStride, wRe, wIm, wStride, count, acc1Re, acc1Im,
                                        acc2Re, acc2Im, n);
    // Written last, to replace what the kernel left in element 0.
    acc1Re[0] = bins1.dc;
    acc1Im[0] = bins1.nyquist;
    acc2Re[0] = bins2.dc;
    acc2Im[0] = bins2.nyquist;
}

// For n of zero or more, the largest multiple of block that does not exceed n: block 64 and n =
// 1000 leave a remainder of 40 and give 960. The block size comes first in the argument list and
// must not be 0.
int vKYR_floorToMultiple (int block, int n)
{
    return n - n % block;
}
