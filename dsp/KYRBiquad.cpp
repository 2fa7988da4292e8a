/*
 * Filters audio through cascades of second-order sections, either swapping in a new design at once
 * or fading over to it. Design calls only write the coefficient table and mark it dirty; the next
 * process call loads it into a cascade, so a running cascade is never changed halfway through a
 * block. With crossfading, a second cascade carries the new design beside the old one until the
 * ramp ends, then replaces it. The multichannel form designs on channel 0, copies the result to
 * the others and processes channels in pairs where possible.
 */
#include "dsp/KYRBiquad.h"

#include <algorithm>
#include <cstring>

namespace
{
// A full crossfade (range 1.0) lasts 0.15 s.
constexpr double kCrossfadeRate = 6.666666666666667;
constexpr unsigned kRowSize = 5;
} // namespace

// The second cascade has sections only when crossfading. The scratch buffer holds maxBlockSize
// samples, which is the upper limit for n in a crossfaded process call.
template <typename T>
KYRBiquad<T>::KYRBiquad (const KYRAudioSetup& setup, unsigned numSections, bool crossfade)
    : KYRAudioBase (setup),
      mNumSections (numSections),
      mCrossfade (crossfade),
      mCoefficients (kRowSize * numSections),
      mScratch (setup.maxBlockSize),
      mSections (numSections),
      mCascade (numSections),
      mNextCascade (crossfade ? numSections : 0)
{
    if (crossfade)
    {
        // the owner resets the ramp with the cascade, so the graph must not reach it directly
        mCrossfadeRamp = std::make_unique<KYREasingFloat<T>> (setup.withoutResetter());
        mCrossfadeRamp->mRange = T (1);
        // At 48000 the step is about 0.000139, so going from 0 to 1 takes 7200 samples, which is
        // 0.15 s.
        mCrossfadeRamp->mStep = T (kCrossfadeRate / setup.sampleRate);
        mCrossfadeRamp->mImmediate = true;
    }
    clearSections();
}

template <typename T>
KYRBiquad<T>::KYRBiquad (unsigned numSections, unsigned maxBlockSize, double sampleRate, bool crossfade,
                         std::shared_ptr<KYRResetter> resetter)
    : KYRBiquad (KYRAudioSetup (maxBlockSize, sampleRate, std::move (resetter)), numSections, crossfade)
{
}

// Every row becomes 1, 0, 0, 0, 0 and no section counts as active. Marking the table dirty means
// the removal itself also reaches the audio at the next process call.
template <typename T>
void KYRBiquad<T>::clearSections()
{
    double* c = mCoefficients.data;
    for (unsigned i = 0; i < mNumSections; ++i)
    {
        double* row = c + kRowSize * i;
        row[0] = 1.0;
        std::fill (row + 1, row + kRowSize, 0.0);
    }
    mActiveSections = 0;
    mDirty = true;
}

template <typename T>
void KYRBiquad<T>::addSections (const std::vector<KYRBiquadSection>& sections, unsigned count)
{
    // Sections that do not fit are dropped: with room for 4, 3 active and 2 offered, one is added.
    // The subtraction cannot wrap, because mActiveSections never exceeds mNumSections.
    count = std::min ({ count, mNumSections - mActiveSections, (unsigned) sections.size() });
    for (unsigned i = 0; i < count; ++i)
    {
        normaliseBiquadSection (sections[i], mCoefficients.data + kRowSize * (mActiveSections + i));
    }
    mActiveSections += count;
    mDirty = true;
}

template <typename T>
void KYRBiquad<T>::setFilter (double freq, double gainDb, double q, double order, KYRBiquadType type)
{
    // Clearing first makes this replace the whole design, whereas addSections alone appends to it.
    clearSections();
    const unsigned count = designBiquadSections (mSections, mSampleRate, freq, gainDb, q, order, type, false);
    addSections (mSections, count);
}

template <typename T>
void KYRBiquad<T>::copySectionsFrom (const KYRBiquad& other)
{
    // Rows beyond the copied ones must not keep an older design, so the table is cleared first. If
    // the other filter has more active sections than fit here, the surplus is left out.
    clearSections();
    mActiveSections = std::min (other.mActiveSections, mNumSections);
    std::memcpy (mCoefficients.data, other.mCoefficients.data, kRowSize * mActiveSections * sizeof (double));
    mDirty = true;
}

// Only the signal state and the ramp are reset. The coefficients and mDirty stay, so a design
// still waiting to be loaded survives a reset.
template <typename T>
void KYRBiquad<T>::reset()
{
    mCascade.reset();
    if (mCrossfade)
    {
        mNextCascade.reset();
        mCrossfadeRamp->reset();
    }
}

template <typename T>
void KYRBiquad<T>::process (T* data, unsigned n)
{
    if (mCrossfade)
    {
        processCrossfaded (data, n);
        return;
    }

    if (mDirty)
    {
        // without a crossfade a new design restarts the filter from silence
        KYRBiquad::reset();
        mCascade.setCoefficients (mActiveSections, mCoefficients.data);
        mDirty = false;
    }
    mCascade.process (data, n);
}

template <typename T>
bool KYRBiquad<T>::isSteady() const
{
    // A ramp at rest is not enough: a dirty table means the next block has to start a fade, which
    // only process can do.
    if (mCrossfade)
        return ! mCrossfadeRamp->isRamping() && ! mDirty;
    return ! mDirty;
}

template <typename T>
void KYRBiquad<T>::processPair (KYRBiquad& a, T* dataA, KYRBiquad& b, T* dataB, unsigned n)
{
    // If either filter has work pending, both take the ordinary path, where coefficients are
    // loaded and fades run. The paired kernel below sees only mCascade and would miss both.
    if (! a.isSteady() || ! b.isSteady())
    {
        a.process (dataA, n);
        b.process (dataB, n);
        return;
    }
    vKYR_biquad::Vectorized<T>::processPair (a.mCascade, dataA, b.mCascade, dataB, n);
    // The paired kernel bypasses process, so the ramps get the same end-of-block treatment here
    // that processCrossfaded gives a resting ramp.
    for (KYRBiquad* f : { &a, &b })
        if (f->mCrossfade)
            f->settleRamp();
}

template <typename T>
void KYRBiquad<T>::settleRamp()
{
    // what an advance would do to a settled ramp, without computing a block of values
    KYREasingFloat<T>& ramp = *mCrossfadeRamp;
    ramp.mOutput = ramp.mCurrent;
    ramp.updateOutput (1);
    ramp.mImmediate = false;
}

template <typename T>
void KYRBiquad<T>::processCrossfaded (T* data, unsigned n)
{
    KYREasingFloat<T>& ramp = *mCrossfadeRamp;

    // Changes that arrive during a fade wait for it to end; the newest design is then used.
    bool started = false;
    if (! ramp.isRamping() && mDirty)
    {
        // The design is copied into the second cascade, so setFilter may rewrite the table during
        // the fade; that sets mDirty again and is picked up once the ramp has ended.
        mNextCascade.setCoefficients (mActiveSections, mCoefficients.data);
        mNextCascade.reset();
        ramp.jumpTo (T (0));
        ramp.setTarget (T (1));
        mDirty = false;
        started = true;
    }

    // The started flag keeps the block that loads a design on the fade path even if the ramp does
    // not report itself as ramping. Without it the new cascade would be passed over, with mDirty
    // already cleared, and the old design would go on playing.
    if (! ramp.isRamping() && ! started)
    {
        mCascade.process (data, n);
        settleRamp();
        return;
    }

    // Both cascades need the same unfiltered input and work in place, so the copy has to be taken
    // before the first one overwrites data.
    std::memcpy (mScratch.data, data, n * sizeof (T));
    mCascade.process (data, n);
    mNextCascade.process (mScratch.data, n);
    ramp.advance (n);
    ramp.crossfade (mScratch.data, data, data, n);

    if (! ramp.isRamping())
        mCascade = mNextCascade; // coefficients and state: the new cascade continues without a break
}

template <typename T>
KYRBiquadM<T>::KYRBiquadM (const KYRAudioSetupM& setup, unsigned numSections, bool crossfade)
    : KYRResettable (nullptr), mNumChannels (setup.numChannels)
{
    // the channels register with the graph themselves, so its reset reaches each of them directly
    mChannels.reserve (mNumChannels);
    for (unsigned i = 0; i < mNumChannels; ++i)
        mChannels.push_back (std::make_unique<KYRBiquad<T>> (setup, numSections, crossfade));
}

template <typename T>
KYRBiquadM<T>::KYRBiquadM (unsigned numChannels, unsigned numSections, unsigned maxBlockSize, double sampleRate,
                           bool crossfade, std::shared_ptr<KYRResetter> resetter)
    : KYRBiquadM (KYRAudioSetupM (numChannels, maxBlockSize, sampleRate, std::move (resetter)), numSections, crossfade)
{
}

// A shorthand for one section per channel without crossfade. No registry is passed, so no graph
// reset reaches these filters and the owner has to reset them.
template <typename T>
KYRBiquadM<T>::KYRBiquadM (unsigned numChannels, unsigned maxBlockSize, double sampleRate)
    : KYRBiquadM (KYRAudioSetupM (numChannels, maxBlockSize, sampleRate), 1, false)
{
}

template <typename T>
void KYRBiquadM<T>::copyChannelZeroToOthers()
{
    // Whole tables are copied, so anything designed separately on the other channels is replaced
    // by channel 0's sections.
    for (unsigned i = 1; i < mNumChannels; ++i)
        mChannels[i]->copySectionsFrom (*mChannels[0]);
}

template <typename T>
void KYRBiquadM<T>::setFilter (double freq, double gainDb, double q, double order, KYRBiquadType type)
{
    if (mNumChannels == 0)
        return;
    mChannels[0]->setFilter (freq, gainDb, q, order, type);
    copyChannelZeroToOthers();
}

template <typename T>
void KYRBiquadM<T>::addFilter (double freq, double gainDb, double q, double order, KYRBiquadType type)
{
    if (mNumChannels == 0)
        return;
    // The new sections are appended to channel 0 and its full table is then copied out, which
    // keeps the channels identical. Channel 0's design buffer serves as workspace; its previous
    // contents are not needed, because addSections stores coefficients in the table.
    KYRBiquad<T>& first = *mChannels[0];
    std::vector<KYRBiquadSection>& design = first.getDesignBuffer();
    const unsigned count = designBiquadSections (design, first.getSampleRate(), freq, gainDb, q, order, type, false);
    first.addSections (design, count);
    copyChannelZeroToOthers();
}

template <typename T>
void KYRBiquadM<T>::clearSections()
{
    for (auto& channel : mChannels)
        channel->clearSections();
}

template <typename T>
void KYRBiquadM<T>::process (KYRAudioBuffer<T>& buffer, unsigned n)
{
    // channels two at a time: their recurrences overlap in the processor
    unsigned i = 0;
    // Five channels run as pairs 0-1 and 2-3, and the loop below takes channel 4 alone. The buffer
    // must have at least mNumChannels channels.
    for (; i + 1 < mNumChannels; i += 2)
        KYRBiquad<T>::processPair (*mChannels[i], buffer.getWritePointer (i), *mChannels[i + 1],
                                   buffer.getWritePointer (i + 1), n);
    for (; i < mNumChannels; ++i)
        mChannels[i]->process (buffer.getWritePointer (i), n);
}

template <typename T>
void KYRBiquadM<T>::reset()
{
    // a channel's reset also puts its crossfade ramp into immediate mode
    for (auto& channel : mChannels)
        channel->reset();
}

// The template bodies live in this source file, so these instantiations are what other sources
// link against.
template class KYRBiquad<float>;
template class KYRBiquad<double>;
template class KYRBiquadM<float>;
template class KYRBiquadM<double>;
