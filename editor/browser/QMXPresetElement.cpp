/*
 * Keeps one preset row in step with the controller and lays out its text for a given width. The
 * component writes indices, the modified flag and a finished paragraph into its painter, and
 * paint() reads those and the scaffold, so it needs neither the row nor the controller. Text goes
 * from layoutForWidth() through the shared cache, which makeText() fills on a miss, to the
 * painter. resized() forgets the laid-out width, so a layoutForWidth() call must follow it before
 * the text is rebuilt.
 */
#include "editor/browser/QMXPresetElement.h"

#include "gui/text/QMXTextLine.h"
#include "processor/state/QMXPresetController.h"

#include <string>
#include <unordered_map>

namespace juce
{
namespace
{
constexpr std::uint32_t textColourId = 0x3000005;
constexpr std::uint32_t highlightColourId = 0x3000007;

// Replaces the alpha rather than scaling it: 0xff102030 with alpha 64 gives 0x40102030. alpha must
// lie in 0 to 255.
std::uint32_t withAlpha (std::uint32_t argb, std::uint32_t alpha) noexcept { return (argb & 0x00ffffffu) | (alpha << 24); }

// Laid-out row texts by content, width and colour. Every rebuild of the list makes new rows for the same
// presets; sharing their finished paragraphs keeps showing a long list cheap. Message thread only; the
// painters only read the paragraphs.
std::shared_ptr<QMXParagraph>& cachedText (const QMXPreset& preset, int width, std::uint32_t colour)
{
    static std::unordered_map<std::string, std::shared_ptr<QMXParagraph>> cache;
    constexpr std::size_t maxEntries = 8192;
    // Clearing drops only the cache's own references; painters that still hold a paragraph keep it
    // alive.
    if (cache.size() >= maxEntries)
        cache.clear();
    // The name's byte count keeps the joined texts apart: name "ab" with note "c" gives "2:abc",
    // name "a" with note "bc" gives "1:abc".
    auto key = std::to_string (width) + ":" + std::to_string (colour) + ":" + std::to_string (preset.name.getNumBytesAsUTF8()) + ":"
               + preset.name.toStdString() + preset.note.toStdString();
    // A new key yields a null pointer that the caller has to fill. The reference stays good until
    // a later call clears the map.
    return cache[std::move (key)];
}

// the controller's current index, -1 while none is current
int currentOf (const QMXPresetController& controller) noexcept
{
    return controller.hasCurrentPreset() ? static_cast<int> (controller.getCurrentIndex()) : -1;
}
} // namespace

QMXPresetElement::QMXPresetElement (unsigned presetIndex, QMXPreset preset, std::shared_ptr<QMXPresetController> controller)
    : mController (std::move (controller)), mPreset (std::move (preset)), mIndex (presetIndex)
{
    setWantsKeyboardFocus (true);
    mPainter = std::make_shared<Painter> (scaffold, static_cast<int> (presetIndex));
    setPainter (mPainter);
    // The signals tell only of later changes, so the painter is first filled from the controller's
    // present state.
    mPainter->currentIndex = currentOf (*mController);
    mPainter->defaultIndex = static_cast<int> (mController->getDefaultIndex());
    mMarkedModified = mController->hasCurrentPreset() && mController->getCurrentIndex() == mIndex && mController->isModified();
    mPainter->modified = mMarkedModified;
    // Connected last, because the slots use mPainter without a null check.
    mController->onPresetIndexChanged.connect (this, &QMXPresetElement::currentPresetChanged);
    mController->onDefaultPresetChanged.connect (this, &QMXPresetElement::defaultPresetChanged);
    mController->onModifiedChanged.connect (this, &QMXPresetElement::modifiedChanged);
}

void QMXPresetElement::currentPresetChanged (unsigned index)
{
    mPainter->currentIndex = static_cast<int> (index);
    // The mark depends on which preset is current as well as on the modified flag, so a new index
    // means working it out again.
    modifiedChanged();
}

void QMXPresetElement::defaultPresetChanged()
{
    // The signal carries no index, so it is read back from the controller.
    mPainter->defaultIndex = static_cast<int> (mController->getDefaultIndex());
    markNeedsRepaint();
}

void QMXPresetElement::modifiedChanged()
{
    // without a current preset there is nothing to compare with: the mark stays as it is
    if (! mController->hasCurrentPreset())
        return;
    const bool marked = mController->getCurrentIndex() == mIndex && mController->isModified();
    if (marked == mMarkedModified)
        return;
    mMarkedModified = marked;
    mPainter->modified = marked;
    const int width = getWidth();
    // Called by hand to zero mLaidOutWidth; otherwise layoutForWidth() would see an unchanged
    // width and skip its text branch. The width is read first, and a row that has none yet is not
    // laid out.
    resized();
    if (width > 0)
        layoutForWidth (width);
    markNeedsRepaint();
}

// A row 300 wide with a scroll bar of 8 leaves 300 - 8 - 32 = 260 for the text. The colour is read
// only when the width differs, so a colour change alone does not rebuild the text.
int QMXPresetElement::layoutForWidth (int width)
{
    if (width != mLaidOutWidth)
    {
        const auto colour = getColour (textColourId);
        // the text never runs under the list's vertical scroll bar
        const int textWidth = std::max (1, width - getLookAndFeel().getDefaultScrollbarWidth() - gutter);
        // A reference into the cache, so the assignment below also stores the paragraph for later
        // rows with the same text, width and colour.
        auto& cached = cachedText (mPreset, textWidth, colour);
        if (cached == nullptr)
            cached = makeText (textWidth, colour);
        mTextHeight = static_cast<int> (cached->getHeight());
        mLaidOutWidth = width;
        // A painter that has already loaded the old paragraph keeps it alive through its own
        // pointer while it draws.
        mPainter->text.store (cached);
        markNeedsRepaint();
    }
    // The height is cut to a whole number before 3 is added: a paragraph 19.6 high gives 19 + 3 =
    // 22. paint() starts it at 1.25, so it ends at 20.85, inside the row.
    setSize (width, mTextHeight + 3);
    return mTextHeight + 3;
}

std::shared_ptr<QMXParagraph> QMXPresetElement::makeText (int textWidth, std::uint32_t colour) const
{
    auto paragraph = std::make_shared<QMXParagraph>();
    paragraph->reset (false);
    paragraph->setText (mPreset.name.toStdString(), QMXTextStyle (0, 14.0f, colour, 0, 0xff111111u, 0.0f));
    if (mPreset.note.isNotEmpty())
    {
        // The separator and the note use the name's colour at alpha 64 and 128 of 255, so they
        // look fainter than the name.
        paragraph->setText ("\xe2\x80\x89\xe2\x80\x94\xe2\x80\x89", QMXTextStyle (1, 14.0f, withAlpha (colour, 64), 0, 0xff111111u, 0.0f));
        paragraph->setText (mPreset.note.toStdString(), QMXTextStyle (1, 14.0f, withAlpha (colour, 128), 0, 0xff111111u, 0.0f));
    }
    // Laid out once, after the last run is added, so that name and note wrap as one text.
    paragraph->layout (static_cast<float> (textWidth));
    return paragraph;
}

void QMXPresetElement::mouseDown (const MouseEvent& event)
{
    mMouseEvent.emit (mPreset.uuid.toStdString(), event, false);
}

void QMXPresetElement::mouseDrag (const MouseEvent& event)
{
    mMouseEvent.emit (mPreset.uuid.toStdString(), event, false);
}

void QMXPresetElement::mouseUp (const MouseEvent& event)
{
    mMouseEvent.emit (mPreset.uuid.toStdString(), event, true);
}

void QMXPresetElement::resized()
{
    // the next layout pass builds the text again
    mLaidOutWidth = 0;
}

QMXPresetElement::Painter::Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold, int index)
    : QMXScaffoldPainter (scaffold), presetIndex (index)
{
}

std::uint32_t QMXPresetElement::Painter::barColour (std::uint32_t highlight) noexcept
{
    // The product is cut, not rounded: 255 becomes 212, and 96 becomes 79 because 0.8333333 is
    // just under five sixths.
    const auto scaled = [highlight] (int shift) { return static_cast<std::uint32_t> (static_cast<double> ((highlight >> shift) & 0xffu) * 0.8333333); };
    return 0xff000000u | (scaled (16) << 16) | (scaled (8) << 8) | scaled (0);
}

void QMXPresetElement::Painter::paint (kyr::canvas::QMXCanvas* canvas)
{
    // The lock is held until paint() returns, so the scaffold cannot go away halfway through.
    const auto scaffold = lockScaffold();
    if (canvas == nullptr || scaffold == nullptr)
        return;
    using kyr::canvas::QMXPaint;
    using kyr::canvas::QMXRect;
    const float w = static_cast<float> (scaffold->mBounds[2]);
    const float h = static_cast<float> (scaffold->mBounds[3]);

    // The highlight is drawn first, then its bar, so that the marks and the text lie on top. An
    // index of -1 matches no row.
    if (presetIndex == currentIndex.load())
    {
        const auto highlight = scaffold->getColour (highlightColourId);
        QMXPaint fill;
        fill.setColour (highlight);
        canvas->drawRect (QMXRect::makeXYWH (0.0f, 0.0f, w, h), fill);
        fill.setColour (barColour (highlight));
        canvas->drawRect (QMXRect::makeXYWH (0.0f, 0.0f, 4.0f, h), fill);
    }
    const auto textColour = scaffold->getColour (textColourId);
    if (presetIndex == defaultIndex.load())
        QMXTextLine::drawText (*canvas, QMXRect::makeXYWH (0.0f, 0.0f, static_cast<float> (gutter), 20.0f), "\xee\xa4\x87",
                               QMXTextStyle (3, 18.0f, textColour, 1, 0xff111111u, 0.0f), 1);
    if (modified.load())
    {
        // a modified current preset: a dot at the gutter's right edge
        QMXPaint dot;
        dot.setAntiAlias (true);
        dot.setColour (textColour);
        // With a gutter of 32 the centre is at x = 27, so the dot covers 25 to 29 and stays left
        // of the text.
        canvas->drawCircle (static_cast<float> (gutter) - 5.0f, 10.0f, 2.0f, dot);
    }
    // Null until the first layoutForWidth() has stored a paragraph; the row then shows no text.
    if (const auto paragraph = text.load())
        if (const auto record = paragraph->getRecord())
            record->paint (*canvas, static_cast<float> (gutter), 1.25f);
}
} // namespace juce
