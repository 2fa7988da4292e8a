/*
 * Checks the conversion between RGB and hue, saturation and lightness, and the lightening and
 * blending of colours built on it. Expected values are worked out by hand, and blended colours are
 * mostly converted back so that their hue can be compared in degrees. Hues are in degrees, the
 * other components run from 0 to 1.
 */
#include "visuals/meters/KYRColourHSL.h"

#include <gtest/gtest.h>

namespace
{
void expectColour (const QMXColourRGBA& c, float r, float g, float b, float a, float tolerance = 1e-5f)
{
    EXPECT_NEAR (c.r, r, tolerance);
    EXPECT_NEAR (c.g, g, tolerance);
    EXPECT_NEAR (c.b, b, tolerance);
    EXPECT_NEAR (c.a, a, tolerance);
}
} // namespace

TEST (ColourHSL, LightenRedByAQuarter)
{
    // The amount is added to the lightness: 0.5 + 0.25 = 0.75 at full saturation gives 1, 0.5,
    // 0.5. Alpha is left alone.
    expectColour (lightenColour ({ 1.0f, 0.0f, 0.0f, 0.6f }, 0.25f), 1.0f, 0.5f, 0.5f, 0.6f);
    // clamped at white
    expectColour (lightenColour ({ 0.2f, 0.4f, 0.6f, 1.0f }, 2.0f), 1.0f, 1.0f, 1.0f, 1.0f);
}

TEST (ColourHSL, ConversionsRoundTripEverySector)
{
    struct Row
    {
        QMXColourRGBA rgb;
        float h, s, l;
    };
    // One row for each 60-degree sector of the hue circle, then a half-saturated colour and a
    // grey, whose hue is reported as 0.
    const Row rows[] = {
        { { 1.0f, 0.0f, 0.0f }, 0.0f, 1.0f, 0.5f },     { { 1.0f, 1.0f, 0.0f }, 60.0f, 1.0f, 0.5f },
        { { 0.0f, 1.0f, 0.5f }, 150.0f, 1.0f, 0.5f },   { { 0.0f, 0.5f, 1.0f }, 210.0f, 1.0f, 0.5f },
        { { 0.5f, 0.0f, 1.0f }, 270.0f, 1.0f, 0.5f },   { { 1.0f, 0.0f, 0.5f }, 330.0f, 1.0f, 0.5f },
        { { 0.75f, 0.5f, 0.25f }, 30.0f, 0.5f, 0.5f },  { { 0.3f, 0.3f, 0.3f }, 0.0f, 0.0f, 0.3f },
    };
    for (const auto& row : rows)
    {
        const QMXColourHSL hsl = rgbToHsl (row.rgb.r, row.rgb.g, row.rgb.b);
        EXPECT_NEAR (hsl.h, row.h, 1e-3f) << row.h;
        EXPECT_NEAR (hsl.s, row.s, 1e-5f) << row.h;
        EXPECT_NEAR (hsl.l, row.l, 1e-5f) << row.h;
        expectColour (hslToRgb (row.h, row.s, row.l), row.rgb.r, row.rgb.g, row.rgb.b, 1.0f);
    }
    // 360 is the first sector; any other hue outside 0..360 gives the chroma's floor l - c / 2 as a grey
    expectColour (hslToRgb (360.0f, 1.0f, 0.5f), 1.0f, 0.0f, 0.0f, 1.0f);
    expectColour (hslToRgb (420.0f, 0.5f, 0.5f, 0.5f), 0.25f, 0.25f, 0.25f, 0.5f);
}

TEST (ColourHSL, InterpolationTakesTheShorterWayRound)
{
    // hues 350 and 10 meet at 0 (red), not at 180
    const QMXColourRGBA a = hslToRgb (350.0f, 1.0f, 0.5f, 0.0f);
    // The differing alphas show that alpha is blended linearly beside the hue.
    const QMXColourRGBA b = hslToRgb (10.0f, 1.0f, 0.5f, 1.0f);
    const QMXColourRGBA mid = interpolateColour (a, b, 0.5f);
    expectColour (mid, 1.0f, 0.0f, 0.0f, 0.5f);
    EXPECT_NEAR (rgbToHsl (mid.r, mid.g, mid.b).h, 0.0f, 1e-3f);
    // the same from the other side, and at a quarter: 355
    const QMXColourRGBA quarter = interpolateColour (b, a, 0.75f);
    EXPECT_NEAR (rgbToHsl (quarter.r, quarter.g, quarter.b).h, 355.0f, 1e-2f);
    // red to green is straight through yellow; red to blue goes round through magenta
    const QMXColourRGBA yellow = interpolateColour ({ 1.0f, 0.0f, 0.0f, 1.0f }, { 0.0f, 1.0f, 0.0f, 1.0f }, 0.5f);
    EXPECT_NEAR (rgbToHsl (yellow.r, yellow.g, yellow.b).h, 60.0f, 1e-3f);
    // Blue is at 240, so the short way from 0 is -120 degrees, and half of it gives 300.
    const QMXColourRGBA magenta = interpolateColour ({ 1.0f, 0.0f, 0.0f, 1.0f }, { 0.0f, 0.0f, 1.0f, 1.0f }, 0.5f);
    EXPECT_NEAR (rgbToHsl (magenta.r, magenta.g, magenta.b).h, 300.0f, 1e-3f);
}

TEST (ColourHSL, AGreyTakesTheOtherColoursHue)
{
    const QMXColourRGBA grey { 0.5f, 0.5f, 0.5f, 1.0f };
    const QMXColourRGBA blue { 0.0f, 0.0f, 1.0f, 1.0f };
    // Both orders are tried, as either end may be the grey. Its own hue of 0 must not enter, or
    // the blend would leave 240; saturation is still averaged, (0 + 1) / 2.
    for (const auto& [from, to] : { std::pair { grey, blue }, std::pair { blue, grey } })
    {
        const QMXColourRGBA mid = interpolateColour (from, to, 0.5f);
        const QMXColourHSL hsl = rgbToHsl (mid.r, mid.g, mid.b);
        EXPECT_NEAR (hsl.h, 240.0f, 1e-3f);
        EXPECT_NEAR (hsl.s, 0.5f, 1e-5f);
        EXPECT_NEAR (hsl.l, 0.5f, 1e-5f);
    }
}
