#pragma once
// The free vector functions through which DSP code works on whole sample arrays: thin compositions of
// the kernel object's operations, the platform library's transcendental and threshold loops, and a
// few loops of their own (level conversions, range mappings, table interpolation by range, windows,
// sinc, Butterworth magnitude, packed-spectrum accumulation).
//
// Conventions: inputs, scalars, outputs, then the element count n (vKYR_vConv ends with the output and
// tap counts); n = 0 writes nothing unless a function says n must be positive; an output may be the
// same array as an input (no partial overlap); nothing is checked or allocated; all are reentrant.

#include "vector/KYRRange.h"

#include <cstddef>

// true when every element compares equal to 0 (a NaN counts as 0); n = 0 gives true
bool vKYR_vIsZero (const float* x, unsigned n);

// sqrt(sum of x^2 / n), also stored in *out; n must be positive
float vKYR_vRms (const float* x, float* out, unsigned n);
double vKYR_vRms (const double* x, double* out, unsigned n);

void vKYR_vAddScalar (const float* src, float s, float* dst, unsigned n);
void vKYR_vAddScalar (const double* src, double s, double* dst, unsigned n);
void vKYR_vMulScalar (const float* src, float s, float* dst, unsigned n);
void vKYR_vMulScalar (const double* src, double s, double* dst, unsigned n);
// dst = src / s; s must not be 0
void vKYR_vDivScalar (const float* src, float s, float* dst, unsigned n);
void vKYR_vDivScalar (const double* src, double s, double* dst, unsigned n);
// out = a x s + b
void vKYR_vMulScalarAdd (const double* a, double s, const double* b, double* out, unsigned n);
// out = a x s1 + b x s2
void vKYR_vWeightedSum (const float* a, float s1, const float* b, float s2, float* out, unsigned n);
void vKYR_vWeightedSum (const double* a, double s1, const double* b, double s2, double* out, unsigned n);
// out = a x t + b x (1 - t)
void vKYR_vMix (const float* a, const float* b, float t, float* out, unsigned n);
void vKYR_vMix (const double* a, const double* b, double t, double* out, unsigned n);
// dst = src x g + o
void vKYR_vScaleOffset (const double* src, double g, double o, double* dst, unsigned n);
// dst = 1 - src
void vKYR_vOneMinus (const float* src, float* dst, unsigned n);
void vKYR_vOneMinus (const double* src, double* dst, unsigned n);
// out = a x (1 - b); out may be a or b
void vKYR_vMulOneMinus (const double* a, const double* b, double* out, unsigned n);
// dst = 0 - src
void vKYR_vNegate (const float* src, float* dst, unsigned n);
void vKYR_vFill (float* dst, float v, unsigned n);
void vKYR_vFill (double* dst, double v, unsigned n);
// dst[i] = start + i x step
void vKYR_vRamp (float start, float step, float* dst, unsigned n);
void vKYR_vRamp (double start, double step, double* dst, unsigned n);
// n points from range.start to range.end inclusive; n must be at least 2
void vKYR_vLinspace (float* dst, KYRRange<float> range, unsigned n);
// dst = (src - from.start) x (to.end - to.start) / (from.end - from.start) + to.start
void vKYR_vMapRange (const float* src, KYRRange<float> from, float* dst, KYRRange<float> to, unsigned n);
void vKYR_vMapRange (const double* src, KYRRange<double> from, double* dst, KYRRange<double> to, unsigned n);
// dst = lo where src < lo, hi where src > hi, else src (a NaN passes through)
void vKYR_vClip (const float* src, float lo, float hi, float* dst, unsigned n);
void vKYR_vClip (const double* src, double lo, double hi, double* dst, unsigned n);
// dst = level where src < level, else src (a NaN passes through)
void vKYR_vLowerBound (const float* src, float level, float* dst, unsigned n);
void vKYR_vLowerBound (const double* src, double level, double* dst, unsigned n);
// dst = src where src < s, else s (a NaN gives s)
void vKYR_vUpperBound (const float* src, float s, float* dst, unsigned n);
void vKYR_vUpperBound (const double* src, double s, double* dst, unsigned n);
// out = sign(x) x max(|x|, s)
void vKYR_vMinMagnitude (const double* x, double s, double* out, unsigned n);
// out = -b where x is below a, else b
void vKYR_vSignedThreshold (const double* x, double a, double b, double* out, unsigned n);
// out = 2a x |round(b x) - b x|
void vKYR_vTriangle (const double* x, double a, double b, double* out, unsigned n);
// dst = 0.5 - 0.5 cos(2 pi src)
void vKYR_vRaisedCosine (const double* src, double* dst, unsigned n);
// periodic Hann window with peak 2 and mean 1: dst[i] = 1 - cos(2 pi i / N), i < N
void vKYR_vHannWindow (float* dst, unsigned N);
// dst = sin(pi x) / (pi x), 1 where x is 0. x is overwritten (pi x, 1 at the zeros): pass a scratch array
void vKYR_vSinc (double* x, double* dst, unsigned n);
// dst = 20 log10(src);  dst = 10^(src / 20)
void vKYR_vAmpToDb (const float* src, float* dst, unsigned n);
void vKYR_vAmpToDb (const double* src, double* dst, unsigned n);
void vKYR_vDbToAmp (const float* src, float* dst, unsigned n);
void vKYR_vDbToAmp (const double* src, double* dst, unsigned n);
// dst = src^e, as exp(e ln src)
void vKYR_vPow (const float* src, float e, float* dst, unsigned n);
void vKYR_vPow (const double* src, double e, double* dst, unsigned n);
// dst = base^src
void vKYR_vPowBase (double base, const double* src, double* dst, unsigned n);
// cos, sin and atan of each element, through the C library's vector functions (a few units in the
// last place from the scalar ones)
void vKYR_vCos (const double* src, double* dst, unsigned n);
void vKYR_vSin (const double* src, double* dst, unsigned n);
void vKYR_vAtan (const double* src, double* dst, unsigned n);
void vKYR_vAtan (const float* src, float* dst, unsigned n);
// dst = s x frac(src / s): the remainder with the sign of src / s
void vKYR_vFmod (const double* src, double s, double* dst, unsigned n);
// dst = 1 / sqrt(1 + r^(2 order)), r = fc / f (high-pass) or f / fc (low-pass); order may be fractional
void vKYR_vButterworthMagnitude (float fc, float order, bool highPass, const float* f, float* dst, unsigned n);
void vKYR_vButterworthMagnitude (double fc, double order, bool highPass, const double* f, double* dst, unsigned n);
// x[i] = x[0] + ... + x[i], in place
void vKYR_vRunningSum (double* x, unsigned n);
// out[i] = a[2i] + b[2i]; with b = a + 1 and out = a it sums adjacent pairs in place
void vKYR_vAddStride2 (const double* a, const double* b, double* out, unsigned n);
// dst[i x dstStride] = src[i x srcStride] (unsigned 32-bit index products)
void vKYR_vCopyStrided (const float* src, unsigned srcStride, float* dst, unsigned dstStride, unsigned n);
void vKYR_vCopyStrided (const double* src, unsigned srcStride, double* dst, unsigned dstStride, unsigned n);
// out[i] = table[(int) idx[i]]; indexes must lie inside the table
void vKYR_vGather (const float* table, const float* idx, float* out, unsigned n);
void vKYR_vGather (const double* table, const double* idx, double* out, unsigned n);
// out[i] = sum over j < nTaps of x[i + j] x h[j x hStride]; x holds nOut + nTaps - 1 values.
// hStride -1 with h at the last tap is a convolution, +1 a correlation.
void vKYR_vConv (const float* x, const float* h, int hStride, float* out, unsigned nOut, unsigned nTaps);
void vKYR_vConv (const double* x, const double* h, int hStride, double* out, unsigned nOut, unsigned nTaps);
// linear interpolation of table at t = x x slope + offset, the range ratio giving the slope, clamped to
// the table ends (Extrapolated: continued with the first or last segment's slope); tableLen >= 2
void vKYR_vTableInterp (const float* x, KYRRange<float> from, KYRRange<float> to, const float* table,
                        unsigned tableLen, float* out, unsigned n);
void vKYR_vTableInterp (const double* x, KYRRange<double> from, KYRRange<double> to, const double* table,
                        unsigned tableLen, double* out, unsigned n);
void vKYR_vTableInterpExtrapolated (const float* x, KYRRange<float> from, KYRRange<float> to,
                                    const float* table, unsigned tableLen, float* out, unsigned n);
void vKYR_vTableInterpExtrapolated (const double* x, KYRRange<double> from, KYRRange<double> to,
                                    const double* table, unsigned tableLen, double* out, unsigned n);
// acc += a x b on packed spectra (element 0 holds the real DC and Nyquist bins, multiplied separately)
void vKYR_vComplexMulAccPacked (const float* ar, const float* ai, const float* br, const float* bi, float* accRe,
                                float* accIm, unsigned n);
// acc1 += w x x1 and acc2 += w x x2 on packed spectra
void vKYR_vComplexDualMulAccPacked (const float* x1Re, const float* x1Im, const float* x2Re, const float* x2Im,
                                    const float* wRe, const float* wIm, float* acc1Re, float* acc1Im,
                                    float* acc2Re, float* acc2Im, unsigned n);
// The forms above summed over `count` terms in one pass, term j's spectra starting j strides after the
// given ones: the same sums as `count` successive calls. The accumulators share no element with an input.
void vKYR_vComplexMulAccPackedRun (const float* ar, const float* ai, std::ptrdiff_t aStride, const float* br,
                                   const float* bi, std::ptrdiff_t bStride, unsigned count, float* accRe,
                                   float* accIm, unsigned n);
void vKYR_vComplexDualMulAccPackedRun (const float* x1Re, const float* x1Im, const float* x2Re, const float* x2Im,
                                       std::ptrdiff_t xStride, const float* wRe, const float* wIm,
                                       std::ptrdiff_t wStride, unsigned count, float* acc1Re, float* acc1Im,
                                       float* acc2Re, float* acc2Im, unsigned n);
// n - n % block (truncating remainder): the vector main-loop length of the kernel bodies
int vKYR_floorToMultiple (int block, int n);
