#include "dsp/KYRVSButterworth.h"

#include <algorithm>
#include <cmath>

template <typename T>
KYRVSButterworth<T>::KYRVSButterworth (unsigned numChannels, unsigned maxOrder, unsigned maxBlockSize,
                                       double sampleRate, std::shared_ptr<KYRResetter> resetter)
    : KYRResettable (std::move (resetter)),
      mWork (maxBlockSize),
      mMaxOrder (std::max (maxOrder, 1u))
{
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
    const Design wanted { freq, gainDb, order, mType, true };
    if (mDesigns[which] == wanted)
        return;
    mFilters[which]->setFilter (freq, gainDb, 0.0, double (order), mType);
    mDesigns[which] = wanted;
}

template <typename T>
void KYRVSButterworth<T>::setParameters (double freq, double order, double gainDb)
{
    const unsigned n = order >= double (mMaxOrder) ? mMaxOrder - 1 : unsigned (order);
    const double weight = std::min (order - double (n), 1.0);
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
    std::copy (x, x + n, mWork.data);
    mFilters[0]->getChannel (channel).process (x, n);
    mFilters[1]->getChannel (channel).process (mWork.data, n);
    // x = work + t (x - work)
    mRamp->crossfade (x, mWork.data, x, n);
}

template <typename T>
void KYRVSButterworth<T>::reset()
{
    for (auto& filter : mFilters)
        filter->reset();
}

template class KYRVSButterworth<double>;
