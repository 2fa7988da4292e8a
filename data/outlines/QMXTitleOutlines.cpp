#include "data/outlines/QMXTitleOutlines.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr double kWidth = 404.0;
constexpr double kHeight = 376.0;
constexpr double kTwoPi = 6.283185307179586;

struct Point
{
    double x;
    double y;
};

// One closed contour of a glyph-like shape. A hole runs the other way round so that a non-zero
// fill leaves it open.
struct Contour
{
    double cx, cy;           // centre
    double halfWidth, halfHeight;
    bool hole;
    int cubics;              // Bézier segments, then
    int lines;               // straight segments: the flat side at the bottom
};

// How a control's outline changes with its value; t is the value over the full range (0, 0.5, 1).
struct Character
{
    double grow;        // outer size gained at t = 1
    double holeShrink;  // hole size lost at t = 1
    double squeeze;     // height lost (and half of it gained in width) at t = 1
    double exponentLow, exponentHigh; // superellipse exponent: 2 is an ellipse, larger is squarer
    double wobbleLow, wobbleHigh;     // radial ripple amplitude
    int wobbleHarmonic;
};

struct Control
{
    const char* key;
    Character character;
    std::vector<Contour> contours;
};

// Glyphs in a row between the two meters, centred on rowY. The row's extent also fixes how many
// coordinates come out whole or with one or two decimals; 74..327 was chosen so that the JSON text
// is as long as the title display's data is (42,601 characters). The size is a
// property of this generator's choices, not of the drawing's structure.
std::vector<Contour> glyphRow (double rowY, double halfWidth, double halfHeight, const std::vector<int>& holesIn,
                               const std::vector<std::array<int, 2>>& segments)
{
    constexpr double left = 74.0;
    constexpr double right = 327.0;
    constexpr int glyphs = 4;
    const double pitch = (right - left) / glyphs;

    std::vector<Contour> out;
    size_t s = 0;
    for (int g = 0; g < glyphs; ++g)
    {
        const double cx = left + pitch * (g + 0.5);
        out.push_back ({ cx, rowY, halfWidth, halfHeight, false, segments[s][0], segments[s][1] });
        ++s;
        if (std::find (holesIn.begin(), holesIn.end(), g) != holesIn.end())
        {
            out.push_back ({ cx, rowY - halfHeight * 0.1, halfWidth * 0.45, halfHeight * 0.4, true, segments[s][0],
                             segments[s][1] });
            ++s;
        }
    }
    return out;
}

std::vector<Control> controls()
{
    return {
        { "2",
          { 0.22, 0.5, 0.0, 2.2, 3.4, 0.0, 0.015, 3 },
          glyphRow (82.0, 24.0, 30.0, {}, { { 28, 1 }, { 28, 1 }, { 27, 1 }, { 27, 1 } }) },
        { "7",
          { 0.08, 0.2, 0.0, 3.0, 3.0, 0.02, 0.11, 5 },
          glyphRow (182.0, 23.0, 30.0, { 1 }, { { 22, 2 }, { 22, 2 }, { 22, 2 }, { 22, 2 }, { 22, 2 } }) },
        { "13",
          { 0.05, 0.3, 0.3, 2.6, 3.6, 0.0, 0.0, 1 },
          glyphRow (282.0, 22.0, 30.0, { 0, 1, 2, 3 },
                    { { 15, 2 }, { 15, 2 }, { 15, 2 }, { 14, 1 }, { 14, 1 }, { 14, 1 }, { 14, 1 }, { 14, 2 } }) },
    };
}

double signedPower (double v, double e) { return std::copysign (std::pow (std::abs (v), e), v); }

Point contourPoint (const Contour& c, const Character& ch, double t, double angle)
{
    const double exponent = ch.exponentLow + (ch.exponentHigh - ch.exponentLow) * t;
    const double wobble = ch.wobbleLow + (ch.wobbleHigh - ch.wobbleLow) * t;
    const double size = c.hole ? 1.0 - ch.holeShrink * t : 1.0 + ch.grow * t;
    const double width = c.halfWidth * size * (1.0 + 0.5 * ch.squeeze * t);
    const double height = c.halfHeight * size * (1.0 - ch.squeeze * t);
    // The ripple travels along the edge as the value rises.
    const double ripple = 1.0 + wobble * std::sin (ch.wobbleHarmonic * angle + 1.3 * t);

    const double e = 2.0 / exponent;
    return { c.cx + width * ripple * signedPower (std::cos (angle), e),
             c.cy + height * ripple * signedPower (std::sin (angle), e) };
}

// Hundredths, no sign, trailing zeros dropped; clamped into the display.
void appendNumber (std::string& out, double v, double limit)
{
    const long long hundredths = std::llround (std::clamp (v, 0.0, limit) * 100.0);
    out += std::to_string (hundredths / 100);
    const long long frac = hundredths % 100;
    if (frac != 0)
    {
        out += '.';
        out += char ('0' + frac / 10);
        if (frac % 10 != 0)
            out += char ('0' + frac % 10);
    }
    out += ' ';
}

void appendPoint (std::string& out, Point p)
{
    appendNumber (out, p.x, kWidth);
    appendNumber (out, p.y, kHeight);
}

void appendContour (std::string& out, const Contour& c, const Character& ch, double t)
{
    const int segments = c.cubics + c.lines;
    const double direction = c.hole ? -1.0 : 1.0;
    // The walk ends with the straight segments, centred on the bottom of the contour (a quarter
    // turn, y growing downwards), back at the start point.
    const double step = kTwoPi / segments;
    const double base = kTwoPi * 0.25 + direction * step * c.lines * 0.5;
    auto at = [&] (int k) { return contourPoint (c, ch, t, base + direction * step * k); };

    out += "m ";
    appendPoint (out, at (0));
    out += "c ";
    for (int k = 0; k < c.cubics; ++k)
    {
        // Catmull-Rom tangents: smooth joins and points on the shape itself.
        const Point p0 = at (k - 1), p1 = at (k), p2 = at (k + 1), p3 = at (k + 2);
        appendPoint (out, { p1.x + (p2.x - p0.x) / 6.0, p1.y + (p2.y - p0.y) / 6.0 });
        appendPoint (out, { p2.x - (p3.x - p1.x) / 6.0, p2.y - (p3.y - p1.y) / 6.0 });
        appendPoint (out, p2);
    }
    out += "l ";
    for (int k = c.cubics; k < segments; ++k)
        appendPoint (out, at (k + 1));
    out += "z ";
}
} // namespace

std::string generateTitleOutlines()
{
    nlohmann::json outlines = nlohmann::json::object();
    for (const auto& control : controls())
    {
        for (int value : { 0, 100, 200 })
        {
            std::string path;
            for (const auto& contour : control.contours)
                appendContour (path, contour, control.character, value / 200.0);
            outlines[control.key][std::to_string (value)] = path;
        }
    }
    return outlines.dump();
}
