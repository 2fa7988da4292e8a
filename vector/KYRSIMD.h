#pragma once
// KYRSIMD: the array-kernel interface through which all array arithmetic of the system runs.
// One implementation per instruction set (KYRSSE41 .. KYRAVX512F); the process uses one object of
// them, reached through vKYR_simd() and chosen from the processor's instruction set on first use.
//
// Conventions of every operation: raw caller-owned arrays, an unsigned 32-bit count n (< 2^31),
// nothing checked, nothing allocated; an output may be the same array as an input but must not
// overlap it partly. Results are not bit-identical across the classes (vector width and fused
// multiply-add change rounding and the grouping of sums).

#include <complex>
#include <cstdint>
#include <memory>

// The split form of a complex array: two arrays of T.
template <typename T>
struct KYRSplitComplex
{
    T* re;
    T* im;
};

class KYRSIMD
{
public:
    // A new kernel object for the instruction-set level (see vKYR_instructionSetLevel) and the
    // FMA3 flag, owned by the caller; null when no implementation fits (level below 5).
    static KYRSIMD* create (int cpuLevel, bool hasFMA3);

    virtual void vBiquad (float* data, unsigned n, const float* coeffs, float* state, unsigned sections) const = 0;
    virtual void vBiquad (double* data, unsigned n, const double* coeffs, double* state, unsigned sections) const = 0;

    virtual unsigned alignment() const = 0;
    virtual bool isAligned (const float* p) const = 0;
    virtual bool isAligned (const double* p) const = 0;
    virtual unsigned doublesPerVector() const = 0;
    virtual unsigned floatsPerVector() const = 0;

    virtual void vMean (const double* x, double* out, unsigned n) const = 0;
    virtual void vMean (const float* x, float* out, unsigned n) const = 0;
    virtual void vMeanSquare (const double* x, double* out, unsigned n) const = 0;
    virtual void vMeanSquare (const float* x, float* out, unsigned n) const = 0;
    virtual void vSumOfSquares (const double* x, double* out, unsigned n) const = 0;
    virtual void vSumOfSquares (const float* x, float* out, unsigned n) const = 0;
    virtual void vScalarDiv (double s, const double* x, double* out, unsigned n) const = 0;
    virtual void vScalarDiv (float s, const float* x, float* out, unsigned n) const = 0;
    virtual void vAbs (const double* x, double* out, unsigned n) const = 0;
    virtual void vAbs (const float* x, float* out, unsigned n) const = 0;
    virtual void vAdd (const double* a, const double* b, double* out, unsigned n) const = 0;
    virtual void vAdd (const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vAddInPlace (const double* x, double* y, unsigned n) const = 0;
    virtual void vAddInPlace (const float* x, float* y, unsigned n) const = 0;
    virtual void vAddMul (const double* a, const double* b, const double* c, double* out, unsigned n) const = 0;
    virtual void vAddMul (const float* a, const float* b, const float* c, float* out, unsigned n) const = 0;
    virtual void vSplitComplex (const std::complex<double>* in, double* re, double* im, unsigned n) const = 0;
    virtual void vSplitComplex (const std::complex<float>* in, float* re, float* im, unsigned n) const = 0;
    virtual void vDeinterleave (const double* in, double* re, double* im, unsigned n) const = 0;
    virtual void vDeinterleave (const float* in, float* re, float* im, unsigned n) const = 0;
    virtual void vConv (const double* x, int xStride, const double* h, int hStride, double* out, int outStride,
                        unsigned nOut, unsigned nTaps) const = 0;
    virtual void vConv (const float* x, int xStride, const float* h, int hStride, float* out, int outStride,
                        unsigned nOut, unsigned nTaps) const = 0;
    virtual void vCopySign (const double* a, const double* b, double* out, unsigned n) const = 0;
    virtual void vCopySign (const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vCrossfade (const double* a, const double* b, const double* t, double* out, unsigned n) const = 0;
    virtual void vCrossfade (const float* a, const float* b, const float* t, float* out, unsigned n) const = 0;
    virtual void vDiv (const double* a, const double* b, double* out, unsigned n) const = 0;
    virtual void vDiv (const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vDot (const double* a, const double* b, double* out, unsigned n) const = 0;
    virtual void vDot (const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vDot2 (const double* a, const double* b, const double* c, double* out1, double* out2,
                        unsigned n) const = 0;
    virtual void vDot2 (const float* a, const float* b, const float* c, float* out1, float* out2,
                        unsigned n) const = 0;

    virtual unsigned denormalFlushBits() const = 0;
    virtual unsigned getMXCSR() const = 0;
    virtual void setMXCSR (unsigned value) const = 0;
    virtual void setFlushDenormals (bool on) const = 0;

    virtual void vClip (const double* x, double lo, double hi, double* out, unsigned n) const = 0;
    virtual void vClip (const float* x, float lo, float hi, float* out, unsigned n) const = 0;
    virtual void vZero (double* out, unsigned n) const = 0;
    virtual void vZero (float* out, unsigned n) const = 0;
    virtual void vCorrelateStrided (const double* x, int step, const double* h, unsigned nTaps, double* out,
                                    unsigned nOut) const = 0;
    virtual void vCorrelateStrided (const float* x, int step, const float* h, unsigned nTaps, float* out,
                                    unsigned nOut) const = 0;
    virtual void vCorrelateStrided2 (const double* x1, const double* x2, int step, const double* h, unsigned nTaps,
                                     double* out1, double* out2, unsigned nOut) const = 0;
    virtual void vCorrelateStrided2 (const float* x1, const float* x2, int step, const float* h, unsigned nTaps,
                                     float* out1, float* out2, unsigned nOut) const = 0;
    virtual void vFill (double* out, double v, unsigned n) const = 0;
    virtual void vFill (float* out, float v, unsigned n) const = 0;
    virtual void vFloor (const double* x, double* out, unsigned n) const = 0;
    virtual void vFloor (const float* x, float* out, unsigned n) const = 0;
    virtual void vFrac (const double* x, double* out, unsigned n) const = 0;
    virtual void vFrac (const float* x, float* out, unsigned n) const = 0;
    virtual void vQuadInterp (const double* table, const double* pos, double* out, unsigned n) const = 0;
    virtual void vQuadInterp (const float* table, const float* pos, float* out, unsigned n) const = 0;
    virtual void vMax (const double* a, const double* b, double* out, unsigned n) const = 0;
    virtual void vMax (const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vMaxMagnitude (const double* a, const double* b, double* out, unsigned n) const = 0;
    virtual void vMaxMagnitude (const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vSumDiff (const double* a, const double* b, double* sum, double* diff, unsigned n,
                           bool halve) const = 0;
    virtual void vSumDiff (const float* a, const float* b, float* sum, float* diff, unsigned n,
                           bool halve) const = 0;
    virtual void vMulInt (const std::int32_t* a, const double* b, std::int32_t* out, unsigned n) const = 0;
    virtual void vMulInt (const std::int32_t* a, const float* b, std::int32_t* out, unsigned n) const = 0;
    virtual void vMul (const double* a, const double* b, double* out, unsigned n) const = 0;
    virtual void vMul (const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vMulInPlace (const double* x, double* y, unsigned n) const = 0;
    virtual void vMulInPlace (const float* x, float* y, unsigned n) const = 0;
    virtual void vMulAdd (const double* a, const double* b, const double* c, double* out, unsigned n) const = 0;
    virtual void vMulAdd (const float* a, const float* b, const float* c, float* out, unsigned n) const = 0;
    virtual void vMul3 (const double* a, const double* b, const double* c, double* out, unsigned n) const = 0;
    virtual void vMul3 (const float* a, const float* b, const float* c, float* out, unsigned n) const = 0;
    virtual void vMulAddMul (const double* a, const double* b, const double* c, const double* d, double* out,
                             unsigned n) const = 0;
    virtual void vMulAddMul (const float* a, const float* b, const float* c, const float* d, float* out,
                             unsigned n) const = 0;
    virtual void vMulSubMul (const double* a, const double* b, const double* c, const double* d, double* out,
                             unsigned n) const = 0;
    virtual void vMulSubMul (const float* a, const float* b, const float* c, const float* d, float* out,
                             unsigned n) const = 0;
    virtual void vMulSub (const double* a, const double* b, const double* c, double* out, unsigned n) const = 0;
    virtual void vMulSub (const float* a, const float* b, const float* c, float* out, unsigned n) const = 0;
    virtual void vNeg (const double* x, double* out, unsigned n) const = 0;
    virtual void vNeg (const float* x, float* out, unsigned n) const = 0;
    virtual void vPoly (const double* x, const double* coeffs, unsigned m, double* out, unsigned n) const = 0;
    virtual void vPoly (const float* x, const float* coeffs, unsigned m, float* out, unsigned n) const = 0;
    virtual void vRecip (const double* x, double* out, unsigned n) const = 0;
    virtual void vRecip (const float* x, float* out, unsigned n) const = 0;
    virtual void vDivScalar (const double* x, double s, double* out, unsigned n) const = 0;
    virtual void vDivScalar (const float* x, float s, float* out, unsigned n) const = 0;
    virtual void vSplitSign (const double* x, double* pos, double* neg, unsigned n, bool negate) const = 0;
    virtual void vSplitSign (const float* x, float* pos, float* neg, unsigned n, bool negate) const = 0;
    virtual void vArgSort (const double* values, int* idx, unsigned n, bool ascending) const = 0;
    virtual void vArgSort (const float* values, int* idx, unsigned n, bool ascending) const = 0;
    virtual void vSub (const double* a, const double* b, double* out, unsigned n) const = 0;
    virtual void vSub (const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vAddScalar (const std::int32_t* src, std::int32_t s, std::int32_t* dst, unsigned n) const = 0;
    virtual void vAddScalar (const double* src, double s, double* dst, unsigned n) const = 0;
    virtual void vAddScalar (const float* src, float s, float* dst, unsigned n) const = 0;
    virtual void vMulScalar (const std::int32_t* src, std::int32_t s, std::int32_t* dst, unsigned n) const = 0;
    virtual void vMulScalar (const double* src, double s, double* dst, unsigned n) const = 0;
    virtual void vMulScalar (const float* src, float s, float* dst, unsigned n) const = 0;
    virtual void vMulScalarAdd (const double* a, double s, const double* b, double* out, unsigned n) const = 0;
    virtual void vMulScalarAdd (const float* a, float s, const float* b, float* out, unsigned n) const = 0;
    virtual void vScaleOffset (const double* x, double g, double o, double* out, unsigned n) const = 0;
    virtual void vScaleOffset (const float* x, float g, float o, float* out, unsigned n) const = 0;
    virtual void vWeightedSum (const double* a, double s1, const double* b, double s2, double* out,
                               unsigned n) const = 0;
    virtual void vWeightedSum (const float* a, float s1, const float* b, float s2, float* out, unsigned n) const = 0;
    virtual void vSubMul (const double* a, const double* b, const double* c, double* out, unsigned n) const = 0;
    virtual void vSubMul (const float* a, const float* b, const float* c, float* out, unsigned n) const = 0;
    virtual void vSubScale (const double* a, const double* b, double s, double* out, unsigned n) const = 0;
    virtual void vSubScale (const float* a, const float* b, float s, float* out, unsigned n) const = 0;
    virtual void vSquare (const double* x, double* out, unsigned n) const = 0;
    virtual void vSquare (const float* x, float* out, unsigned n) const = 0;
    virtual void vSquareInPlace (double* x, unsigned n) const = 0;
    virtual void vSquareInPlace (float* x, unsigned n) const = 0;
    virtual void vSwap (double* a, double* b, unsigned n) const = 0;
    virtual void vSwap (float* a, float* b, unsigned n) const = 0;
    virtual void vTableLookup (const double* x, double slope, double offset, const double* table,
                               unsigned tableLen, double* out, unsigned n) const = 0;
    virtual void vTableLookup (const float* x, float slope, float offset, const float* table,
                               unsigned tableLen, float* out, unsigned n) const = 0;
    virtual void vTableLookupExtrapolated (const double* x, double slope, double offset, const double* table,
                                           unsigned tableLen, double* out, unsigned n) const = 0;
    virtual void vTableLookupExtrapolated (const float* x, float slope, float offset, const float* table,
                                           unsigned tableLen, float* out, unsigned n) const = 0;
    virtual void vLowerBound (const double* x, double s, double* out, unsigned n) const = 0;
    virtual void vLowerBound (const float* x, float s, float* out, unsigned n) const = 0;
    virtual void vSignedThreshold (const double* x, double a, double b, double* out, unsigned n) const = 0;
    virtual void vSignedThreshold (const float* x, float a, float b, float* out, unsigned n) const = 0;
    virtual void vMinMagnitude (const double* x, double s, double* out, unsigned n) const = 0;
    virtual void vMinMagnitude (const float* x, float s, float* out, unsigned n) const = 0;
    virtual void vTriangle (const double* x, double a, double b, double* out, unsigned n) const = 0;
    virtual void vTriangle (const float* x, float a, float b, float* out, unsigned n) const = 0;
    virtual void vUnitTriangle (const double* x, double* out, unsigned n) const = 0;
    virtual void vUnitTriangle (const float* x, float* out, unsigned n) const = 0;

    virtual void vComplexAdd (const double* ar, const double* ai, const double* br, const double* bi,
                              double* outRe, double* outIm, unsigned n) const = 0;
    virtual void vComplexAdd (const float* ar, const float* ai, const float* br, const float* bi,
                              float* outRe, float* outIm, unsigned n) const = 0;
    virtual void vComplexMulInPlace (KYRSplitComplex<double>* a, const KYRSplitComplex<double>* b,
                                     unsigned n) const = 0;
    virtual void vComplexMulInPlace (KYRSplitComplex<float>* a, const KYRSplitComplex<float>* b,
                                     unsigned n) const = 0;
    virtual void vComplexMul (const KYRSplitComplex<double>* a, const KYRSplitComplex<double>* b,
                              KYRSplitComplex<double>* out, unsigned n) const = 0;
    virtual void vComplexMul (const KYRSplitComplex<float>* a, const KYRSplitComplex<float>* b,
                              KYRSplitComplex<float>* out, unsigned n) const = 0;
    virtual void vInterleavedComplexMul (const double* a, const double* b, double* out, unsigned n) const = 0;
    virtual void vInterleavedComplexMul (const float* a, const float* b, float* out, unsigned n) const = 0;
    virtual void vComplexMulAcc (const double* ar, const double* ai, const double* br, const double* bi,
                                 double* accRe, double* accIm, unsigned n) const = 0;
    virtual void vComplexMulAcc (const float* ar, const float* ai, const float* br, const float* bi,
                                 float* accRe, float* accIm, unsigned n) const = 0;
    virtual void vInterleavedComplexMulAcc (const double* a, const double* b, double* acc, unsigned n) const = 0;
    virtual void vInterleavedComplexMulAcc (const float* a, const float* b, float* acc, unsigned n) const = 0;
    virtual void vComplexDualMulAcc (const double* x1Re, const double* x1Im, const double* x2Re,
                                     const double* x2Im, const double* wRe, const double* wIm, double* acc1Re,
                                     double* acc1Im, double* acc2Re, double* acc2Im, unsigned n) const = 0;
    virtual void vComplexDualMulAcc (const float* x1Re, const float* x1Im, const float* x2Re, const float* x2Im,
                                     const float* wRe, const float* wIm, float* acc1Re, float* acc1Im,
                                     float* acc2Re, float* acc2Im, unsigned n) const = 0;

    virtual ~KYRSIMD() = default;
};

// The process-wide kernel object: created on first use (thread-safe) for this processor, never
// replaced, deleted at exit. Throws std::runtime_error "vKYR: CPU does not support SSE3" when the
// processor lacks SSE4.1 (and again on every later call), so creating whatever needs it fails cleanly.
KYRSIMD* vKYR_simd();

// The kernel object for a given level and FMA3 flag, or the exception vKYR_simd() throws when there
// is none. Kept apart from vKYR_simd() so the failure path can be exercised on any machine.
std::unique_ptr<KYRSIMD> vKYR_createSIMD (int cpuLevel, bool hasFMA3);
