#pragma once
// Helpers of the wow/flutter engine tests: an engine on a given set-up, signals, and a runner that
// feeds a signal through it in host blocks.

#include "effect/tape/KYR6117DSP.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace wowtest
{
using Signal = std::vector<std::vector<double>>; // [channel][sample]

inline KYRAbstractDSP::HostConfig hostConfig (double sampleRate, unsigned channels, unsigned maxBlock = 512)
{
    KYRAbstractDSP::HostConfig config;
    config.maxBlockSize = maxBlock;
    config.sampleRate = sampleRate;
    config.numInputChannels = config.numOutputChannels = channels;
    return config;
}

inline std::unique_ptr<KYR6117DSP> makeEngine (double sampleRate, unsigned channels, unsigned factor = 0)
{
    return std::make_unique<KYR6117DSP> (hostConfig (sampleRate, channels), factor);
}

inline Signal noise (unsigned channels, size_t n, unsigned seed = 7)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> d (-0.5, 0.5);
    Signal x (channels, std::vector<double> (n));
    for (auto& channel : x)
        for (double& v : channel)
            v = d (rng);
    return x;
}

inline Signal sine (unsigned channels, size_t n, double hz, double sampleRate)
{
    Signal x (channels, std::vector<double> (n));
    for (auto& channel : x)
        for (size_t i = 0; i < n; ++i)
            channel[i] = std::sin (2.0 * M_PI * hz * double (i) / sampleRate);
    return x;
}

// Runs x through the engine in place, in host blocks of `block` samples (the last may be shorter);
// after each block `afterBlock` (engine, first sample of the block, length) may look at the engine.
template <typename AfterBlock>
Signal run (KYR6117DSP& engine, const Signal& x, unsigned block, AfterBlock&& afterBlock)
{
    const unsigned channels = unsigned (x.size());
    KYRAudioBuffer<double> buffer (channels, block);
    Signal y (channels, std::vector<double> (x[0].size()));
    for (size_t start = 0; start < x[0].size(); start += block)
    {
        const unsigned n = unsigned (std::min<size_t> (block, x[0].size() - start));
        for (unsigned c = 0; c < channels; ++c)
            std::copy (x[c].begin() + long (start), x[c].begin() + long (start + n), buffer.getWritePointer (c));
        engine.prepareBlock();
        engine.process64 (buffer, buffer, nullptr, n);
        for (unsigned c = 0; c < channels; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, y[c].begin() + long (start));
        afterBlock (engine, start, n);
    }
    return y;
}

inline Signal run (KYR6117DSP& engine, const Signal& x, unsigned block)
{
    return run (engine, x, block, [] (KYR6117DSP&, size_t, unsigned) {});
}

inline double rms (const std::vector<double>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += x[i] * x[i];
    return std::sqrt (sum / double (x.size() - from));
}
} // namespace wowtest
