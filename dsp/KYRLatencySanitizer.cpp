/*
 * Passes each block through a delay line in place, writing before reading so that the current
 * block is already available to short delays.
 */
#include "dsp/KYRLatencySanitizer.h"

template <typename T>
KYRLatencySanitizer<T>::KYRLatencySanitizer (const KYRAudioSetupM& setup, unsigned factor)
    : KYRAudioBaseM (setup), mFactor (factor), mDelay (std::make_unique<KYRDelay<T>>())
{
    // Factor 4 reserves 3 samples; the test keeps factor 0 from wrapping to a huge unsigned
    // length.
    mDelay->setup (setup.numChannels, setup.maxBlockSize, factor > 0 ? factor - 1 : 0);
}

template <typename T>
void KYRLatencySanitizer<T>::process (KYRAudioBuffer<T>& buffer, unsigned n) noexcept
{
    mDelay->write (buffer, n);
    mDelay->read (mExtraLatency, buffer, n);
}

template <typename T>
void KYRLatencySanitizer<T>::reset()
{
    mDelay->clear();
}

template class KYRLatencySanitizer<float>;
