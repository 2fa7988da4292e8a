/*
 * Paints the grid behind the response curves: frequency lines and labels across the width, level
 * ticks and numbers at the sides. setDecibelRange() and setActive() store state and mark layer 0
 * dirty, and paintGrid() redraws everything from that state. The highlight level moves inside
 * paintGrid(), one step per paint, while update() keeps marking the layer until the level has
 * reached its target. The fade therefore depends on update() and painting taking turns.
 */
#include "visuals/response/KYRFreqRespBackground.h"

#include "gui/text/QMXTextStyle.h"
#include "visuals/response/KYRFreqRespAxis.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <utility>

using namespace kyr::canvas;

namespace
{
// Opaque greys for one appearance. baseAlpha is no grey: it scales the white laid over the
// highlight colour, 0.3 x 0.4 = 0.12 in dark mode and 0.3 x 0.75 = 0.225 in light mode.
struct Greys
{
    std::uint32_t grid, tick, label;
    float baseAlpha;
};

// White at alpha 0.2 over black gives an opaque grey of about 51 per channel, so crossing lines do
// not add up as translucent ones would.
std::uint32_t blackOverlaidWithWhite (float alpha)
{
    return juce::Colours::black.overlaidWith (juce::Colours::white.withAlpha (alpha)).getARGB();
}

Greys greysFor (bool dark)
{
    if (dark)
        return { blackOverlaidWithWhite (0.2f), blackOverlaidWithWhite (0.22f), blackOverlaidWithWhite (0.4f), 0.4f };
    return { blackOverlaidWithWhite (0.9f), blackOverlaidWithWhite (0.78f), blackOverlaidWithWhite (0.75f), 0.75f };
}

// the frequency labels in ascending order
constexpr std::array<std::pair<float, const char*>, 10> frequencyLabels { {
    { 20.0f, "20" }, { 50.0f, "50" }, { 100.0f, "100" }, { 250.0f, "250" }, { 500.0f, "500" },
    { 1000.0f, "1K" }, { 2000.0f, "2K" }, { 4000.0f, "4K" }, { 10000.0f, "10K" }, { 20000.0f, "20K" },
} };

QMXPaint strokePaint (std::uint32_t colour)
{
    QMXPaint paint (colour);
    paint.setAntiAlias (true);
    paint.setStyle (QMXPaintStyle::stroke);
    paint.setStrokeWidth (1.0f);
    return paint;
}
} // namespace

KYRFreqRespBackground::KYRFreqRespBackground (int id, KYRRange<float> frequencyRange)
    : KYRSketch (id, false, false), mFrequencyRange (frequencyRange)
{
    animator().setDurationMs (500.0f);
    defineSkiaDrawLayer (0, [this] (QMXCanvas* canvas) { paintGrid (canvas); });
    mLayers[0].mMeterLayer = 0;
}

KYRFreqRespBackground::~KYRFreqRespBackground() = default;

void KYRFreqRespBackground::setDecibelRange (float decibelRange)
{
    if (decibelRange == mDecibelRange)
        return;
    mDecibelRange = decibelRange;
    mLayers[0].mDirty = 1;
}

// Leaves mHighlightLevel alone, so a switch in the middle of a fade turns round from the level
// reached so far.
void KYRFreqRespBackground::setActive (bool active)
{
    const std::uint8_t flag = active ? 1 : 0;
    if (flag == mActive)
        return;
    mActive = flag;
    mAnimator.start (0);
    mLayers[0].mDirty = 1;
}

void KYRFreqRespBackground::update (float)
{
    // the frame after the animation ended still has to put the level on its target
    if (animator().running.load() != 0 || mHighlightLevel != static_cast<float> (mActive))
        mLayers[0].mDirty = 2;
}

// The ranges 33, 16.5 and 8.25 get steps of 6, 3 and 1.5. Each is 5.5 steps, so all three scales
// show five levels on either side of 0 dB.
float KYRFreqRespBackground::scaleStep (float decibelRange) noexcept
{
    if (decibelRange >= 20.0f)
        return 6.0f;
    if (decibelRange >= 15.0f)
        return 3.0f;
    return 1.5f;
}

// Alignment 0 is left and 2 is right; other values centre the text in the rectangle.
void KYRFreqRespBackground::drawLabel (QMXCanvas* canvas, const QMXRect& rect, std::string_view utf8, float size,
                                       std::uint32_t colour, int alignment)
{
    const QMXTextStyle style (QMXNumbers, size, colour, alignment, 0xff111111u, 0.0f);
    const float width = style.measureText (utf8);
    float x = rect.left + (rect.width() - width) * 0.5f;
    if (alignment == 0)
        x = rect.left;
    else if (alignment == 2)
        x = rect.right - width;
    // y grows downwards, so the baseline sits half a capital's height below the middle: a box from
    // 1 to 13 with capitals 8 high gives 7 + 4 = 11.
    const float baseline = (rect.top + rect.bottom) * 0.5f + style.getCapHeight() * 0.5f;
    canvas->drawPath (style.font.textToPath (utf8, x, baseline), style.makePaint());
}

void KYRFreqRespBackground::advanceHighlight() noexcept
{
    auto& a = animator();
    const float target = static_cast<float> (mActive);
    // Each call shrinks the distance to the target by one factor: from 0 towards 1 with a decay of
    // 0.8 the level goes to 0.2, then 0.36. Decay alone would hardly meet the target exactly, so
    // the other branch assigns it, and the comparison in update() can then stop the repaints.
    if (a.running.load() != 0 && a.progress.load() != 1.0f)
        mHighlightLevel = target + (mHighlightLevel - target) * a.decayPerFrame.load();
    else
        mHighlightLevel = target;
}

void KYRFreqRespBackground::paintGrid (QMXCanvas* canvas)
{
    const float w = mElement->bounds.width, h = mElement->bounds.height;
    const Greys greys = greysFor (mDarkMode != 0);

    QMXPath grid;
    for (const auto& [f, text] : frequencyLabels)
    {
        const float x = std::round (KYRFreqRespAxis::xForFrequency (f, mFrequencyRange, w));
        // Labels outside the display's frequency range are left out.
        if (x < 0.0f || x > w)
            continue;
        const float decades = std::log10 (f);
        // True for powers of ten: 100, 1K and 10K get a line and a larger label, while 20 (1.30)
        // or 50 (1.70) gets a label alone. The line starts at 14, just below the label box.
        if (decades - std::trunc (decades) < 0.01f)
        {
            // a gap of 4 pixels at mid-height keeps the 0 dB line readable
            grid.moveTo (x, 14.0f).lineTo (x, h * 0.5f - 2.0f);
            grid.moveTo (x, h * 0.5f + 2.0f).lineTo (x, h);
            drawLabel (canvas, { x - 20.0f, 1.0f, x + 20.0f, 13.0f }, text, 12.0f, greys.label, 1);
        }
        else
        {
            drawLabel (canvas, { x - 20.0f, 0.5f, x + 20.0f, 12.5f }, text, 10.0f, greys.label, 1);
        }
    }
    canvas->drawPath (grid, strokePaint (greys.grid));

    // Has to come before the two interpolated colours below, which use the new level.
    advanceHighlight();
    const auto highlight = juce::Colour::fromRGB (static_cast<juce::uint8> (std::round (mElement->primaryColour.r * 255.0f)),
                                                  static_cast<juce::uint8> (std::round (mElement->primaryColour.g * 255.0f)),
                                                  static_cast<juce::uint8> (std::round (mElement->primaryColour.b * 255.0f)))
                               .overlaidWith (juce::Colours::white.withAlpha (0.3f * greys.baseAlpha));
    const std::uint32_t labelColour = juce::Colour (greys.label).interpolatedWith (highlight, mHighlightLevel).getARGB();
    const std::uint32_t rightTickColour = juce::Colour (greys.tick).interpolatedWith (highlight, mHighlightLevel).getARGB();

    const float range = mDecibelRange;
    // The level axis divides by the range, and an infinite one would give no usable step count.
    // NaN fails the first comparison.
    if (range > 0.0f && std::isfinite (range))
    {
        const float step = scaleStep (range);
        const int count = static_cast<int> (std::floor (range / step));
        QMXPath left, right;
        for (int i = 0; i <= count; ++i)
        {
            const float level = static_cast<float> (i) * step;
            // Dashed lines across the full width mark 0 dB and, when the range is a whole number
            // of steps, the top edge. The continue also keeps level 0 out of the signed pair
            // below, where it would be drawn twice.
            if (level == 0.0f || level == range)
            {
                const float y = std::round (KYRFreqRespAxis::yForLevel (level, range, h));
                auto dashed = strokePaint (greys.tick);
                static constexpr float intervals[] { 3.0f, 3.0f };
                dashed.setPathEffect (QMXPathEffect::makeDash (intervals, 0.0f));
                canvas->drawLine (0.0f, y, w, y, dashed);
                continue;
            }
            const float ratio = level / (2.0f * step);
            // Every second step is major: with a step of 6, level 12 gives ratio 1 and level 18
            // gives 1.5. Major levels get a long tick on the left and a number on the right, the
            // others short ticks on both sides.
            const bool major = ratio - std::floor (ratio) < 0.1f;
            for (const float signedLevel : { level, -level })
            {
                // The half pixel centres the 1-pixel stroke on one row of pixels, which keeps the
                // ticks sharp.
                const float y = std::round (KYRFreqRespAxis::yForLevel (signedLevel, range, h)) - 0.5f;
                left.moveTo (0.0f, y).lineTo (major ? 12.0f : 5.0f, y);
                if (major)
                {
                    // The plus sign is added by hand; a minus comes with the number itself.
                    const auto text = (signedLevel > 0.0f ? juce::String ("+") : juce::String()) + juce::String (static_cast<double> (signedLevel));
                    drawLabel (canvas, { w - 15.0f, y - 6.0f, w - 3.0f, y + 6.0f }, text.toStdString(), 12.0f, labelColour, 1);
                }
                else
                {
                    right.moveTo (w - 5.0f, y).lineTo (w, y);
                }
            }
        }
        canvas->drawPath (left, strokePaint (greys.tick));
        // The right ticks fade to the highlight together with the numbers, while the left ones
        // stay grey.
        canvas->drawPath (right, strokePaint (rightTickColour));
    }

    auto& a = animator();
    // Advanced after drawing, so this paint used the progress the previous one left behind.
    a.advanceFrame();
    // only an activation before the first paint jumps straight to its target
    a.skipAnimation = 0;
    a.finalFramePending.store (0);
}
