#pragma once
// A KYR6102DSP driven the way the DSP host drives it: built, reset, then per block the parameter
// changes, prepareBlock, process and clearChanges. Signals are given per channel as functions of the
// sample index at the graph's processing rate.

#include "effect/KYR6102DSP.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace graphtest
{
using Signal = std::function<float (unsigned channel, size_t index)>;
using Settings = std::vector<std::pair<unsigned, float>>;

constexpr double kPi = 3.141592653589793;

// Parameter indexes the tests set.
enum P : unsigned
{
    kDrive = 1,
    kTubeAmount = 2,
    kTubeMode = 3,
    kTubeBias = 4,
    kTubeNoise = 5,
    kOrder = 6,
    kTapeAmount = 7,
    kTapeMode = 8,
    kTapeBias = 9,
    kTapeNoise = 10,
    kOutputGain = 11,
    kOptoMode = 12,
    kOptoAmount = 13,
    kOptoPosition = 14,
    kMasterMix = 15,
    kTubeOn = 16,
    kTapeOn = 17,
    kOptoOn = 18,
    kFilterOn = 19,
    kEmphasisOn = 20,
    kWowRippleOn = 21,
    kVuMode = 22,
    kFilterPosition = 23,
    kFilterTilt = 24,
    kFilterFreqLow = 25,
    kFilterResonanceLow = 26,
    kFilterSlopeLow = 27,
    kFilterFreqHigh = 28,
    kFilterResonanceHigh = 29,
    kFilterSlopeHigh = 30,
    kFilterTrim = 32,
    kCalibrationTrim = 33,
    kEmphasisTilt = 34,
    kEmphasisFreqLow = 35,
    kEmphasisResonanceLow = 36,
    kEmphasisSlopeLow = 37,
    kEmphasisFreqHigh = 38,
    kEmphasisResonanceHigh = 39,
    kEmphasisSlopeHigh = 40,
    kEmphasisTrim = 42,
    kWowAmount = 45,
    kTapeSpeed = 47,
    kTapeSpeedOn = 48,
    kWowSpeed = 49,
    kWowSpeedOn = 50,
    kStereoPhase = 51,
    kStereoPhaseOn = 52,
    kRandomization = 53,
    kRandomizationOn = 54,
    kWowWetDry = 55,
    kWowWetDryOn = 56,
    kRippleAmount = 57,
    kRippleFrequency = 58,
    kRippleFilter = 59,
};

// Every stage switched off and no drive: the graph is a pure delay.
inline Settings everythingOff()
{
    return { { kTubeOn, 0.0f },   { kTapeOn, 0.0f },       { kOptoOn, 0.0f }, { kFilterOn, 0.0f },
             { kEmphasisOn, 0.0f }, { kWowRippleOn, 0.0f }, { kDrive, 0.0f } };
}

// Every stage at work: the benchmarks' heavy setting.
inline Settings heavy()
{
    return { { kTubeAmount, 200.0f }, { kTubeMode, 5.0f },       { kTubeBias, 60.0f },    { kTubeNoise, 40.0f },
             { kRippleAmount, 50.0f }, { kRippleFilter, 1.0f },  { kTapeAmount, 200.0f }, { kTapeMode, 6.0f },
             { kTapeBias, 50.0f },     { kTapeNoise, 40.0f },    { kOptoAmount, 200.0f }, { kOptoPosition, 1.0f },
             { kFilterResonanceLow, 6.0f }, { kFilterResonanceHigh, 6.0f }, { kFilterSlopeLow, 50.0f },
             { kFilterSlopeHigh, -50.0f }, { kFilterTilt, 3.0f }, { kEmphasisResonanceLow, 6.0f },
             { kEmphasisResonanceHigh, 6.0f }, { kEmphasisSlopeLow, 40.0f }, { kEmphasisSlopeHigh, 40.0f },
             { kEmphasisTilt, -3.0f }, { kWowAmount, 50.0f }, { kRandomization, 50.0f }, { kDrive, 50.0f } };
}

inline Signal sine (double amplitude, double hz, double rate)
{
    return [=] (unsigned c, size_t i) { return float (amplitude * std::sin (2.0 * kPi * hz * double (i) / rate + 0.3 * c)); };
}

// White noise, the same for every call with the same index; each channel its own sequence.
inline Signal noise (double amplitude)
{
    return [=] (unsigned c, size_t i)
    {
        uint64_t z = (uint64_t (i) + 1) * 0x9E3779B97F4A7C15ull + uint64_t (c) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return float (amplitude * (double (z >> 11) * (2.0 / 9007199254740992.0) - 1.0));
    };
}

inline Signal constant (float value)
{
    return [=] (unsigned, size_t) { return value; };
}

// The graph with the members the DSP host reads directly made visible.
struct GraphProbe : KYR6102DSP
{
    using KYR6102DSP::KYR6102DSP;
    using KYRAbstractDSP::mHostMeterValues;
    using KYRAbstractDSP::mLatencySanitizer;
};

struct GraphRig
{
    // hostRate and factor as the DSP host builds its graphs; hostBlock: the host's maximum block.
    explicit GraphRig (double hostRate, unsigned factor = 0, unsigned hostBlock = 256, uint32_t wrapperType = 2,
                       unsigned channels = 2)
    {
        config.maxBlockSize = hostBlock;
        config.sampleRate = hostRate;
        config.numInputChannels = config.numOutputChannels = channels;
        config.inputLayout = config.outputLayout = channels == 1 ? 0 : 1;
        config.wrapperType = wrapperType;
        dsp = std::make_unique<GraphProbe> (config, factor);
        dsp->reset();
        block = dsp->getProcessingBlockSize();
        rate = dsp->getProcessingSampleRate();
        io = KYRAudioBuffer<float> (channels, block);
    }

    void set (unsigned index, float value) { dsp->setParameter (index, value, true); }
    void set (const Settings& settings)
    {
        for (const auto& [index, value] : settings)
            set (index, value);
    }

    size_t samples (double ms) const { return size_t (std::llround (ms * 0.001 * rate)); }
    unsigned latency() const { return dsp->getLatencySamples(); }

    // One block of io in place, as the host runs it.
    void processBlock (unsigned n)
    {
        dsp->prepareBlock();
        dsp->process (io, io, nullptr, n);
        dsp->clearChanges();
    }

    // Runs `count` samples of `input` (continuing from the samples fed so far) in blocks of at most
    // `blockSize`; returns the output per channel. afterBlock sees the number of samples done.
    std::vector<std::vector<float>> run (size_t count, const Signal& input, unsigned blockSize = 0,
                                         const std::function<void (size_t)>& afterBlock = {})
    {
        std::vector<std::vector<float>> out (io.getNumChannels());
        feed (count, input, blockSize, afterBlock, &out);
        return out;
    }

    // The same without keeping the output (and without allocating, when out is null).
    void feed (size_t count, const Signal& input, unsigned blockSize = 0, const std::function<void (size_t)>& afterBlock = {},
               std::vector<std::vector<float>>* out = nullptr)
    {
        const unsigned b = blockSize == 0 ? block : blockSize;
        for (size_t done = 0; done < count;)
        {
            const unsigned n = unsigned (std::min<size_t> (b, count - done));
            for (unsigned c = 0; c < io.getNumChannels(); ++c)
                for (unsigned i = 0; i < n; ++i)
                    io.getWritePointer (c)[i] = input (c, fed + i);
            processBlock (n);
            if (out != nullptr)
                for (unsigned c = 0; c < io.getNumChannels(); ++c)
                    (*out)[c].insert ((*out)[c].end(), io.getReadPointer (c), io.getReadPointer (c) + n);
            fed += n;
            done += n;
            if (afterBlock)
                afterBlock (done);
        }
    }

    KYRAbstractDSP::HostConfig config;
    std::unique_ptr<GraphProbe> dsp;
    unsigned block = 0;
    double rate = 0.0;
    size_t fed = 0;
    KYRAudioBuffer<float> io;
};

// Largest |y[i] - x[i - delay]| over [from, y.size()), x being the input signal of channel c.
inline double delayError (const std::vector<float>& y, const Signal& x, unsigned c, size_t delay, size_t from)
{
    double e = 0.0;
    for (size_t i = std::max (from, delay); i < y.size(); ++i)
        e = std::max (e, std::fabs (double (y[i]) - double (x (c, i - delay))));
    return e;
}
} // namespace graphtest
