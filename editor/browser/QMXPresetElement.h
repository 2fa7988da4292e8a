#pragma once
// juce::QMXPresetElement: one row of the preset browser. It shows a preset's name and note as a wrapped
// paragraph, highlights itself while it is the current preset, carries the default mark, and reports its
// mouse events to its section header, which selects, drags and opens the row menu.

#include "gui/core/KYRAtomicSharedPtr.h"
#include "editor/browser/QMXScaffoldPainter.h"
#include "gui/core/QMXComponent.h"
#include "gui/text/QMXParagraph.h"
#include "processor/state/QMXPreset.h"
#include "signals/QMXSignals.h"

#include <atomic>
#include <memory>
#include <string>

class QMXPresetController;

namespace juce
{
class QMXPresetElement : public QMXComponent, public QMXSignals::Trackable
{
public:
    class Painter;

    // the left gutter that holds the current-row bar and the default mark
    static constexpr int gutter = 32;

    QMXPresetElement (unsigned presetIndex, QMXPreset preset, std::shared_ptr<QMXPresetController> controller);

    // Builds the text for the width when it changed, sizes the row (width, text height + 3) and returns
    // its height.
    int layoutForWidth (int width);

    // the controller's signals
    void currentPresetChanged (unsigned index);
    void defaultPresetChanged();
    void modifiedChanged();

    const QMXPreset& getPreset() const noexcept { return mPreset; }
    unsigned getIndex() const noexcept { return mIndex; }
    int getTextHeight() const noexcept { return mTextHeight; }
    bool isMarkedModified() const noexcept { return mMarkedModified; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return mPainter; }

    void mouseDown (const MouseEvent& event) override;
    void mouseDrag (const MouseEvent& event) override;
    void mouseUp (const MouseEvent& event) override;
    void resized() override;

    // (preset uuid, event, is mouse up)
    QMXSignals::Signal<void (std::string, const MouseEvent&, bool)> mMouseEvent;

private:
    // the name and the note as one paragraph, laid out at the text width
    std::shared_ptr<QMXParagraph> makeText (int textWidth, std::uint32_t colour) const;

    std::shared_ptr<QMXPresetController> mController;
    QMXPreset mPreset;
    unsigned mIndex;
    int mLaidOutWidth = 0;
    int mTextHeight = 0;
    bool mMarkedModified = false;
    std::shared_ptr<Painter> mPainter;
};

// Draws the row on the render thread: the current highlight with its darker bar, the default mark and
// the text paragraph.
class QMXPresetElement::Painter : public QMXScaffoldPainter
{
public:
    Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold, int presetIndex);
    void paint (kyr::canvas::QMXCanvas* canvas) override;

    // the bar beside the current row: the highlight with each channel × 0.8333333, opaque
    static std::uint32_t barColour (std::uint32_t highlight) noexcept;

    const int presetIndex;
    std::atomic<int> currentIndex { -1 };
    std::atomic<int> defaultIndex { -1 };
    std::atomic<bool> modified { false };
    KYRAtomicSharedPtr<QMXParagraph> text;
};
} // namespace juce
