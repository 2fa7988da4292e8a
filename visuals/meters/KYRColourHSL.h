#pragma once
// Colour arithmetic in HSL space (hue in degrees, saturation and lightness 0..1) for the meter
// displays: conversions, blending along the shorter way round the hue circle, and lightening.
// Alpha is carried separately and blended linearly.

#include "visuals/QMXColourPacking.h"

struct QMXColourHSL
{
    float h = 0.0f;
    float s = 0.0f;
    float l = 0.0f;
};

QMXColourHSL rgbToHsl (float r, float g, float b) noexcept;
// A hue outside 0..360 (or NaN) gives the grey l - c / 2 (c the chroma).
QMXColourRGBA hslToRgb (float h, float s, float l, float alpha = 1.0f) noexcept;
// t = 0 gives a, t = 1 gives b; a grey (saturation 0) takes the other colour's hue.
QMXColourRGBA interpolateColour (const QMXColourRGBA& a, const QMXColourRGBA& b, float t) noexcept;
// Lightness + amount, clamped to 0..1; hue, saturation and alpha kept.
QMXColourRGBA lightenColour (const QMXColourRGBA& colour, float amount) noexcept;
