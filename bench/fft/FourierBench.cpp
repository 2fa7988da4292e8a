// The FFT holders against FFTW called directly on the same sizes and planning flag: the difference is
// the cost of the packed split layout (one pass over the spectrum) and of the holder itself.
#include "platform/FourierWisdom.h"
#include "vector/KYRArray.h"
#include "vector/vKYR_FFT.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>

namespace
{
// A slow sine plus a weaker, faster cosine. The values depend on the index alone, so every run and
// both precisions start from the same signal.
template <typename T>
void fillSignal (T* x, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        x[i] = T (std::sin (0.01 * i) + 0.25 * std::cos (0.37 * i));
}

template <typename T>
void wrapperRealForward (benchmark::State& state)
{
    const unsigned n = unsigned (state.range (0));
    vKYR_FFT::Fwd_RtoC<T> fft (n);
    // The n / 2 + 1 bins of a real transform have no imaginary part at DC and Nyquist, so n
    // numbers hold the whole spectrum. For n = 256 that is 128 in re and 128 in im.
    KYRArray<T> x (n), re (n / 2), im (n / 2);
    fillSignal (x.data, n);
    for (auto _ : state)
    {
        fft.process (x.data, re.data, im.data);
        benchmark::DoNotOptimize (re.data);
    }
    state.SetItemsProcessed (state.iterations() * n);
}

// Range 1 = 1: the plans come from the wisdom kyr-fft-wisdom measured into the cache folder
// (KYR_FFT_WISDOM_DIR or the plug-in's own); 0: estimated plans, as before wisdom is imported.
template <typename T>
void wrapperRealRoundTrip (benchmark::State& state)
{
    const unsigned n = unsigned (state.range (0));
    const bool wisdom = state.range (1) != 0;
    // Wisdom affects only plans made after it is loaded, so this has to come before the two
    // holders are constructed.
    if (wisdom
        && kyr::platform::loadFourierWisdom (kyr::platform::fourierWisdomFolder(), false)
               != kyr::platform::FourierWisdomState::Imported)
    {
        // Without wisdom the row is reported as an error, rather than timing estimated plans under
        // the wisdom label. The return keeps the benchmark loop from being entered.
        state.SkipWithError ("no FFT wisdom: run kyr-fft-wisdom first");
        return;
    }
    vKYR_FFT::Fwd_RtoC<T> fwd (n);
    vKYR_FFT::Inv_CtoR<T> inv (n);
    kyr::platform::forgetFourierWisdom(); // the plans keep theirs; later benchmarks plan without
    KYRArray<T> x (n), re (n / 2), im (n / 2);
    fillSignal (x.data, n);
    for (auto _ : state)
    {
        fwd.process (x.data, re.data, im.data);
        inv.process (re.data, im.data, x.data);
        benchmark::DoNotOptimize (x.data);
    }
    // A round trip counts n items although it runs two transforms, so compare its rate with the
    // other round trips and not with the one-way rows.
    state.SetItemsProcessed (state.iterations() * n);
}

void wrapperComplexForward (benchmark::State& state)
{
    const unsigned n = unsigned (state.range (0));
    vKYR_FFT::Fwd_CtoC fft (n);
    // Complex input has no conjugate symmetry to exploit, so input and output need the full n
    // values in each part, twice the storage of the real case.
    KYRArray<double> re (n), im (n), outRe (n), outIm (n);
    fillSignal (re.data, n);
    fillSignal (im.data, n);
    for (auto _ : state)
    {
        fft.process (re.data, im.data, outRe.data, outIm.data);
        benchmark::DoNotOptimize (outRe.data);
    }
    state.SetItemsProcessed (state.iterations() * n);
}

// FFTW directly: r2c from an aligned array into its own N/2 + 1 interleaved bins, same planning flag.
void fftwRealForwardDouble (benchmark::State& state)
{
    const int n = int (state.range (0));
    // FFTW's own allocator gives the alignment its SIMD code needs. The plan made below depends on
    // that alignment.
    double* x = fftw_alloc_real (size_t (n));
    fftw_complex* out = fftw_alloc_complex (size_t (n / 2 + 1));
    // FFTW_ESTIMATE plans without touching the arrays. The measuring flags overwrite them, so keep
    // the fill after the planning if the flag changes.
    fftw_plan p = fftw_plan_dft_r2c_1d (n, x, out, FFTW_ESTIMATE);
    fillSignal (x, unsigned (n));
    for (auto _ : state)
    {
        // The new-array form of execute requires arrays with the same alignment and the same
        // in-place or out-of-place arrangement as those planned. An out-of-place r2c leaves x
        // intact, so every iteration transforms the same input.
        fftw_execute_dft_r2c (p, x, out);
        benchmark::DoNotOptimize (out);
    }
    state.SetItemsProcessed (state.iterations() * n);
    fftw_destroy_plan (p);
    fftw_free (x);
    fftw_free (out);
}

void fftwRealForwardFloat (benchmark::State& state)
{
    const int n = int (state.range (0));
    float* x = fftwf_alloc_real (size_t (n));
    // Single precision uses the separate fftwf_ functions and types. A plan, array or free call
    // from one family must not be combined with the other.
    fftwf_complex* out = fftwf_alloc_complex (size_t (n / 2 + 1));
    fftwf_plan p = fftwf_plan_dft_r2c_1d (n, x, out, FFTW_ESTIMATE);
    fillSignal (x, unsigned (n));
    for (auto _ : state)
    {
        fftwf_execute_dft_r2c (p, x, out);
        benchmark::DoNotOptimize (out);
    }
    state.SetItemsProcessed (state.iterations() * n);
    fftwf_destroy_plan (p);
    fftwf_free (x);
    fftwf_free (out);
}

void fftwRealRoundTripFloat (benchmark::State& state)
{
    const int n = int (state.range (0));
    float* x = fftwf_alloc_real (size_t (n));
    fftwf_complex* out = fftwf_alloc_complex (size_t (n / 2 + 1));
    fftwf_plan f = fftwf_plan_dft_r2c_1d (n, x, out, FFTW_ESTIMATE);
    // The length passed to the c2r plan is the real length n, not the n / 2 + 1 bins it reads.
    fftwf_plan b = fftwf_plan_dft_c2r_1d (n, out, x, FFTW_ESTIMATE);
    fillSignal (x, unsigned (n));
    for (auto _ : state)
    {
        fftwf_execute_dft_r2c (f, x, out);
        // A c2r transform may destroy its input. That does not matter here, because the next
        // forward transform writes out afresh.
        fftwf_execute_dft_c2r (b, out, x);
        benchmark::DoNotOptimize (x);
    }
    state.SetItemsProcessed (state.iterations() * n);
    fftwf_destroy_plan (f);
    fftwf_destroy_plan (b);
    fftwf_free (x);
    fftwf_free (out);
}

void fftwRealRoundTripDouble (benchmark::State& state)
{
    const int n = int (state.range (0));
    double* x = fftw_alloc_real (size_t (n));
    fftw_complex* out = fftw_alloc_complex (size_t (n / 2 + 1));
    fftw_plan f = fftw_plan_dft_r2c_1d (n, x, out, FFTW_ESTIMATE);
    // Both directions are planned before x is filled and share the same two arrays, so the pair
    // runs out of place between x and out.
    fftw_plan b = fftw_plan_dft_c2r_1d (n, out, x, FFTW_ESTIMATE);
    fillSignal (x, unsigned (n));
    for (auto _ : state)
    {
        fftw_execute_dft_r2c (f, x, out);
        fftw_execute_dft_c2r (b, out, x);
        benchmark::DoNotOptimize (x);
    }
    state.SetItemsProcessed (state.iterations() * n);
    fftw_destroy_plan (f);
    fftw_destroy_plan (b);
    fftw_free (x);
    fftw_free (out);
}

// FFTW's own split-array complex transform, the direct equivalent of the engine's complex call.
void fftwSplitComplexForward (benchmark::State& state)
{
    const int n = int (state.range (0));
    double* re = fftw_alloc_real (size_t (n));
    double* im = fftw_alloc_real (size_t (n));
    double* outRe = fftw_alloc_real (size_t (n));
    double* outIm = fftw_alloc_real (size_t (n));
    // Length n with input and output strides of 1, meaning contiguous real and imaginary arrays.
    fftw_iodim dim { n, 1, 1 };
    // Rank 1 with no outer loop dimensions (0, nullptr) is one single transform. The split
    // interface takes no sign argument: it computes the forward transform, and swapping the real
    // and imaginary arrays would give the backward one.
    fftw_plan p = fftw_plan_guru_split_dft (1, &dim, 0, nullptr, re, im, outRe, outIm, FFTW_ESTIMATE);
    fillSignal (re, unsigned (n));
    fillSignal (im, unsigned (n));
    for (auto _ : state)
    {
        fftw_execute_split_dft (p, re, im, outRe, outIm);
        benchmark::DoNotOptimize (outRe);
    }
    state.SetItemsProcessed (state.iterations() * n);
    fftw_destroy_plan (p);
    for (double* a : { re, im, outRe, outIm })
        fftw_free (a);
}
} // namespace

// Steps by a factor of 4, which gives 256, 1024, 4096 and 16384.
#define KYR_FFT_SIZES RangeMultiplier (4)->Range (256, 16384)
BENCHMARK (fftwRealForwardFloat)->KYR_FFT_SIZES;
BENCHMARK (wrapperRealForward<float>)->KYR_FFT_SIZES;
BENCHMARK (fftwRealForwardDouble)->KYR_FFT_SIZES;
BENCHMARK (wrapperRealForward<double>)->KYR_FFT_SIZES;
BENCHMARK (fftwRealRoundTripFloat)->KYR_FFT_SIZES;
// Five sizes, each with wisdom off and on, make ten rows. Size 32768 has no direct FFTW row to set
// against it, since KYR_FFT_SIZES ends at 16384.
BENCHMARK (wrapperRealRoundTrip<float>)->ArgsProduct ({ { 256, 1024, 4096, 16384, 32768 }, { 0, 1 } });
BENCHMARK (fftwRealRoundTripDouble)->KYR_FFT_SIZES;
BENCHMARK (wrapperRealRoundTrip<double>)->ArgsProduct ({ { 256, 1024, 4096, 16384, 32768 }, { 0, 1 } });
BENCHMARK (fftwSplitComplexForward)->KYR_FFT_SIZES;
BENCHMARK (wrapperComplexForward)->KYR_FFT_SIZES;
