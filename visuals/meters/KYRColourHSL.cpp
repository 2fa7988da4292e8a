/*
 * Converts between RGB and HSL by splitting the hue circle into six 60-degree sectors, and builds
 * blending and lightening on that pair. Both helpers go to HSL, change it there and return through
 * hslToRgb, with alpha bypassing the conversion. The functions hold no state.
 */
#include "visuals/meters/KYRColourHSL.h"

#include <algorithm>
#include <cmath>

QMXColourHSL rgbToHsl (float r, float g, float b) noexcept
{
    const float maxC = std::max ({ r, g, b });
    const float minC = std::min ({ r, g, b });
    QMXColourHSL hsl;
    hsl.l = (maxC + minC) * 0.5f;
    // Greys leave with hue and saturation 0. This also catches black and white, for which both
    // divisions below would be by 0.
    if (maxC == minC)
        return hsl;
    const float d = maxC - minC;
    float h;
    if (maxC == r)
        h = std::fmod ((g - b) / d, 6.0f);
    else if (maxC == g)
        h = (b - r) / d + 2.0f;
    else
        h = (r - g) / d + 4.0f;
    h *= 60.0f;
    // A red-dominant colour with more blue than green comes out negative: (1, 0, 0.5) gives -30,
    // which becomes 330.
    if (h < 0.0f)
        h += 360.0f;
    hsl.h = h;
    hsl.s = d / (1.0f - std::abs (2.0f * hsl.l - 1.0f));
    return hsl;
}

QMXColourRGBA hslToRgb (float h, float s, float l, float alpha) noexcept
{
    const float c = (1.0f - std::abs (2.0f * l - 1.0f)) * s;
    // x is the second-strongest channel, ramping between 0 and c across a sector. Hue 48 at full
    // saturation and lightness 0.5 has c = 1, x = 0.8, m = 0, giving (1, 0.8, 0).
    const float x = c * (1.0f - std::abs (std::fmod (h / 60.0f, 2.0f) - 1.0f));
    const float m = l - c * 0.5f;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    // 360 counts as 0, since adding 360 to a tiny negative hue can round to exactly 360.
    if ((h >= 0.0f && h < 60.0f) || h == 360.0f)
        r = c, g = x;
    else if (h >= 60.0f && h < 120.0f)
        r = x, g = c;
    else if (h >= 120.0f && h < 180.0f)
        g = c, b = x;
    else if (h >= 180.0f && h < 240.0f)
        g = x, b = c;
    else if (h >= 240.0f && h < 300.0f)
        r = x, b = c;
    else if (h >= 300.0f && h < 360.0f)
        r = c, b = x;
    return { r + m, g + m, b + m, alpha };
}

QMXColourRGBA interpolateColour (const QMXColourRGBA& a, const QMXColourRGBA& b, float t) noexcept
{
    QMXColourHSL ha = rgbToHsl (a.r, a.g, a.b);
    QMXColourHSL hb = rgbToHsl (b.r, b.g, b.b);
    // A grey's stored hue of 0 means nothing; blending it in would drag the colour through
    // unrelated hues.
    if (ha.s == 0.0f)
        ha.h = hb.h;
    else if (hb.s == 0.0f)
        hb.h = ha.h;
    const float u = 1.0f - t;
    float hue;
    if (std::abs (ha.h - hb.h) > 180.0f)
    {
        // the shorter way round crosses 0: lift the smaller hue by a full turn
        float h1 = ha.h, h2 = hb.h;
        if (h1 < h2)
            h1 += 360.0f;
        else
            h2 += 360.0f;
        // From 350 to 10 at t = 0.25, the ends become 350 and 370 and the blend 355.
        hue = std::fmod (h1 * u + h2 * t, 360.0f);
    }
    else
    {
        hue = ha.h * u + hb.h * t;
    }
    const float s = ha.s * u + hb.s * t;
    const float l = ha.l * u + hb.l * t;
    return hslToRgb (hue, s, l, u * a.a + t * b.a);
}

QMXColourRGBA lightenColour (const QMXColourRGBA& colour, float amount) noexcept
{
    const QMXColourHSL hsl = rgbToHsl (colour.r, colour.g, colour.b);
    return hslToRgb (hsl.h, hsl.s, std::clamp (hsl.l + amount, 0.0f, 1.0f), colour.a);
}
