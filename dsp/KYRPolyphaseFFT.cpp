/*
 * Filters by integer-factor polyphase banks in FFT blocks, for up-sampling and down-sampling. The
 * constructor settles the transform lengths and stores every phase's spectrum for each of them;
 * upsample and downsample then ask bankFor for a length and walk the request in steps of its valid
 * outputs. Both directions keep block outputs from mPhaseLength - 1 on, since circular wrap-around
 * spoils the earlier ones. The constructor and both directions share the scratch arrays mBlock,
 * mSpectrum, mSum and mOut, so calls on one object must not overlap.
 */
#include "dsp/KYRPolyphaseFFT.h"

#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>

namespace
{
// Transform lengths for a filter of phaseLength taps: 2^k and 3 x 2^k from the shortest whose block
// yields at least phaseLength outputs up to the first that covers maxCount outputs in one block (and
// at least four times the filter, where the overlap is a small share).
std::vector<unsigned> candidateLengths (unsigned phaseLength, unsigned maxCount)
{
    // With phaseLength 100 and maxCount 400, lowest is 199 and wanted is max (396, 499) = 499.
    const unsigned lowest = 2 * phaseLength - 1;
    const unsigned wanted = std::max (4 * (phaseLength - 1), maxCount + phaseLength - 1);
    std::vector<unsigned> lengths;
    for (unsigned p = 16; p < (1u << 28); p *= 2)
    {
        // The multiple-of-16 test drops 24; from p = 32 on both values pass it.
        for (unsigned n : { p, 3 * p / 2 })
            if (n >= lowest && n % 16 == 0)
                lengths.push_back (n);
        if (! lengths.empty() && lengths.back() >= wanted)
            break;
    }
    std::sort (lengths.begin(), lengths.end());
    // The last p can add two lengths that both reach wanted. In the example 256, 384, 512 and 768
    // come in, and 768 goes because 512 already covers 499.
    while (lengths.size() > 1 && lengths[lengths.size() - 2] >= wanted)
        lengths.pop_back();
    return lengths;
}
} // namespace

template <typename T>
KYRPolyphaseFFT<T>::KYRPolyphaseFFT (const T* phases, unsigned phaseCount, unsigned phaseLength, unsigned maxCount,
                                     const KYRSRCKernelTable<T>& kernels)
    : mPhaseCount (phaseCount), mPhaseLength (phaseLength), mKernels (&kernels)
{
    // The switch-over from direct correlation (count x phaseCount x phaseLength multiply-adds) is
    // where one block of a power of two four times the filter pays: the direct form is vectorised
    // and exact on silence, so short calls stay with it.
    unsigned reference = 16;
    while (reference < 4 * (phaseLength - 1))
        reference *= 2;
    // For phaseCount 2 and phaseLength 100 the reference is 512 and a block costs 3 x 512 x 9 =
    // 13824; divided by 200 that is 69.12, so pays turns true from 70 outputs on.
    const double perBlock = double (phaseCount + 1) * double (reference) * std::log2 (double (reference));
    mMinCount = unsigned (std::ceil (perBlock / (double (phaseCount) * double (phaseLength))));

    const auto lengths = candidateLengths (phaseLength, maxCount);
    const unsigned largest = lengths.back();
    // Two blocks wide because the factor-2 paths hold two phases at once: downsample its even and
    // odd inputs here, upsample both phases' outputs in mOut. The longest transform sets the size,
    // so every bank can use them.
    mBlock = KYRArray<T> (2 * size_t (largest));
    // A real transform of n values has n / 2 + 1 complex bins, hence n + 2 numbers.
    mSpectrum = KYRArray<T> (size_t (largest) + 2);
    mSum = KYRArray<T> (size_t (largest) + 2);
    mOut = KYRArray<T> (2 * size_t (largest));

    // Correlating with a phase is convolving with it reversed: block output k + phaseLength - 1
    // then depends on block inputs k .. k + phaseLength - 1 only (overlap-save).
    for (unsigned size : lengths)
    {
        Bank b;
        b.size = size;
        b.valid = size - phaseLength + 1;
        // a block costs phaseCount + 1 transforms of about size x log2 (size) each
        b.blockCost = double (phaseCount + 1) * double (size) * std::log2 (double (size));
        b.fft = std::make_unique<kyr::platform::InterleavedRealFourier<T>> (size);
        const size_t values = size_t (size) + 2;
        b.dup = KYRArray<T> (phaseCount * values);
        b.alt = KYRArray<T> (phaseCount * values);
        const T scale = T (1) / T (size);
        for (unsigned r = 0; r < phaseCount; ++r)
        {
            std::fill (mBlock.data, mBlock.data + size, T (0));
            for (unsigned k = 0; k < phaseLength; ++k)
                mBlock.data[k] = phases[size_t (r) * phaseLength + phaseLength - 1 - k];
            b.fft->forward (mBlock.data, mSpectrum.data);
            T* dup = b.dup.data + r * values;
            T* alt = b.alt.data + r * values;
            for (size_t j = 0; j < values; j += 2)
            {
                const T re = mSpectrum.data[j] * scale, im = mSpectrum.data[j + 1] * scale;
                // Layout for a complex product without shuffling the filter: for an input bin (a,
                // b), (a, b) x dup + (b, a) x alt gives (a re - b im, b re + a im).
                dup[j] = dup[j + 1] = re;
                alt[j] = -im;
                alt[j + 1] = im;
            }
        }
        mBanks.push_back (std::move (b));
    }
}

template <typename T>
std::vector<unsigned> KYRPolyphaseFFT<T>::transformLengths() const
{
    std::vector<unsigned> lengths;
    for (const auto& b : mBanks)
        lengths.push_back (b.size);
    return lengths;
}

// The cost is whole blocks times blockCost, and a tie keeps the shorter transform. With 2 phases
// of 100 taps and count 200, size 256 (157 valid) needs two blocks for 12288, while size 384 (285
// valid) needs one for about 9890 and wins.
template <typename T>
const typename KYRPolyphaseFFT<T>::Bank& KYRPolyphaseFFT<T>::bankFor (unsigned count, double& cost) const noexcept
{
    const Bank* best = &mBanks.front();
    cost = 0.0;
    for (const auto& b : mBanks)
    {
        const double c = double ((count + b.valid - 1) / b.valid) * b.blockCost;
        // The first bank must set cost unconditionally, because no real cost is below the initial
        // 0.
        if (&b == &mBanks.front() || c < cost)
        {
            best = &b;
            cost = c;
        }
    }
    return *best;
}


template <typename T>
void KYRPolyphaseFFT<T>::upsample (const T* x, T* y, unsigned count) noexcept
{
    const unsigned f = mPhaseCount;
    double cost = 0.0;
    const Bank& bank = bankFor (count, cost);
    const unsigned size = bank.size, values = size + 2;
    for (unsigned m0 = 0; m0 < count; m0 += bank.valid)
    {
        const unsigned n = std::min (bank.valid, count - m0);
        const unsigned used = n + mPhaseLength - 1;
        // Successive blocks start bank.valid apart but read mPhaseLength - 1 samples more than
        // they output, so they overlap by that much and no state is kept between them.
        std::copy_n (x + m0, used, mBlock.data);
        // The kept outputs do not depend on this tail mathematically, but a transform mixes every
        // input into every bin, so stale values would leak in as rounding error or NaN.
        std::fill (mBlock.data + used, mBlock.data + size, T (0));
        bank.fft->forward (mBlock.data, mSpectrum.data);
        if (f == 2)
        {
            for (unsigned r = 0; r < 2; ++r)
            {
                // The product goes to mSum so that mSpectrum survives for the next phase.
                mKernels->spectrumMul (mSpectrum.data, filterDup (bank, r), filterAlt (bank, r), mSum.data, values);
                bank.fft->inverse (mSum.data, mOut.data + r * size);
            }
            mKernels->interleave2 (mOut.data + mPhaseLength - 1, mOut.data + size + mPhaseLength - 1, y + size_t (m0) * 2, n);
            continue;
        }
        for (unsigned r = 0; r < f; ++r)
        {
            mKernels->spectrumMul (mSpectrum.data, filterDup (bank, r), filterAlt (bank, r), mSum.data, values);
            bank.fft->inverse (mSum.data, mOut.data);
            vKYR_vCopyStrided (mOut.data + mPhaseLength - 1, 1, y + size_t (m0) * f + r, f, n);
        }
    }
}

template <typename T>
void KYRPolyphaseFFT<T>::downsample (const T* x, unsigned available, T* y, unsigned count) noexcept
{
    const unsigned f = mPhaseCount;
    double cost = 0.0;
    const Bank& bank = bankFor (count, cost);
    const unsigned size = bank.size, values = size + 2;
    for (unsigned m0 = 0; m0 < count; m0 += bank.valid)
    {
        const unsigned n = std::min (bank.valid, count - m0);
        const unsigned used = n + mPhaseLength - 1;
        // phase r's block holds samples (m0 + t) x f + r below available
        const auto take = [&] (unsigned r) {
            const size_t first = size_t (m0) * f + r;
            // The test comes first because available - first would wrap around in unsigned
            // arithmetic. With f = 3, available = 10 and m0 = 0, phases 0, 1 and 2 have 4, 3 and 3
            // samples, capped at used.
            return first < available ? std::min (used, unsigned ((available - first + f - 1) / f)) : 0u;
        };
        if (f == 2)
        {
            const unsigned take0 = take (0), take1 = take (1);   // take1 <= take0 <= take1 + 1
            T* even = mBlock.data;
            T* odd = mBlock.data + size;
            mKernels->deinterleave2 (x + size_t (m0) * 2, even, odd, take1);
            // An odd number of remaining samples leaves an even one without a partner: with
            // available = 7, take0 is 4 and take1 is 3, so x[6] is copied alone and x[7] is never
            // read.
            if (take0 > take1)
                even[take1] = x[(size_t (m0) + take1) * 2];
            std::fill (even + take0, even + size, T (0));
            std::fill (odd + take1, odd + size, T (0));
        }
        for (unsigned r = 0; r < f; ++r)
        {
            T* block = mBlock.data;
            if (f == 2)
                block += r * size;
            else
            {
                const unsigned t = take (r);
                vKYR_vCopyStrided (x + size_t (m0) * f + r, f, block, 1, t);
                std::fill (block + t, block + size, T (0));
            }
            bank.fft->forward (block, mSpectrum.data);
            // Phase 0 overwrites what the previous block left in mSum; the others add to it, so
            // the order of phases matters here.
            if (r == 0)
                mKernels->spectrumMul (mSpectrum.data, filterDup (bank, r), filterAlt (bank, r), mSum.data, values);
            else
                mKernels->spectrumMulAdd (mSpectrum.data, filterDup (bank, r), filterAlt (bank, r), mSum.data, values);
        }
        bank.fft->inverse (mSum.data, mOut.data);
        std::copy_n (mOut.data + mPhaseLength - 1, n, y + m0);
    }
}

template class KYRPolyphaseFFT<float>;
template class KYRPolyphaseFFT<double>;
