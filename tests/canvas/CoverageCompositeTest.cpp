// The row compositor skips runs of zero coverage a word at a time; whatever the run lengths and where
// they start, every pixel must come out as compositing the row pixel by pixel gives it.

#include "platform/canvas/QMXCoverageComposite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using kyr::canvas::QMXCoverageComposite;

namespace
{
// the row composited one pixel at a time, no skipping
std::vector<std::uint32_t> plainRow (const std::vector<std::uint8_t>& coverage, const std::vector<std::uint32_t>& colours,
                                     std::vector<std::uint32_t> dst)
{
    for (std::size_t x = 0; x < dst.size(); ++x)
        if (coverage[x] != 0)
            dst[x] = QMXCoverageComposite::over (colours[x], coverage[x], dst[x]);
    return dst;
}

// premultiplied colours and backgrounds, so every channel stays within its alpha
std::uint32_t premultiplied (std::mt19937& random)
{
    const std::uint32_t a = random() & 0xFFu;
    std::uint32_t argb = a << 24;
    for (int shift = 0; shift < 24; shift += 8)
        argb |= (a == 0 ? 0u : random() % (a + 1)) << shift;
    return argb;
}

void expectSameAsPlain (const std::vector<std::uint8_t>& coverage, std::mt19937& random, const char* what)
{
    const std::size_t width = coverage.size();
    std::vector<std::uint32_t> colours (width), dst (width);
    for (std::size_t x = 0; x < width; ++x)
    {
        colours[x] = premultiplied (random);
        dst[x] = premultiplied (random);
    }
    const auto expected = plainRow (coverage, colours, dst);
    // a guard pixel past the end must never be written
    dst.push_back (0x12345678u);
    QMXCoverageComposite::row (coverage.data(), colours.data(), dst.data(), static_cast<int> (width));
    EXPECT_EQ (dst.back(), 0x12345678u) << what << ", width " << width;
    dst.pop_back();
    EXPECT_EQ (dst, expected) << what << ", width " << width;
}
} // namespace

TEST (CoverageComposite, OneCoveredPixelAnywhereInTheRow)
{
    std::mt19937 random (7);
    for (const int width : { 1, 7, 8, 9, 16, 17, 31 })
        for (int at = 0; at < width; ++at)
        {
            std::vector<std::uint8_t> coverage (static_cast<std::size_t> (width), 0);
            coverage[static_cast<std::size_t> (at)] = static_cast<std::uint8_t> (1 + random() % 255);
            expectSameAsPlain (coverage, random, "one covered pixel");
        }
}

TEST (CoverageComposite, RunsOfEveryDensity)
{
    std::mt19937 random (11);
    // from a bare row to a full one, over widths around the word size and a long row
    for (const int percent : { 0, 2, 10, 50, 100 })
        for (const int width : { 0, 3, 8, 24, 25, 250 })
        {
            std::vector<std::uint8_t> coverage (static_cast<std::size_t> (width));
            for (auto& c : coverage)
                c = static_cast<int> (random() % 100) < percent ? static_cast<std::uint8_t> (1 + random() % 255) : 0;
            expectSameAsPlain (coverage, random, "random coverage");
        }
}

// pixman's OVER through a mask, one channel at a time: (s·m + d·(255 - sa·m)) with each product rounded
// as a·b / 255 and the sum clamped at 255
std::uint32_t pixmanOver (std::uint32_t colour, std::uint32_t coverage, std::uint32_t dst)
{
    auto multiply = [] (std::uint32_t a, std::uint32_t b) {
        const std::uint32_t t = a * b + 0x80u;
        return (t + (t >> 8)) >> 8;
    };
    const std::uint32_t inverse = 255u - multiply (colour >> 24, coverage);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const std::uint32_t c = multiply ((colour >> shift) & 0xFFu, coverage) + multiply ((dst >> shift) & 0xFFu, inverse);
        out |= std::min (c, 255u) << shift;
    }
    return out;
}

TEST (CoverageComposite, PixelMatchesPixmanOverEveryCoverage)
{
    std::mt19937 random (3);
    // premultiplied pairs, and colours whose channels exceed their alpha (the sum must saturate, not carry)
    for (int pair = 0; pair < 400; ++pair)
    {
        const std::uint32_t colour = pair % 4 == 3 ? static_cast<std::uint32_t> (random()) : premultiplied (random);
        const std::uint32_t dst = pair % 4 == 3 ? static_cast<std::uint32_t> (random()) : premultiplied (random);
        for (std::uint32_t coverage = 0; coverage < 256; ++coverage)
            ASSERT_EQ (QMXCoverageComposite::over (colour, coverage, dst), pixmanOver (colour, coverage, dst))
                << std::hex << colour << " over " << dst << " at " << std::dec << coverage;
    }
    EXPECT_EQ (QMXCoverageComposite::over (0xFFFFFFFFu, 255, 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ (QMXCoverageComposite::over (0x00FFFFFFu, 255, 0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST (CoverageComposite, FullCoverageOfOpaqueColourReplacesTheBackground)
{
    const std::vector<std::uint8_t> coverage { 0, 255, 255, 0, 0, 0, 0, 0, 0, 255 };
    const std::vector<std::uint32_t> colours (coverage.size(), 0xFF336699u);
    std::vector<std::uint32_t> dst (coverage.size(), 0x80402010u);
    QMXCoverageComposite::row (coverage.data(), colours.data(), dst.data(), static_cast<int> (dst.size()));
    const std::vector<std::uint32_t> expected { 0x80402010u, 0xFF336699u, 0xFF336699u, 0x80402010u, 0x80402010u,
                                                0x80402010u, 0x80402010u, 0x80402010u, 0x80402010u, 0xFF336699u };
    EXPECT_EQ (dst, expected);
}
