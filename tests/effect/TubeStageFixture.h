/*
 * Stands in for the graph around the stage: it fills a buffer, advances the compensation and calls
 * process, block after block. The sample position runs on across calls, so successive runs see one
 * continuous input. Tests set parameters, run long enough for the ramps to settle, then measure a
 * further run.
 */
#pragma once
// A tube stage driven on its own, with a hand-filled parameter map, at the plain rate or as in an HQ
// graph (oversampled, 96 kHz).

#include "effect/KYR6102MeterCapture.h"
#include "effect/tube/KYR6102AnalogTube.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

struct TubeStage
{
    static constexpr unsigned kChannels = 2;

    TubeStage (double rate, bool oversampled, unsigned block = 512, uint32_t seed = 1234)
        : blockSize (block),
          sampleRate (rate),
          compensation (std::make_shared<KYREasingFloat<double>> (block, rate)),
          tube (block, rate, kChannels, std::make_shared<KYRResetter>(), seed, oversampled, compensation),
          capture (block, kChannels),
          buffer (kChannels, block)
    {
        compensation->jumpTo (1.0);
        // Minus infinity dB is a gain of 0, so a test hears hiss only if it sets a noise level
        // itself.
        set (KYR6102AnalogTube::kNoiseDb, -std::numeric_limits<float>::infinity());
    }

    static TubeStage plain() { return TubeStage (48000.0, false); }
    static TubeStage hq() { return TubeStage (96000.0, true); }

    // Values are narrowed to float on the way in, and a key outside the map throws
    // std::out_of_range.
    void set (int key, double value) { tube.mParameters.set (key, float (value)); }

    // Runs `samples` samples of input(channel, sample index) through the stage in blocks; returns
    // channel 0 and 1 interleaved as two vectors.
    std::vector<std::vector<double>> run (unsigned samples, const std::function<double (unsigned, size_t)>& input)
    {
        std::vector<std::vector<double>> out (kChannels);
        for (unsigned done = 0; done < samples;)
        {
            // The last block may be short: 600 ms at 48 kHz is 28800 samples, or 56 blocks of 512
            // and one of 128.
            const unsigned n = std::min (blockSize, samples - done);
            for (unsigned c = 0; c < kChannels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    buffer.getWritePointer (c)[i] = input (c, position + i);
            // The stage shares this ramp by pointer; it is moved here, once per block and by the
            // same n, before the stage runs.
            compensation->advance (n);
            tube.process (buffer, capture, n);
            for (unsigned c = 0; c < kChannels; ++c)
                out[c].insert (out[c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
            done += n;
            position += n;
        }
        return out;
    }

    // As run, keeping nothing (allocates nothing itself).
    void feed (unsigned samples, double (*input) (unsigned, size_t, double))
    {
        for (unsigned done = 0; done < samples;)
        {
            const unsigned n = std::min (blockSize, samples - done);
            for (unsigned c = 0; c < kChannels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    buffer.getWritePointer (c)[i] = input (c, position + i, sampleRate);
            compensation->advance (n);
            tube.process (buffer, capture, n);
            done += n;
            position += n;
        }
    }

    std::vector<std::vector<double>> silence (unsigned samples)
    {
        return run (samples, [] (unsigned, size_t) { return 0.0; });
    }

    unsigned ms (double milliseconds) const { return unsigned (std::lround (milliseconds * sampleRate / 1000.0)); }

    unsigned blockSize;
    double sampleRate;
    size_t position = 0;
    // Must stay declared above tube: members are built in this order, and the tube is constructed
    // with a copy of this pointer.
    std::shared_ptr<KYREasingFloat<double>> compensation;
    KYR6102AnalogTube tube;
    KYR6102MeterCapture capture;
    KYRAudioBuffer<double> buffer;
};

// Covers from up to but not including to, cut off at the end of x; an empty range gives 0.
inline double peakOf (const std::vector<double>& x, size_t from = 0, size_t to = std::numeric_limits<size_t>::max())
{
    double peak = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        peak = std::max (peak, std::fabs (x[i]));
    return peak;
}
