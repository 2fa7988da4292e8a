/*
 * Lets canvas code paint into a JUCE graphics context by way of a temporary image. The image is
 * sized in physical pixels, a surface is laid over its memory, the callback draws through a scaled
 * canvas, and the image is then drawn back at logical size. No state is kept between calls.
 */
#include "gui/core/QMXDrawWithSkia.h"

#include <cmath>

namespace juce
{
namespace QMXSkiaImage
{
Image makeImage (int width, int height, bool clear) { return Image (Image::ARGB, width, height, clear, NativeImageType()); }

std::unique_ptr<kyr::canvas::QMXSurface> makeSurface (Image& image)
{
    if (! image.isValid())
        return nullptr;
    // the access ends at once; the pixel memory stays with the image
    const Image::BitmapData bitmap (image, Image::BitmapData::writeOnly);
    // The surface is laid over four-byte pixels, so an image with another pixel stride is refused.
    if (bitmap.pixelStride != 4)
        return nullptr;
    return kyr::canvas::QMXSurface::makeOver (bitmap.data, image.getWidth(), image.getHeight(), bitmap.lineStride);
}

void show (Graphics& g, Image& image, float x, float y, float s)
{
    if (auto* pixelData = image.getPixelData())
        pixelData->sendDataChangeMessage();
    g.setImageResamplingQuality (Graphics::lowResamplingQuality);
    // Dividing by s undoes the enlargement, so one image pixel falls on one physical pixel.
    g.drawImage (image, Rectangle<float> (x, y, static_cast<float> (image.getWidth()) / s, static_cast<float> (image.getHeight()) / s),
                 RectanglePlacement::stretchToFit);
}
} // namespace QMXSkiaImage

void drawWithSkia (Graphics& g, const Rectangle<float>& area, std::function<void (kyr::canvas::QMXCanvas*)> draw)
{
    // Written as a negated test so that a NaN size is turned away too.
    if (! (area.getWidth() > 0.0f && area.getHeight() > 0.0f))
        return;
    if (! draw)
        throw std::bad_function_call();
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Rounds up twice, first to whole logical units and then to whole pixels: length 10.2 at scale
    // 1.5 becomes 11, then 16.5, then 17 pixels.
    const auto side = [s] (float length) { return static_cast<int> (std::ceil (s * std::trunc (std::ceil (length)))); };
    auto image = QMXSkiaImage::makeImage (side (area.getWidth()), side (area.getHeight()), true);
    // Declared after the image, so it is destroyed first if draw throws, while the pixels still
    // exist.
    auto surface = QMXSkiaImage::makeSurface (image);
    if (surface == nullptr)
        return;
    auto* canvas = surface->getCanvas();
    // The callback works in logical units with its origin at the area's top left corner.
    canvas->scale (s, s);
    draw (canvas);
    surface.reset();
    QMXSkiaImage::show (g, image, area.getX(), area.getY(), s);
}
} // namespace juce
