#pragma once
// KYRAudioBase / KYRAudioBaseM: base classes of the audio blocks. They register the block with the
// set-up's reset registry and keep block size, sample rate (and channel count).

#include "dsp/KYRAudioSetup.h"
#include "dsp/KYRResetter.h"

#include <cstdint>

class KYRAudioBase : public KYRResettable
{
public:
    explicit KYRAudioBase (const KYRAudioSetup& setup)
        : KYRResettable (setup.resetter), mMaxBlockSize (setup.maxBlockSize), mSampleRate (setup.sampleRate)
    {
    }

    ~KYRAudioBase() override = default;

    // Stateless here; blocks that hold state override it.
    void reset() override {}

    uint32_t getMaxBlockSize() const noexcept { return mMaxBlockSize; }
    double getSampleRate() const noexcept { return mSampleRate; }

protected:
    uint32_t mMaxBlockSize;
    double mSampleRate;
};

class KYRAudioBaseM : public KYRAudioBase
{
public:
    explicit KYRAudioBaseM (const KYRAudioSetupM& setup) : KYRAudioBase (setup), mNumChannels (setup.numChannels) {}

    ~KYRAudioBaseM() override = default;

    uint32_t getNumChannels() const noexcept { return mNumChannels; }

protected:
    uint32_t mNumChannels;
};
