#pragma once
// juce::QMXIndexedControl: edits a parameter with a small set of values. On/off switches and short
// cycles are clicked through; mode lists have previous and next arrows and a pop-up menu of all values.

#include "gui/controls/QMXControl.h"
#include "gui/controls/QMXControlPainter.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <span>

namespace juce
{
class QMXIndexedControl : public QMXControl
{
public:
    class ControlPainter;

    // shows a built menu; the default is PopupMenu::showMenuAsync (tests record the call instead)
    using MenuShower = std::function<void (PopupMenu menu, PopupMenu::Options options, std::function<void (int)> done)>;
    // wall-clock milliseconds, compared with the press's event time
    using WallClock = std::function<double()>;

    QMXIndexedControl (QMXAudioParameter& parameter, unsigned index);
    QMXIndexedControl (QMXAudioParameter& parameter, const QMXControlRecord& record, std::span<const QMXControlRecord> allRecords);
    ~QMXIndexedControl() override;

    // the menu of every value: ids are value + 1, values of the disabled set left out, values the
    // parameter does not allow now greyed, the current one ticked
    PopupMenu buildChoiceMenu();
    void showChoiceMenu();
    // result 0: dismissed (a quick dismissal resets to the default); n > 0: value n - 1
    void menuFinished (int result);
    void updateTooltip (float plain);
    void forwardModifiedClick (const MouseEvent& event);

    void mouseMove (const MouseEvent& event) override;
    void mouseExit (const MouseEvent& event) override;
    void mouseDown (const MouseEvent& event) override;
    void mouseUp (const MouseEvent& event) override;
    void stepUp (const int* modifiers) override;
    void stepDown (const int* modifiers) override;
    void parameterValueChanged() override;
    void handleArrowKey (const QMXKeyEvent& event) override;
    bool handleKeyDown (QMXKeyEvent& event) override;
    bool handleKeyUp (QMXKeyEvent& event) override;

    void setMenuShower (MenuShower shower);
    void setWallClock (WallClock clock);

    Component& getMenuAnchor() noexcept { return menuAnchor; }
    Rectangle<float> getPreviousZone() const noexcept { return previousZone; }
    Rectangle<float> getNextZone() const noexcept { return nextZone; }
    int getMenuOpenCount() const noexcept { return menuOpenCount; }
    ControlPainter& getIndexedPainter() const noexcept { return *indexedPainter; }

private:
    void construct();
    void menuClosed (int result, std::uint32_t generation);
    void setArrowHover (int hover);
    void setTooltipToName();
    bool isListKind() const noexcept;
    double wallNowMs() const;

    Component menuAnchor;
    Rectangle<float> valueArea;
    std::shared_ptr<ControlPainter> indexedPainter;
    Rectangle<float> previousZone;
    Rectangle<float> nextZone;
    std::int32_t menuOpenCount = 0;
    std::uint8_t hoverTooltip = 0;
    // a re-shown menu replaces the open one; only the newest menu's result counts
    std::uint32_t menuGeneration = 0;
    double keyDownTime = 0.0;
    MenuShower mShowMenu;
    WallClock mWallClock;
};

class QMXIndexedControl::ControlPainter : public QMXControl::Painter
{
public:
    ControlPainter (QMXIndexedControl* control, std::shared_ptr<const QMXControlRecord> record, float initialValue);

    void paintControl (kyr::canvas::QMXCanvas* canvas, const Data& data) override;

    std::atomic<std::int32_t> arrowHover { 0 }; // 0 none, 1 previous, 2 next
    Rectangle<float> valueArea;
    std::map<int, float> arrowHighlight { { 1, 0.0f }, { 2, 0.0f } };
    QMXDrawingList label;

private:
    // the label and the arrow glyphs are built when the value or the theme changes, not per frame
    int mBuiltFor = -1;
    std::unique_ptr<QMXStyledText> mShortLabel;
    int mGlyphTheme = -1;
    std::array<std::unique_ptr<QMXStyledText>, 2> mGlyphs;
};
} // namespace juce
