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
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    const int rx = extentFor (sigmaX);
    const int ry = extentFor (sigmaY);
    if (rx == 0 && ry == 0)
        return;
    const auto wx = rx > 0 ? kernelFor (std::min (sigmaX, maxSigma), rx) : std::vector<float> { 1.0f };
    const auto wy = ry > 0 ? kernelFor (std::min (sigmaY, maxSigma), ry) : std::vector<float> { 1.0f };
    const auto w = static_cast<std::size_t> (width);

    // horizontal pass into a float plane with ry empty rows above and below, so the vertical pass
    // needs no bounds checks; rows that are all zero stay zero and are remembered as such
    const auto h = static_cast<std::size_t> (height);
    const auto paddedRows = h + 2 * static_cast<std::size_t> (ry);
    std::vector<float> plane (w * paddedRows, 0.0f);
    std::vector<unsigned char> rowHasInk (paddedRows, 0);
    std::vector<float> source (w + 2 * static_cast<std::size_t> (rx), 0.0f);
    for (std::size_t y = 0; y < h; ++y)
    {
        const std::uint8_t* row = pixels + y * static_cast<std::size_t> (rowBytes);
        bool ink = false;
        for (std::size_t x = 0; x < w; ++x)
        {
            source[x + static_cast<std::size_t> (rx)] = row[x] * (1.0f / 255.0f);
            ink = ink || row[x] != 0;
        }
        if (! ink)
            continue;
        rowHasInk[y + static_cast<std::size_t> (ry)] = 1;
        convolveRow (source.data() + rx, plane.data() + (y + static_cast<std::size_t> (ry)) * w, width, wx.data(), rx);
    }

    // vertical pass: each output row gathers its 2 ry + 1 neighbours
    std::vector<float> sum (w);
    for (std::size_t y = 0; y < h; ++y)
    {
        const std::size_t centre = y + static_cast<std::size_t> (ry);
        std::fill (sum.begin(), sum.end(), 0.0f);
        bool any = false;
        for (int k = -ry; k <= ry; ++k)
        {
            const std::size_t r = centre + static_cast<std::size_t> (static_cast<std::ptrdiff_t> (k));
            if (! rowHasInk[r])
                continue;
            any = true;
            const float wk = wy[static_cast<std::size_t> (std::abs (k))];
            const float* in = plane.data() + r * w;
            for (std::size_t x = 0; x < w; ++x)
                sum[x] += wk * in[x];
        }
        std::uint8_t* out = pixels + y * static_cast<std::size_t> (rowBytes);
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
