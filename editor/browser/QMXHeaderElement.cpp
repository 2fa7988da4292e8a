/*
 * Shows one section of the preset list as a title bar with an open/close toggle above a column of
 * preset rows, and lets the rows of a non-factory section be reordered by dragging. The controller
 * holds the sections, the presets and the opened state; the constructor builds the rows from it,
 * and setOpen brings height, toggle and painter in line with that state. Row mouse events all
 * arrive in rowMouseEvent, which selects, asks for the menu or feeds the drag overlay. The overlay
 * only tracks the drag and draws a marker; the order changes on release, through the controller.
 */
#include "editor/browser/QMXHeaderElement.h"

#include "gui/core/QMXLookAndFeel.h"
#include "gui/core/QMXShowingCache.h"
#include "processor/state/QMXPresetController.h"
#include "processor/state/QMXPresetFile.h"

#include <cmath>

namespace juce
{
namespace
{
constexpr std::uint32_t textColourId = 0x3000005;
constexpr std::uint32_t backgroundColourId = 0x3000008;

std::uint32_t adjusted (const QMXSkiaComponent::Scaffold& scaffold, std::uint32_t id, float amount)
{
    // A scaffold without a look-and-feel of its own uses the shared one.
    const auto lookAndFeel = scaffold.mLookAndFeel != nullptr ? scaffold.mLookAndFeel : QMXLookAndFeel::getShared();
    return lookAndFeel->adjustColour (scaffold.getColour (static_cast<int> (id)), amount);
}
} // namespace

QMXHeaderElement::QMXHeaderElement (unsigned sectionIndex, std::shared_ptr<QMXPresetController> controller)
    : mController (std::move (controller)), mSectionIndex (sectionIndex)
{
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    mPainter = std::make_shared<Painter> (scaffold);
    setPainter (mPainter);
    mPainter->sectionIndex = static_cast<int> (sectionIndex);

    const auto& sections = mController->getSections();
    const bool valid = sectionIndex < sections.size();
    // An index past the sections leaves this false and gives an element with an empty title and no
    // rows.
    mFactory = valid && sections[sectionIndex].source == QMXPresetFiles::factorySource;

    const auto textColour = getColour (textColourId);
    const QMXTextStyle glyphStyle (3, 13.0f, textColour, 1, 0xff111111u, 0.0f);
    // Entry 0 shows while the section is closed and entry 1 while it is open, matching the index
    // setOpen selects.
    mToggle.setEntry (0, "\xee\x84\x94", glyphStyle);
    mToggle.setEntry (1, "\xee\x84\x93", glyphStyle);
    mToggle.getScaffold()->setColour (QMXTextButton::selectedBackground, 0);
    mToggle.getScaffold()->setColour (QMXTextButton::hoverBackground, 0);
    mToggle.setBounds (0, 0, titleHeight, titleHeight);
    mToggle.setWantsKeyboardFocus (false);
    // A click only signals toggleOpen; the entry shown is chosen by setOpen, so it follows the
    // section's state and not the number of clicks.
    mToggle.cycleOnClick = false;
    mToggle.clicked.connect (this, &QMXHeaderElement::toggleOpen);
    addAndMakeVisible (mToggle);

    if (valid)
    {
        const auto& section = sections[sectionIndex];
        mFirstPresetIndex = section.firstPresetIndex;
        const auto& presets = mController->getPresets();
        // Row k stands for preset mFirstPresetIndex + k. The second test stops at the end of the
        // preset list: with a first index of 10, a count of 5 and 12 presets, only rows for 10 and
        // 11 are made.
        for (unsigned k = 0; k < section.presetCount && mFirstPresetIndex + k < presets.size(); ++k)
        {
            auto row = std::make_shared<QMXPresetElement> (mFirstPresetIndex + k, presets[mFirstPresetIndex + k], mController);
            mRows.push_back (row);
            addChild (row, true);
            row->mMouseEvent.connect (this, &QMXHeaderElement::rowMouseEvent);
        }
    }
    // Built once mRows is complete, because it receives the rows by value. It must also exist
    // before setOpen below, whose setSize can lead to resized, which uses it.
    mDragOverlay = std::make_shared<DraggableElement> (mRows);

    auto title = std::make_shared<QMXTextLine>();
    title->setText (valid ? sections[sectionIndex].name.toStdString() : std::string(), QMXTextStyle (0, 14.0f, textColour, 0, 0xff111111u, 0.0f),
                    {});
    mPainter->title.store (std::move (title));

    setOpen (valid && sections[sectionIndex].opened);
    mController->onSectionOpened.connect (this, &QMXHeaderElement::sectionOpened);
    mPainter->last = sectionIndex + 1 == sections.size();
    // Added after the rows so that it lies above them; it stays hidden until startDrag.
    if (! mFactory)
        addChild (mDragOverlay, false);
}

QMXHeaderElement::~QMXHeaderElement()
{
    // The toggle is a member that was added by address, so it leaves the child list before it is
    // destroyed.
    removeChildComponent (&mToggle);
}

void QMXHeaderElement::setOpen (bool open)
{
    mOpen = open;
    for (const auto& row : mRows)
        row->setVisible (open);
    // An open section ends at the bottom edge its last row has at this moment; a closed or empty
    // one is just the title bar.
    const int height = open && ! mRows.empty() ? mRows.back()->getBottom() : titleHeight;
    setSize (getWidth(), height);
    mToggle.setSelectedIndex (open ? 1u : 0u, false);
    mPainter->opened = open;
    markNeedsRepaint();
    // Emitted last, so that listeners find the new height and state in place.
    mSizeChanged.emit();
}

void QMXHeaderElement::toggleOpen()
{
    const auto& sections = mController->getSections();
    if (mSectionIndex >= sections.size())
        return;
    // Worked out before setSectionOpened, because sections refers to the controller's list, which
    // that call may change.
    const bool open = ! sections[mSectionIndex].opened;
    mController->setSectionOpened (mSectionIndex, open);
    setOpen (open);
}

void QMXHeaderElement::sectionOpened (unsigned sectionIndex)
{
    const auto& sections = mController->getSections();
    // The signal carries any section's index; the other sections ignore it.
    if (sectionIndex == mSectionIndex && sectionIndex < sections.size())
        setOpen (sections[sectionIndex].opened);
}

void QMXHeaderElement::mouseDown (const MouseEvent& event)
{
    // a press on the title bar, or one the toggle passes up (its right button), flips the section
    if (event.getEventRelativeTo (this).y < titleHeight)
        toggleOpen();
}

void QMXHeaderElement::rowMouseEvent (std::string uuid, const MouseEvent& event, bool isMouseUp)
{
    if (isMouseUp)
    {
        if (! mDragOverlay->isDragging())
            return;
        // Both values are read before endDrag, which resets the row and the offset they depend on.
        const auto position = mDragOverlay->dropPosition();
        const unsigned dragRow = mDragOverlay->getDragRow();
        mDragOverlay->endDrag();
        if (position)
        {
            const unsigned p = position.get();
            // p counts gaps between rows with the dragged row still in place; taking it out moves
            // the later gaps up by one. Row 1 dropped in gap 4 gets target 3, while gap 0 stays 0.
            // The target counts within the section, unlike the first argument of moveUserPreset,
            // which counts through the whole preset list.
            const unsigned target = p > dragRow ? p - 1 : p;
            try
            {
                // the controller rewrites the user file and reloads, which rebuilds the list later
                mController->moveUserPreset (mFirstPresetIndex + dragRow, static_cast<int> (target));
            }
            catch (const std::exception&)
            {
                // the file and the lists stay as they were, so the row simply stays where it was
            }
        }
        return;
    }
    // Asks for the row's menu without selecting the preset.
    if (event.mods.isRightButtonDown())
    {
        mRowMenuRequested.emit (uuid);
        return;
    }
    if (! mController->findPresetIndex (String::fromUTF8 (uuid.c_str())))
        return;
    mController->selectPresetByUuid (uuid);
    handleDrag (uuid, event);
}

void QMXHeaderElement::handleDrag (const std::string& uuid, const MouseEvent& event)
{
    if (mFactory || ! event.mouseWasDraggedSinceMouseDown())
        return;
    if (! mDragOverlay->isDragging())
    {
        const auto index = mController->findPresetIndex (String::fromUTF8 (uuid.c_str()));
        // The comparison with mFirstPresetIndex keeps the unsigned subtraction from wrapping;
        // startDrag refuses a row past the section's end.
        if (! index || index.get() < mFirstPresetIndex || ! mDragOverlay->startDrag (index.get() - mFirstPresetIndex))
            return;
    }
    // Measured from the press, not from the last event, so repeated drag events do not add up.
    mDragOverlay->setOffset (static_cast<int> (std::round (event.position.y - event.mouseDownPosition.y)));
    mDragOverlay->updateMarker();
    mDragOverlay->markNeedsRepaint();
}

void QMXHeaderElement::resized()
{
    // The extra pixel leaves room for the line the painter draws under the title bar of an open
    // section.
    int y = titleHeight + 1;
    for (const auto& row : mRows)
    {
        row->setTopLeftPosition (0, y);
        y += row->getHeight();
    }
    mDragOverlay->setBounds (0, titleHeight, getWidth(), std::max (0, getHeight() - titleHeight));
    markNeedsRepaint();
}

bool QMXHeaderElement::updateAnimations (bool force)
{
    const bool children = QMXMetaComponent::updateAnimations (force);
    // Evaluated on its own line so that a true from the base cannot skip the toggle. force
    // replaces only the showing test and is not passed on.
    const bool toggle = (QMXShowingCache::isShowing (*this) || force) && mToggle.updateAnimations (false);
    return children || toggle;
}

// --- drag overlay -------------------------------------------------------------------------------------

QMXHeaderElement::DraggableElement::DraggableElement (Rows rows) : mRows (std::move (rows))
{
    // Clicks pass through to the rows beneath, so their drag and release events keep coming while
    // the overlay is visible.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    mPainter = std::make_shared<Painter> (scaffold);
    setPainter (mPainter);
}

bool QMXHeaderElement::DraggableElement::startDrag (unsigned row)
{
    // A single row has nowhere to go.
    if (row >= mRows.size() || mRows.size() < 2)
        return false;
    mDragging = true;
    mDragRow = row;
    mOffset = {};
    setVisible (true);
    return true;
}

void QMXHeaderElement::DraggableElement::setOffset (int y)
{
    mOffset = { 0, y };
}

KYRChecked<unsigned> QMXHeaderElement::DraggableElement::dropPosition() const
{
    if (mDragRow >= mRows.size())
        return {};
    // The dragged row's top edge, as if it had moved with the mouse; the row itself stays put. The
    // first row whose middle is at or below this edge decides the gap: after that row when
    // dragging down, before it when dragging up. With rows 20 high at y 21, 41 and 61, row 0 moved
    // by 30 gives 51, which meets the middle of row 1 and yields gap 2.
    const int threshold = mRows[mDragRow]->getY() + mOffset.y;
    for (std::size_t i = 0; i < mRows.size(); ++i)
    {
        const auto& row = *mRows[i];
        if (row.getY() + row.getHeight() / 2 >= threshold)
        {
            const auto c = static_cast<unsigned> (mOffset.y >= 0 ? i + 1 : i);
            // The gaps directly above and below the dragged row would leave the order unchanged,
            // so they count as no drop.
            if (c == mDragRow || c == mDragRow + 1)
                return {};
            return c;
        }
    }
    return {};
}

void QMXHeaderElement::DraggableElement::updateMarker()
{
    const auto position = dropPosition();
    if (! position)
    {
        // The marker shows only where a release would move the row, since rowMouseEvent asks the
        // same dropPosition.
        mPainter->markerVisible = false;
        return;
    }
    const unsigned c = position.get();
    // Row positions are relative to the header, so getY() is subtracted to get overlay
    // coordinates. The gap after the last row has no row below it and uses the overlay's bottom
    // edge.
    mPainter->markerY = c < mRows.size() ? mRows[c]->getY() - getY() : getHeight();
    mPainter->markerVisible = true;
}

void QMXHeaderElement::DraggableElement::endDrag()
{
    setVisible (false);
    mPainter->markerVisible = false;
    mDragging = false;
    mDragRow = 0;
    mOffset = {};
}

// --- painters -----------------------------------------------------------------------------------------

QMXHeaderElement::Painter::Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold) : QMXScaffoldPainter (scaffold) {}

void QMXHeaderElement::Painter::paint (kyr::canvas::QMXCanvas* canvas)
{
    // Painting works from the scaffold and the painter's own loaded values, without calling the
    // component.
    const auto scaffold = lockScaffold();
    if (canvas == nullptr || scaffold == nullptr)
        return;
    using namespace kyr::canvas;
    const float w = static_cast<float> (scaffold->mBounds[2]);
    const float h = static_cast<float> (scaffold->mBounds[3]);
    const float top = static_cast<float> (titleHeight);

    const std::uint32_t colours[] { adjusted (*scaffold, backgroundColourId, 0.1f), adjusted (*scaffold, backgroundColourId, 0.15f) };
    QMXPaint gradient;
    gradient.setShader (QMXShader::makeLinear ({ 0.0f, 0.0f }, { 0.0f, top }, colours));
    canvas->drawRect (QMXRect::makeXYWH (0.0f, 0.0f, w, top), gradient);

    QMXPaint line (adjusted (*scaffold, backgroundColourId, 0.25f));
    // The bottom line separates this section from the next, so the last one has none.
    if (! last.load())
        canvas->drawRect (QMXRect::makeXYWH (0.0f, h - 1.0f, w, 1.0f), line);
    if (opened.load())
        canvas->drawRect (QMXRect::makeXYWH (0.0f, top, w, 1.0f), line);

    // The title starts at x = titleHeight, to the right of the square toggle.
    if (const auto line_ = title.load())
        line_->draw (*canvas, {}, QMXRect::makeXYWH (top, 0.0f, w, top));
}

QMXHeaderElement::DraggableElement::Painter::Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold) : QMXScaffoldPainter (scaffold) {}

void QMXHeaderElement::DraggableElement::Painter::paint (kyr::canvas::QMXCanvas* canvas)
{
    const auto scaffold = lockScaffold();
    if (canvas == nullptr || scaffold == nullptr || ! markerVisible.load())
        return;
    using namespace kyr::canvas;
    QMXPaint stroke (scaffold->getColour (0x3000001));
    stroke.setStyle (QMXPaintStyle::stroke);
    stroke.setStrokeWidth (3.0f);
    // markerY is already in overlay coordinates, as updateMarker stored it.
    const float y = static_cast<float> (markerY.load());
    canvas->drawLine (0.0f, y, static_cast<float> (scaffold->mBounds[2]), y, stroke);
}
} // namespace juce
