#pragma once
// A raster surface (Cairo ARGB32: premultiplied, bytes B, G, R, A per pixel) with the canvas that draws
// on it, over memory of its own or over the caller's pixels.

#include "platform/canvas/QMXCanvas.h"
#include "platform/canvas/QMXImage.h"

#include "platform/AlignedMemory.h"

#include <cstdint>
#include <memory>

struct _cairo_surface;

namespace kyr::canvas
{
class QMXSurface
{
public:
    // Largest width or height of a surface.
    static constexpr int maxDimension = 32767;

    // A zeroed surface over aligned memory it owns; null when the size is not 1..maxDimension.
    static std::unique_ptr<QMXSurface> make (int width, int height);
    // A surface over the caller's pixels, which must outlive it; rowBytes >= width · 4 and a multiple
    // of 4. Null when the pointer or sizes are unusable. Bytes between rows are never written.
    static std::unique_ptr<QMXSurface> makeOver (void* pixels, int width, int height, int rowBytes);

    ~QMXSurface();
    QMXSurface (const QMXSurface&) = delete;
    QMXSurface& operator= (const QMXSurface&) = delete;

    int width() const noexcept { return mWidth; }
    int height() const noexcept { return mHeight; }
    int rowBytes() const noexcept { return mRowBytes; }
    // the pixel memory; drawing is finished when a canvas call returns (open layers are not yet composited)
    std::uint8_t* pixels() noexcept { return mPixels; }

    QMXCanvas* getCanvas() noexcept { return mCanvas.get(); }
    // premultiplied ARGB of one pixel (0 outside)
    std::uint32_t getPixel (int x, int y) const noexcept;
    // a copy of the current pixels that can be drawn on any canvas
    std::shared_ptr<const QMXImage> makeImageSnapshot() const;

private:
    QMXSurface (std::uint8_t* pixels, int width, int height, int rowBytes, platform::AlignedBlock<std::uint8_t> owned);

    platform::AlignedBlock<std::uint8_t> mOwned;
    std::uint8_t* mPixels;
    int mWidth, mHeight, mRowBytes;
    _cairo_surface* mSurface = nullptr;
    std::unique_ptr<QMXCanvas> mCanvas;
};
} // namespace kyr::canvas
