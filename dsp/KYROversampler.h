#pragma once
// KYROversampler: an integer up-converter and the matching down-converter (float internals,
// oversampler design profile) around a stage that runs at the higher rate, with their summed
// latency in samples at the outer rate.

#include "dsp/KYRSRC.h"

class KYROversampler
{
public:
    KYROversampler (unsigned maxBlockSize, double sampleRate, unsigned numChannels, unsigned factor);

    KYRSRC<float> up { KYRSRCProfile::oversampler };
    KYRSRC<float> down { KYRSRCProfile::oversampler };
    int latency = 0;
};
