#pragma once
// colourToARGB: packs a float colour (0..1 per component) into the 32-bit ARGB word the canvas takes.

#include <cstdint>

struct QMXColourRGBA
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

// Each component is clamped to 0..1 (NaN reads as 0) before it is rounded to a byte, so an
// out-of-range value can never carry into its neighbour.
std::uint32_t colourToARGB (const QMXColourRGBA& colour) noexcept;
