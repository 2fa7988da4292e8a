#pragma once
// The two axes every layer of a frequency-response display shares: frequency on a logarithmic axis
// across the element's width, level in dB on a linear axis symmetric about 0 dB at mid-height
// (positive levels upwards).

#include "vector/KYRRange.h"

#include <cmath>

namespace KYRFreqRespAxis
{
// x of frequency f on an axis from range.start (x 0) to range.end (x width)
inline float xForFrequency (float f, KYRRange<float> range, float width) noexcept
{
    return (std::log (f) - std::log (range.start)) * width / (std::log (range.end) - std::log (range.start));
}

inline float frequencyForX (float x, KYRRange<float> range, float width) noexcept
{
    const float a = std::log (range.start);
    return std::exp (x / width * (std::log (range.end) - a) + a);
}

// y of level v on an axis of +-range (+range at y 0, -range at y height)
inline float yForLevel (float v, float range, float height) noexcept
{
    return (v + range) * (0.0f - height) / (2.0f * range) + height;
}

inline float levelForY (float y, float range, float height) noexcept
{
    return (y - height) * 2.0f * range / (0.0f - height) - range;
}
} // namespace KYRFreqRespAxis
