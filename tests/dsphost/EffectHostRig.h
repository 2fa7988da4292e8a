#pragma once
// The DSP host around the real effect graph, with the helpers its tests share: signals, stage
// switches, and finding an impulse.

#include "tests/dsp/TestNoise.h"
#include "tests/dsphost/DSPHostRig.h"

#include <cmath>
#include <random>

inline DSPHostRig effectRig (double rate, bool hq, unsigned inputs = 2, unsigned outputs = 2, unsigned maxBlock = 512)
{
    return DSPHostRig (std::make_unique<KYRPublicDSP> (hostConfig (rate, maxBlock, inputs, outputs), hq));
}

// Tube, tape, opto, filter, emphasis and wow/ripple off.
inline void switchStagesOff (KYRPublicDSP& host)
{
    for (unsigned index = 16; index <= 21; ++index)
        host.setParameter (index, 0.0f);
}

inline std::vector<float> noise (size_t samples, float level, unsigned seed)
{
    return uniformNoise<float> (samples, seed, level);
}

inline size_t peakIndex (const std::vector<float>& x)
{
    size_t best = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

inline double rms (const float* x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += double (x[i]) * x[i];
    return std::sqrt (sum / double (n));
}
