#pragma once
// Fast Fourier transforms of one power-of-two length over FFTW: a real transform on the packed split
// spectrum (re[N/2], im[N/2], re[0] = DC bin, im[0] = Nyquist bin) and a complex transform on split
// arrays. Forward transforms are unscaled (X[k] = sum x[n] e^(-2 pi i k n / N)), inverse transforms
// divide by N. All memory and every FFTW plan is made in the constructor, under one process-wide
// planner lock; forward() and inverse() allocate nothing, lock nothing and may run on the audio thread.
// An object is used by one thread at a time (it owns scratch memory); different objects are independent.

#include "platform/AlignedMemory.h"

namespace kyr::platform
{
// True for 2, 4, 8, ...: the lengths the transforms accept.
bool isTransformLength (unsigned length) noexcept;

template <typename T>
class RealFourier
{
public:
    // Throws std::invalid_argument for a length that is not a power of two of at least 2, and
    // std::bad_alloc / std::runtime_error when memory or a plan cannot be made.
    explicit RealFourier (unsigned length);
    ~RealFourier();
    RealFourier (const RealFourier&) = delete;
    RealFourier& operator= (const RealFourier&) = delete;

    unsigned length() const noexcept { return mLength; }

    // src[N] -> re[N/2], im[N/2]. The outputs may overlap src: src is read completely first.
    void forward (const T* src, T* re, T* im) noexcept;
    // re[N/2], im[N/2] -> dst[N], divided by N. dst may overlap the inputs.
    void inverse (const T* re, const T* im, T* dst) noexcept;

private:
    unsigned mLength;
    AlignedBlock<T> mSpectrum; // N/2 + 1 interleaved complex bins, FFTW's layout
    AlignedBlock<T> mSignal;   // N reals: staging for callers' arrays FFTW cannot take directly
    void* mForwardPlan = nullptr;
    void* mInversePlan = nullptr;
};

template <typename T>
class SplitComplexFourier
{
public:
    // Same length rule and errors as RealFourier.
    explicit SplitComplexFourier (unsigned length);
    ~SplitComplexFourier();
    SplitComplexFourier (const SplitComplexFourier&) = delete;
    SplitComplexFourier& operator= (const SplitComplexFourier&) = delete;

    unsigned length() const noexcept { return mLength; }

    // (srcRe, srcIm)[N] -> (dstRe, dstIm)[N]. The inputs are read completely before the outputs are
    // written, so the arrays may be the same or overlap; they need no particular alignment.
    void forward (const T* srcRe, const T* srcIm, T* dstRe, T* dstIm) noexcept;
    // As forward, with the opposite exponent sign and the result divided by N.
    void inverse (const T* srcRe, const T* srcIm, T* dstRe, T* dstIm) noexcept;

private:
    unsigned mLength;
    std::size_t mStride;
    AlignedBlock<T> mBlock; // input re, im, output re, im, mStride apart: the arrays every plan runs on
    void* mForwardPlan = nullptr;
    void* mInversePlan = nullptr;
};

// A real transform on FFTW's own interleaved spectrum (N/2 + 1 complex bins, 2 x (N/2 + 1) values,
// bin 0 = DC and bin N/2 = Nyquist with zero imaginary parts), unscaled both ways, for callers that
// work on that layout (the sample-rate converter's filter banks): no packing, no scaling pass. Lengths
// 2^k and 3 x 2^k (at least 2), so a block can fit a call's length more closely than a power of two.
template <typename T>
class InterleavedRealFourier
{
public:
    // Throws std::invalid_argument for other lengths; std::bad_alloc / std::runtime_error as RealFourier.
    explicit InterleavedRealFourier (unsigned length);
    ~InterleavedRealFourier();
    InterleavedRealFourier (const InterleavedRealFourier&) = delete;
    InterleavedRealFourier& operator= (const InterleavedRealFourier&) = delete;

    unsigned length() const noexcept { return mLength; }
    static bool acceptsLength (unsigned length) noexcept;

    // src[N] -> spectrum[N + 2], unscaled. The arrays must not overlap.
    void forward (const T* src, T* spectrum) noexcept;
    // spectrum[N + 2] -> dst[N], unscaled (N times the inverse transform). Overwrites the spectrum;
    // the arrays must not overlap.
    void inverse (T* spectrum, T* dst) noexcept;

private:
    unsigned mLength;
    AlignedBlock<T> mSpectrum; // the planning arrays, and staging for unaligned caller arrays
    AlignedBlock<T> mSignal;
    void* mForwardPlan = nullptr;
    void* mInversePlan = nullptr;
};

extern template class InterleavedRealFourier<float>;
extern template class InterleavedRealFourier<double>;
extern template class RealFourier<float>;
extern template class RealFourier<double>;
extern template class SplitComplexFourier<float>;
extern template class SplitComplexFourier<double>;
} // namespace kyr::platform
