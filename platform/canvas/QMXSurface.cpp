/*
 * Ties a block of ARGB pixels to a Cairo surface and a canvas drawing on it, and copies the result
 * into images. The pixels belong either to the surface or to the caller, depending on the factory.
 * Both factories check sizes first, then treat a missing canvas after construction as failure and
 * return null.
 */
#include "platform/canvas/QMXSurface.h"

#include <cairo.h>
#include <cstring>

namespace kyr::canvas
{
namespace
{
// Returns 0 outside the bounds or without data. Cairo's ARGB32 is premultiplied, so
// half-transparent red reads as 0x80800000, not 0x80FF0000.
std::uint32_t readPixel (const std::uint8_t* data, int width, int height, int stride, int x, int y) noexcept
{
    if (data == nullptr || x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    std::uint32_t value = 0;
    // ARGB32 is a native-endian 32-bit word: on x86 the bytes are B, G, R, A
    std::memcpy (&value, data + static_cast<std::size_t> (y) * static_cast<std::size_t> (stride) + static_cast<std::size_t> (x) * 4, 4);
    return value;
}
} // namespace

// The image owns the surface reference it was constructed with.
QMXImage::~QMXImage()
{
    cairo_surface_destroy (mSurface);
}

int QMXImage::width() const noexcept
{
    return cairo_image_surface_get_width (mSurface);
}

int QMXImage::height() const noexcept
{
    return cairo_image_surface_get_height (mSurface);
}

std::uint32_t QMXImage::getPixel (int x, int y) const noexcept
{
    return readPixel (cairo_image_surface_get_data (mSurface), width(), height(),
                      cairo_image_surface_get_stride (mSurface), x, y);
}

std::unique_ptr<QMXSurface> QMXSurface::make (int width, int height)
{
    if (width < 1 || height < 1 || width > maxDimension || height > maxDimension)
        return nullptr;
    const int stride = cairo_format_stride_for_width (CAIRO_FORMAT_ARGB32, width);
    platform::AlignedBlock<std::uint8_t> block (static_cast<std::size_t> (stride) * static_cast<std::size_t> (height));
    // Taken before the block is moved, since the order in which arguments are evaluated is not
    // fixed. The move must leave the memory at this address.
    auto* pixels = block.data();
    auto surface = std::unique_ptr<QMXSurface> (new QMXSurface (pixels, width, height, stride, std::move (block)));
    return surface->mCanvas != nullptr ? std::move (surface) : nullptr;
}

// The caller keeps ownership, and the pixels must outlive the surface. Rows may be padded: for
// width 3, rowBytes 16 is accepted and 10 is refused.
std::unique_ptr<QMXSurface> QMXSurface::makeOver (void* pixels, int width, int height, int rowBytes)
{
    if (pixels == nullptr || width < 1 || height < 1 || width > maxDimension || height > maxDimension
        || rowBytes < width * 4 || rowBytes % 4 != 0)
        return nullptr;
    auto surface = std::unique_ptr<QMXSurface> (
        new QMXSurface (static_cast<std::uint8_t*> (pixels), width, height, rowBytes, {}));
    return surface->mCanvas != nullptr ? std::move (surface) : nullptr;
}

QMXSurface::QMXSurface (std::uint8_t* pixels, int width, int height, int rowBytes,
                        platform::AlignedBlock<std::uint8_t> owned)
    : mOwned (std::move (owned)), mPixels (pixels), mWidth (width), mHeight (height), mRowBytes (rowBytes)
{
    mSurface = cairo_image_surface_create_for_data (pixels, CAIRO_FORMAT_ARGB32, width, height, rowBytes);
    // Cairo reports failure through an error surface rather than null, so the status decides
    // whether a canvas is made.
    if (cairo_surface_status (mSurface) == CAIRO_STATUS_SUCCESS)
        mCanvas = std::make_unique<QMXCanvas> (mSurface);
}

QMXSurface::~QMXSurface()
{
    // the canvas composites any open layer into the pixels before the surface goes
    mCanvas.reset();
    // mOwned is released after this body, so owned pixels are still there while the Cairo surface
    // goes.
    cairo_surface_destroy (mSurface);
}

std::uint32_t QMXSurface::getPixel (int x, int y) const noexcept
{
    // Cairo may hold back drawing, so it is flushed before the memory is read directly.
    cairo_surface_flush (mSurface);
    return readPixel (mPixels, mWidth, mHeight, mRowBytes, x, y);
}

std::shared_ptr<const QMXImage> QMXSurface::makeImageSnapshot() const
{
    cairo_surface_flush (mSurface);
    auto* copy = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, mWidth, mHeight);
    if (cairo_surface_status (copy) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy (copy);
        return nullptr;
    }
    auto* dst = cairo_image_surface_get_data (copy);
    const auto dstStride = static_cast<std::size_t> (cairo_image_surface_get_stride (copy));
    // Copied row by row because the two strides can differ; only the pixels of a row are copied,
    // not its padding.
    for (int y = 0; y < mHeight; ++y)
        std::memcpy (dst + static_cast<std::size_t> (y) * dstStride,
                     mPixels + static_cast<std::size_t> (y) * static_cast<std::size_t> (mRowBytes),
                     static_cast<std::size_t> (mWidth) * 4);
    // Tells Cairo that the memory was changed behind its back.
    cairo_surface_mark_dirty (copy);
    // The image takes over the copy, so later drawing on this surface does not alter it.
    return std::make_shared<QMXImage> (copy);
}
} // namespace kyr::canvas
