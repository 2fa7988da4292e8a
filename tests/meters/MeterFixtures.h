#pragma once
// Shared helpers of the meter display tests: payloads as the meter transport delivers them, product
// audio facts, and raster surfaces to draw a sketch's layer on.

#include "dsp/MeterData.h"
#include "dsp/QMSketchAudioParams.h"
#include "platform/canvas/QMXSurface.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>

namespace meters_test
{
using AudioPayload = SharedMeterTypes::KYRAudioBufferMeter<float>;
using ArrayPayload = SharedMeterTypes::DataArray<float>;

inline QMSketchAudioParams audioFacts (double rate = 48000.0, int block = 512)
{
    QMSketchAudioParams p;
    p.dspBlockSize = p.hostBlockSize = block;
    p.dspSampleRate = p.hostSampleRate = rate;
    p.inputChannels = p.outputChannels = 2;
    return p;
}

// A payload of n samples per channel, sample i of channel c = f (c, i).
inline std::unique_ptr<AudioPayload> audioPayload (unsigned channels, unsigned n, const std::function<float (unsigned, unsigned)>& f)
{
    auto p = std::make_unique<AudioPayload> (channels, n);
    for (unsigned c = 0; c < channels; ++c)
        for (unsigned i = 0; i < n; ++i)
            p->copy->getWritePointer (c)[i] = f (c, i);
    p->numSamples = n;
    return p;
}

inline std::unique_ptr<AudioPayload> constantPayload (unsigned channels, unsigned n, float value)
{
    return audioPayload (channels, n, [value] (unsigned, unsigned) { return value; });
}

inline std::unique_ptr<ArrayPayload> arrayPayload (float value, float samples)
{
    auto p = std::make_unique<ArrayPayload> (2u);
    const float values[2] = { value, samples };
    p->assign (values, 2);
    return p;
}

// Sine of the given peak and frequency that continues from sample position `start`.
struct SineSource
{
    double amplitude;
    double frequency;
    double rate;
    std::uint64_t position = 0;

    float next()
    {
        return float (amplitude * std::sin (2.0 * std::numbers::pi * frequency * double (position++) / rate));
    }

    std::unique_ptr<AudioPayload> block (unsigned channels, unsigned n)
    {
        auto p = std::make_unique<AudioPayload> (channels, n);
        for (unsigned i = 0; i < n; ++i)
        {
            const float v = next();
            for (unsigned c = 0; c < channels; ++c)
                p->copy->getWritePointer (c)[i] = v;
        }
        p->numSamples = n;
        return p;
    }
};

// A transparent surface of the element's size times scale, with the scale on its canvas matrix.
inline std::unique_ptr<kyr::canvas::QMXSurface> surfaceFor (float width, float height, float scale = 1.0f)
{
    auto surface = kyr::canvas::QMXSurface::make (int (std::ceil (width * scale)), int (std::ceil (height * scale)));
    surface->getCanvas()->scale (scale, scale);
    return surface;
}

inline std::uint8_t alphaAt (const kyr::canvas::QMXSurface& s, int x, int y)
{
    return std::uint8_t (s.getPixel (x, y) >> 24);
}
} // namespace meters_test
