/*
 * Turns the newest data staged by the control into one frame on the canvas. A frame takes its data
 * once and passes that same reference through the background, label and derived drawing steps, and
 * the animators advance only after everything is drawn. Two results are cached in the painter: the
 * drawing lists, which are rebuilt when the settings they were built for no longer match, and the
 * lock frame path, which is built on the first locked frame. Controls with a range partner skip
 * the opacity layer and the common drawings.
 */
#include "gui/controls/QMXControlPainter.h"

#include "definition/QMXGuiElements.h"
#include "gui/drawing/QMDrawingData.h"
#include "gui/drawing/QMDrawingJSON.h"
#include "vector/KYRCheckedAccess.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace juce
{
using kyr::canvas::QMXPaint;
using kyr::canvas::QMXPaintStyle;
using kyr::canvas::QMXPath;

namespace
{
std::uint32_t argbOf (const QMXColour3& c, float alpha) noexcept
{
    // Clamping comes before the rounding, so a channel outside 0..1 cannot spill into the
    // neighbouring byte. An alpha of 0.45 gives 114.75 and becomes 115.
    const auto byte = [] (float v) { return static_cast<std::uint32_t> (std::lround (std::clamp (v, 0.0f, 1.0f) * 255.0f)); };
    return (byte (alpha) << 24) | (byte (c.r) << 16) | (byte (c.g) << 8) | byte (c.b);
}

float hslLightness (const QMXColour3& c) noexcept
{
    // The midpoint of the largest and smallest channel; the middle one has no influence. (1, 0.6,
    // 0.2) gives 0.6.
    return (std::max ({ c.r, c.g, c.b }) + std::min ({ c.r, c.g, c.b })) * 0.5f;
}

QMXPaint strokePaint (std::uint32_t argb)
{
    QMXPaint paint (argb);
    paint.setStyle (QMXPaintStyle::stroke);
    paint.setStrokeWidth (1.0f);
    paint.setAntiAlias (true);
    return paint;
}
} // namespace

QMXControl::Painter::Painter (QMXControl*, std::size_t count, std::shared_ptr<const QMXControlRecord> r, float initialValue)
    : PainterBase (count), record (std::move (r))
{
    Data initial;
    initial.value = initialValue;
    dataMover.getStaged() = initial;
    // fill all three slots, so the reader never sees a default record
    for (int i = 0; i < 3; ++i)
        dataMover.commit();
    drawingDocument = QMDrawingJSON::getShared();
    // The animator count comes from the caller and may be smaller than the list of roles, so a
    // role is checked against it before it serves as an index.
    if (animators.size() > hoverMarkers)
        animators[hoverMarkers].setDurationMs (500.0f);
    for (std::size_t i = 0; i < animators.size(); ++i)
    {
        // Progress 1 is the finished state: paint() then sets the hover alpha straight to its
        // target, and the tap flash formula would give full opacity.
        animators[i].progress.store (1.0f);
        if (i == inactiveFade || i == dimming)
            animators[i].skipAnimation = 0;
    }
}

QMXControl::Painter::~Painter() = default;

void QMXControl::Painter::paintControl (kyr::canvas::QMXCanvas*, const Data&) {}

const QMXControl::Painter::Data& QMXControl::Painter::takeData()
{
    // A changed slot pointer marks new data, so the text lines are faded on the first call that
    // sees the slot and not again in later frames. Full inactivity gives them an alpha of 0.75.
    const Data* before = mCurrent;
    Data* newest = dataMover.read();
    mCurrent = newest;
    if (newest != before && newest->text != nullptr)
    {
        // the text record is shared with the control only through this pointer, so the painter may
        // fade its lines (a copy keeps the control's record untouched)
        const float alpha = 1.0f - newest->inactive * 0.25f;
        auto faded = std::const_pointer_cast<TextData> (newest->text);
        faded->a.setAlpha (alpha);
        faded->b.setAlpha (alpha);
    }
    return *mCurrent;
}

float QMXControl::Painter::layerOpacity (const Data& data) const noexcept
{
    // The square root moves the bottom of the dip forward to progress 0.25, where the sine is 1
    // and the factor 0.5; at both ends the factor is 1. An inactive control without a flash is
    // drawn at 0.4.
    float flash = 1.0f;
    if (animators.size() > tapFlash && animators[tapFlash].running.load() != 0)
        flash = 1.0f - std::sin (std::sqrt (animators[tapFlash].progress.load()) * std::numbers::pi_v<float>) * 0.5f;
    return (1.0f - data.inactive * 0.6f) * flash;
}

std::uint32_t QMXControl::Painter::lockFrameColour (const QMXColour3& accent) noexcept
{
    // The outline turns white only over a very light accent: (1, 1, 0) has lightness 0.5 and gets
    // grey, (1, 1, 0.8) has 0.9 and gets white.
    const float l = hslLightness (accent) < 0.8f ? 0.5f : 1.0f;
    return argbOf ({ l, l, l }, 0.45f);
}

void QMXControl::Painter::paint (kyr::canvas::QMXCanvas* canvas)
{
    const Data& data = takeData();
    const auto& rec = *record;
    const QMXColour3& accent = rec.accent (data.theme);
    // Taken before any layer is opened, so the restore at the end closes the opacity layer if
    // there is one and does nothing otherwise.
    const int saved = canvas->getSaveCount();

    if (data.hoverMarkers == 1 && animators.size() > hoverMarkers)
    {
        const float target = data.hovered != 0 ? 1.0f : 0.0f;
        const auto& a = animators[hoverMarkers];
        // While the animation runs, the distance to the target shrinks by the decay factor each
        // frame: with a decay of 0.8, a fade-in from 0 goes to 0.2 and then 0.36. This never quite
        // arrives, so the end of the animation sets the target exactly.
        if (a.running.load() != 0 && a.progress.load() != 1.0f)
            hoverAlpha = (hoverAlpha - target) * a.decayPerFrame.load() + target;
        else
            hoverAlpha = target;

        if (hoverAlpha > 0.0f)
        {
            const auto paint = strokePaint (argbOf (accent, hoverAlpha * 0.65f));
            const auto& h = rec.hoverArea;
            const float x = h.x, y = h.y, w = h.width, hh = h.height;
            QMXPath brackets;
            brackets.moveTo (x + 5, y).lineTo (x, y).lineTo (x, y + 6);
            brackets.moveTo (x, y + hh - 6).lineTo (x, y + hh).lineTo (x + 5, y + hh);
            brackets.moveTo (x + w, y + hh - 6).lineTo (x + w, y + hh).lineTo (x + w - 5, y + hh);
            brackets.moveTo (x + w - 5, y).lineTo (x + w, y).lineTo (x + w, y + 6);
            canvas->drawPath (brackets, paint);
        }
    }

    if (! rec.hasRangePartner())
    {
        // The layer fades everything drawn after it as a single picture, so overlapping shapes do
        // not show through one another. The hover markers are already drawn and keep their own
        // alpha. An opacity of 0.4 becomes layer alpha 102.
        const float opacity = layerOpacity (data);
        if (opacity != 1.0f && rec.controlStyle != 3)
            canvas->saveLayerAlpha (nullptr, static_cast<std::uint8_t> (std::lround (std::clamp (opacity, 0.0f, 1.0f) * 255.0f)));
    }

    if (data.lockable != 0 && data.locked != 0)
    {
        if (! lockFrameBuilt)
        {
            lockFrame = buildLockFrame (rec);
            lockFrameBuilt = true;
        }
        canvas->drawPath (lockFrame, strokePaint (lockFrameColour (accent)));
    }

    if (! rec.hasRangePartner())
        paintCommon (canvas, data);
    paintControl (canvas, data);

    for (auto& a : animators)
        a.advanceFrame();
    canvas->restoreToCount (saved);
}

void QMXControl::Painter::paintCommon (kyr::canvas::QMXCanvas* canvas, const Data& data)
{
    // Handing over the frame's data keeps updateLabels() from reading the mover again in the
    // middle of a frame.
    updateLabels (data);
    backgrounds.draw (*canvas);
    labels.draw (*canvas);
}

bool QMXControl::Painter::updateLabels (std::optional<Data> given)
{
    const Data& data = given ? *given : takeData();
    // settingsValid starts at 0, which forces the first build even when the settings equal the
    // member defaults.
    if (settingsValid != 0 && data.language == language && data.theme == theme && data.hoverMarkers == hoverMarkerSetting)
        return false;
    settingsValid = 1;
    language = data.language;
    theme = data.theme;
    hoverMarkerSetting = data.hoverMarkers;
    backgrounds = QMDrawingData::buildParamBackground (drawingDocument, record->index, theme);
    labels = QMDrawingData::buildParamLabel (drawingDocument, record->index, language, theme);
    ++labelBuilds;
    return true;
}

void QMXControl::Painter::setTextData (std::unique_ptr<TextData> text)
{
    auto w = dataMover.write();
    w->text = std::shared_ptr<const TextData> (std::move (text));
}

QMXPath QMXControl::Painter::buildLockFrame (const QMXControlRecord& rec)
{
    QMXPath path;
    if (rec.controlKind == QMXControlKind::sketch)
    {
        // Of the parameters in a sketch element's section, only the first gets a frame. The others
        // return an empty path, which paint() caches like a real one.
        const auto& element = kyr::checkedAt (guiElements(), rec.sketchElement);
        if (element.sectionParameters.empty() || element.sectionParameters.front() != rec.index)
            return path;
    }
    const QMXRect4& frame = rec.useFrameArea != 0 ? rec.frameArea : rec.bounds;
    // Only the frame's size is passed on, since the outline is in the control's own coordinates.
    // Each polyline starts with its own moveTo, so the strokes stay separate, and it must hold at
    // least one point because front() is read unchecked.
    for (const auto& line : QMXControlMath::lockFramePolylines (frame.width, frame.height, rec.valueArea))
    {
        path.moveTo (line.front().x, line.front().y);
        for (std::size_t i = 1; i < line.size(); ++i)
            path.lineTo (line[i].x, line[i].y);
    }
    return path;
}
} // namespace juce
