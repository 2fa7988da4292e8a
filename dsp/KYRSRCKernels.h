#pragma once
// The sample-rate converter's inner loops for one instruction set, as a table of functions. Each set
// lives in a translation unit of its own, compiled with its own flags (KYRSRCKernelsSSE2.cpp for the
// x86-64 baseline, KYRSRCKernelsAVX2.cpp with AVX2 and FMA), so no code built for a wider set can run
// on a processor without it; kyrSRCKernels picks one by the processor's level.

template <typename T>
struct KYRSRCKernelTable
{
    const char* name;
    // values per vector; the row layout of upsampleRows is built for it
    unsigned width;

    // Polyphase up-sampling with the phase taps laid out in rows: block b of `rowWidth` outputs is
    // y[b x rowWidth + q] = sum over k < rowCount of rows[k x rowWidth + q] x x[b x step + k], rowWidth a
    // multiple of width. With step 1 a row holds tap k of every phase; with step p it covers p input
    // positions (p x factor = rowWidth), for factors below the vector width.
    void (*upsampleRows) (const T* rows, unsigned rowWidth, unsigned rowCount, const T* x, unsigned step, T* y,
                          unsigned blocks) noexcept;

    // Integer down-sampling: y[m] = sum over r < factor, k < phaseLength of
    // phases[r x phaseLength + k] x x[(m + k) x factor + r], m < count. Each phase's input stream is
    // gathered into streams (factor x (count + phaseLength - 1) values) first; samples at or beyond
    // `available` only meet the phases' zero padding and are taken as zero, never read.
    void (*decimateRows) (const T* phases, unsigned factor, unsigned phaseLength, const T* x, unsigned available,
                          T* streams, T* y, unsigned count) noexcept;

    // y[2i] = a[i], y[2i + 1] = b[i] for i < n; and back.
    void (*interleave2) (const T* a, const T* b, T* y, unsigned n) noexcept;
    void (*deinterleave2) (const T* x, T* a, T* b, unsigned n) noexcept;

    // Interleaved complex spectra of `values` values (pairs re, im): y = x h, or y += x h. The filter h
    // comes as hDup = (re, re) and hAlt = (-im, im) per bin, so a product needs one swap of x's pairs.
    void (*spectrumMul) (const T* x, const T* hDup, const T* hAlt, T* y, unsigned values) noexcept;
    void (*spectrumMulAdd) (const T* x, const T* hDup, const T* hAlt, T* y, unsigned values) noexcept;
};

// The widest table the given level allows (8 and FMA: AVX2; otherwise SSE2); without arguments, the
// processor's.
template <typename T>
const KYRSRCKernelTable<T>& kyrSRCKernels (int instructionSetLevel, bool hasFMA3) noexcept;
template <typename T>
const KYRSRCKernelTable<T>& kyrSRCKernels() noexcept;
template <>
const KYRSRCKernelTable<float>& kyrSRCKernels<float> (int, bool) noexcept;
template <>
const KYRSRCKernelTable<double>& kyrSRCKernels<double> (int, bool) noexcept;
template <>
const KYRSRCKernelTable<float>& kyrSRCKernels<float>() noexcept;
template <>
const KYRSRCKernelTable<double>& kyrSRCKernels<double>() noexcept;

namespace kyr_src_sse2
{
const KYRSRCKernelTable<float>& floatKernels() noexcept;
const KYRSRCKernelTable<double>& doubleKernels() noexcept;
} // namespace kyr_src_sse2

namespace kyr_src_avx2
{
const KYRSRCKernelTable<float>& floatKernels() noexcept;
const KYRSRCKernelTable<double>& doubleKernels() noexcept;
} // namespace kyr_src_avx2
