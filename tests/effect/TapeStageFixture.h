#pragma once
// A tape stage as the effect graph builds it: processing-rate set-up, a shared resetter, the graph's
// wow engine (same oversampling factor, parameters 10 and 8 as the graph sets them) stored right
// after construction, and a runner that feeds whole signals through it block by block.

#include "TapeTestSignals.h"
#include "effect/tape/KYR6102Tape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace TapeStageTest
{
using KYR6102AnalogTape::Tape;

// The wow engine with its parameter values readable.
struct ProbeWow : KYR6117DSP
{
    using KYR6117DSP::KYR6117DSP;
    float parameter (unsigned index) const { return mParameters[index].value; }
};

struct StageRig
{
    // rate: the processing rate; oversampled: the HQ graph (its host runs at half that rate).
    StageRig (double rate, unsigned block, unsigned channels, bool oversampled, bool withWow = true,
              unsigned seed = 1234)
        : resetter (std::make_shared<KYRResetter>()),
          stage (block, rate, channels, resetter, seed, oversampled, nullptr),
          x (channels, block),
          block (block)
    {
        if (withWow)
        {
            KYRAbstractDSP::HostConfig config;
            config.maxBlockSize = oversampled ? block / 2 : block;
            config.sampleRate = oversampled ? rate / 2.0 : rate;
            config.numInputChannels = config.numOutputChannels = channels;
            wow = std::make_shared<ProbeWow> (config, oversampled ? 2u : 0u);
            wow->setParameter (10, 0.0f, true);
            wow->setParameter (8, 28.0f, true);
            stage.setWow (wow);
        }
        set (KYR6102AnalogTape::kTapeNoiseDb, -std::numeric_limits<float>::infinity());
    }

    void set (int key, float v) { stage.setParameter (key, v); }

    // Runs one block of x in place.
    void process (unsigned n)
    {
        if (wow)
            wow->prepareBlock();
        stage.process (x, nullptr, n);
        if (wow)
            wow->clearChanges();
    }

    // Feeds `input` (the same on every channel) through the stage; returns channel 0. beforeBlock(index)
    // runs ahead of each block.
    template <typename BeforeBlock>
    std::vector<double> run (const std::vector<double>& input, BeforeBlock&& beforeBlock)
    {
        std::vector<double> y (input.size());
        unsigned index = 0;
        for (size_t start = 0; start < input.size(); start += block, ++index)
        {
            const unsigned n = unsigned (std::min<size_t> (block, input.size() - start));
            beforeBlock (index);
            for (unsigned c = 0; c < x.getNumChannels(); ++c)
                std::copy (input.begin() + long (start), input.begin() + long (start + n), x.getWritePointer (c));
            process (n);
            std::copy (x.getReadPointer (0), x.getReadPointer (0) + n, y.begin() + long (start));
        }
        return y;
    }

    std::vector<double> run (const std::vector<double>& input)
    {
        return run (input, [] (unsigned) {});
    }

    std::shared_ptr<KYRResetter> resetter;
    Tape stage;
    std::shared_ptr<ProbeWow> wow;
    KYRAudioBuffer<double> x;
    unsigned block;
};

inline std::vector<double> sine (size_t n, double a, double hz, double rate)
{
    std::vector<double> y (n);
    for (size_t i = 0; i < n; ++i)
        y[i] = a * std::sin (2.0 * TapeTest::kPi * hz * double (i) / rate);
    return y;
}

inline double rms (const std::vector<double>& y, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += y[i] * y[i];
    return std::sqrt (sum / double (to - from));
}

inline size_t peakIndex (const std::vector<double>& y)
{
    size_t best = 0;
    for (size_t i = 1; i < y.size(); ++i)
        if (std::abs (y[i]) > std::abs (y[best]))
            best = i;
    return best;
}
} // namespace TapeStageTest
