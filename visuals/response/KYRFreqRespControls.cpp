/*
 * Turns the plain values of the band parameters into handle, slope and bar positions, paints them,
 * and keeps the parameters' sketch controls placed on them. updateParameterValues copies changed
 * values into mPlainValues, and the geometry methods compute positions from that map on demand, so
 * painting and hit tests work from the same numbers. setCurveLevels, setDecibelRange and
 * setFocusedId mark layer 0 dirty; paintControls then draws and, in the same pass, moves the
 * sketch controls to the current handles. The controls arrive through addSketchComponents, which
 * gives them their listener and drawing function first. Plain values and curve levels are atomics
 * in containers sized once by the constructor.
 */
#include "visuals/response/KYRFreqRespControls.h"

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "gui/controls/QMXControlMath.h"
#include "visuals/KYRJuceToSkPath.h"
#include "visuals/QMXColourPacking.h"
#include "visuals/response/KYRFreqRespAxis.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace kyr::canvas;

// ---------------------------------------------------------------------------------------------------
// FilterBands

KYRFreqRespControls::FilterBands::FilterBands()
{
    // bandForParameter hands this record out by reference when no band links a parameter, so its
    // callers get a record to read instead of a null.
    mSpare.band = -1;
    mSpare.name = "Band";
    mSpare.fixedFrequency = 24000.0f;
}

// Delegating to the default constructor fills mSpare before the bands are taken over.
KYRFreqRespControls::FilterBands::FilterBands (std::vector<QMXBandInfo> bands) : FilterBands()
{
    assign (std::move (bands));
}

// Rebuilds the flat index list from scratch. The display's constructor sizes its value maps and
// curve levels from these lists once, so a later assign on a live display does not add entries
// there.
void KYRFreqRespControls::FilterBands::assign (std::vector<QMXBandInfo> bands)
{
    mBands = std::move (bands);
    mParameterIndexes.clear();
    for (const auto& band : mBands)
        for (const unsigned p : band.validParameters())
            mParameterIndexes.push_back (p);
}

// ---------------------------------------------------------------------------------------------------
// construction and state

namespace
{
constexpr unsigned frequencySlot = QMXBandInfo::frequencyLink;
constexpr unsigned resonanceSlot = QMXBandInfo::resonanceLink;

bool hasSlot (const QMXBandInfo& band, unsigned slot)
{
    return band.slotParameter (slot).isValid();
}

float normalisedDefault (unsigned parameter) noexcept
{
    return normaliseParameterValue (parameter, parameterDefaultValue (parameter));
}
} // namespace

// mCurveLevels takes its size from mFilterBands, not from the bands argument, which has been moved
// from by then; this depends on mFilterBands being declared first in the class. A vector of
// atomics cannot grow, since atomics can be neither copied nor moved, so the band count is settled
// here.
KYRFreqRespControls::KYRFreqRespControls (int id, KYRRange<float> frequencyRange, FilterBands bands, unsigned scaleParameter,
                                          unsigned barId)
    : KYRSketch (id, false, false),
      mFrequencyRange (frequencyRange),
      mFilterBands (std::move (bands)),
      mScaleParameter (scaleParameter),
      mBarId (barId),
      mCurveLevels (mFilterBands.mBands.size())
{
    // Indexes outside the parameter table get no entry, and plainValue throws for them.
    // try_emplace builds the atomic in place and keeps the first entry when two bands link the
    // same parameter.
    for (const unsigned p : mFilterBands.mParameterIndexes)
        if (p < static_cast<unsigned> (kNumParameters))
        {
            mPlainValues.try_emplace (p, parameterDefaultValue (p));
            mValuesAtPress[p] = normalisedDefault (p);
        }
    // Until the first setCurveLevels, the drop lines end at half height.
    for (auto& level : mCurveLevels)
        level.store (height() * 0.5f);
    mTakeFocus = [] (juce::QMXSketchControl& control) { control.grabKeyboardFocus(); };
    defineSkiaDrawLayer (0, [this] (QMXCanvas* canvas) { paintControls (canvas); });
    mLayers[0].mMeterLayer = 0;
    mZOrder = 10;
}

KYRFreqRespControls::~KYRFreqRespControls()
{
    // the controls belong to the editor and may outlive this sketch
    for (auto& control : mSketchControls)
        control->removeKeyListener (this);
}

// Throws std::out_of_range for a parameter no band links. The map's keys are fixed at construction
// and only the atomics change afterwards, which is what lets both threads look values up without a
// lock.
float KYRFreqRespControls::plainValue (unsigned parameter) const
{
    return mPlainValues.at (parameter).load();
}

// Reports a change through the result only; no layer is marked dirty here, so repainting is left
// to the caller.
bool KYRFreqRespControls::updateParameterValues (const std::vector<QMXSketchAbstract::ParameterView>& views)
{
    bool any = false;
    for (auto& [index, value] : mPlainValues)
    {
        if (index >= views.size())
            continue;
        const auto& view = views[index];
        // A view without a change flag or a value counts as unchanged, and the last known value
        // stays.
        if (view.changed == nullptr || view.plainValue == nullptr || *view.changed == 0)
            continue;
        value.store (*view.plainValue);
        any = true;
    }
    return any;
}

// Finds the curve's y at each band's handle, for the drop line painted from there. The second
// argument is not used in this base version.
void KYRFreqRespControls::setCurveLevels (const float* heights, float)
{
    const float w = width(), h = height();
    // The highest column read is trunc(w), so heights needs trunc(w) + 1 entries: a width of 400.5
    // reads up to heights[400].
    const float last = std::trunc (w);
    for (std::size_t b = 0; b < mFilterBands.mBands.size(); ++b)
    {
        // Linear interpolation between two columns: c = 100.25 gives i = 100, j = 101 and a
        // quarter of the step between them. The clamp keeps a handle lying outside the display
        // from indexing outside the array, and at the last column i and j coincide.
        const float c = std::clamp (handleCentre (static_cast<unsigned> (b)).x, 0.0f, last);
        const float k = std::floor (c);
        const auto i = static_cast<std::size_t> (k);
        const auto j = static_cast<std::size_t> (std::min (k + 1.0f, last));
        const float level = heights[i] + (heights[j] - heights[i]) * (c - k);
        // heights counts upwards from the bottom edge while painting counts downwards from the
        // top, hence the subtraction.
        mCurveLevels[b].store (h - level);
    }
    mLayers[0].mDirty = 1;
}

void KYRFreqRespControls::setDecibelRange (float decibelRange)
{
    // exchange returns the previous range, so storing the same value again causes no repaint.
    if (mDecibelRange.exchange (decibelRange) != decibelRange)
        mLayers[0].mDirty = 1;
}

// ---------------------------------------------------------------------------------------------------
// geometry

juce::Point<float> KYRFreqRespControls::handleCentre (unsigned band) const
{
    const auto& b = mFilterBands.mBands.at (band);
    // The resonance slot is required here: get() throws for a band without one, and so do the
    // methods that build on this centre.
    const unsigned resonance = b.slotParameter (resonanceSlot).get();
    const auto frequency = b.slotParameter (frequencySlot);
    // A band without a frequency slot sits at its fixed frequency, so its handle can only move
    // vertically.
    const float f = frequency ? plainValue (frequency.get()) : b.fixedFrequency;
    return { KYRFreqRespAxis::xForFrequency (f, mFrequencyRange, width()),
             KYRFreqRespAxis::yForLevel (plainValue (resonance), mDecibelRange.load(), height()) };
}

// Puts the square 29 units left (low slope) or right (high slope) of the main centre and moves it
// vertically with the normalised slope: 0.5 is level with the centre, 0.75 is 14.5 above it, 1 is
// 29 above and 0 is 29 below.
juce::Point<float> KYRFreqRespControls::slopeCentre (unsigned band, unsigned type) const
{
    const auto centre = handleCentre (band);
    const unsigned slope = mFilterBands.mBands.at (band).slotParameter (type).get();
    const float v = normaliseParameterValue (slope, plainValue (slope));
    const float side = type == QMXBandInfo::lowSlopeLink ? -1.0f : 1.0f;
    return { centre.x + side * slopeOffset, centre.y - (2.0f * v - 1.0f) * slopeOffset };
}

// Frequency and resonance share the main handle, so both types give the same shape: a rounded
// square whose corner radius is half its side, which is a circle. A slope type the band does not
// link gives an empty path.
juce::Path KYRFreqRespControls::handlePath (unsigned band, unsigned type) const
{
    juce::Path path;
    if (type == frequencySlot || type == resonanceSlot)
    {
        const auto c = handleCentre (band);
        const float r = handleDiameter * 0.5f;
        path.addRoundedRectangle (c.x - r, c.y - r, handleDiameter, handleDiameter, r);
    }
    else if ((type == QMXBandInfo::lowSlopeLink || type == QMXBandInfo::highSlopeLink)
             && hasSlot (mFilterBands.mBands.at (band), type))
    {
        const auto c = slopeCentre (band, type);
        const float half = slopeHandleSize * 0.5f;
        path.addRoundedRectangle (c.x - half, c.y - half, slopeHandleSize, slopeHandleSize, 2.0f);
    }
    return path;
}

// With the tolerance the main handle answers within 19 units of its centre, and a slope square
// within 7.5 units on each axis, ignoring its rounded corners.
bool KYRFreqRespControls::hitsHandle (unsigned band, unsigned type, float x, float y) const
{
    if (type == frequencySlot || type == resonanceSlot)
        return handleCentre (band).getDistanceFrom ({ x, y }) <= handleDiameter * 0.5f + hitTolerance;
    // The press code relies on this answer before it reads the slot's parameter.
    if (! hasSlot (mFilterBands.mBands.at (band), type))
        return false;
    const auto c = slopeCentre (band, type);
    const float half = slopeHandleSize * 0.5f + hitTolerance;
    return std::abs (x - c.x) <= half && std::abs (y - c.y) <= half;
}

// Spans the first two bands' centres in either order, but never less than 10 units. Centres at 100
// and 160 give a bar from 100 to 160; centres at 100 and 104 give c = 4 and d = 10, so the left
// edge moves to 97 and the bar stays centred on 102.
juce::Rectangle<float> KYRFreqRespControls::barBounds() const
{
    const float a = handleCentre (0).x, b = handleCentre (1).x;
    const float c = std::abs (a - b), d = std::max (c, 10.0f);
    return { std::min (a, b) + (c - d) * 0.5f, height() - 15.0f, d, 10.0f };
}

// The first band in list order wins when two bands link the same parameter.
int KYRFreqRespControls::bandIndexForParameter (unsigned parameter) const
{
    const auto& bands = mFilterBands.mBands;
    for (std::size_t b = 0; b < bands.size(); ++b)
        for (unsigned slot = 0; slot < bands[b].parameterLinks.size(); ++slot)
            if (const auto p = bands[b].slotParameter (slot); p && p.get() == parameter)
                return static_cast<int> (b);
    return -1;
}

// The result equals parameterLinks.size() when nothing matches, so compare it with known slots
// before using it as an index.
unsigned KYRFreqRespControls::slotOf (unsigned band, unsigned parameter) const
{
    const auto& b = mFilterBands.mBands.at (band);
    unsigned slot = 0;
    while (slot < b.parameterLinks.size() && ! (b.slotParameter (slot) && b.slotParameter (slot).get() == parameter))
        ++slot;
    return slot;
}

// The reference points into mBands or to mSpare, so it must not be kept across an assign.
const QMXBandInfo& KYRFreqRespControls::bandForParameter (unsigned parameter) const
{
    const int b = bandIndexForParameter (parameter);
    return b < 0 ? mFilterBands.mSpare : mFilterBands.mBands[static_cast<std::size_t> (b)];
}

// The pointer is borrowed from mSketchControls; callers must check it for null.
juce::QMXSketchControl* KYRFreqRespControls::controlFor (unsigned parameter) const
{
    for (const auto& control : mSketchControls)
        if (control->getIndex() == parameter)
            return control.get();
    return nullptr;
}

// Falls back to the resonance control for a band at a fixed frequency, so horizontal arrows and
// Shift+Tab on the bar still have a target.
juce::QMXSketchControl* KYRFreqRespControls::frequencyOrResonanceControl (const QMXBandInfo& band) const
{
    const auto frequency = band.slotParameter (frequencySlot);
    return controlFor (frequency ? frequency.get() : band.slotParameter (resonanceSlot).get());
}

// ---------------------------------------------------------------------------------------------------
// controls and focus

void KYRFreqRespControls::showBandControl (unsigned band, unsigned slot)
{
    const auto& b = mFilterBands.mBands.at (band);
    // Stops at the high slope, so a link in a later slot keeps its visibility. Slots without a
    // parameter or without a control are skipped.
    for (unsigned k = 0; k <= QMXBandInfo::highSlopeLink; ++k)
    {
        const auto p = b.slotParameter (k);
        auto* control = p ? controlFor (p.get()) : nullptr;
        if (control == nullptr)
            continue;
        control->setSketchHidden (k != slot);
        // a hidden frequency control still takes the pointer on its handle unless the resonance control
        // is shown there; slope controls answer in their own square whether shown or not
        const bool ignoreWhileHidden = k == resonanceSlot || (k == frequencySlot && slot == resonanceSlot);
        control->hitOnlyWhileShown.store (ignoreWhileHidden);
    }
}

void KYRFreqRespControls::setFocusedId (int id)
{
    // A negative id, the bar and the scale all come out as band -1, since none of them is a band
    // parameter.
    const int band = id < 0 ? -1 : bandIndexForParameter (static_cast<unsigned> (id));
    const auto bandCount = static_cast<unsigned> (mFilterBands.mBands.size());
    if (band < 0)
    {
        // When focus leaves the band parameters, the handles go back to their frequency controls
        // only if the marked id is itself a band parameter; with the bar or nothing marked, they
        // keep what they show.
        const int marked = mMarkedId.load();
        if (marked >= 0 && bandIndexForParameter (static_cast<unsigned> (marked)) >= 0)
            for (unsigned b = 0; b < bandCount; ++b)
                showBandControl (b, frequencySlot);
    }
    else
    {
        // The focused band shows the control of the focused parameter, and the other bands return
        // to their frequency controls.
        const unsigned slot = slotOf (static_cast<unsigned> (band), static_cast<unsigned> (id));
        for (unsigned b = 0; b < bandCount; ++b)
            showBandControl (b, b == static_cast<unsigned> (band) ? slot : frequencySlot);
    }
    mFocusedId = id;
    mLayers[0].mDirty = 1;
}

// Describes the focus outline for the marked id. Default bounds come back when nothing or the
// scale is marked, or when the id belongs to no band.
KYRSketch::FocusBounds KYRFreqRespControls::getFocusBounds()
{
    const int marked = mMarkedId.load();
    FocusBounds bounds;
    if (marked < 0 || marked == static_cast<int> (mScaleParameter))
        return bounds;
    juce::Rectangle<float> area;
    float radius = 0.0f;
    if (marked == static_cast<int> (mBarId))
    {
        area = barBounds();
    }
    else
    {
        const int band = bandIndexForParameter (static_cast<unsigned> (marked));
        if (band < 0)
            return bounds;
        const unsigned slot = slotOf (static_cast<unsigned> (band), static_cast<unsigned> (marked));
        // Frequency and resonance are both outlined at the main circle; only a slope has a place
        // of its own.
        const unsigned type = slot == QMXBandInfo::lowSlopeLink || slot == QMXBandInfo::highSlopeLink ? slot : frequencySlot;
        area = handlePath (static_cast<unsigned> (band), type).getBounds();
        radius = area.getWidth() * 0.5f;
    }
    const auto& c = mElement->primaryColour;
    bounds.id = marked;
    bounds.colour = colourToARGB ({ c.r, c.g, c.b, 1.0f });
    bounds.x = area.getX();
    bounds.y = area.getY();
    bounds.width = area.getWidth();
    bounds.height = area.getHeight();
    bounds.cornerRadius = radius;
    return bounds;
}

void KYRFreqRespControls::addSketchComponents (std::vector<std::shared_ptr<juce::QMXComponent>> components)
{
    // The components are moved into the base class here, so the rest works from mSketchControls
    // and must not read the argument again.
    KYRSketch::addSketchComponents (std::move (components));
    const float w = width(), h = height();
    for (auto& control : mSketchControls)
    {
        // The destructor removes this listener again, for the scale control as well.
        control->addKeyListener (this);
        if (control->getIndex() == mScaleParameter)
        {
            // The scale control never takes keyboard focus and has a fixed area, so it is placed
            // once here. Band controls follow their handles and are placed on each paint.
            control->setWantsKeyboardFocus (false);
            control->setSketchArea ({ w - scaleStripWidth, 0.0f, scaleStripWidth, h }, 0.0f);
        }
        else
        {
            control->setDrawCallback (&KYRFreqRespControls::paintHandle);
            control->setValueInTooltip (true);
        }
    }
    for (unsigned b = 0; b < mFilterBands.mBands.size(); ++b)
        showBandControl (b, frequencySlot);
}

// ---------------------------------------------------------------------------------------------------
// painting

namespace
{
// Black at the given alpha out of 255: 46 is about 18 % and 64 about 25 %. Drawn under a solid
// shape of the same outline, it shows as a soft shadow around the edge.
QMXPaint blurredFill (std::uint8_t alpha, float blurRadius)
{
    QMXPaint paint (0xFF000000u);
    paint.setAlpha (alpha);
    paint.setAntiAlias (true);
    paint.setMaskFilter (QMXMaskFilter::makeBlur (QMXBlurStyle::normal, QMXMaskFilter::radiusToSigma (blurRadius)));
    return paint;
}

QMXPaint solidFill (std::uint32_t argb)
{
    QMXPaint paint (argb);
    paint.setAntiAlias (true);
    return paint;
}

std::uint32_t opaque (const QMXColour3& c) noexcept
{
    return colourToARGB ({ c.r, c.g, c.b, 1.0f });
}
} // namespace

// Static, so it knows nothing of the bands: the rectangle is the shape that paintControls last
// gave the control through setSketchShape. The shadow has to go first or it would darken the fill.
void KYRFreqRespControls::paintHandle (QMXCanvas* canvas, juce::QMXSketchControl::ControlPainter* painter)
{
    const auto area = painter->getShapeArea();
    const QMXRect rect { area.getX(), area.getY(), area.getRight(), area.getBottom() };
    const float radius = area.getWidth() * 0.5f;
    canvas->drawRoundRect (rect, radius, blurredFill (46, 7.0f));
    canvas->drawRoundRect (rect, radius, solidFill (painter->getFirstColour()));
}

// Draws the bar first, then the lines and slope squares of each band, and finally repositions the
// band controls.
void KYRFreqRespControls::paintControls (QMXCanvas* canvas)
{
    const float w = width(), h = height();
    canvas->clipRect ({ 0.0f, 0.0f, std::trunc (w), std::trunc (h) }, QMXClipOp::intersect, true);

    const auto shadow = blurredFill (64, 4.0f);
    const std::uint32_t accent = opaque (mElement->primaryColour);
    const auto bar = barBounds();
    const QMXRect barRect { bar.getX(), bar.getY(), bar.getRight(), bar.getBottom() };
    canvas->drawRect (barRect, shadow);
    canvas->drawRect (barRect, solidFill (accent));

    QMXPaint line (accent);
    line.setAntiAlias (true);
    line.setStyle (QMXPaintStyle::stroke);
    line.setStrokeWidth (0.5f);
    // The dash goes on a copy, so the connectors drawn with line stay solid.
    auto dashed = line;
    static constexpr float intervals[] { 2.0f, 2.0f };
    dashed.setPathEffect (QMXPathEffect::makeDash (intervals, 0.0f));

    const auto bandCount = static_cast<unsigned> (mFilterBands.mBands.size());
    for (unsigned b = 0; b < bandCount; ++b)
    {
        const auto& band = mFilterBands.mBands[b];
        const auto centre = handleCentre (b);
        canvas->save();
        // mCurveLevels already holds y from the top, so the drop line runs from the curve to the
        // handle without conversion.
        canvas->drawLine (centre.x, mCurveLevels[b].load(), centre.x, centre.y, dashed);
        for (const unsigned type : { unsigned (QMXBandInfo::lowSlopeLink), unsigned (QMXBandInfo::highSlopeLink) })
        {
            if (! hasSlot (band, type))
                continue;
            const auto square = juceToSkPath (handlePath (b, type));
            const auto s = slopeCentre (b, type);
            // The connector is drawn before the square, which then covers its end.
            canvas->drawLine (s.x, s.y, centre.x, centre.y, line);
            canvas->drawPath (square, shadow);
            // The square takes its slope parameter's colour, unlike the bar and lines, which use
            // the element's.
            canvas->drawPath (square, solidFill (opaque (parameterInfos[band.slotParameter (type).get()].primaryColour)));
        }
        canvas->restore();
    }

    // Handle positions depend on values that change between frames, so the controls' shapes and
    // pointer areas are refreshed on each paint. Until then they stay at the previous positions.
    for (auto& control : mSketchControls)
    {
        const unsigned p = control->getIndex();
        const int b = bandIndexForParameter (p);
        if (p == mScaleParameter || b < 0)
            continue;
        const auto band = static_cast<unsigned> (b);
        const unsigned slot = slotOf (band, p);
        const auto main = handlePath (band, frequencySlot).getBounds();
        const auto centre = handleCentre (band);
        float angle = 0.0f;
        if (slot == QMXBandInfo::lowSlopeLink || slot == QMXBandInfo::highSlopeLink)
        {
            const auto s = slopeCentre (band, slot);
            // Half the angle of the connector, measured from left to right on both sides, so a
            // level slope gives 0. At a normalised slope of 1 the high side has atan2(-29, 29), or
            // -45 degrees, and turns by -22.5; the low side turns by +22.5.
            angle = slot == QMXBandInfo::lowSlopeLink ? std::atan2 (centre.y - s.y, centre.x - s.x) * 0.5f
                                                       : std::atan2 (s.y - centre.y, s.x - centre.x) * 0.5f;
            // A slope control is drawn on the main handle, but its pointer area is the small
            // square, grown to 15 units.
            control->setSketchShape (main, angle);
            control->setSketchArea (handlePath (band, slot).getBounds().expanded (1.0f), 2.0f);
        }
        else
        {
            control->setSketchShape (main, angle);
            control->setSketchArea (main, handleDiameter * 0.5f);
        }
    }
}
