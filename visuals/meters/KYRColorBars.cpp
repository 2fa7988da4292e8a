/*
 * Incoming audio blocks are averaged to mono and queued in mRing by onMeterData; update consumes
 * that queue, and draw paints the colours update left in mBarColours. Within update, the order is
 * fixed: bin magnitudes, a peak per bar, spreading and time smoothing, the kernel, decibels with
 * tilt, then the palette. mSmoothedLevels carries the result of one update into the next, while
 * the other level arrays are rewritten each time. The constructor sizes every array from the
 * element's width and the sample rate, so neither may change afterwards.
 */
#include "visuals/meters/KYRColorBars.h"

#include "vector/KYRSIMD.h"
#include "visuals/meters/KYRColourHSL.h"
#include "visuals/meters/KYRFiniteSamples.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using kyr::canvas::QMXPath;
using kyr::canvas::QMXRect;

namespace
{
constexpr unsigned kKernelTaps = 11;
constexpr unsigned kKernelHalf = kKernelTaps / 2;

// Hues start above 360 so that the list falls steadily from 420 to 180 and neighbours can be
// blended without crossing the wrap at 0. colourFor folds the blended result, so 420 shows as 60.
const std::vector<float> kDefaultHues { 420.0f, 420.0f, 407.0f, 394.592f, 381.122f, 360.353f, 333.46f, 300.0f,
                                        266.54f, 240.31f, 225.0f, 210.0f, 194.69f, 185.08f, 178.94f, 180.0f };
const std::vector<float> kDefaultSaturations { 0.80124f, 0.79032f, 0.79032f, 0.79032f, 0.79032f, 0.79439f, 0.74286f, 0.71975f,
                                               0.74286f, 0.79032f, 0.79032f, 0.79032f, 0.79032f, 0.76518f, 0.904f, 1.0f };
const std::vector<float> kDefaultLightnesses { 0.68431f, 0.51373f, 0.51373f, 0.51373f, 0.51373f, 0.58039f, 0.41176f, 0.30784f,
                                               0.41176f, 0.51373f, 0.51373f, 0.51373f, 0.51373f, 0.51569f, 0.5098f, 0.5f };

std::uint32_t premultipliedPixel (const QMXColourRGBA& c)
{
    const auto byte = [] (float v) { return static_cast<std::uint32_t> (std::lround (std::clamp (v, 0.0f, 1.0f) * 255.0f)); };
    const std::uint32_t a = byte (c.a);
    // Adding 127 before dividing rounds to nearest: a channel of 128 under alpha 128 gives 16511 /
    // 255 = 64. The result cannot exceed a, which premultiplied ARGB requires.
    const auto pre = [a, &byte] (float v) { return (byte (v) * a + 127u) / 255u; };
    return (a << 24) | (pre (c.r) << 16) | (pre (c.g) << 8) | pre (c.b);
}
} // namespace

unsigned KYRColorBars::fftSizeFor (double sampleRate) noexcept
{
    // Rates at or below 48 kHz give 0 octaves; 88.2 kHz gives 0.88, rounded up to 1, hence 8192.
    // The cap of 8 octaves bounds the shift, and with it the size, at 1048576.
    const double octaves = std::ceil (std::max (0.0, std::log2 (sampleRate / 48000.0)));
    return 4096u << static_cast<unsigned> (std::min (octaves, 8.0));
}

// A 600-unit element gets 601 bars, one on each unit boundary including both ends. mAttack is
// about 0.007 and mRelease about 0.82, the share of the old distance that survives one update: a
// rise is nearly immediate, a fall needs 15 updates to shrink to 5 %.
KYRColorBars::KYRColorBars (int id, const QMSketchAudioParams& params, KYRRange<float> range)
    : KYRSketch (id, false, false),
      mRange (range),
      mAudioParams (params),
      mBarCount (static_cast<std::uint32_t> (std::lround (mElement->bounds.width)) + 1),
      mFftSize (fftSizeFor (params.dspSampleRate)),
      mAttack (std::pow (0.05f, 5.0f / 3.0f)),
      mRelease (std::pow (0.05f, 1.0f / 15.0f)),
      mHues (kDefaultHues),
      mSaturations (kDefaultSaturations),
      mLightnesses (kDefaultLightnesses)
{
    const unsigned maxBlock = static_cast<unsigned> (std::max (params.dspBlockSize, 1));
    mMonoBlock = KYRArray<float> (maxBlock);
    mAnalyser = std::make_unique<KYRSingleSTFT> (maxBlock, KYRMultirateSTFT<float>::Settings (mFftSize, mFftSize / 4));
    // Twice the larger of block and FFT size leaves room for a whole block beside a whole analysis
    // window.
    const unsigned ringCapacity = 2 * std::max (maxBlock, mFftSize);
    mRing = std::make_unique<KYRCircBufferM<float>> (1u, ringCapacity, false);
    mRing->writeConstant (0.0f, ringCapacity);

    const double nyquist = params.dspSampleRate * 0.5;
    const unsigned half = mFftSize / 2;
    // Rounding outwards keeps both ends of the range inside the analysed bins. At 48 kHz with 4096
    // points a bin is 11.72 Hz wide, so 20 Hz to 20 kHz becomes bins 1 to 1707.
    mFirstBin = static_cast<std::uint32_t> (std::max (0.0, std::floor (range.start / nyquist * half)));
    mLastBin = static_cast<std::uint32_t> (std::min (std::max (0.0, std::ceil (range.end / nyquist * half)), double (half)));
    // Keeps the unsigned difference below from wrapping and leaves at least one bin.
    mLastBin = std::max (mLastBin, mFirstBin);
    mSpectrum = std::make_unique<KYRSpectrum::Polar<float>> (1u, mLastBin - mFirstBin + 1);

    const unsigned n = mBarCount;
    mBarBins = KYRArray<std::int32_t> (n);
    mRawLevels = KYRArray<float> (n);
    mSmoothedLevels = KYRArray<float> (n);
    mTilt = KYRArray<float> (n);
    mWorkLevels = KYRArray<float> (n);
    mBarColours.assign (n, QMXColourRGBA { 0.0f, 0.0f, 0.0f, 0.0f });
    const double logStart = std::log (double (range.start)), logEnd = std::log (double (range.end));
    for (unsigned i = 0; i < n; ++i)
    {
        // Equal steps in log frequency, from range.start at bar 0 to range.end at the last bar;
        // the range must therefore be positive. The inner maximum avoids 0 / 0 with a single bar.
        const double f = std::exp (logStart + (logEnd - logStart) * i / double (std::max (n - 1, 1u)));
        // Stored relative to mFirstBin, because mSpectrum holds only the analysed bins.
        mBarBins.data[i] = static_cast<std::int32_t> (std::floor (f / nyquist * half)) - static_cast<std::int32_t> (mFirstBin);
        // Lifts higher bars by 4.5 dB per octave, starting near 127 Hz where the expression
        // crosses 0. At 1280 Hz, six octaves above 20, the lift is 27 - 12 = 15 dB.
        mTilt.data[i] = static_cast<float> (std::max (4.5 * std::log2 (f / 20.0) - 12.0, 0.0));
    }

    mKernel = KYRArray<float> (kKernelTaps);
    float sum = 0.0f;
    for (unsigned i = 0; i < kKernelTaps; ++i)
    {
        // c runs from 1/12 to 11/12, so d climbs to 1 at the middle tap and falls symmetrically.
        // The taps near the centre are positive and the outer ones negative, which sharpens peaks
        // but can push a smoothed level below 0.
        const float c = float (i + 1) / 12.0f;
        const float d = std::pow (2.0f * std::abs (std::round (c) - c), 1.5f);
        mKernel.data[i] = (0.25f - std::sin (d * 3.0f * std::numbers::pi_v<float> / 2.0f)) * (1.0f - std::cos (d * std::numbers::pi_v<float>));
        sum += mKernel.data[i];
    }
    // With a sum of 1, a flat row of levels passes through unchanged.
    for (unsigned i = 0; i < kKernelTaps; ++i)
        mKernel.data[i] /= sum;
    mPaddedLevels = KYRArray<float> (kKernelTaps + n - 1);

    defineSkiaDrawLayer (0, [this] (QMXCanvas* canvas) { draw (canvas); });
    defineSkiaDrawLayerAnimatesContinuously (0);
}

KYRColorBars::~KYRColorBars()
{
    releaseStrip();
}

void KYRColorBars::releaseStrip() noexcept
{
    // The image is a view onto the pixel buffer's memory, so it has to go before the pixels do.
    mStrip.reset();
    mStripPixels.release();
    mStripWidth = 0;
}

void KYRColorBars::onMeterData (const MeterData& data)
{
    // The cast precedes the visibility test, so a wrong payload throws even while hidden.
    const auto& payload = dynamic_cast<const SharedMeterTypes::KYRAudioBufferMeter<float>&> (data);
    if (mVisible == 0)
        return;
    const auto& buffer = *payload.copy;
    const unsigned channels = buffer.getNumChannels();
    // Samples past the mono buffer or the ring's capacity are dropped; the bound also keeps the
    // discard below within the ring's fill.
    const unsigned n = std::min ({ payload.numSamples, mMonoBlock.count, mRing->getCapacity() });
    if (n == 0 || channels == 0)
        return;
    using namespace kyr_finite;
    float* mono = mMonoBlock.data;
    // The first channel overwrites whatever the last block left in mono; the others are added to
    // it.
    combineFinite (buffer.getReadPointer (0), mono, n, [] (Floats, Floats x) { return x; });
    for (unsigned c = 1; c < channels; ++c)
        combineFinite (buffer.getReadPointer (c), mono, n, [] (Floats m, Floats x) { return m + x; });
    if (channels > 1)
        vKYR_simd()->vMulScalar (mono, 1.0f / static_cast<float> (channels), mono, n);

    // The oldest samples make way for the new block: with capacity 8192, fill 8000 and n 512, 192
    // are free and 320 are discarded.
    const unsigned free = mRing->getCapacity() - mRing->getFill();
    if (free < n)
        mRing->discard (n - free);
    const float* channelsOut[1] = { mono };
    mRing->write (channelsOut, n);
}

void KYRColorBars::update (float)
{
    // With too little audio queued, levels and colours stay as they were and no smoothing step is
    // taken.
    if (mRing->getFill() < mFftSize)
        return;

    // 1/60 s of audio per frame, whatever the frame's duration
    mAnalyser->analyse (mRing->getChannel (0) + mRing->getReadIndex());
    // At 48 kHz this drops 800 samples, so successive 4096-point windows share 3296. Frames faster
    // than 60 per second drain the ring sooner than live audio fills it, and some then return
    // early above.
    mRing->discard (std::min (static_cast<unsigned> (mAudioParams.dspSampleRate / 60.0), mRing->getFill()));

    const unsigned bins = mSpectrum->mNumBins;
    // The offset aligns index 0 with mFirstBin, the origin mBarBins uses.
    const float* re = mAnalyser->mSpectra[0]->mFirst.getReadPointer (0) + mFirstBin;
    const float* im = mAnalyser->mSpectra[0]->mSecond.getReadPointer (0) + mFirstBin;
    float* magnitude = mSpectrum->mFirst.getWritePointer (0);
    float* phase = mSpectrum->mSecond.getWritePointer (0);
    for (unsigned k = 0; k < bins; ++k)
    {
        magnitude[k] = std::sqrt (re[k] * re[k] + im[k] * im[k]);
        phase[k] = std::atan2 (im[k], re[k]);
    }

    const unsigned n = mBarCount;
    // The fade reaches 1 % after a tenth of the bars: for 601 bars the factor is about 0.926 per
    // bar.
    const float fall = std::exp (std::log (0.01f) / (0.1f * static_cast<float> (n)));
    float* raw = mRawLevels.data;
    for (unsigned i = 0; i < n; ++i)
    {
        // Rounding in exp and log can put the first bar one bin below mFirstBin, which would give
        // index -1.
        const std::int32_t b = std::max (mBarBins.data[i], 0);
        if (b >= static_cast<std::int32_t> (bins))
        {
            // above the analysed range: fade from the last real bar (from 0 when no bar was real)
            raw[i] = i > 0 ? fall * raw[i - 1] : 0.0f;
            continue;
        }
        const std::int32_t next = i + 1 < n ? mBarBins.data[i + 1] : mBarBins.data[i];
        // At the low end several bars can share one bin; k is then negative, the loop is skipped
        // and the bar takes magnitude[b] alone. Limiting next to bins keeps the reads inside the
        // spectrum.
        const std::int32_t k = std::min (next, static_cast<std::int32_t> (bins)) - b - 1;
        float level = magnitude[b];
        for (std::int32_t j = 1; j < k; ++j)
            level = std::max (level, magnitude[b + j]);
        raw[i] = level;
    }

    float* smoothed = mSmoothedLevels.data;
    for (unsigned i = 0; i < n; ++i)
    {
        // Each bar takes the highest of itself and up to two neighbours per side, so a lone peak
        // becomes five bars wide.
        const unsigned from = i >= 2 ? i - 2 : 0, to = std::min (i + 2, n - 1);
        const float m = *std::max_element (raw + from, raw + to + 1);
        // A jump from 0 to 1 lands at 0.993 in one update, while a drop from 1 to 0 leaves 0.82.
        // The steps count updates, not seconds.
        smoothed[i] = m + (smoothed[i] - m) * (m >= smoothed[i] ? mAttack : mRelease);
    }

    float* padded = mPaddedLevels.data;
    // Repeating the end levels five times each side lets the kernel run over the edge bars without
    // darkening them; padded[i + 5] is bar i itself.
    std::fill_n (padded, kKernelHalf, smoothed[0]);
    std::copy_n (smoothed, n, padded + kKernelHalf);
    std::fill_n (padded + kKernelHalf + n, kKernelHalf, smoothed[n - 1]);
    float* work = mWorkLevels.data;
    for (unsigned i = 0; i < n; ++i)
    {
        float acc = 0.0f;
        for (unsigned j = 0; j < kKernelTaps; ++j)
            acc += mKernel.data[j] * padded[i + j];
        work[i] = acc;
    }

    for (unsigned i = 0; i < n; ++i)
    {
        // The kernel's negative taps can undershoot, and log10 of a negative number is NaN. A
        // level of exactly 0 gives minus infinity, which the clamp below turns into 0.
        const float level = std::clamp (work[i], 0.0f, 1.0f);
        const float db = 20.0f * std::log10 (level) + mTilt.data[i];
        // Maps -120..0 dB to 0..1: a level of 0.001 is -60 dB and gives 0.5, or 0.625 with a tilt
        // of 15 dB.
        work[i] = std::clamp ((db + 120.0f) / 120.0f, 0.0f, 1.0f);
    }

    for (unsigned i = 0; i < n; ++i)
        mBarColours[i] = colourFor (work[i]);
}

QMXColourRGBA KYRColorBars::colourFor (float v) const noexcept
{
    const std::size_t stops = std::min ({ mHues.size(), mSaturations.size(), mLightnesses.size() });
    // Written as a negation so that NaN is transparent too.
    if (! (v >= 0.2f) || stops == 0)
        return { 1.0f, 1.0f, 1.0f, 0.0f };
    const float alpha = std::min (v * v * v * v / 0.7f, 1.0f);
    const float last = static_cast<float> (stops - 1);
    // With 16 stops, v = 0.5 gives p = 1.875: seven eighths of the way from stop 1 to stop 2, a
    // hue of 408.6 that folds to 48.6. The minimum holds v above 1 on the last stop.
    const float p = std::min (last * v * v * v, last);
    const std::size_t lo = static_cast<std::size_t> (p), hi = std::min (lo + 1, stops - 1);
    const float t = p - static_cast<float> (lo);
    float hue = std::fmod (mHues[lo] + (mHues[hi] - mHues[lo]) * t, 360.0f);
    if (hue < 0.0f)
        hue += 360.0f;
    const float sat = std::clamp ((mSaturations[lo] + (mSaturations[hi] - mSaturations[lo]) * t) * mSaturationScale, 0.0f, 1.0f);
    const float light = std::clamp ((mLightnesses[lo] + (mLightnesses[hi] - mLightnesses[lo]) * t) * mLightnessScale, 0.0f, 1.0f);
    return hslToRgb (hue, sat, light, alpha);
}

// mSmoothedLevels and mBarColours keep their values, so the next analysis continues from the old
// picture.
void KYRColorBars::reset()
{
    mNormalisingGain = 1.0f;
    mRing->clear();
}

// Blocks are ignored while hidden, so audio queued before the change would be out of date.
void KYRColorBars::visibilityChanged()
{
    reset();
}

// The lists may differ in length: colourFor uses the shortest, and an empty one makes all bars
// transparent. Existing bar colours change at the next completed update.
void KYRColorBars::setPalette (std::vector<float> hues, std::vector<float> saturations, std::vector<float> lightnesses)
{
    mHues = std::move (hues);
    mSaturations = std::move (saturations);
    mLightnesses = std::move (lightnesses);
}

void KYRColorBars::setClipPath (const QMXPath& path)
{
    mClipPath = path;
    if (mClipPath.isEmpty())
        return;
    // Expects a curve running from the left edge to the right; the added corners turn it into the
    // area beneath.
    mClipPath.lineTo (mElement->bounds.width, mElement->bounds.height);
    mClipPath.lineTo (0.0f, mElement->bounds.height);
    mClipPath.close();
}

void KYRColorBars::draw (QMXCanvas* canvas)
{
    if (mClipPath.isEmpty())
        return;

    // One strip pixel per device column up to the clip's right edge, so the strip is rebuilt only
    // when that edge moves.
    const int width = static_cast<int> (std::ceil (canvas->getDeviceClipBounds().right));
    if (width <= 0)
        return;
    if (width != mStripWidth || mStrip == nullptr)
    {
        releaseStrip();
        KYRPixelBuffer pixels (width, 1);
        cairo_surface_t* view = cairo_image_surface_create_for_data (pixels.data, CAIRO_FORMAT_ARGB32, width, 1, width * 4);
        // cairo reports failure through an error surface rather than null, and that surface must
        // be destroyed as well. mStripWidth is still 0 here, so the next draw tries again.
        if (cairo_surface_status (view) != CAIRO_STATUS_SUCCESS)
        {
            cairo_surface_destroy (view);
            return;
        }
        // The view already points at this memory, so the move must hand over the same block.
        mStripPixels = std::move (pixels);
        mStrip = std::make_unique<kyr::canvas::QMXImage> (view);
        mStripWidth = width;
    }

    auto* row = reinterpret_cast<std::uint32_t*> (mStripPixels.data);
    const unsigned n = mBarCount;
    for (int x = 0; x < width; ++x)
    {
        // Maps the first column to bar 0 and the last to bar n - 1: with 601 bars and 1201
        // columns, column 3 lies halfway between bars 1 and 2. A single column takes bar 0.
        const float q = width > 1 ? std::clamp (float (x) * float (n - 1) / float (width - 1), 0.0f, float (n - 1)) : 0.0f;
        const unsigned lo = static_cast<unsigned> (q), hi = std::min (lo + 1, n - 1);
        const float t = q - float (lo);
        const QMXColourRGBA& a = mBarColours[lo];
        const QMXColourRGBA& b = mBarColours[hi];
        row[x] = premultipliedPixel ({ a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t });
    }
    // The row was written behind cairo's back; this makes it drop anything it cached from the old
    // pixels.
    cairo_surface_mark_dirty (mStrip->cairoSurface());

    canvas->save();
    canvas->clipPath (mClipPath, kyr::canvas::QMXClipOp::intersect, false);
    canvas->drawImageRect (*mStrip, { 0.0f, 0.0f, float (width), 1.0f },
                           { 0.0f, 0.0f, mElement->bounds.width, mElement->bounds.height }, QMXSampling::linear, nullptr, true);
    canvas->restore();
}
