#include "platform/FourierTransform.h"

#include "platform/FourierWisdom.h"

#include <fftw3.h>
#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace kyr::platform
{
namespace
{
// FFTW's planner is not thread-safe; every plan is made and destroyed under this one lock, for both
// precisions, and wisdom is imported under it too. Execution of distinct plans needs no lock.
std::mutex& plannerMutex()
{
    return fourierPlannerMutex();
}

// FFTW_MEASURE can find faster plans, but it spends 0.1 to 3 s per plan (measured here for 256 to
// 65536 points) timing candidates, which every plug-in instance built with new sizes would wait for.
// So plans are estimated here, and measured ones come from wisdom computed by another process
// (FourierWisdom.h): the planner uses wisdom of a more thorough mode for an estimate request.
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
    static Plan split (int n, double* ri, double* ii, double* ro, double* io)
    {
        fftw_iodim dim { n, 1, 1 };
        return fftw_plan_guru_split_dft (1, &dim, 0, nullptr, ri, ii, ro, io, planFlags);
    }
    static void runForward (void* p, double* in, double* out) { fftw_execute_dft_r2c (Plan (p), in, reinterpret_cast<Complex*> (out)); }
    static void runInverse (void* p, double* in, double* out) { fftw_execute_dft_c2r (Plan (p), reinterpret_cast<Complex*> (in), out); }
    static void run (void* p) { fftw_execute (Plan (p)); }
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
    static Plan split (int n, float* ri, float* ii, float* ro, float* io)
    {
        fftwf_iodim dim { n, 1, 1 };
        return fftwf_plan_guru_split_dft (1, &dim, 0, nullptr, ri, ii, ro, io, planFlags);
    }
    static void runForward (void* p, float* in, float* out) { fftwf_execute_dft_r2c (Plan (p), in, reinterpret_cast<Complex*> (out)); }
    static void runInverse (void* p, float* in, float* out) { fftwf_execute_dft_c2r (Plan (p), reinterpret_cast<Complex*> (in), out); }
    static void run (void* p) { fftwf_execute (Plan (p)); }
    static void destroy (void* p) { fftwf_destroy_plan (Plan (p)); }
    static bool aligned (const float* p) { return fftwf_alignment_of (const_cast<float*> (p)) == 0; }
};

// Splits interleaved pairs p[2k], p[2k+1] into a[k], b[k] for k < count (p aligned).
void unzipSse (const float* p, float* a, float* b, unsigned count) noexcept
{
    unsigned k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m128 lo = _mm_load_ps (p + 2 * k), hi = _mm_load_ps (p + 2 * k + 4);
        _mm_storeu_ps (a + k, _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (b + k, _mm_shuffle_ps (lo, hi, _MM_SHUFFLE (3, 1, 3, 1)));
    }
    for (; k < count; ++k)
    {
        a[k] = p[2 * k];
        b[k] = p[2 * k + 1];
    }
}

void unzipSse (const double* p, double* a, double* b, unsigned count) noexcept
{
    unsigned k = 0;
    for (; k + 2 <= count; k += 2)
    {
        const __m128d lo = _mm_load_pd (p + 2 * k), hi = _mm_load_pd (p + 2 * k + 2);
        _mm_storeu_pd (a + k, _mm_unpacklo_pd (lo, hi));
        _mm_storeu_pd (b + k, _mm_unpackhi_pd (lo, hi));
    }
    for (; k < count; ++k)
    {
        a[k] = p[2 * k];
        b[k] = p[2 * k + 1];
    }
}

// p[2k] = a[k] x scale, p[2k+1] = b[k] x scale for k < count (p aligned).
void zipSse (const float* a, const float* b, float scale, float* p, unsigned count) noexcept
{
    unsigned k = 0;
    const __m128 s = _mm_set1_ps (scale);
    for (; k + 4 <= count; k += 4)
    {
        const __m128 x = _mm_mul_ps (_mm_loadu_ps (a + k), s), y = _mm_mul_ps (_mm_loadu_ps (b + k), s);
        _mm_store_ps (p + 2 * k, _mm_unpacklo_ps (x, y));
        _mm_store_ps (p + 2 * k + 4, _mm_unpackhi_ps (x, y));
    }
    for (; k < count; ++k)
    {
        p[2 * k] = a[k] * scale;
        p[2 * k + 1] = b[k] * scale;
    }
}

void zipSse (const double* a, const double* b, double scale, double* p, unsigned count) noexcept
{
    unsigned k = 0;
    const __m128d s = _mm_set1_pd (scale);
    for (; k + 2 <= count; k += 2)
    {
        const __m128d x = _mm_mul_pd (_mm_loadu_pd (a + k), s), y = _mm_mul_pd (_mm_loadu_pd (b + k), s);
        _mm_store_pd (p + 2 * k, _mm_unpacklo_pd (x, y));
        _mm_store_pd (p + 2 * k + 2, _mm_unpackhi_pd (x, y));
    }
    for (; k < count; ++k)
    {
        p[2 * k] = a[k] * scale;
        p[2 * k + 1] = b[k] * scale;
    }
}

// The same with 256-bit vectors where the processor has them: this pass is the whole cost of the
// packed layout, and the wider form takes about a third off it.
__attribute__ ((target ("avx"))) void unzipAvx (const float* p, float* a, float* b, unsigned count) noexcept
{
    unsigned k = 0;
    for (; k + 8 <= count; k += 8)
    {
        const __m256 lo = _mm256_load_ps (p + 2 * k), hi = _mm256_load_ps (p + 2 * k + 8);
        const __m256 x = _mm256_permute2f128_ps (lo, hi, 0x20), y = _mm256_permute2f128_ps (lo, hi, 0x31);
        _mm256_storeu_ps (a + k, _mm256_shuffle_ps (x, y, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm256_storeu_ps (b + k, _mm256_shuffle_ps (x, y, _MM_SHUFFLE (3, 1, 3, 1)));
    }
    _mm256_zeroupper(); // leave no dirty upper halves to the legacy-SSE code after us
    unzipSse (p + 2 * k, a + k, b + k, count - k);
}

__attribute__ ((target ("avx"))) void unzipAvx (const double* p, double* a, double* b, unsigned count) noexcept
{
    unsigned k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m256d lo = _mm256_load_pd (p + 2 * k), hi = _mm256_load_pd (p + 2 * k + 4);
        const __m256d x = _mm256_permute2f128_pd (lo, hi, 0x20), y = _mm256_permute2f128_pd (lo, hi, 0x31);
        _mm256_storeu_pd (a + k, _mm256_unpacklo_pd (x, y));
        _mm256_storeu_pd (b + k, _mm256_unpackhi_pd (x, y));
    }
    _mm256_zeroupper(); // leave no dirty upper halves to the legacy-SSE code after us
    unzipSse (p + 2 * k, a + k, b + k, count - k);
}

__attribute__ ((target ("avx"))) void zipAvx (const float* a, const float* b, float scale, float* p, unsigned count) noexcept
{
    unsigned k = 0;
    const __m256 s = _mm256_set1_ps (scale);
    for (; k + 8 <= count; k += 8)
    {
        const __m256 x = _mm256_mul_ps (_mm256_loadu_ps (a + k), s), y = _mm256_mul_ps (_mm256_loadu_ps (b + k), s);
        const __m256 u = _mm256_unpacklo_ps (x, y), v = _mm256_unpackhi_ps (x, y);
        _mm256_store_ps (p + 2 * k, _mm256_permute2f128_ps (u, v, 0x20));
        _mm256_store_ps (p + 2 * k + 8, _mm256_permute2f128_ps (u, v, 0x31));
    }
    _mm256_zeroupper();
    zipSse (a + k, b + k, scale, p + 2 * k, count - k);
}

__attribute__ ((target ("avx"))) void zipAvx (const double* a, const double* b, double scale, double* p, unsigned count) noexcept
{
    unsigned k = 0;
    const __m256d s = _mm256_set1_pd (scale);
    for (; k + 4 <= count; k += 4)
    {
        const __m256d x = _mm256_mul_pd (_mm256_loadu_pd (a + k), s), y = _mm256_mul_pd (_mm256_loadu_pd (b + k), s);
        const __m256d u = _mm256_unpacklo_pd (x, y), v = _mm256_unpackhi_pd (x, y);
        _mm256_store_pd (p + 2 * k, _mm256_permute2f128_pd (u, v, 0x20));
        _mm256_store_pd (p + 2 * k + 4, _mm256_permute2f128_pd (u, v, 0x31));
    }
    _mm256_zeroupper();
    zipSse (a + k, b + k, scale, p + 2 * k, count - k);
}

bool processorHasAvx() noexcept
{
    static const bool has = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();
    return has;
}

template <typename T>
void unzip (const T* p, T* a, T* b, unsigned count) noexcept
{
    if (processorHasAvx())
        unzipAvx (p, a, b, count);
    else
        unzipSse (p, a, b, count);
}

template <typename T>
void zip (const T* a, const T* b, T scale, T* p, unsigned count) noexcept
{
    if (processorHasAvx())
        zipAvx (a, b, scale, p, count);
    else
        zipSse (a, b, scale, p, count);
}

// Elements from one planning array to the next: at least n, keeping every array on memoryAlignment.
template <typename T>
std::size_t stagingStride (unsigned n) noexcept
{
    constexpr std::size_t perLine = memoryAlignment / sizeof (T);
    return (std::size_t (n) + perLine - 1) / perLine * perLine;
}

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

// The out-of-place real forward and inverse plans of length n between signal (n values) and spectrum
// (n + 2), under the planner lock, with any wisdom a background build has finished since.
template <typename T>
void makeRealPlans (unsigned length, T* signal, T* spectrumValues, void*& forwardPlan, void*& inversePlan)
{
    std::lock_guard<std::mutex> lock (plannerMutex());
    importLateFourierWisdom();
    const int n = int (length);
    auto* spectrum = reinterpret_cast<typename Fftw<T>::Complex*> (spectrumValues);
    forwardPlan = checkedPlan<T> (Fftw<T>::realForward (n, signal, spectrum));
    try
    {
        inversePlan = checkedPlan<T> (Fftw<T>::realInverse (n, spectrum, signal));
    }
    catch (...)
    {
        Fftw<T>::destroy (forwardPlan);
        forwardPlan = nullptr;
        throw;
    }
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
    processorHasAvx(); // settle the check here rather than on the first transform
    makeRealPlans<T> (length, mSignal.data(), mSpectrum.data(), mForwardPlan, mInversePlan);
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
    const T nyquist = mSpectrum[mLength];
    unzip (mSpectrum.data(), re, im, mLength / 2);
    im[0] = nyquist;
}

template <typename T>
void RealFourier<T>::inverse (const T* re, const T* im, T* dst) noexcept
{
    // 1/N is a power of two, so scaling the spectrum gives the same values as scaling the output
    T* s = mSpectrum.data();
    const T scale = T (1) / T (mLength);
    const T nyquist = im[0];
    zip (re, im, scale, s, mLength / 2);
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
// FFTW's split-array plans may only run on arrays whose imaginary part lies at the planned distance
// from the real part (and at the planned alignment). So the caller's arrays are copied into the
// planning arrays and every plan runs on exactly the arrays it was made for. FFTW's split transform
// has one exponent sign; the inverse is the forward transform with real and imaginary parts exchanged
// on both sides, which is a layout of its own (imaginary part before the real part) and gets its own
// plan. Any caller arrays work: unaligned, in place or overlapping, since the inputs are read first.
template <typename T>
SplitComplexFourier<T>::SplitComplexFourier (unsigned length)
    : mLength ((checkLength (length), length)), mStride (stagingStride<T> (length)), mBlock (4 * mStride)
{
    std::lock_guard<std::mutex> lock (plannerMutex());
    importLateFourierWisdom();
    const int n = int (length);
    T* b = mBlock.data();
    const std::size_t s = mStride;
    mForwardPlan = checkedPlan<T> (Fftw<T>::split (n, b, b + s, b + 2 * s, b + 3 * s));
    try
    {
        mInversePlan = checkedPlan<T> (Fftw<T>::split (n, b + s, b, b + 3 * s, b + 2 * s));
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
    T* b = mBlock.data();
    std::memcpy (b, srcRe, sizeof (T) * mLength);
    std::memcpy (b + mStride, srcIm, sizeof (T) * mLength);
    Fftw<T>::run (mForwardPlan);
    std::memcpy (dstRe, b + 2 * mStride, sizeof (T) * mLength);
    std::memcpy (dstIm, b + 3 * mStride, sizeof (T) * mLength);
}

template <typename T>
void SplitComplexFourier<T>::inverse (const T* srcRe, const T* srcIm, T* dstRe, T* dstIm) noexcept
{
    T* b = mBlock.data();
    std::memcpy (b, srcRe, sizeof (T) * mLength);
    std::memcpy (b + mStride, srcIm, sizeof (T) * mLength);
    Fftw<T>::run (mInversePlan);
    const T scale = T (1) / T (mLength);
    const T* outRe = b + 2 * mStride;
    const T* outIm = b + 3 * mStride;
    for (unsigned i = 0; i < mLength; ++i)
        dstRe[i] = outRe[i] * scale;
    for (unsigned i = 0; i < mLength; ++i)
        dstIm[i] = outIm[i] * scale;
}

//==============================================================================
template <typename T>
bool InterleavedRealFourier<T>::acceptsLength (unsigned length) noexcept
{
    return isTransformLength (length) || (length % 3 == 0 && length >= 6 && isTransformLength (length / 3));
}

template <typename T>
InterleavedRealFourier<T>::InterleavedRealFourier (unsigned length)
    : mLength (length), mSpectrum (std::size_t (length) + 2), mSignal (length)
{
    if (! acceptsLength (length))
        throw std::invalid_argument ("kyr::platform: interleaved real transform length must be 2^k or 3 x 2^k, at least 2");
    makeRealPlans<T> (length, mSignal.data(), mSpectrum.data(), mForwardPlan, mInversePlan);
}

template <typename T>
InterleavedRealFourier<T>::~InterleavedRealFourier()
{
    destroyPlan<T> (mForwardPlan);
    destroyPlan<T> (mInversePlan);
}

// The plans were made out of place on aligned arrays; FFTW runs them on other arrays of the same
// alignment, so only unaligned caller arrays go through the planning arrays.
template <typename T>
void InterleavedRealFourier<T>::forward (const T* src, T* spectrum) noexcept
{
    T* in = const_cast<T*> (src); // r2c keeps its input
    if (! Fftw<T>::aligned (src))
    {
        std::memcpy (mSignal.data(), src, sizeof (T) * mLength);
        in = mSignal.data();
    }
    if (Fftw<T>::aligned (spectrum))
        Fftw<T>::runForward (mForwardPlan, in, spectrum);
    else
    {
        Fftw<T>::runForward (mForwardPlan, in, mSpectrum.data());
        std::memcpy (spectrum, mSpectrum.data(), sizeof (T) * (mLength + 2));
    }
}

template <typename T>
void InterleavedRealFourier<T>::inverse (T* spectrum, T* dst) noexcept
{
    T* in = spectrum;
    if (! Fftw<T>::aligned (spectrum))
    {
        std::memcpy (mSpectrum.data(), spectrum, sizeof (T) * (mLength + 2));
        in = mSpectrum.data();
    }
    if (Fftw<T>::aligned (dst))
        Fftw<T>::runInverse (mInversePlan, in, dst);
    else
    {
        Fftw<T>::runInverse (mInversePlan, in, mSignal.data());
        std::memcpy (dst, mSignal.data(), sizeof (T) * mLength);
    }
}

template class InterleavedRealFourier<float>;
template class InterleavedRealFourier<double>;
template class RealFourier<float>;
template class RealFourier<double>;
template class SplitComplexFourier<float>;
template class SplitComplexFourier<double>;
} // namespace kyr::platform
