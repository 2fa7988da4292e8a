#include "platform/FourierTransform.h"

#include <fftw3.h>

#include <cstring>
#include <mutex>
#include <stdexcept>

namespace kyr::platform
{
namespace
{
// FFTW's planner is not thread-safe; every plan is made and destroyed under this one lock, for both
// precisions. Execution of distinct plans needs no lock.
std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}

// FFTW_MEASURE times a few algorithms on the plan's own scratch arrays; the wisdom it gathers is kept
// for the process, so later objects of the same size plan quickly.
constexpr unsigned planFlags = FFTW_ESTIMATE;

template <typename T>
struct Fftw;

template <>
struct Fftw<double>
{
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    static Plan realForward (int n, double* in, Complex* out) { return fftw_plan_dft_r2c_1d (n, in, out, planFlags); }
    static Plan realInverse (int n, Complex* in, double* out) { return fftw_plan_dft_c2r_1d (n, in, out, planFlags); }
    static Plan complex (int n, Complex* inOut, int sign) { return fftw_plan_dft_1d (n, inOut, inOut, sign, planFlags); }
    static void runForward (void* p, double* in, double* out) { fftw_execute_dft_r2c (Plan (p), in, reinterpret_cast<Complex*> (out)); }
    static void runInverse (void* p, double* in, double* out) { fftw_execute_dft_c2r (Plan (p), reinterpret_cast<Complex*> (in), out); }
    static void runComplex (void* p, double* inOut) { auto* c = reinterpret_cast<Complex*> (inOut); fftw_execute_dft (Plan (p), c, c); }
    static void destroy (void* p) { fftw_destroy_plan (Plan (p)); }
    static bool aligned (const double* p) { return fftw_alignment_of (const_cast<double*> (p)) == 0; }
};

template <>
struct Fftw<float>
{
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    static Plan realForward (int n, float* in, Complex* out) { return fftwf_plan_dft_r2c_1d (n, in, out, planFlags); }
    static Plan realInverse (int n, Complex* in, float* out) { return fftwf_plan_dft_c2r_1d (n, in, out, planFlags); }
    static Plan complex (int n, Complex* inOut, int sign) { return fftwf_plan_dft_1d (n, inOut, inOut, sign, planFlags); }
    static void runForward (void* p, float* in, float* out) { fftwf_execute_dft_r2c (Plan (p), in, reinterpret_cast<Complex*> (out)); }
    static void runInverse (void* p, float* in, float* out) { fftwf_execute_dft_c2r (Plan (p), reinterpret_cast<Complex*> (in), out); }
    static void runComplex (void* p, float* inOut) { auto* c = reinterpret_cast<Complex*> (inOut); fftwf_execute_dft (Plan (p), c, c); }
    static void destroy (void* p) { fftwf_destroy_plan (Plan (p)); }
    static bool aligned (const float* p) { return fftwf_alignment_of (const_cast<float*> (p)) == 0; }
};

void checkLength (unsigned length)
{
    if (! isTransformLength (length))
        throw std::invalid_argument ("kyr::platform: transform length must be a power of two, at least 2");
}

template <typename T>
void destroyPlan (void*& plan) noexcept
{
    if (plan != nullptr)
    {
        std::lock_guard<std::mutex> lock (plannerMutex());
        Fftw<T>::destroy (plan);
        plan = nullptr;
    }
}

template <typename T>
void* checkedPlan (typename Fftw<T>::Plan plan)
{
    if (plan == nullptr)
        throw std::runtime_error ("kyr::platform: FFTW could not make a plan");
    return static_cast<void*> (plan);
}

} // namespace

bool isTransformLength (unsigned length) noexcept
{
    return length >= 2 && (length & (length - 1)) == 0;
}

//==============================================================================
template <typename T>
RealFourier<T>::RealFourier (unsigned length)
    : mLength ((checkLength (length), length)), mSpectrum (std::size_t (length) + 2), mSignal (length)
{
    std::lock_guard<std::mutex> lock (plannerMutex());
    const int n = int (length);
    auto* spectrum = reinterpret_cast<typename Fftw<T>::Complex*> (mSpectrum.data());
    mForwardPlan = checkedPlan<T> (Fftw<T>::realForward (n, mSignal.data(), spectrum));
    try
    {
        mInversePlan = checkedPlan<T> (Fftw<T>::realInverse (n, spectrum, mSignal.data()));
    }
    catch (...)
    {
        Fftw<T>::destroy (mForwardPlan);
        throw;
    }
}

template <typename T>
RealFourier<T>::~RealFourier()
{
    destroyPlan<T> (mForwardPlan);
    destroyPlan<T> (mInversePlan);
}

template <typename T>
void RealFourier<T>::forward (const T* src, T* re, T* im) noexcept
{
    T* in = const_cast<T*> (src); // r2c keeps its input
    if (! Fftw<T>::aligned (src))
    {
        std::memcpy (mSignal.data(), src, sizeof (T) * mLength);
        in = mSignal.data();
    }
    Fftw<T>::runForward (mForwardPlan, in, mSpectrum.data());

    // FFTW gives N/2 + 1 complex bins; the packed form keeps the real Nyquist bin in im[0].
    const T* s = mSpectrum.data();
    const unsigned half = mLength / 2;
    for (unsigned k = 0; k < half; ++k)
    {
        re[k] = s[2 * k];
        im[k] = s[2 * k + 1];
    }
    im[0] = s[mLength];
}

template <typename T>
void RealFourier<T>::inverse (const T* re, const T* im, T* dst) noexcept
{
    // 1/N is a power of two, so scaling the spectrum gives the same values as scaling the output
    T* s = mSpectrum.data();
    const unsigned half = mLength / 2;
    const T scale = T (1) / T (mLength);
    const T nyquist = im[0];
    for (unsigned k = 0; k < half; ++k)
    {
        s[2 * k] = re[k] * scale;
        s[2 * k + 1] = im[k] * scale;
    }
    s[1] = T (0);
    s[mLength] = nyquist * scale;
    s[mLength + 1] = T (0);

    if (Fftw<T>::aligned (dst))
        Fftw<T>::runInverse (mInversePlan, s, dst);
    else
    {
        Fftw<T>::runInverse (mInversePlan, s, mSignal.data());
        std::memcpy (dst, mSignal.data(), sizeof (T) * mLength);
    }
}

//==============================================================================
// FFTW's split-array plans may only run on arrays whose imaginary part lies at the same distance from
// the real part as at planning time, which callers' arrays do not guarantee; its interleaved plans are
// also its fastest. So the split data is interleaved into one buffer and transformed there in place.
template <typename T>
SplitComplexFourier<T>::SplitComplexFourier (unsigned length)
    : mLength ((checkLength (length), length)), mBuffer (2 * std::size_t (length))
{
    std::lock_guard<std::mutex> lock (plannerMutex());
    const int n = int (length);
    auto* buffer = reinterpret_cast<typename Fftw<T>::Complex*> (mBuffer.data());
    mForwardPlan = checkedPlan<T> (Fftw<T>::complex (n, buffer, FFTW_FORWARD));
    try
    {
        mInversePlan = checkedPlan<T> (Fftw<T>::complex (n, buffer, FFTW_BACKWARD));
    }
    catch (...)
    {
        Fftw<T>::destroy (mForwardPlan);
        throw;
    }
}

template <typename T>
SplitComplexFourier<T>::~SplitComplexFourier()
{
    destroyPlan<T> (mForwardPlan);
    destroyPlan<T> (mInversePlan);
}

template <typename T>
void SplitComplexFourier<T>::forward (const T* srcRe, const T* srcIm, T* dstRe, T* dstIm) noexcept
{
    T* b = mBuffer.data();
    for (unsigned i = 0; i < mLength; ++i)
    {
        b[2 * i] = srcRe[i];
        b[2 * i + 1] = srcIm[i];
    }
    Fftw<T>::runComplex (mForwardPlan, b);
    for (unsigned i = 0; i < mLength; ++i)
    {
        dstRe[i] = b[2 * i];
        dstIm[i] = b[2 * i + 1];
    }
}

template <typename T>
void SplitComplexFourier<T>::inverse (const T* srcRe, const T* srcIm, T* dstRe, T* dstIm) noexcept
{
    // 1/N is a power of two: scaling the input gives the same values as scaling the output
    const T scale = T (1) / T (mLength);
    T* b = mBuffer.data();
    for (unsigned i = 0; i < mLength; ++i)
    {
        b[2 * i] = srcRe[i] * scale;
        b[2 * i + 1] = srcIm[i] * scale;
    }
    Fftw<T>::runComplex (mInversePlan, b);
    for (unsigned i = 0; i < mLength; ++i)
    {
        dstRe[i] = b[2 * i];
        dstIm[i] = b[2 * i + 1];
    }
}

template class RealFourier<float>;
template class RealFourier<double>;
template class SplitComplexFourier<float>;
template class SplitComplexFourier<double>;
} // namespace kyr::platform
