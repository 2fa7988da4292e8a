#include "platform/canvas/QMXGaussianBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kyr::canvas
{
namespace
{
bool blurs (float sigma) noexcept
{
    return std::isfinite (sigma) && sigma > 0.0f;
}

// weights[k] for offsets 0..radius of a symmetric kernel, summing to 1 over -radius..radius
std::vector<float> kernelFor (float sigma, int radius)
{
    std::vector<float> weights (static_cast<std::size_t> (radius) + 1);
    const double scale = 1.0 / (std::sqrt (2.0) * sigma);
    double total = 0.0;
    for (int k = 0; k <= radius; ++k)
    {
        const double w = 0.5 * (std::erf ((k + 0.5) * scale) - std::erf ((k - 0.5) * scale));
        weights[static_cast<std::size_t> (k)] = static_cast<float> (w);
        total += k == 0 ? w : 2.0 * w;
    }
    for (auto& w : weights)
        w = static_cast<float> (w / total);
    return weights;
}

// out[x] = sum over k of w[|k|] · in[x + k], where `in` is readable from -radius to count + radius
void convolveRow (const float* in, float* out, int count, const float* w, int radius) noexcept
{
    for (int x = 0; x < count; ++x)
        out[x] = w[0] * in[x];
    for (int k = 1; k <= radius; ++k)
    {
        const float wk = w[k];
        const float* left = in - k;
        const float* right = in + k;
        for (int x = 0; x < count; ++x)
            out[x] += wk * (left[x] + right[x]);
    }
}
} // namespace

int QMXGaussianBlur::extentFor (float sigma) noexcept
{
    if (! blurs (sigma))
        return 0;
    return static_cast<int> (std::ceil (3.0f * std::min (sigma, maxSigma)));
}

void QMXGaussianBlur::blur (std::uint8_t* pixels, int width, int height, int rowBytes, float sigmaX, float sigmaY)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || (extentFor (sigmaX) == 0 && extentFor (sigmaY) == 0))
        return;
    std::vector<std::uint8_t> copy (static_cast<std::size_t> (width) * static_cast<std::size_t> (height));
    for (int y = 0; y < height; ++y)
        std::copy_n (pixels + static_cast<std::ptrdiff_t> (y) * rowBytes, width, copy.data() + static_cast<std::ptrdiff_t> (y) * width);
    blur (copy.data(), width, height, width, pixels, 0, 0, width, height, rowBytes, sigmaX, sigmaY);
}

void QMXGaussianBlur::blur (const std::uint8_t* src, int width, int height, int srcRowBytes, std::uint8_t* dst,
                            int dstX, int dstY, int dstWidth, int dstHeight, int dstRowBytes, float sigmaX, float sigmaY)
{
    if (src == nullptr || dst == nullptr || width <= 0 || height <= 0 || dstWidth <= 0 || dstHeight <= 0)
        return;
    const int rx = extentFor (sigmaX);
    const int ry = extentFor (sigmaY);
    const auto wx = rx > 0 ? kernelFor (std::min (sigmaX, maxSigma), rx) : std::vector<float> { 1.0f };
    const auto wy = ry > 0 ? kernelFor (std::min (sigmaY, maxSigma), ry) : std::vector<float> { 1.0f };
    const auto w = static_cast<std::size_t> (dstWidth);

    // horizontal pass over the source rows the output needs (dstY - ry .. dstY + dstHeight + ry), into
    // a float plane whose rows outside the source stay zero; rows without ink are remembered as such
    const int firstRow = dstY - ry;
    const auto planeRows = static_cast<std::size_t> (dstHeight) + 2 * static_cast<std::size_t> (ry);
    std::vector<float> plane (w * planeRows, 0.0f);
    std::vector<unsigned char> rowHasInk (planeRows, 0);
    // the source row from dstX - rx to dstX + dstWidth + rx, zero outside the source
    std::vector<float> row (w + 2 * static_cast<std::size_t> (rx), 0.0f);
    const int from = std::max (0, dstX - rx), to = std::min (width, dstX + dstWidth + rx);
    for (std::size_t r = 0; r < planeRows; ++r)
    {
        const int y = firstRow + static_cast<int> (r);
        if (y < 0 || y >= height || from >= to)
            continue;
        const std::uint8_t* in = src + static_cast<std::ptrdiff_t> (y) * srcRowBytes;
        bool ink = false;
        for (int x = from; x < to; ++x)
        {
            row[static_cast<std::size_t> (x - (dstX - rx))] = in[x] * (1.0f / 255.0f);
            ink = ink || in[x] != 0;
        }
        if (! ink)
            continue;
        rowHasInk[r] = 1;
        convolveRow (row.data() + rx, plane.data() + r * w, dstWidth, wx.data(), rx);
    }

    // vertical pass: each output row gathers its 2 ry + 1 neighbours
    std::vector<float> sum (w);
    for (std::size_t y = 0; y < static_cast<std::size_t> (dstHeight); ++y)
    {
        std::fill (sum.begin(), sum.end(), 0.0f);
        bool any = false;
        for (int k = -ry; k <= ry; ++k)
        {
            const std::size_t r = y + static_cast<std::size_t> (ry + k);
            if (! rowHasInk[r])
                continue;
            any = true;
            const float wk = wy[static_cast<std::size_t> (std::abs (k))];
            const float* in = plane.data() + r * w;
            for (std::size_t x = 0; x < w; ++x)
                sum[x] += wk * in[x];
        }
        std::uint8_t* out = dst + static_cast<std::ptrdiff_t> (y) * dstRowBytes;
        if (! any)
        {
            std::fill (out, out + w, std::uint8_t { 0 });
            continue;
        }
        for (std::size_t x = 0; x < w; ++x)
        {
            const float v = sum[x] * 255.0f + 0.5f;
            out[x] = static_cast<std::uint8_t> (v <= 0.0f ? 0.0f : (v >= 255.0f ? 255.0f : v));
        }
    }
}
} // namespace kyr::canvas
