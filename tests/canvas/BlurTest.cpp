/*
 * Checks mask blurs, drop shadows and the raw blur routine against values worked out from the
 * Gaussian integral. The canvas tests draw onto a small surface, read single pixels back and
 * compare their alpha with an erf or erfc value for that distance from the edge. Shadow tests go
 * through saveLayer, drawing and restore, and read pixels only after restore has composited the
 * layer. The plane tests at the end skip the canvas and use a slow double-precision sum as the
 * reference.
 */
#include "CanvasTestSupport.h"
#include "platform/canvas/QMXGaussianBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

using namespace kyr::canvas;
using namespace kyr::canvas::test;

namespace
{
// draws a rect from x = edge to far right (and far past top and bottom) through a blur of sigma
std::unique_ptr<QMXSurface> blurredEdge (float sigma, float canvasScale, float edge)
{
    // Only the left edge can show: the other sides lie hundreds of pixels off the surface. The
    // edge is in local units, so edge 50 at scale 2 lands on device column 100, the same as edge
    // 100 at scale 1.
    auto surface = makeSurface (200, 40);
    auto* canvas = surface->getCanvas();
    canvas->scale (canvasScale, canvasScale);
    QMXPaint paint = antiAliasedPaint (0xFFFFFFFF);
    paint.setMaskFilter (QMXMaskFilter::makeBlur (QMXBlurStyle::normal, sigma));
    canvas->drawRect ({ edge, -1000, 5000, 1000 }, paint);
    return surface;
}

// where alpha along row y first reaches the level (linear between pixel centres)
double crossing (const QMXSurface& surface, int y, double level)
{
    // Pixel centres count as whole numbers here: alpha 100 at column 99 and 150 at column 100 put
    // level 125 at 99.5. The half pixel this differs from device coordinates cancels when callers
    // subtract two crossings. A level that is never reached gives -1.
    for (int x = 1; x < surface.width(); ++x)
    {
        const double a = alphaOf (surface.getPixel (x - 1, y)), b = alphaOf (surface.getPixel (x, y));
        if (a < level && b >= level)
            return x - 1 + (level - a) / (b - a);
    }
    return -1.0;
}
} // namespace

TEST (BlurMask, RadiusToSigma)
{
    // The values fit 0.57735 * radius + 0.5, so radius 4 gives 2.8094. That formula alone would
    // turn radius 0 into 0.5, which is why zero and negative radii need their own case.
    EXPECT_NEAR (QMXMaskFilter::radiusToSigma (4.0f), 2.80940f, 1e-5f);
    EXPECT_EQ (QMXMaskFilter::radiusToSigma (0.0f), 0.0f);
    EXPECT_EQ (QMXMaskFilter::radiusToSigma (-3.0f), 0.0f);
    EXPECT_NEAR (QMXMaskFilter::radiusToSigma (1.0f), 1.07735f, 1e-5f);
}

TEST (BlurMask, EdgeProfileIsTheGaussianIntegral)
{
    const float sigma = 4.0f;
    auto surface = blurredEdge (sigma, 1.0f, 100.0f);
    for (int x = 86; x <= 114; x += 2)
    {
        const double d = x + 0.5 - 100.0; // pixel centre to the edge
        // The share of the Gaussian that falls on the covered side. At x = 100 the centre is
        // already 0.5 px inside the edge, so about 140 is expected rather than 127.5.
        const double expected = 255.0 * 0.5 * std::erfc (-d / (sigma * std::sqrt (2.0)));
        EXPECT_NEAR (alphaOf (surface->getPixel (x, 20)), expected, 2.0) << "x " << x;
    }
    // Ink beyond the surface has to feed the blur; a mask cut at the clip before blurring would
    // lose alpha here.
    EXPECT_EQ (alphaOf (surface->getPixel (199, 20)), 255); // no fading at the clip edge
    EXPECT_EQ (alphaOf (surface->getPixel (150, 0)), 255);
    EXPECT_EQ (alphaOf (surface->getPixel (50, 20)), 0);
}

TEST (BlurMask, TotalCoverageIsKept)
{
    auto surface = makeSurface (80, 80);
    QMXPaint paint = antiAliasedPaint (0xFF000000);
    paint.setMaskFilter (QMXMaskFilter::makeBlur (QMXBlurStyle::normal, 3.0f));
    surface->getCanvas()->drawRoundRect ({ 30, 30, 50, 46 }, 4.0f, paint);
    double blurred = 0.0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            blurred += alphaOf (surface->getPixel (x, y)) / 255.0;
    // The four corners together lose (4 - pi) * r * r, so 320 - 13.7 = 306.3. The total survives
    // the blur only if the kernel weights sum to 1.
    const double area = 20.0 * 16.0 - (4.0 - M_PI) * 16.0; // a rounded rect of radius 4
    EXPECT_NEAR (blurred, area, 0.01 * area);
    EXPECT_LT (alphaOf (surface->getPixel (40, 38)), 255); // really blurred: the middle is not full
    EXPECT_GT (alphaOf (surface->getPixel (40, 26)), 0);
}

TEST (BlurMask, CanvasScaleTwoDoublesTheProfileWidth)
{
    auto single = blurredEdge (3.0f, 1.0f, 100.0f);
    auto twice = blurredEdge (3.0f, 2.0f, 50.0f);
    // Both edges sit at device x = 100, so only the ramps differ: about 7.7 px at scale 1 and 15.4
    // px at scale 2, because sigma is a local length.
    const double widthSingle = crossing (*single, 20, 0.9 * 255) - crossing (*single, 20, 0.1 * 255);
    const double widthTwice = crossing (*twice, 20, 0.9 * 255) - crossing (*twice, 20, 0.1 * 255);
    // 10 % to 90 % of a Gaussian edge spans 2.563 sigma
    EXPECT_NEAR (widthSingle, 2.563 * 3.0, 0.3);
    EXPECT_NEAR (widthTwice / widthSingle, 2.0, 0.08);
}

TEST (BlurMask, UnusableSigmaDrawsSharp)
{
    for (const float sigma : { 0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // A null mask filter on the paint means plain drawing. Pixels 9 and 10 touch the edge from
        // either side, so even a slight blur would show in them.
        auto filter = QMXMaskFilter::makeBlur (QMXBlurStyle::normal, sigma);
        EXPECT_EQ (filter, nullptr) << sigma;
        auto surface = makeSurface (40, 20);
        QMXPaint paint = antiAliasedPaint (0xFFFFFFFF);
        paint.setMaskFilter (filter);
        surface->getCanvas()->drawRect ({ 10, 0, 30, 20 }, paint);
        EXPECT_EQ (alphaOf (surface->getPixel (9, 10)), 0);
        EXPECT_EQ (alphaOf (surface->getPixel (10, 10)), 255);
    }
}

TEST (BlurMask, HugeSigmaIsCappedAndStillDraws)
{
    auto surface = makeSurface (50, 50);
    QMXPaint paint = antiAliasedPaint (0xFF000000);
    paint.setMaskFilter (QMXMaskFilter::makeBlur (QMXBlurStyle::normal, 1e30f));
    surface->getCanvas()->drawRect ({ 0, 0, 50, 50 }, paint);
    // With sigma held at 100, each axis keeps erf(25 / (100 * sqrt 2)), about 0.197, of the ink;
    // squared and times 255 that is about 10. Without the cap this would be 0.
    const int middle = alphaOf (surface->getPixel (25, 25));
    EXPECT_GT (middle, 0);
    EXPECT_LT (middle, 20); // 50 px of a sigma-100 blur
}

TEST (BlurMask, ShaderIsDrawnThroughTheMask)
{
    auto surface = makeSurface (100, 20);
    const std::uint32_t colours[] = { 0xFFFF0000, 0xFF0000FF };
    QMXPaint paint;
    paint.setShader (QMXShader::makeLinear ({ 0, 0 }, { 100, 0 }, colours));
    paint.setMaskFilter (QMXMaskFilter::makeBlur (QMXBlurStyle::normal, 2.0f));
    // The rect overshoots the surface by at least 25 sigma, so the mask is full at both samples.
    // At x = 5 the gradient is 5.5 % along: red about 241, blue about 14.
    surface->getCanvas()->drawRect ({ -50, -50, 150, 150 }, paint);
    const auto left = surface->getPixel (5, 10), right = surface->getPixel (95, 10);
    EXPECT_GT (redOf (left), 200);
    EXPECT_LT (blueOf (left), 30);
    EXPECT_GT (blueOf (right), 200);
    EXPECT_EQ (alphaOf (left), 255);
}

TEST (BlurMask, BlurredHairlineStaysNearItsLine)
{
    auto surface = makeSurface (60, 60);
    auto* canvas = surface->getCanvas();
    canvas->scale (2, 2);
    QMXPaint paint = antiAliasedPaint (0xFF000000);
    paint.setStyle (QMXPaintStyle::stroke);
    paint.setMaskFilter (QMXMaskFilter::makeBlur (QMXBlurStyle::normal, 1.0f));
    canvas->drawLine (0, 15.25f, 30, 15.25f, paint); // device row 30.5, sigma 2 px
    const int peak = alphaOf (surface->getPixel (30, 30));
    // A line one pixel wide keeps erf(0.177), about 0.197, of its ink at the centre, so alpha is
    // near 50. The blur reaches 6 px, which includes row 33 but not row 40.
    EXPECT_NEAR (peak, 255.0 * (std::erf (0.5 / (2.0 * std::sqrt (2.0)))), 3.0);
    EXPECT_GT (alphaOf (surface->getPixel (30, 33)), 0);
    EXPECT_EQ (alphaOf (surface->getPixel (30, 40)), 0);
}

TEST (DropShadow, ShadowIsBlurredOffsetAndUnderTheContent)
{
    auto surface = makeSurface (60, 60);
    auto* canvas = surface->getCanvas();
    QMXPaint layerPaint;
    layerPaint.setImageFilter (QMXImageFilter::makeDropShadow (5, 5, 2, 2, 0xFF000000));
    const QMXRect bounds { 10, 10, 30, 30 };
    // The filter's result appears once restore composites the layer. The bounds end at 30, yet
    // shadow is expected at columns 32 and 35, so they must not cut off what the filter adds.
    canvas->saveLayer (&bounds, &layerPaint);
    canvas->drawRect ({ 10, 10, 30, 30 }, QMXPaint (0xFFFF0000));
    canvas->restore();

    EXPECT_EQ (surface->getPixel (20, 20), 0xFFFF0000u); // content over its shadow
    EXPECT_EQ (surface->getPixel (29, 29), 0xFFFF0000u);
    const auto shadow = surface->getPixel (32, 25);    // right of the content, inside the offset shadow
    EXPECT_GT (alphaOf (shadow), 200);
    EXPECT_EQ (redOf (shadow), 0);
    const auto edge = surface->getPixel (35, 25);      // the shadow's own edge, half covered
    // The shadow ends at 35 and this pixel's centre is at 35.5, half a pixel outside, hence about
    // 102 instead of 127.5.
    EXPECT_NEAR (alphaOf (edge), 255.0 * 0.5 * std::erfc (0.5 / (2.0 * std::sqrt (2.0))), 3.0);
    EXPECT_EQ (alphaOf (surface->getPixel (8, 20)), 0); // the side away from the offset
    EXPECT_EQ (surface->getPixel (45, 45), 0u);
}

TEST (DropShadow, FollowsTheMatrixAndTheLayerAlpha)
{
    auto surface = makeSurface (120, 120);
    auto* canvas = surface->getCanvas();
    canvas->scale (2, 2);
    QMXPaint layerPaint;
    layerPaint.setAlpha (128);
    layerPaint.setImageFilter (QMXImageFilter::makeDropShadow (5, 0, 0, 0, 0xFF000000));
    // The layer alpha applies once to content and shadow together. Pixel (40, 40) lies in both and
    // still gets 128; fading the two separately would add up to about 192.
    canvas->saveLayer (nullptr, &layerPaint);
    canvas->drawRect ({ 10, 10, 30, 30 }, QMXPaint (0xFF0000FF));
    canvas->restore();
    // content at 20..60 device, a sharp shadow offset by 10 device pixels at 30..70
    EXPECT_EQ (alphaOf (surface->getPixel (40, 40)), 128);
    EXPECT_EQ (blueOf (surface->getPixel (40, 40)), 128);
    EXPECT_EQ (surface->getPixel (65, 40), 0x80000000u);
    EXPECT_EQ (surface->getPixel (71, 40), 0u);
}

TEST (DropShadow, FactoryRejectsUnusableNumbers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (QMXImageFilter::makeDropShadow (nan, 0, 1, 1, 0), nullptr);
    EXPECT_EQ (QMXImageFilter::makeDropShadow (0, 0, -1, 1, 0), nullptr);
    EXPECT_EQ (QMXImageFilter::makeDropShadow (0, 0, 1, std::numeric_limits<float>::infinity(), 0), nullptr);
    // Sigma 0 is valid here and gives a sharp shadow, whereas makeBlur returns null for it.
    EXPECT_NE (QMXImageFilter::makeDropShadow (0, 0, 0, 0, 0), nullptr);
}

TEST (GaussianBlur, ImpulseSpreadsIntoNormalisedSymmetricWeights)
{
    std::uint8_t plane[21 * 21] {};
    plane[10 * 21 + 10] = 255;
    QMXGaussianBlur::blur (plane, 21, 21, 21, 1.5f, 0.0f); // along x only
    int total = 0;
    for (int x = 0; x < 21; ++x)
    {
        total += plane[10 * 21 + x];
        EXPECT_EQ (plane[10 * 21 + x], plane[10 * 21 + 20 - x]);
    }
    EXPECT_NEAR (total, 255, 4);
    EXPECT_EQ (plane[9 * 21 + 10], 0);
    // The reach is 3 sigma, and 300 is the reach at the sigma cap of 100.
    EXPECT_EQ (QMXGaussianBlur::extentFor (2.0f), 6);
    EXPECT_EQ (QMXGaussianBlur::extentFor (1e9f), 300);
}

namespace
{
// the blur of a plane at (x, y), straight from the definition in double precision
double referenceBlur (const std::vector<std::uint8_t>& plane, int w, int h, int x, int y, double sx, double sy)
{
    // Weight of the pixel k steps away: the Gaussian integrated over that pixel, divided by the
    // window's sum so the weights add up to 1. The cut at ceil(3 * sigma), 8 for sigma 2.5, has to
    // agree with the reach of the code under test.
    auto weights = [] (double sigma, int k) {
        if (sigma <= 0.0)
            return k == 0 ? 1.0 : 0.0;
        const int radius = static_cast<int> (std::ceil (3.0 * sigma));
        if (std::abs (k) > radius)
            return 0.0;
        double total = 0.0;
        for (int i = -radius; i <= radius; ++i)
            total += 0.5 * (std::erf ((i + 0.5) / (sigma * std::sqrt (2.0))) - std::erf ((i - 0.5) / (sigma * std::sqrt (2.0))));
        return 0.5 * (std::erf ((k + 0.5) / (sigma * std::sqrt (2.0))) - std::erf ((k - 0.5) / (sigma * std::sqrt (2.0)))) / total;
    };
    double sum = 0.0;
    // Pixels outside the plane count as zero and the weights are not rescaled at the borders, so
    // ink near a border loses part of its total.
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u)
            if (plane[static_cast<std::size_t> (v * w + u)] != 0)
                sum += plane[static_cast<std::size_t> (v * w + u)] * weights (sx, u - x) * weights (sy, v - y);
    return sum;
}
} // namespace

TEST (GaussianBlur, MatchesTheDefinitionOnRandomShapes)
{
    std::mt19937 random (5);
    constexpr int w = 48, h = 36;
    for (const auto& [sx, sy] : { std::pair { 2.5f, 1.5f }, std::pair { 0.0f, 3.0f }, std::pair { 4.0f, 0.7f } })
    {
        // blocks of solid ink with a few odd pixels: long runs and rows repeat, as in real masks
        std::vector<std::uint8_t> source (w * h, 0);
        for (int block = 0; block < 4; ++block)
        {
            const int x0 = static_cast<int> (random() % 40), y0 = static_cast<int> (random() % 30);
            const auto value = static_cast<std::uint8_t> (random() % 256);
            for (int y = y0; y < std::min (h, y0 + 9); ++y)
                for (int x = x0; x < std::min (w, x0 + 12); ++x)
                    source[y * w + x] = value;
        }
        for (int i = 0; i < 10; ++i)
            source[random() % source.size()] = static_cast<std::uint8_t> (random() % 256);
        std::vector<std::uint8_t> blurred = source;
        QMXGaussianBlur::blur (blurred.data(), w, h, w, sx, sy);
        // Rounding to a byte costs up to 0.5, which leaves about 0.01 for arithmetic error.
        // Rounding to bytes between the two passes as well would generally not fit.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_NEAR (blurred[y * w + x], referenceBlur (source, w, h, x, y, sx, sy), 0.51 + 1e-3)
                    << x << "," << y << " sigma " << sx << " " << sy;
    }
}

TEST (GaussianBlur, WindowMatchesTheSameWindowOfTheWholeBlur)
{
    constexpr int w = 40, h = 30;
    std::vector<std::uint8_t> source (w * h, 0);
    for (int y = 8; y < 20; ++y)
        for (int x = 5; x < 33; ++x)
            source[y * w + x] = static_cast<std::uint8_t> ((x * 37 + y * 11) % 256);
    std::vector<std::uint8_t> whole = source;
    QMXGaussianBlur::blur (whole.data(), w, h, w, 2.5f, 1.5f);
    // one window partly outside the source on the left and bottom, one well inside it
    for (const auto& [wx, wy, ww, wh] : { std::tuple { -6, 12, 20, 25 }, std::tuple { 17, 9, 12, 8 } })
    {
        // The fill value exposes output bytes that the blur fails to write.
        std::vector<std::uint8_t> window (static_cast<std::size_t> (ww * wh), 0xEE);
        QMXGaussianBlur::blur (source.data(), w, h, w, window.data(), wx, wy, ww, wh, ww, 2.5f, 1.5f);
        for (int y = 0; y < wh; ++y)
            for (int x = 0; x < ww; ++x)
            {
                const int sx = wx + x, sy = wy + y;
                const bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
                if (inside)
                {
                    ASSERT_EQ (window[static_cast<std::size_t> (y * ww + x)], whole[static_cast<std::size_t> (sy * w + sx)])
                        << x << "," << y;
                }
                else if (sx < 5 - 8 || sy >= 20 + 5) // beyond the reach of the ink
                {
                    // Ink spans columns 5 to 32 and rows 8 to 19, and the reach is 8 by 5, so
                    // column -3 and row 24 are the last it can touch. Outside pixels nearer than
                    // that are not compared.
                    ASSERT_EQ (window[static_cast<std::size_t> (y * ww + x)], 0) << x << "," << y;
                }
            }
    }
}
