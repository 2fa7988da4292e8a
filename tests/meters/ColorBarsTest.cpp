/*
 * Feeds synthetic audio to the spectrum bars and checks the stages up to the painted pixels.
 * onMeterData() mixes a block to mono into a ring, and update() analyses the ring once it holds a
 * full FFT window. From there the values pass through raw, smoothed and work levels to one colour
 * per bar, which draw() paints inside a clip path. Blocks must arrive before the update that is to
 * use them, and only while the bars are visible. The tests read and set the bars' members
 * directly, so they depend on these intermediate arrays.
 */
#include "MeterFixtures.h"
#include "visuals/meters/KYRColorBars.h"
#include "visuals/meters/KYRColourHSL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

using namespace meters_test;
using kyr::canvas::QMXPath;

namespace
{
constexpr float kFrame = 1.0f / 60.0f;
// The ends of the bar axis in Hz. Bars are spaced logarithmically between them, so 1000 Hz falls
// on bar 318 x ln (1000 / 6.509) / ln (61451 / 6.509) = 174.9, the bar 175 used throughout.
constexpr KYRRange<float> kProductRange { 6.509f, 61451.0f };

// The filter display's bars (element 6, 318 wide), visible as when shown.
std::unique_ptr<KYRColorBars> productBars (double rate = 48000.0)
{
    auto bars = std::make_unique<KYRColorBars> (6, audioFacts (rate, 512), kProductRange);
    // Set by hand, since blocks are ignored while the bars are hidden.
    bars->mVisible = 1;
    return bars;
}

// One frame: 1/60 s of audio in blocks of at most 512, then the update.
template <typename Source>
void frame (KYRColorBars& bars, Source&& next, double rate = 48000.0)
{
    // 800 samples at 48 kHz, sent as 512 + 288, and 735 at 44.1 kHz, sent as 512 + 223.
    unsigned left = unsigned (rate / 60.0);
    while (left > 0)
    {
        const unsigned n = std::min (left, 512u);
        // Only channel 0 draws from the source, so it advances once per sample. The silent second
        // channel halves the level in the mono mix.
        bars.onMeterData (*audioPayload (2, n, [&] (unsigned c, unsigned) { return c == 0 ? next() : 0.0f; }));
        left -= n;
    }
    bars.update (kFrame);
}

// the bar of the highest value after smoothing, the kernel and the tilt
unsigned loudestBar (const KYRColorBars& bars)
{
    return unsigned (std::max_element (bars.mWorkLevels.data, bars.mWorkLevels.data + bars.mBarCount) - bars.mWorkLevels.data);
}

// A line along the top edge is enough: the bars close a clip path along the bottom, which makes it
// the whole element.
QMXPath wholeElement (const KYRColorBars& bars)
{
    QMXPath path;
    path.moveTo (0.0f, 0.0f).lineTo (bars.mElement->bounds.width, 0.0f);
    return path;
}
} // namespace

TEST (KYRColorBars, FftSizeFollowsTheSampleRate)
{
    struct Row
    {
        double rate;
        unsigned fft;
    };
    // Doubling the size with the rate keeps the bin width: 48000 / 4096, 96000 / 8192 and 192000 /
    // 16384 are all 11.72 Hz.
    for (const Row& row : { Row { 44100.0, 4096 }, Row { 48000.0, 4096 }, Row { 88200.0, 8192 }, Row { 96000.0, 8192 }, Row { 192000.0, 16384 } })
    {
        EXPECT_EQ (KYRColorBars::fftSizeFor (row.rate), row.fft) << row.rate;
        const auto bars = productBars (row.rate);
        EXPECT_EQ (bars->mFftSize, row.fft);
        EXPECT_EQ (bars->mAnalyser->mFftSize, row.fft);
        EXPECT_EQ (bars->mRing->getCapacity(), 2 * row.fft);
        EXPECT_EQ (bars->mRing->getFill(), 2 * row.fft);   // zero-filled
    }
}

TEST (KYRColorBars, ConstructionBuildsBarsTiltAndKernel)
{
    const auto bars = productBars();
    // One bar per pixel boundary, both ends included: a width of 318 gives 319.
    EXPECT_EQ (bars->mBarCount, 319u);
    EXPECT_EQ (bars->mFirstBin, 0u);
    EXPECT_EQ (bars->mLastBin, 2048u);
    EXPECT_EQ (bars->mSpectrum->mNumBins, 2049u);
    EXPECT_EQ (bars->mBarBins.data[0], 0);
    // 61451 / 11.71875 = 5243.8, cut down to 5243. Bars may therefore point past the spectrum, and
    // reading a bin needs a check against mNumBins.
    EXPECT_EQ (bars->mBarBins.data[318], 5243);   // 61451 Hz lies beyond the 2048 bins
    // 4.5 dB per octave above 20 x 2^(12 / 4.5) Hz
    for (unsigned i = 0; i < bars->mBarCount; ++i)
    {
        const double f = std::exp (std::log (6.509) + (std::log (61451.0) - std::log (6.509)) * i / 318.0);
        // The tilt is held at 0 up to about 127 Hz and then rises; at 1000 Hz it is 4.5 x 5.64 -
        // 12 = 13.4 dB.
        EXPECT_NEAR (bars->mTilt.data[i], std::max (4.5 * std::log2 (f / 20.0) - 12.0, 0.0), 1e-3) << i;
    }
    float sum = 0.0f;
    // Eleven weights, symmetric about index 5 and adding up to 1, so the smoothing neither shifts
    // a peak nor changes the level of a flat stretch.
    for (unsigned i = 0; i < 11; ++i)
    {
        sum += bars->mKernel.data[i];
        EXPECT_NEAR (bars->mKernel.data[i], bars->mKernel.data[10 - i], 1e-6f);
    }
    EXPECT_NEAR (sum, 1.0f, 1e-5f);
    EXPECT_GT (bars->mKernel.data[5], bars->mKernel.data[4]);
    EXPECT_NEAR (bars->mAttack, std::pow (0.05f, 5.0f / 3.0f), 1e-7f);
    // A factor per frame: 0.81896 is 0.05^(1 / 15), so after 15 frames, a quarter of a second, 5 %
    // of a level is left.
    EXPECT_NEAR (bars->mRelease, 0.81896f, 1e-5f);
}

TEST (KYRColorBars, NothingIsAnalysedBeforeFftSizeSamples)
{
    auto bars = productBars();
    // Construction leaves the ring full of zeros, which would allow an analysis at once; reset()
    // empties it.
    bars->reset();
    EXPECT_EQ (bars->mRing->getFill(), 0u);
    SineSource sine { 0.5, 1000.0, 48000.0 };
    // 7 x 512 + 511 = 4095 samples, one short of the FFT size.
    for (int i = 0; i < 7; ++i)
        bars->onMeterData (*sine.block (2, 512));
    bars->onMeterData (*sine.block (2, 511));
    bars->update (kFrame);
    EXPECT_EQ (bars->mRing->getFill(), 4095u);
    EXPECT_EQ (*std::max_element (bars->mSmoothedLevels.data, bars->mSmoothedLevels.data + 319), 0.0f);

    bars->onMeterData (*sine.block (2, 1));
    bars->update (kFrame);
    // The analysis reads 4096 samples but uses up only one frame's 800, so successive windows
    // overlap.
    EXPECT_EQ (bars->mRing->getFill(), 4096u - 800u);
    EXPECT_GT (bars->mSmoothedLevels.data[175], 0.0f);
}

TEST (KYRColorBars, ASinePeaksAtItsBarAndFallsByTheReleaseFactor)
{
    auto bars = productBars();
    SineSource sine { 0.5, 1000.0, 48000.0 };
    for (int i = 0; i < 20; ++i)
        frame (*bars, [&] { return sine.next(); });
    EXPECT_NEAR (double (loudestBar (*bars)), 175.0, 1.0);
    // about five bars lit by the neighbourhood maximum, widened by the kernel; far bars stay dark
    const float peak = bars->mWorkLevels.data[175];
    EXPECT_GT (peak, 0.2f);
    EXPECT_EQ (bars->mWorkLevels.data[100], 0.0f);
    EXPECT_GT (bars->mBarColours[175].a, 0.0f);
    EXPECT_EQ (bars->mBarColours[100].a, 0.0f);

    // silence: once the sine has left the analysis window every frame keeps 0.819 of the level
    for (int i = 0; i < 12; ++i)
        frame (*bars, [] { return 0.0f; });
    for (int i = 0; i < 5; ++i)
    {
        const float before = bars->mSmoothedLevels.data[175];
        ASSERT_GT (before, 0.0f);
        frame (*bars, [] { return 0.0f; });
        EXPECT_NEAR (bars->mSmoothedLevels.data[175] / before, bars->mRelease, 1e-5f);
        EXPECT_NEAR (bars->mSmoothedLevels.data[175] / before, 0.819f, 1e-3f);
    }
}

TEST (KYRColorBars, ColoursByValue)
{
    const auto bars = productBars();
    // Below 0.2 a bar is fully transparent, and NaN has to end up there too instead of reaching
    // the colour stops.
    for (const float v : { 0.0f, 0.1f, 0.199f, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ (bars->colourFor (v).a, 0.0f) << v;
    const QMXColourRGBA top = bars->colourFor (1.0f);
    EXPECT_EQ (top.a, 1.0f);
    EXPECT_NEAR (top.r, 0.0f, 1e-6f);   // the last stop: hue 180, saturation 1, lightness 0.5
    EXPECT_NEAR (top.g, 1.0f, 1e-6f);
    EXPECT_NEAR (top.b, 1.0f, 1e-6f);
    // 0.2: alpha 0.0016 / 0.7, between the first two stops (hue 420 -> 60)
    const QMXColourRGBA low = bars->colourFor (0.2f);
    EXPECT_NEAR (low.a, 0.0016f / 0.7f, 1e-6f);
    EXPECT_NEAR (rgbToHsl (low.r, low.g, low.b).h, 60.0f, 0.01f);
    // v^3 = 0.5: stop 7.5, half-way between hues 300 and 266.54
    const QMXColourRGBA mid = bars->colourFor (std::cbrt (0.5f));
    EXPECT_NEAR (rgbToHsl (mid.r, mid.g, mid.b).h, 283.27f, 0.05f);
}

TEST (KYRColorBars, AboveNyquistTheBarsFadeGeometrically)
{
    auto bars = productBars (44100.0);
    // A fixed seed and wrapping 32-bit arithmetic give the same noise on every run. The upper 24
    // bits fit a float exactly and are scaled to -0.5 up to just below 0.5.
    std::uint32_t seed = 1;
    const auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float (seed >> 8) / float (1u << 24) - 0.5f;
    };
    for (int i = 0; i < 20; ++i)
        frame (*bars, noise, 44100.0);
    const std::int32_t bins = std::int32_t (bars->mSpectrum->mNumBins);
    unsigned first = 0;
    // The loop ends because the last bars always point past the spectrum at this rate.
    while (bars->mBarBins.data[first] < bins)
        ++first;
    ASSERT_EQ (first, 283u);   // the first bar above 22050 Hz
    ASSERT_GT (bars->mRawLevels.data[first - 1], 0.0f);
    // The factor per bar that brings the level down to 0.01 over a tenth of the bars: 31.9 bars at
    // about 0.866 each.
    const float g = std::exp (std::log (0.01f) / (0.1f * 319.0f));
    for (unsigned i = first; i < 319; ++i)
        EXPECT_NEAR (bars->mRawLevels.data[i] / bars->mRawLevels.data[i - 1], g, 1e-5f) << i;
}

TEST (KYRColorBars, TheBlockIsMixedToMonoAndIgnoredWhileHidden)
{
    auto bars = productBars();
    bars->reset();
    bars->onMeterData (*audioPayload (2, 4, [] (unsigned c, unsigned) { return c == 0 ? 1.0f : 0.5f; }));
    // The read index marks the oldest unread sample, here the first of the block just written.
    const float* ring = bars->mRing->getChannel (0) + bars->mRing->getReadIndex();
    EXPECT_EQ (ring[0], 0.75f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    bars->onMeterData (*audioPayload (2, 4, [nan] (unsigned c, unsigned) { return c == 0 ? nan : 0.5f; }));
    // The NaN channel counts as 0, so the mix is (0 + 0.5) / 2. The offset 4 skips the first
    // block.
    EXPECT_EQ (bars->mRing->getChannel (0)[bars->mRing->getReadIndex() + 4], 0.25f);

    bars->mVisible = 0;
    bars->onMeterData (*constantPayload (2, 512, 1.0f));
    // Still the two blocks of 4: the 512 samples sent while hidden were dropped.
    EXPECT_EQ (bars->mRing->getFill(), 8u);
    bars->visibilityChanged();
    EXPECT_EQ (bars->mRing->getFill(), 0u);
}

TEST (KYRColorBars, ABadBlockNeverReachesTheLevels)
{
    auto bars = productBars();
    SineSource sine { 0.5, 1000.0, 48000.0 };
    for (int i = 0; i < 20; ++i)
        frame (*bars, [&] { return sine.next(); });
    const float steady = bars->mSmoothedLevels.data[175];
    int count = 0;
    // Channel 0 alternates between NaN and infinity for a whole frame.
    frame (*bars, [&] { return ++count % 2 == 0 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN(); });
    for (int i = 0; i < 20; ++i)
    {
        // Checked before the next good frame is fed, so the first round sees the levels straight
        // after the bad one.
        for (unsigned b = 0; b < bars->mBarCount; ++b)
        {
            ASSERT_TRUE (std::isfinite (bars->mSmoothedLevels.data[b])) << i << ", " << b;
            ASSERT_TRUE (std::isfinite (bars->mBarColours[b].a));
        }
        frame (*bars, [&] { return sine.next(); });
    }
    EXPECT_NEAR (bars->mSmoothedLevels.data[175] / steady, 1.0f, 0.05f);
}

TEST (KYRColorBars, DrawingNeedsAClipPathClosedAlongTheBottom)
{
    auto bars = productBars();
    // Colours are written directly, so drawing is tested without any audio.
    std::fill (bars->mBarColours.begin(), bars->mBarColours.end(), QMXColourRGBA { 1.0f, 0.0f, 0.0f, 1.0f });
    auto empty = surfaceFor (318, 274);
    bars->draw (empty->getCanvas());
    for (int y = 0; y < 274; y += 7)
        for (int x = 0; x < 318; ++x)
            ASSERT_EQ (empty->getPixel (x, y), 0u);

    // a level line at y 100: the colour fills the area below it, down to the bottom edge
    QMXPath line;
    line.moveTo (0.0f, 100.0f).lineTo (318.0f, 100.0f);
    bars->setClipPath (line);
    auto s = surfaceFor (318, 274);
    bars->draw (s->getCanvas());
    // Pixel row 99 ends at the line and row 100 begins there, so these two pin the edge exactly.
    EXPECT_EQ (s->getPixel (150, 99), 0u);
    EXPECT_EQ (s->getPixel (150, 100), 0xFFFF0000u);
    EXPECT_EQ (s->getPixel (150, 273), 0xFFFF0000u);
}

TEST (KYRColorBars, TheStripsEndsAreUnfadedAndTheClipEdgeIsHard)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        auto bars = productBars();
        // A ramp from pure blue at bar 0 to pure red at bar 318, so a faded or shifted end shows
        // in the outermost columns.
        for (unsigned i = 0; i < bars->mBarCount; ++i)
            bars->mBarColours[i] = { float (i) / 318.0f, 0.0f, 1.0f - float (i) / 318.0f, 1.0f };

        // the end columns carry the end bars' colours at full alpha
        bars->setClipPath (wholeElement (*bars));
        auto whole = surfaceFor (318, 274, scale);
        bars->draw (whole->getCanvas());
        // Pixels are addressed on the surface itself, so the limits come from its real size and
        // not from 318 by 274.
        const int w = whole->width(), h = whole->height();
        for (const int y : { 0, h / 2, h - 1 })
        {
            EXPECT_EQ (whole->getPixel (0, y), 0xFF0000FFu) << scale;
            EXPECT_EQ (whole->getPixel (w - 1, y), 0xFFFF0000u) << scale;
        }

        // a diagonal clip edge: every pixel is in or out
        QMXPath diagonal;
        diagonal.moveTo (0.0f, 0.0f).lineTo (318.0f, 274.0f);
        bars->setClipPath (diagonal);
        auto s = surfaceFor (318, 274, scale);
        bars->draw (s->getCanvas());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const std::uint32_t a = s->getPixel (x, y) >> 24;
                ASSERT_TRUE (a == 0u || a == 255u) << scale << ": " << x << ", " << y << " alpha " << a;
            }
        // In the middle column the diagonal passes at h / 2: a quarter of the height is above it
        // and outside, three quarters below it and inside.
        EXPECT_EQ (s->getPixel (w / 2, h / 4) >> 24, 0u);
        EXPECT_EQ (s->getPixel (w / 2, 3 * h / 4) >> 24, 255u);
    }
}
