#pragma once
// KYRBiquad: a single-channel biquad cascade filled from the designer, run in place on blocks, with an
// optional 0.15 s crossfade between the old and the new coefficients so that changes do not click.
// KYRBiquadM: one cascade per channel; channel 0 designs and the others copy its coefficients.

#include "dsp/KYRAudioBase.h"
#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRBiquadDesigner.h"
#include "dsp/KYREasingFloat.h"
#include "vector/KYRArray.h"
#include "vector/vKYR_biquad.h"

#include <memory>
#include <vector>

template <typename T>
class KYRBiquad : public KYRAudioBase
{
public:
    KYRBiquad (const KYRAudioSetup& setup, unsigned numSections = 1, bool crossfade = false);
    KYRBiquad (unsigned numSections, unsigned maxBlockSize, double sampleRate, bool crossfade,
               std::shared_ptr<KYRResetter> resetter = {});

    KYRBiquad (const KYRBiquad&) = delete;
    KYRBiquad& operator= (const KYRBiquad&) = delete;

    void clearSections();
    // Appends sections[0..count) after the active ones, each normalised by its a[0]. Sections beyond
    // the capacity are dropped.
    void addSections (const std::vector<KYRBiquadSection>& sections, unsigned count);
    void setFilter (double freq, double gainDb, double q, double order, KYRBiquadType type);
    // Copies the active coefficient rows of another cascade (same capacity or less).
    void copySectionsFrom (const KYRBiquad& other);

    void reset() override;
    void process (T* data, unsigned n);
    // a.process (dataA, n) and b.process (dataB, n), in one pass of the cascade engine when neither
    // changes its design or crossfades in this block (the channels of a multichannel filter).
    static void processPair (KYRBiquad& a, T* dataA, KYRBiquad& b, T* dataB, unsigned n);

    unsigned getNumSections() const noexcept { return mNumSections; }
    unsigned getActiveSections() const noexcept { return mActiveSections; }
    const double* getCoefficients() const noexcept { return mCoefficients.data; }
    std::vector<KYRBiquadSection>& getDesignBuffer() noexcept { return mSections; }
    const KYREasingFloat<T>* getCrossfadeRamp() const noexcept { return mCrossfadeRamp.get(); }

private:
    void processCrossfaded (T* data, unsigned n);
    // No new design waits and no crossfade runs: a block is the cascade alone.
    bool isSteady() const;
    void settleRamp();

    unsigned mNumSections;
    bool mCrossfade;
    unsigned mActiveSections = 0;
    KYRArray<double> mCoefficients; // rows of b0, b1, b2, a1, a2 over a0; double in both instances
    KYRArray<T> mScratch;
    std::vector<KYRBiquadSection> mSections;
    vKYR_biquad::Vectorized<T> mCascade;
    vKYR_biquad::Vectorized<T> mNextCascade;
    std::unique_ptr<KYREasingFloat<T>> mCrossfadeRamp;
    bool mDirty = false;
};

template <typename T>
class KYRBiquadM : public KYRResettable
{
public:
    KYRBiquadM (const KYRAudioSetupM& setup, unsigned numSections = 1, bool crossfade = false);
    KYRBiquadM (unsigned numChannels, unsigned numSections, unsigned maxBlockSize, double sampleRate, bool crossfade,
                std::shared_ptr<KYRResetter> resetter = {});
    // One-section channels without crossfade, not reset by any graph.
    KYRBiquadM (unsigned numChannels, unsigned maxBlockSize, double sampleRate);

    void setFilter (double freq, double gainDb, double q, double order, KYRBiquadType type);
    void addFilter (double freq, double gainDb, double q, double order, KYRBiquadType type);
    void clearSections();
    // Channel i filters channel i of the buffer, which holds at least getNumChannels() channels.
    void process (KYRAudioBuffer<T>& buffer, unsigned n);
    void reset() override;

    unsigned getNumChannels() const noexcept { return mNumChannels; }
    KYRBiquad<T>& getChannel (unsigned i) { return *mChannels[i]; }

private:
    void copyChannelZeroToOthers();

    std::vector<std::unique_ptr<KYRBiquad<T>>> mChannels;
    unsigned mNumChannels;
};

extern template class KYRBiquad<float>;
extern template class KYRBiquad<double>;
extern template class KYRBiquadM<float>;
extern template class KYRBiquadM<double>;
