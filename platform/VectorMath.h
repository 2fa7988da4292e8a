#pragma once
// Element-wise maths and small signal operations on float and double arrays: plain loops compiled
// without fast-math, so NaN, infinity and signed zero follow IEEE rules and the C library's functions.
// Conventions: inputs, scalars, outputs, then the element count n; an output may be the same array as
// an input (not a partial overlap); n = 0 writes nothing. Nothing allocates; all functions are reentrant.
// Every template is instantiated for float and double only.

namespace kyr::platform
{
// dst = ln(src), e^src, src^exponent, sin, cos, atan, 1 / sqrt(src), sqrt(src), |src|
template <typename T> void naturalLog (const T* src, T* dst, unsigned n) noexcept;
template <typename T> void exponential (const T* src, T* dst, unsigned n) noexcept;
template <typename T> void power (const T* src, T exponent, T* dst, unsigned n) noexcept;
template <typename T> void sine (const T* src, T* dst, unsigned n) noexcept;
template <typename T> void cosine (const T* src, T* dst, unsigned n) noexcept;
template <typename T> void arcTangent (const T* src, T* dst, unsigned n) noexcept;
template <typename T> void inverseSquareRoot (const T* src, T* dst, unsigned n) noexcept;
template <typename T> void squareRoot (const T* src, T* dst, unsigned n) noexcept;
template <typename T> void absoluteValue (const T* src, T* dst, unsigned n) noexcept;

// sinDst = sin(src), cosDst = cos(src); either output may be src.
template <typename T> void sineCosine (const T* src, T* sinDst, T* cosDst, unsigned n) noexcept;

// dst = src - trunc(src): the fractional part, with the sign of src.
template <typename T> void fractionalPart (const T* src, T* dst, unsigned n) noexcept;

// Sum of a[i] x b[i], and sum of src[i]; float arrays are summed in double and rounded once.
template <typename T> T dotProduct (const T* a, const T* b, unsigned n) noexcept;
template <typename T> T sum (const T* src, unsigned n) noexcept;

// dst = src / c;  dst = num / den;  dst = c - src;  dst = p > q ? p : q (a NaN in either gives q)
template <typename T> void divideByConstant (const T* src, T c, T* dst, unsigned n) noexcept;
template <typename T> void divide (const T* num, const T* den, T* dst, unsigned n) noexcept;
template <typename T> void reverseSubtract (const T* src, T c, T* dst, unsigned n) noexcept;
template <typename T> void maximumEvery (const T* p, const T* q, T* dst, unsigned n) noexcept;

// raiseBelow: dst = level where src < level, else src.
// replaceOutside: dst = lowValue where src < lowLevel, highValue where src > highLevel, else src.
// A NaN compares false both ways and passes through both.
template <typename T> void raiseBelow (const T* src, T level, T* dst, unsigned n) noexcept;
template <typename T>
void replaceOutside (const T* src, T lowLevel, T lowValue, T highLevel, T highValue, T* dst, unsigned n) noexcept;

// dst[i] = offset + i x step (a float ramp is computed in double and rounded once per element).
template <typename T> void slope (T offset, T step, T* dst, unsigned n) noexcept;
template <typename T> void reverseInPlace (T* data, unsigned n) noexcept;

// Precision conversions; double to float rounds to nearest (values beyond float's range become infinite).
void convert (const double* src, float* dst, unsigned n) noexcept;
void convert (const float* src, double* dst, unsigned n) noexcept;
} // namespace kyr::platform
