#pragma once
// juce::QMXTextButton: push button, selector and check box in one. It shows one of its entries (a
// text, a paragraph or a drawing), steps to the next entry on each click when cycling, and reports
// clicks, modifier clicks and the end of its flash through signals. Its Painter draws it on the render
// thread from committed painter data and the current, immutable entry.

#include "gui/core/KYRAtomicSharedPtr.h"
#include "gui/core/KYRDataMover.h"
#include "gui/core/QMXComponent.h"
#include "gui/core/QMXMetaComponent.h"
#include "gui/drawing/QMXDrawingItem.h"
#include "gui/text/QMXParagraph.h"
#include "gui/text/QMXStyledText.h"
#include "gui/widgets/QMXTooltipClient.h"
#include "signals/QMXSignals.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace juce
{
class QMXTextButton : public QMXComponent, public QMXTooltipClient, public QMXSignals::Trackable
{
public:
    class Painter;

    // one entry's content; exactly one of the three is set, and it never changes once published
    struct ButtonData
    {
        std::unique_ptr<QMXStyledText> text;
        std::unique_ptr<QMXDrawingList> drawing;
        std::shared_ptr<const QMXParagraph> paragraph;
    };

    // the colour slots (component colour overrides)
    enum ColourSlot : int
    {
        background = 0,
        outline = 1,
        selectedBackground = 2,
        selectedOutline = 3,
        hoverBackground = 4,
        hoverOutline = 5
    };

    enum Shape : std::int32_t
    {
        circle = 0,
        roundedRectangle = 1,
        checkBox = 2,
        rectangle = 3
    };

    // fewer than one entry means one
    QMXTextButton (int id, int entryCount);
    ~QMXTextButton() override;

    void setText (std::string_view text, const QMXTextStyle& style);
    void setEntry (unsigned index, std::string_view text, const QMXTextStyle& style);
    void setEntryParagraph (std::shared_ptr<const QMXParagraph> paragraph, bool restart);
    void setEntryDrawing (unsigned index, const QMXDrawingList& drawing);
    void setSelectedIndex (unsigned index, bool animate);
    // entry 0 ignores the mouse from now on
    void updateClickable();
    void setOutlineVisible (bool visible);
    void setDropShadow (bool shadow);
    void setShape (std::int32_t shape);
    // which: 0 background overlay, 1 outline overlay
    void setHoverColour (int which, std::uint32_t argb);
    void stopAnimations();

    unsigned getSelectedIndex() const noexcept { return selected; }
    int getId() const noexcept { return id; }
    int getEntryCount() const noexcept { return entryCount; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }
    // the entry's published content (null before it gets one)
    std::shared_ptr<const ButtonData> getEntry (unsigned index) const;

    // --- Component ---------------------------------------------------------------------------------
    void mouseEnter (const MouseEvent& event) override;
    void mouseExit (const MouseEvent& event) override;
    void mouseDown (const MouseEvent& event) override;
    bool keyPressed (const KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;
    void clearHoverState() override;
    bool updateAnimations (bool force) override;

    QMXSignals::Signal<void (unsigned int, unsigned int)> clicked;
    QMXSignals::Signal<void()> altClicked;
    QMXSignals::Signal<void()> ctrlClicked;
    QMXSignals::Signal<void (unsigned int)> flashFinished;

    bool dirty = false;
    bool tooltipsEnabled = true;
    std::vector<unsigned> nonClickableEntries;
    bool cycleOnClick = true;
    bool handCursor = false;
    String spareText;
    std::vector<float> weights;

protected:
    // Tab and backquote: the keyboard focus goes to the next or previous sibling
    virtual void moveFocus (bool forward);

private:
    static std::shared_ptr<const ButtonData> textEntry (std::string_view text, const QMXTextStyle& style);
    void clickSelect();
    void publishSelected();
    void applyClickable();
    void emitFlashFinished();
    template <typename Change>
    void changePainterData (Change&& change);

    int id;
    int entryCount;
    std::shared_ptr<Painter> painter;
    unsigned selected = 0;
    std::vector<std::shared_ptr<const ButtonData>> entries;
};

class QMXTextButton::Painter : public QMXSkiaComponent::PainterBase
{
public:
    struct Data
    {
        float weight = 1.0f;
        float flash = 1.0f;
        std::uint8_t outlineVisible = 0;
        std::uint8_t dropShadow = 0;
        std::uint8_t selected = 0;
        std::int32_t shape = QMXTextButton::circle;
        std::uint8_t hovered = 0;
        float pulseSize = 0.0f;
        float labelOffsetX = 0.0f;
        float labelOffsetY = 0.0f;
    };

    enum Animator : std::size_t
    {
        press = 0,
        flash = 1
    };

    Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold, std::size_t animatorCount);

    void paint (kyr::canvas::QMXCanvas* canvas) override;

    // the check mark, loaded from its stored JUCE path data
    static kyr::canvas::QMXPath checkMark();
    // the label opacity of a flash at progress p: 0.35 + 0.65 cos²(pi p)
    static float flashLevel (float progress) noexcept;

    KYRDataMover<Data> dataMover;
    KYRAtomicSharedPtr<const ButtonData> buttonData;
    // the displayed selection value, for the glide between off and on (render thread)
    float selection = 0.0f;

private:
    void paintShape (kyr::canvas::QMXCanvas& canvas, const Data& data, float w, float h, float m, std::uint32_t focusState,
                     const QMXSkiaComponent::Scaffold& scaffold);
    void paintLabel (kyr::canvas::QMXCanvas& canvas, const Data& data, float w, float h, float k);

    std::weak_ptr<QMXSkiaComponent::Scaffold> mScaffold;
};

// Two two-entry buttons (ids 0 and 1) side by side.
class QMXTextButtonRow : public QMXMetaComponent
{
public:
    QMXTextButtonRow (Point<int> size, Point<int> spacing);

    QMXTextButton& getButton (std::size_t index) const { return *buttons.at (index); }

    std::vector<std::shared_ptr<QMXTextButton>> buttons;
    int buttonWidth;
    int buttonHeight;
    int gap;
    int margin;
};
} // namespace juce
