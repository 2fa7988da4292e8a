#pragma once
// Small signal helpers shared by the tape model tests.

#include "dsp/KYRAudioBuffer.h"
#include "effect/tape/KYR6102AnalogTapeBase.h"

#include <cmath>
#include <cstdint>
#include <random>

namespace TapeTest
{
constexpr double kPi = 3.141592653589793;

// A sine of amplitude a at hz on every channel, continuing from sample `start`.
inline void fillSine (KYRAudioBuffer<double>& b, unsigned n, double a, double hz, double rate, uint64_t start = 0)
{
    for (unsigned c = 0; c < b.getNumChannels(); ++c)
        for (unsigned i = 0; i < n; ++i)
            b.getWritePointer (c)[i] = a * std::sin (2.0 * kPi * hz * double (start + i) / rate);
}

// Uniform noise of amplitude a, a different stream per channel.
inline void fillNoise (KYRAudioBuffer<double>& b, unsigned n, double a, std::mt19937& rng)
{
    std::uniform_real_distribution<double> d (-a, a);
    for (unsigned c = 0; c < b.getNumChannels(); ++c)
        for (unsigned i = 0; i < n; ++i)
            b.getWritePointer (c)[i] = d (rng);
}

inline void fill (KYRAudioBuffer<double>& b, unsigned n, double v)
{
    for (unsigned c = 0; c < b.getNumChannels(); ++c)
        for (unsigned i = 0; i < n; ++i)
            b.getWritePointer (c)[i] = v;
}

// Largest magnitude; a NaN anywhere gives NaN, so no comparison with it can pass.
inline double peak (const KYRAudioBuffer<double>& b, unsigned n)
{
    double p = 0.0;
    for (unsigned c = 0; c < b.getNumChannels(); ++c)
        for (unsigned i = 0; i < n; ++i)
        {
            const double v = std::abs (b.getReadPointer (c)[i]);
            if (! (v <= p))
                p = v;
        }
    return p;
}

inline bool allFinite (const KYRAudioBuffer<double>& b, unsigned n)
{
    for (unsigned c = 0; c < b.getNumChannels(); ++c)
        for (unsigned i = 0; i < n; ++i)
            if (! std::isfinite (b.getReadPointer (c)[i]))
                return false;
    return true;
}

// A stage map at its initial values with the given overrides applied as the graph would.
inline void setKey (KYR6102AnalogTape::TapeParameterMap& map, int key, float v) { map.set (key, v); }
} // namespace TapeTest
