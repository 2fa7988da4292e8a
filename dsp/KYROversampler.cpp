/*
 * Sets up both converters, sizing down for up's longest output, then sums their latencies; up's is
 * divided by factor, truncating (7 at factor 2 adds 3).
 */
#include "dsp/KYROversampler.h"

#include <cmath>

KYROversampler::KYROversampler (unsigned maxBlockSize, double sampleRate, unsigned numChannels, unsigned factor)
{
    up.setup (sampleRate, maxBlockSize, sampleRate * factor, numChannels);
    down.setup (sampleRate * factor, up.getMaxDestLength(), sampleRate, numChannels);
    latency = int (std::lround (up.getLatency())) / int (factor) + int (std::lround (down.getLatency()));
}
