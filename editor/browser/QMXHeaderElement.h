#pragma once
// juce::QMXHeaderElement: one section of the preset browser: a title bar with an open/close toggle above
// the section's rows. It turns row presses into selections, right presses into row-menu requests and, in
// the user section, drags into reorders of the user file. juce::QMXHeaderElement::DraggableElement draws
// the insertion marker while a row is dragged.

#include "editor/browser/QMXPresetElement.h"
#include "gui/buttons/QMXTextButton.h"
#include "editor/browser/QMXScaffoldPainter.h"
#include "gui/core/QMXMetaComponent.h"
#include "gui/text/QMXTextLine.h"
#include "signals/QMXSignals.h"
#include "vector/KYRChecked.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class QMXPresetController;

namespace juce
{
class QMXHeaderElement : public QMXMetaComponentWithBackground, public QMXSignals::Trackable
{
public:
    class Painter;
    class DraggableElement;
    using Rows = std::vector<std::shared_ptr<QMXPresetElement>>;

    static constexpr int titleHeight = 20;

    QMXHeaderElement (unsigned sectionIndex, std::shared_ptr<QMXPresetController> controller);
    ~QMXHeaderElement() override;

    // shows or hides the rows, sizes the header and tells the list
    void setOpen (bool open);
    // flips the section's opened flag in the controller and applies it
    void toggleOpen();
    // the controller's signal: applies the flag when it is this section
    void sectionOpened (unsigned sectionIndex);
    // a row's mouse event: selection, the row menu, dragging and dropping
    void rowMouseEvent (std::string uuid, const MouseEvent& event, bool isMouseUp);

    bool isOpen() const noexcept { return mOpen; }
    bool isFactory() const noexcept { return mFactory; }
    unsigned getSectionIndex() const noexcept { return mSectionIndex; }
    unsigned getFirstPresetIndex() const noexcept { return mFirstPresetIndex; }
    const Rows& getRows() const noexcept { return mRows; }
    DraggableElement& getDragOverlay() const noexcept { return *mDragOverlay; }
    QMXTextButton& getToggle() noexcept { return mToggle; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return mPainter; }

    void mouseDown (const MouseEvent& event) override;
    void resized() override;
    bool updateAnimations (bool force) override;

    QMXSignals::Signal<void()> mSizeChanged;
    QMXSignals::Signal<void (std::string)> mRowMenuRequested;

private:
    void handleDrag (const std::string& uuid, const MouseEvent& event);

    std::shared_ptr<QMXPresetController> mController;
    unsigned mSectionIndex;
    bool mFactory = false;
    unsigned mFirstPresetIndex = 0;
    QMXTextButton mToggle { 0, 2 };
    Rows mRows;
    std::shared_ptr<DraggableElement> mDragOverlay;
    std::shared_ptr<Painter> mPainter;
    bool mOpen = false;
};

class QMXHeaderElement::DraggableElement : public QMXComponent
{
public:
    class Painter;

    explicit DraggableElement (Rows rows);

    // needs a row inside the section and at least two rows; returns whether a drag started
    bool startDrag (unsigned row);
    // the drag offset since the press (x stays 0)
    void setOffset (int y);
    // the position the dragged row would be dropped at, none when the drop would move nothing
    KYRChecked<unsigned> dropPosition() const;
    void updateMarker();
    void endDrag();

    bool isDragging() const noexcept { return mDragging; }
    unsigned getDragRow() const noexcept { return mDragRow; }
    Point<int> getOffset() const noexcept { return mOffset; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return mPainter; }

private:
    Rows mRows;
    bool mDragging = false;
    unsigned mDragRow = 0;
    Point<int> mOffset;
    std::shared_ptr<Painter> mPainter;
};

// The section's title bar: its gradient, the dividing lines and the title.
class QMXHeaderElement::Painter : public QMXScaffoldPainter
{
public:
    explicit Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold);
    void paint (kyr::canvas::QMXCanvas* canvas) override;

    std::atomic<int> sectionIndex { 0 };
    std::atomic<bool> opened { false };
    std::atomic<bool> last { false };
    KYRAtomicSharedPtr<const QMXTextLine> title;
};

// The 3-pixel insertion line of a drag.
class QMXHeaderElement::DraggableElement::Painter : public QMXScaffoldPainter
{
public:
    explicit Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold);
    void paint (kyr::canvas::QMXCanvas* canvas) override;

    std::atomic<int> markerY { 0 };
    std::atomic<bool> markerVisible { false };
};
} // namespace juce
