/*
 * Turns a JSON placement table into rectangles in window pixels and measures what a picture shows
 * inside them. Geometry::load fills the tables, and View::toWindow maps an item to pixels through
 * the view's scale. The measuring functions then scan the pixels of such a rectangle, sharing the
 * colour helpers at the top. They keep no state between calls and report a failed search through
 * the value returned, such as an empty rectangle or a share of 1, whereas loading throws. Channel
 * differences are summed over red, green and blue, so thresholds such as 12, 24 and 40 are on a
 * scale of 0 to 765.
 */
#include "EditorPictureChecks.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace hosteditor::pictures
{
namespace
{
// Reads pixels through one bitmap access (juce::Image::getPixelAt makes one per pixel).
class Pixels
{
public:
    // The bitmap access lasts as long as this object. Coordinates passed to at() must lie inside
    // the image, which is why the measures clip their area first.
    explicit Pixels (const juce::Image& image) : mData (image, juce::Image::BitmapData::readOnly) {}
    juce::Colour at (int x, int y) const { return mData.getPixelColour (x, y); }

private:
    const juce::Image::BitmapData mData;
};

juce::Colour colourOf (const nlohmann::json& value)
{
    // The table holds plain RGB numbers; setting the top byte makes the colour opaque, so 0x3366cc
    // becomes 0xff3366cc.
    return juce::Colour (0xff000000u | value.get<juce::uint32>());
}

// Shared by the elements, parameters and buttons tables. The four bounds are required and throw
// when missing, while page and row fall back to the defaults of Item.
Geometry::Item itemOf (const nlohmann::json& row)
{
    Geometry::Item item;
    item.bounds = { row.at ("x").get<float>(), row.at ("y").get<float>(), row.at ("w").get<float>(), row.at ("h").get<float>() };
    item.page = row.value ("page", -1);
    // The two colours come as a pair: a row with a primary must have a secondary too, since
    // operator[] on a const row does not check that the key exists.
    if (row.contains ("primary"))
    {
        item.primary = colourOf (row["primary"]);
        item.secondary = colourOf (row["secondary"]);
    }
    item.row = row.value ("row", 0);
    return item;
}
// Sum of the three channel differences, 0 to 765; alpha is ignored.
int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

// Spread between the strongest and weakest channel: 0 for a grey, up to 255 for a pure colour.
int chroma (juce::Colour c)
{
    return std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) - std::min ({ c.getRed(), c.getGreen(), c.getBlue() });
}

// A grey has no meaningful hue, so check chroma before relying on this value.
float hueDegrees (juce::Colour c) { return c.getHue() * 360.0f; }

double luminance (juce::Colour c)
{
    // Undoes the sRGB transfer curve, because the luminance weights below apply to linear light.
    // They add up to 1, so white gives 1 and black 0.
    auto linear = [] (juce::uint8 v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

// Least-squares circle (Kasa's fit) through the points marked used; false when they are too few or
// in a line.
template <std::size_t N>
bool fitCircle (const std::array<juce::Point<double>, N>& points, const std::array<bool, N>& used, double& cx, double& cy, double& radius)
{
    // x^2 + y^2 + D x + E y + F = 0, solved for D, E, F from the normal equations
    double sxx = 0, sxy = 0, syy = 0, sx = 0, sy = 0, n = 0, sxz = 0, syz = 0, sz = 0;
    for (std::size_t i = 0; i < N; ++i)
    {
        if (! used[i])
            continue;
        const double x = points[i].x, y = points[i].y, z = x * x + y * y;
        sxx += x * x;
        sxy += x * y;
        syy += y * y;
        sx += x;
        sy += y;
        n += 1;
        sxz += x * z;
        syz += y * z;
        sz += z;
    }
    // Three points would define a circle; asking for six keeps a fit from resting on a handful of
    // rim ends.
    if (n < 6)
        return false;
    // [sxx sxy sx; sxy syy sy; sx sy n] [D E F] = -[sxz syz sz], by Cramer's rule
    const double m[3][3] = { { sxx, sxy, sx }, { sxy, syy, sy }, { sx, sy, n } };
    const double b[3] = { -sxz, -syz, -sz };
    auto det = [] (const double (&a)[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
               + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det (m);
    if (std::fabs (d) < 1e-9)
        return false;
    double solution[3];
    for (int k = 0; k < 3; ++k)
    {
        double mk[3][3];
        // Cramer's rule: column k is replaced by the right-hand side, and the ratio of
        // determinants gives unknown k.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                mk[r][c] = c == k ? b[r] : m[r][c];
        solution[k] = det (mk) / d;
    }
    // Completing the square gives the centre (-D/2, -E/2) and the squared radius cx^2 + cy^2 - F.
    // For x^2 + y^2 - 2x - 3 = 0 that is centre (1, 0) and 1 + 3 = 4, so radius 2.
    cx = -solution[0] / 2.0;
    cy = -solution[1] / 2.0;
    const double r2 = cx * cx + cy * cy - solution[2];
    // Written as a negation so that a NaN fails as well as a zero or negative value.
    if (! (r2 > 0.0))
        return false;
    radius = std::sqrt (r2);
    return true;
}

float brightness (juce::Colour c) { return static_cast<float> (c.getRed() + c.getGreen() + c.getBlue()) / 3.0f; }
} // namespace

// Throws when the file cannot be opened, is not valid JSON or lacks a required key, so a returned
// Geometry has every table and preference read.
Geometry Geometry::load (const std::string& path)
{
    std::ifstream in (path);
    if (! in)
        throw std::runtime_error ("cannot read " + path);
    const auto document = nlohmann::json::parse (in);
    Geometry g;
    const auto& window = document.at ("window");
    g.closedWidth = window.at ("closedWidth");
    g.openWidth = window.at ("openWidth");
    g.height = window.at ("height");
    g.pageStep = window.at ("pageStep");
    g.pageParameter = window.at ("advancedPageParameter");
    for (const auto& row : document.at ("elements"))
        g.elements[row.at ("id").get<int>()] = itemOf (row);
    for (const auto& row : document.at ("parameters"))
        g.parameters[row.at ("index").get<int>()] = itemOf (row);
    for (const auto& row : document.at ("buttons"))
        g.buttons[row.at ("id").get<int>()] = itemOf (row);
    const auto& preferences = document.at ("preferences");
    g.darkMode = { preferences.at ("darkMode").at ("file"), preferences.at ("darkMode").at ("name") };
    g.uiScale = { preferences.at ("uiScale").at ("file"), preferences.at ("uiScale").at ("name") };
    return g;
}

// The height follows from the width already rounded down, not from the scale itself. With a base
// of 333 x 200 at 1.5, the width is floor(499.5) = 499 and the height floor(499 / 333 * 200) =
// 299, not 300. Expected sizes are compared exactly, so the order of rounding matters.
juce::Point<int> Geometry::windowSize (bool paneOpen, float scale) const
{
    const float base = static_cast<float> (paneOpen ? openWidth : closedWidth);
    const int w = static_cast<int> (std::floor (scale * base));
    return { w, static_cast<int> (std::floor (static_cast<float> (w) / base * static_cast<float> (height))) };
}

juce::Rectangle<int> View::toWindow (juce::Rectangle<float> bounds, int itemPage) const
{
    // Pages lie side by side, pageStep apart. The shift uses the page on show, and itemPage just
    // tells whether the item slides at all, so an item of another page lands beside the visible
    // one. With a step of 400 and page 1 shown, x = 450 becomes 50, then 75 at scale 1.5.
    if (itemPage >= 0)
        bounds = bounds.translated (-static_cast<float> (page * geometry.pageStep), 0.0f);
    const float k = scale();
    // Rounds outwards, so pixels the item covers in part are included.
    return juce::Rectangle<float> (bounds.getX() * k, bounds.getY() * k, bounds.getWidth() * k, bounds.getHeight() * k)
        .getSmallestIntegerContainer();
}

double undrawnShare (const juce::Image& image)
{
    const Pixels pixels (image);
    int points = 0, black = 0;
    for (int y = 1; y < image.getHeight(); y += 3)
        for (int x = 1; x < image.getWidth(); x += 3)
        {
            black += (pixels.at (x, y).getARGB() & 0xffffffu) == 0 ? 1 : 0;
            ++points;
        }
    // An image too small to hold a grid point counts as wholly undrawn, so it cannot pass for a
    // finished picture.
    return points == 0 ? 1.0 : static_cast<double> (black) / points;
}

std::vector<juce::Rectangle<int>> liveAreas (const View& view)
{
    constexpr int titleElement = 3;
    std::vector<juce::Rectangle<int>> areas;
    // Elements outside the pane count in both pane states; those on a page count just while the
    // pane is open on that page.
    for (const auto& [id, element] : view.geometry.elements)
        if (id != titleElement && (element.page < 0 || (view.paneOpen && element.page == view.page)))
            areas.push_back (view.toWindow (element));
    return areas;
}

double changedShare (const juce::Image& a, const juce::Image& b, const std::vector<juce::Rectangle<int>>& leftOut)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return 1.0;
    const Pixels pa (a), pb (b);
    int points = 0, changed = 0;
    for (int y = 1; y < a.getHeight(); y += 3)
        for (int x = 1; x < a.getWidth(); x += 3)
        {
            // Points left out drop from both counts, so the share refers to the remaining area. If
            // nothing remains, the result is 1, as for a complete change.
            if (std::any_of (leftOut.begin(), leftOut.end(), [x, y] (const auto& r) { return r.contains (x, y); }))
                continue;
            const auto p = pa.at (x, y);
            const auto q = pb.at (x, y);
            const int step = std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
            // Tolerates small rendering noise: 4 levels in each channel add up to 12 and still
            // count as unchanged.
            changed += step > 12 ? 1 : 0;
            ++points;
        }
    return points == 0 ? 1.0 : static_cast<double> (changed) / points;
}

PixelTest ofHue (juce::Colour reference, int minChroma, float tolerance)
{
    const float hue = hueDegrees (reference);
    return [hue, minChroma, tolerance] (juce::Colour c) {
        if (chroma (c) < minChroma)
            return false;
        // Hue is a circle, so the shorter way round counts: 350 and 10 degrees differ by 340
        // directly but by 20 across zero, which a tolerance of 25 accepts.
        const float d = std::fabs (hueDegrees (c) - hue);
        return std::min (d, 360.0f - d) <= tolerance;
    };
}

juce::Rectangle<int> extentOf (const juce::Image& image, juce::Rectangle<int> area, const PixelTest& test)
{
    area = area.getIntersection (image.getBounds());
    const Pixels pixels (image);
    // The limits start inside out, so the first hit sets all four and no hit leaves right below
    // left. Right and bottom are exclusive: a single hit at x = 5 gives left 5, right 6 and width
    // 1.
    int left = area.getRight(), top = area.getBottom(), right = area.getX(), bottom = area.getY();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (pixels.at (x, y)))
            {
                left = std::min (left, x);
                right = std::max (right, x + 1);
                top = std::min (top, y);
                bottom = std::max (bottom, y + 1);
            }
    return right > left ? juce::Rectangle<int> (left, top, right - left, bottom - top) : juce::Rectangle<int>();
}

double columnShare (const juce::Image& image, juce::Rectangle<int> area, const PixelTest& test)
{
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return 0.0;
    const Pixels pixels (image);
    int columns = 0;
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (test (pixels.at (x, y)))
            {
                ++columns;
                break;
            }
    // The share is of the columns left after clipping to the image, not of the width asked for.
    return static_cast<double> (columns) / area.getWidth();
}

int verticalLines (const juce::Image& image, juce::Rectangle<int> area)
{
    // Keeps three columns free at either side of the image, because each pixel is compared with
    // those at x - 3 and x + 3.
    area = area.getIntersection (image.getBounds().reduced (3, 0));
    const Pixels pixels (image);
    int lines = 0;
    bool inLine = false;
    for (int x = area.getX(); x < area.getRight(); ++x)
    {
        int marked = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const float here = brightness (pixels.at (x, y));
            const float left = brightness (pixels.at (x - 3, y));
            const float right = brightness (pixels.at (x + 3, y));
            // Both neighbours must differ in the same direction: 120 between 110 and 112 counts,
            // but 120 on a slope from 110 to 130 does not. Each row decides for itself, so lighter
            // and darker rows of a column add up. An even band six or more columns wide has no
            // column with both neighbours outside it and is not counted.
            marked += (here >= left + 4.0f && here >= right + 4.0f) || (here <= left - 4.0f && here <= right - 4.0f) ? 1 : 0;
        }
        const bool line = marked * 2 >= area.getHeight();
        // Counts at the first column of a run, so a line several pixels wide is one line.
        lines += line && ! inLine ? 1 : 0;
        inLine = line;
    }
    return lines;
}

juce::Rectangle<int> changedExtent (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // Different sizes give the same empty result as no change; a caller that reads empty as
    // unchanged must know that the sizes match.
    if (a.getBounds() != b.getBounds())
        return {};
    area = area.getIntersection (a.getBounds());
    const Pixels pa (a), pb (b);
    int left = area.getRight(), top = area.getBottom(), right = area.getX(), bottom = area.getY();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (distance (pa.at (x, y), pb.at (x, y)) > 24)
            {
                left = std::min (left, x);
                right = std::max (right, x + 1);
                top = std::min (top, y);
                bottom = std::max (bottom, y + 1);
            }
    return right > left ? juce::Rectangle<int> (left, top, right - left, bottom - top) : juce::Rectangle<int>();
}

double contrastRatio (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    // The 0.05 keeps the divisor above zero, and taking the larger on top makes the order of the
    // colours irrelevant.
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

IconContrast iconContrast (const juce::Image& image, juce::Rectangle<int> button, int minPixels)
{
    IconContrast result;
    button = button.getIntersection (image.getBounds());
    const Pixels pixels (image);
    // Counts exact colours, so a backdrop with a gradient is represented by its most frequent
    // single shade.
    std::map<juce::uint32, int> counts;
    for (int y = button.getY(); y < button.getBottom(); ++y)
        for (int x = button.getX(); x < button.getRight(); ++x)
            ++counts[pixels.at (x, y).getARGB()];
    if (counts.empty())
        return result;
    result.backdrop = juce::Colour (std::max_element (counts.begin(), counts.end(), [] (const auto& a, const auto& b) {
                                        return a.second < b.second;
                                    })->first);

    std::vector<std::pair<double, juce::uint32>> icon;
    for (int y = button.getY(); y < button.getBottom(); ++y)
        for (int x = button.getX(); x < button.getRight(); ++x)
        {
            const auto c = pixels.at (x, y);
            // Leaves out shades close to the backdrop, which would otherwise count as icon pixels.
            if (distance (c, result.backdrop) > 30)
                icon.push_back ({ contrastRatio (c, result.backdrop), c.getARGB() });
        }
    result.pixels = static_cast<int> (icon.size());
    // Too few pixels leave the contrast at 1, which fails any higher demand. A minPixels below 1
    // must stop here too, as nth would point before the first element.
    if (result.pixels < minPixels || minPixels < 1)
        return result;
    // the contrast that minPixels of the icon's pixels reach: a thin stroke's core, not a stray pixel
    const auto nth = icon.begin() + (minPixels - 1);
    // Sorts just enough to put the minPixels-th highest contrast in place: with contrasts 9, 7, 5,
    // 2 and minPixels 3, the result is 5.
    std::nth_element (icon.begin(), nth, icon.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
    result.contrast = nth->first;
    result.icon = juce::Colour (nth->second);
    return result;
}

std::vector<Handle> findHandles (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int diameter)
{
    area = area.getIntersection (image.getBounds());
    const Pixels pixels (image);
    const double radius = diameter / 2.0;
    // the band along the rim where text counts as against it: 1.5 pixels at the 36-pixel size
    const double rimBand = 1.5 * diameter / 36.0;
    // The bounds check is needed because ring and ray points can reach past the clipped area and
    // the image.
    auto matches = [&] (int x, int y) { return image.getBounds().contains (x, y) && distance (pixels.at (x, y), colour) <= 40; };

    // A disc's centre: most points of a circle of 0.8 radii around it have the handle's colour. A line
    // of the same colour (the response curve, drop lines) crosses such a circle at two points only, and
    // the text on the handle covers few of them.
    constexpr int samples = 36;
    std::array<juce::Point<int>, samples> ring;
    for (int i = 0; i < samples; ++i)
    {
        const double a = juce::MathConstants<double>::twoPi * i / samples;
        ring[static_cast<std::size_t> (i)] = { juce::roundToInt (0.8 * radius * std::cos (a)), juce::roundToInt (0.8 * radius * std::sin (a)) };
    }
    struct Candidate
    {
        juce::Point<int> at;
        int score;
    };
    std::vector<Candidate> candidates;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            if (! matches (x, y))
                continue;
            int score = 0;
            for (const auto& p : ring)
                score += matches (x + p.x, y + p.y) ? 1 : 0;
            // At least 27 of the 36 ring points must match.
            if (score * 4 >= samples * 3)
                candidates.push_back ({ { x, y }, score });
        }
    // Best first, so the first candidate not yet taken is the best of its disc. The handles come
    // out in this order, not by position.
    std::sort (candidates.begin(), candidates.end(), [] (const auto& a, const auto& b) { return a.score > b.score; });

    std::vector<Handle> handles;
    std::vector<bool> taken (candidates.size(), false);
    for (std::size_t i = 0; i < candidates.size(); ++i)
    {
        if (taken[i])
            continue;
        // the centres around the best one: the mean of those that score nearly as well
        double sx = 0.0, sy = 0.0;
        int n = 0;
        for (std::size_t k = i; k < candidates.size(); ++k)
        {
            if (taken[k] || candidates[k].at.getDistanceFrom (candidates[i].at) > radius)
                continue;
            // Taken even when the score is too low for the mean, or the weaker centres of this
            // disc would start handles of their own. Candidate i itself passes both tests, so n is
            // at least 1.
            taken[k] = true;
            if (candidates[k].score + 1 >= candidates[i].score)
            {
                // Half a pixel moves from the pixel's corner to its centre, as the distances below
                // expect.
                sx += candidates[k].at.x + 0.5;
                sy += candidates[k].at.y + 0.5;
                ++n;
            }
        }
        // The rim: along each of 72 rays from the centre, where the handle's colour ends. A circle fitted
        // to those ends (least squares, dropping the ends far off it, such as where text reaches the
        // rim, and fitting again) gives the disc's centre and radius to a fraction of a pixel.
        constexpr int rays = 72;
        double cx = sx / n, cy = sy / n, rim = radius;
        std::array<juce::Point<double>, rays> ends {};
        for (int i = 0; i < rays; ++i)
        {
            const double a = juce::MathConstants<double>::twoPi * i / rays;
            double end = 0.0;
            // Runs on past mismatches and keeps the last match, so text inside the disc does not
            // end the ray early. For a diameter of 36 it looks out to 23.4 pixels.
            for (double r = 0.0; r < 1.3 * radius; r += 0.25)
                if (matches (static_cast<int> (std::floor (cx + r * std::cos (a))), static_cast<int> (std::floor (cy + r * std::sin (a)))))
                    end = r;
            // the far edge of the last pixel of the colour, from the first guess of the centre (small
            // numbers keep the fit's sums well conditioned)
            ends[static_cast<std::size_t> (i)] = { (end + 0.5) * std::cos (a), (end + 0.5) * std::sin (a) };
        }
        std::array<bool, rays> used {};
        used.fill (true);
        double fx = 0.0, fy = 0.0;
        for (int pass = 0; pass < 4; ++pass)
        {
            if (! fitCircle (ends, used, fx, fy, rim))
                break;
            // Tests every end again, so one dropped by an earlier, poorer fit can return.
            for (int i = 0; i < rays; ++i)
                used[static_cast<std::size_t> (i)] = std::fabs (ends[static_cast<std::size_t> (i)].getDistanceFrom ({ fx, fy }) - rim) <= 1.0;
        }
        // The fit was made relative to the first guess, so its centre is an offset to add.
        cx += fx;
        cy += fy;

        Handle handle;
        handle.disc = juce::Rectangle<double> (cx - rim, cy - rim, 2.0 * rim, 2.0 * rim).toNearestInt();
        for (int y = handle.disc.getY(); y < handle.disc.getBottom(); ++y)
            for (int x = handle.disc.getX(); x < handle.disc.getRight(); ++x)
            {
                const double r = std::hypot (x + 0.5 - cx, y + 0.5 - cy);
                // inside the disc, clear of the rim's anti-aliasing (which blends the handle's colour
                // with what lies around it and can look like a pale text)
                if (r > rim - 1.0 || ! image.getBounds().contains (x, y) || distance (pixels.at (x, y), colour) <= 120)
                    continue;
                ++handle.textPixels;
                // With a diameter of 36 and a measured rim of 18, text counts up to 17 pixels from
                // the centre, and beyond 15.5 it also counts as against the rim.
                handle.rimPixels += r > rim - 1.0 - rimBand ? 1 : 0;
            }
        handles.push_back (handle);
    }
    return handles;
}
} // namespace hosteditor::pictures
