#pragma once
// vKYR_FFT: the fixed-size fast Fourier transforms of the DSP library. A holder owns the transform
// memory of one power-of-two size, all made in its constructor (plans included, never on the audio
// thread); process() allocates nothing. Real transforms use the packed split spectrum re[N/2],
// im[N/2] with re[0] = DC and im[0] = Nyquist; complex transforms work on split arrays. Forward
// transforms are unscaled (X[k] = sum x[n] e^(-2 pi i k n / N)), inverse transforms divide by N.
// A holder is used by one thread at a time; holders are independent of each other.

#include "platform/FourierTransform.h"

#include <cstdint>
#include <memory>

namespace vKYR_FFT
{
// Size bookkeeping shared by every transform: order = log2 N, length = N.
template <typename T>
struct FFTDataBase
{
    // Throws std::runtime_error "vKYR_FFT: FFT length is not a power of two" unless length is a power
    // of two of at least 2.
    explicit FFTDataBase (unsigned length);
    virtual ~FFTDataBase() = default;

    FFTDataBase (const FFTDataBase&) = delete;
    FFTDataBase& operator= (const FFTDataBase&) = delete;

    std::int32_t order;
    std::int32_t length;
};

// kind 0: real transform (float, double); kind 1: complex transform on split arrays (double).
template <int kind, typename T>
struct FFTData;

template <typename T>
struct FFTData<0, T> : FFTDataBase<T>
{
    explicit FFTData (unsigned length) : FFTDataBase<T> (length), engine (length) {}
    kyr::platform::RealFourier<T> engine;
};

template <typename T>
struct FFTData<1, T> : FFTDataBase<T>
{
    explicit FFTData (unsigned length) : FFTDataBase<T> (length), engine (length) {}
    kyr::platform::SplitComplexFourier<T> engine;
};

// Real forward transform: src[N] -> re[N/2], im[N/2] (packed), unscaled.
template <typename T>
class Fwd_RtoC
{
public:
    explicit Fwd_RtoC (unsigned length) : mData (std::make_shared<FFTData<0, T>> (length)) {}
    Fwd_RtoC (const Fwd_RtoC&) = delete;
    Fwd_RtoC& operator= (const Fwd_RtoC&) = delete;

    void process (const T* src, T* re, T* im) { mData->engine.forward (src, re, im); }
    unsigned length() const { return unsigned (mData->length); }

private:
    template <typename>
    friend class Inv_CtoR;
    std::shared_ptr<FFTData<0, T>> mData;
};

// Real inverse transform: re[N/2], im[N/2] (packed) -> dst[N], divided by N.
template <typename T>
class Inv_CtoR
{
public:
    explicit Inv_CtoR (unsigned length) : mData (std::make_shared<FFTData<0, T>> (length)) {}
    // The inverse of a forward holder's size on that holder's transform memory and plans (the real
    // engine plans both directions): for an owner that runs the two in turn on one thread, never
    // both at once.
    explicit Inv_CtoR (const Fwd_RtoC<T>& forward) : mData (forward.mData) {}
    Inv_CtoR (const Inv_CtoR&) = delete;
    Inv_CtoR& operator= (const Inv_CtoR&) = delete;

    void process (const T* re, const T* im, T* dst) { mData->engine.inverse (re, im, dst); }
    unsigned length() const { return unsigned (mData->length); }

private:
    std::shared_ptr<FFTData<0, T>> mData;
};

// Complex forward transform on split arrays of N values, unscaled.
class Fwd_CtoC
{
public:
    explicit Fwd_CtoC (unsigned length) : mData (new FFTData<1, double> (length)) {}
    Fwd_CtoC (const Fwd_CtoC&) = delete;
    Fwd_CtoC& operator= (const Fwd_CtoC&) = delete;

    void process (const double* srcRe, const double* srcIm, double* dstRe, double* dstIm)
    {
        mData->engine.forward (srcRe, srcIm, dstRe, dstIm);
    }
    unsigned length() const { return unsigned (mData->length); }

private:
    std::unique_ptr<FFTData<1, double>> mData;
};

// Complex inverse transform on split arrays of N values, divided by N; may run in place.
class Inv_CtoC
{
public:
    explicit Inv_CtoC (unsigned length) : mData (new FFTData<1, double> (length)) {}
    Inv_CtoC (const Inv_CtoC&) = delete;
    Inv_CtoC& operator= (const Inv_CtoC&) = delete;

    void process (const double* srcRe, const double* srcIm, double* dstRe, double* dstIm)
    {
        mData->engine.inverse (srcRe, srcIm, dstRe, dstIm);
    }
    unsigned length() const { return unsigned (mData->length); }

private:
    std::unique_ptr<FFTData<1, double>> mData;
};

extern template struct FFTDataBase<float>;
extern template struct FFTDataBase<double>;
} // namespace vKYR_FFT
