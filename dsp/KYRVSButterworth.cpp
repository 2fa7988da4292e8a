/*
 * Runs the same input through two cascades of neighbouring integer orders and blends the results
 * with one weight shared by all channels. setParameters chooses the orders and the weight's
 * target; processing advances the weight once per block, then filters and mixes each channel in
 * place. Blocks must not exceed the maxBlockSize given at construction, which sizes the work
 * buffers.
 */
#include "dsp/KYRVSButterworth.h"

#include <algorithm>
#include <cmath>

template <typename T>
KYRVSButterworth<T>::KYRVSButterworth (unsigned numChannels, unsigned maxOrder, unsigned maxBlockSize,
                                       double sampleRate, std::shared_ptr<KYRResetter> resetter)
    : KYRResettable (std::move (resetter)),
      mWork (maxBlockSize),
      mWorkSecond (numChannels > 1 ? maxBlockSize : 0u),
      mMaxOrder (std::max (maxOrder, 1u))
{
    // Two orders fit in a section, rounded up: orders 7 and 8 both take 4.
    const unsigned sections = (mMaxOrder + 1) / 2;
    // The cascades are reset through this object, not through the graph.
    for (auto& filter : mFilters)
        filter = std::make_unique<KYRBiquadM<T>> (numChannels, sections, maxBlockSize, sampleRate, true);

    mRamp = std::make_unique<KYREasingFloat<T>> (maxBlockSize, &sampleRate, nullptr);
    mRamp->mRange = T (1);
    mRamp->mStep = T (6.666666666666667 / sampleRate);
    mRamp->mImmediate = true; // the first weight is taken at once
}

template <typename T>
void KYRVSButterworth<T>::design (unsigned which, double freq, double gainDb, unsigned order)
{
    // valid is false in a fresh mDesigns entry, so the first design is passed on even if its
    // values equal the defaults.
    const Design wanted { freq, gainDb, order, mType, true };
    if (mDesigns[which] == wanted)
        return;
    mFilters[which]->setFilter (freq, gainDb, 0.0, double (order), mType);
    mDesigns[which] = wanted;
}

template <typename T>
void KYRVSButterworth<T>::setParameters (double freq, double order, double gainDb)
{
    // Capping n at mMaxOrder - 1 keeps n + 1 within the allocated sections; with a maximum of 8,
    // order 10 gives n = 7 and weight 1, the pure order 8 design.
    const unsigned n = order >= double (mMaxOrder) ? mMaxOrder - 1 : unsigned (order);
    const double weight = std::min (order - double (n), 1.0);
    // Parity decides the cascade, so passing a whole order redesigns only the one that is faded
    // out there. Order 2.9 runs 2 in A at weight 0.1 and 3 in B; order 3.1 keeps 3 in B and puts 4
    // in A, again at 0.1.
    if (n % 2 == 1)
    {
        design (0, freq, gainDb, n + 1);
        design (1, freq, gainDb, n);
        mRamp->setTarget (T (weight));
    }
    else
    {
        design (0, freq, gainDb, n);
        design (1, freq, gainDb, n + 1);
        mRamp->setTarget (T (1.0 - weight));
    }
}

template <typename T>
void KYRVSButterworth<T>::process (T* x, unsigned channel, unsigned n)
{
    if (channel == 0)
        mRamp->advance (n);
    // Both cascades need the unfiltered input, so it is copied before the first one overwrites x.
    std::copy (x, x + n, mWork.data);
    mFilters[0]->getChannel (channel).process (x, n);
    mFilters[1]->getChannel (channel).process (mWork.data, n);
    // x = work + t (x - work)
    mRamp->crossfade (x, mWork.data, x, n);
}

template <typename T>
void KYRVSButterworth<T>::processFirstPair (T* x0, T* x1, unsigned n)
{
    // One advance serves both channels, so they are mixed with the same weights.
    mRamp->advance (n);
    std::copy (x0, x0 + n, mWork.data);
    std::copy (x1, x1 + n, mWorkSecond.data);
    KYRBiquad<T>::processPair (mFilters[0]->getChannel (0), x0, mFilters[0]->getChannel (1), x1, n);
    KYRBiquad<T>::processPair (mFilters[1]->getChannel (0), mWork.data, mFilters[1]->getChannel (1), mWorkSecond.data, n);
    mRamp->crossfade (x0, mWork.data, x0, n);
    mRamp->crossfade (x1, mWorkSecond.data, x1, n);
}

template <typename T>
void KYRVSButterworth<T>::processChannels (T* const* x, unsigned channels, unsigned n)
{
    unsigned c = 0;
    // A converter of one channel has an empty mWorkSecond and takes the loop below. After a pair,
    // the loop starts at channel 2, so process doesn't advance the mix a second time.
    if (channels >= 2 && mWorkSecond.count >= n)
    {
        processFirstPair (x[0], x[1], n);
        c = 2;
    }
    for (; c < channels; ++c)
        process (x[c], c, n);
}

template <typename T>
void KYRVSButterworth<T>::reset()
{
    // mDesigns is kept, so setting the same parameters after a reset doesn't send the designs
    // again.
    for (auto& filter : mFilters)
        filter->reset();
}

template class KYRVSButterworth<double>;
