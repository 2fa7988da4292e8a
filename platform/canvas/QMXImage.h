#pragma once
// An immutable raster image (premultiplied ARGB32, bytes B, G, R, A), such as a surface's snapshot.

#include <cstdint>
#include <memory>

struct _cairo_surface;

namespace kyr::canvas
{
class QMXImage
{
public:
    // takes over one reference to an ARGB32 image surface
    explicit QMXImage (_cairo_surface* surface) noexcept : mSurface (surface) {}
    ~QMXImage();
    QMXImage (const QMXImage&) = delete;
    QMXImage& operator= (const QMXImage&) = delete;

    int width() const noexcept;
    int height() const noexcept;
    // premultiplied ARGB of one pixel (0 outside)
    std::uint32_t getPixel (int x, int y) const noexcept;

    _cairo_surface* cairoSurface() const noexcept { return mSurface; }

private:
    _cairo_surface* mSurface;
};
} // namespace kyr::canvas
