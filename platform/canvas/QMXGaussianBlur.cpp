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

// The two inner loops run in AVX2 where the processor has it (chosen once at load time); without fused
// multiply-adds both versions give the same bits.
// Under ThreadSanitizer the load-time resolver would run before the sanitizer's runtime and crash.
#if defined(__SANITIZE_THREAD__)
#define KYR_BLUR_KERNEL
#else
#define KYR_BLUR_KERNEL __attribute__ ((target_clones ("avx2", "default")))
#endif

// out[x] = sum over k of w[|k|] · in[x + k], where `in` is readable from -radius to count + radius
KYR_BLUR_KERNEL void convolveSpan (const float* __restrict in, float* __restrict out, int count, const float* w, int radius) noexcept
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
// sum[x] += weight · (a[x] + b[x])
KYR_BLUR_KERNEL void addWeightedPair (float* __restrict sum, const float* __restrict a, const float* __restrict b, float weight, std::size_t count) noexcept
{
    for (std::size_t x = 0; x < count; ++x)
        sum[x] += weight * (a[x] + b[x]);
}

// As convolveSpan over a whole row, but where the window of an output holds one value throughout, the
// output is that value (the weights sum to 1): only the stretches near a change in the row are convolved.
void convolveRow (const float* in, float* out, int count, const float* w, int radius, std::vector<int>& changes)
{
    changes.clear();
    for (int i = -radius + 1; i < count + radius; ++i)
        if (in[i] != in[i - 1])
            changes.push_back (i);
    // a change at i reaches the outputs i - radius .. i + radius - 1
    int x = 0;
    std::size_t c = 0;
    while (x < count)
    {
        const int start = c < changes.size() ? std::clamp (changes[c] - radius, x, count) : count;
        for (; x < start; ++x)
            out[x] = in[x];
        if (x >= count)
            break;
        int stop = changes[c++] + radius;
        while (c < changes.size() && changes[c] - radius <= stop)
            stop = changes[c++] + radius;
        stop = std::min (stop, count);
        convolveSpan (in + x, out + x, stop - x, w, radius);
        x = stop;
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
    std::vector<int> changes;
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
        convolveRow (row.data() + rx, plane.data() + r * w, dstWidth, wx.data(), rx, changes);
    }

    // vertical pass: each output row gathers its 2 ry + 1 neighbours, folded in pairs of equal weight;
    // where all of them are the same row, the output is that row
    std::vector<int> changedRows (planeRows + 1, 0); // running count of rows that differ from the one above
    for (std::size_t r = 1; r < planeRows; ++r)
    {
        const bool same = rowHasInk[r] == rowHasInk[r - 1]
                          && (! rowHasInk[r] || std::equal (plane.data() + r * w, plane.data() + (r + 1) * w, plane.data() + (r - 1) * w));
        changedRows[r + 1] = changedRows[r] + (same ? 0 : 1);
    }
    std::vector<float> sum (w);
    for (std::size_t y = 0; y < static_cast<std::size_t> (dstHeight); ++y)
    {
        const std::size_t centre = y + static_cast<std::size_t> (ry);
        const float* source = sum.data();
        bool any = false;
        if (changedRows[y + 2 * static_cast<std::size_t> (ry) + 1] == changedRows[y + 1])
        {
            any = rowHasInk[centre] != 0;
            source = plane.data() + centre * w;
        }
        else
        {
            const float* middle = plane.data() + centre * w;
            for (std::size_t x = 0; x < w; ++x)
                sum[x] = wy[0] * middle[x];
            any = rowHasInk[centre] != 0;
            for (int k = 1; k <= ry; ++k)
            {
                const std::size_t above = centre - static_cast<std::size_t> (k), below = centre + static_cast<std::size_t> (k);
                if (! rowHasInk[above] && ! rowHasInk[below])
                    continue;
                any = true;
                const float wk = wy[static_cast<std::size_t> (k)];
                addWeightedPair (sum.data(), plane.data() + above * w, plane.data() + below * w, wk, w);
            }
        }
        std::uint8_t* out = dst + static_cast<std::ptrdiff_t> (y) * dstRowBytes;
        if (! any)
        {
            std::fill (out, out + w, std::uint8_t { 0 });
            continue;
        }
        for (std::size_t x = 0; x < w; ++x)
        {
            const float v = source[x] * 255.0f + 0.5f;
            out[x] = static_cast<std::uint8_t> (v <= 0.0f ? 0.0f : (v >= 255.0f ? 255.0f : v));
        }
    }
}
} // namespace kyr::canvas
