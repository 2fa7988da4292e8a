#pragma once
// KYRAudioSetup / KYRAudioSetupM: the small set-up record every audio block is built from
// (block size, rate, the graph's reset registry; the M form adds the channel count).

#include "dsp/KYRResetter.h"

#include <cstdint>
#include <memory>

struct KYRAudioSetup
{
    KYRAudioSetup() = default;
    KYRAudioSetup (uint32_t maxBlockSize_, double sampleRate_, std::shared_ptr<KYRResetter> resetter_ = {})
        : maxBlockSize (maxBlockSize_), sampleRate (sampleRate_), resetter (std::move (resetter_))
    {
    }

    // For inner blocks that their owner resets itself: the graph's reset must not reach them twice.
    KYRAudioSetup withoutResetter() const { return KYRAudioSetup (maxBlockSize, sampleRate); }

    uint32_t maxBlockSize = 0;
    double sampleRate = 0.0;
    std::shared_ptr<KYRResetter> resetter;
};

struct KYRAudioSetupM : KYRAudioSetup
{
    KYRAudioSetupM() = default;
    KYRAudioSetupM (uint32_t numChannels_, uint32_t maxBlockSize_, double sampleRate_,
                    std::shared_ptr<KYRResetter> resetter_ = {})
        : KYRAudioSetup (maxBlockSize_, sampleRate_, std::move (resetter_)), numChannels (numChannels_)
    {
    }

    KYRAudioSetupM withoutResetter() const { return KYRAudioSetupM (numChannels, maxBlockSize, sampleRate); }

    uint32_t numChannels = 0;
};
