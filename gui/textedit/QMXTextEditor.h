#pragma once
// juce::QMXTextEditor: the framework's single-line text field, painted with the canvas on the render
// thread and wired to JUCE's text-input target so that typing and input-method composition work. Every
// position is counted in code points of the text. The painter sees committed Data records, the atomically
// swapped paragraph and the atomic blink reset flag; everything else lives on the message thread.

#include "gui/core/KYRDataMover.h"
#include "gui/core/QMXComponent.h"
#include "gui/text/QMXParagraph.h"
#include "gui/text/QMXTextStyle.h"
#include "platform/canvas/QMXPath.h"
#include "signals/QMXSignals.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace juce
{
class QMXTextEditor : public QMXComponent, public TextInputTarget, public QMXSignals::Trackable
{
public:
    class Painter;

    // JUCE's standard command ids of the context menu's edits
    enum MenuId
    {
        menuDelete = 4098,
        menuCut = 4099,
        menuCopy = 4100,
        menuPaste = 4101,
        menuSelectAll = 4102
    };

    QMXTextEditor();
    ~QMXTextEditor() override;

    // replaces the text and rebuilds; the caret and selection stay and no signal is emitted
    void setText (const String& text);
    const String& getText() const noexcept { return mText; }
    // takes effect at the next rebuild
    void setTextStyle (const QMXTextStyle& style) { mStyle = style; }
    const QMXTextStyle& getTextStyle() const noexcept { return mStyle; }
    void setPlaceholderText (const String& text, std::uint32_t colour);
    void setReadOnly (bool shouldBeReadOnly);
    // caret 0, empty selection at 0, anchor mode 0
    void resetCaretAndSelection();

    // builds a new paragraph of the display text, scrolls and updates the caret data
    void rebuildPainterData();
    // writes and commits a Data record for the current caret, selection and underlines
    void updateCaretPainterData();

    // Caret and selection (message thread); indices are clamped to 0..length.
    void setCaretIndex (int index);
    void moveCaret (int index, bool extend);
    void selectAll();
    void deleteSelection();
    void copy();
    void paste();
    void cut();

    Range<int> getSelection() const noexcept { return mSelection; }
    int getAnchorMode() const noexcept { return mAnchorMode; }
    float getTextX() const noexcept { return mTextX; }
    float getTextY() const noexcept { return mTextY; }
    int getBorder() const noexcept { return mBorder; }
    const std::shared_ptr<QMXParagraph>& getParagraph() const noexcept { return mParagraph; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return mPainter; }
    // the text shown now: the placeholder while unfocused and empty, else the text
    String getDisplayText() const;
    std::uint32_t getDisplayColour() const;

    // the context menu's items for the current state, and what a chosen id does
    PopupMenu buildContextMenu();
    void performMenuResult (int result);

    // Component
    void mouseDown (const MouseEvent& event) override;
    void mouseDrag (const MouseEvent& event) override;
    void mouseUp (const MouseEvent& event) override;
    void mouseDoubleClick (const MouseEvent& event) override;
    bool keyPressed (const KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;
    bool updateAnimations (bool force) override;

    // TextInputTarget
    bool isTextInputActive() const override;
    Range<int> getHighlightedRegion() const override;
    void setHighlightedRegion (const Range<int>& newRange) override;
    void setTemporaryUnderlining (const Array<Range<int>>& underlinedRegions) override;
    String getTextInRange (const Range<int>& range) const override;
    void insertTextAtCaret (const String& textToInsert) override;
    int getCaretPosition() const override { return mCaret; }
    Rectangle<int> getCaretRectangleForCharIndex (int characterIndex) const override;
    int getTotalNumChars() const override { return mText.length(); }
    int getCharIndexForPoint (Point<int> point) const override;
    RectangleList<int> getTextBounds (Range<int> textRange) const override;

    // replaces the clipboard of every editor (tests); empty functions restore JUCE's system clipboard
    static void setClipboard (std::function<String()> read, std::function<void (const String&)> write);

    QMXSignals::Signal<void()> textChanged;
    QMXSignals::Signal<void()> escapePressed;
    QMXSignals::Signal<void()> returnPressed;

    bool readOnly = false;
    bool consumeReturnAndEscape = true;
    bool selectAllOnFocus = false;

    // the style a new editor starts with
    static QMXTextStyle defaultStyle();

private:
    // the right edge of the box of the character before the index (0 at index 0)
    float caretXForIndex (int index) const;
    kyr::canvas::QMXRect firstBoxOfRange (int start, int end) const;
    void updateScroll();
    void collapseAndExtend (int collapseAt, int extendTo);
    bool handleEditingKey (const KeyPress& key);
    void showContextMenu();
    bool isFocusedForDisplay() const;

    std::int32_t mBorder = 2;
    float mTextX = 7.0f;
    float mTextY = 3.0f;
    std::int32_t mCaret = 0;
    Range<int> mSelection;
    Array<Range<int>> mUnderlines;
    std::atomic<bool> mChanged { true };
    std::int32_t mAnchorMode = 0;
    String mText;
    String mPlaceholder;
    std::uint32_t mPlaceholderColour = 0;
    QMXTextStyle mStyle;
    std::shared_ptr<Painter> mPainter;
    std::shared_ptr<QMXParagraph> mParagraph;
    bool mMovedSincePress = false;
};

class QMXTextEditor::Painter : public QMXSkiaComponent::PainterBase
{
public:
    struct Data
    {
        bool caretVisible = true;
        float textX = 0.0f;
        float textY = 0.0f;
        kyr::canvas::QMXRect frame;
        kyr::canvas::QMXRect caret;
        kyr::canvas::QMXRect selection;
        kyr::canvas::QMXPath underline;
    };

    // a blink lasts this many painted frames, the caret shown for the first half
    static constexpr float blinkFrames = 66.0f;

    explicit Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold);

    void paint (kyr::canvas::QMXCanvas* canvas) override;

    void setParagraph (std::shared_ptr<QMXParagraph> paragraph) { mParagraph.store (std::move (paragraph)); }
    std::shared_ptr<QMXParagraph> getParagraph() const { return mParagraph.load(); }
    void resetBlink() noexcept { mBlinkReset = true; }
    bool isBlinkResetPending() const noexcept { return mBlinkReset.load(); }
    float getBlinkPhase() const noexcept { return mBlinkPhase; }

    KYRDataMover<Data>& getData() noexcept { return mData; }

private:
    std::weak_ptr<QMXSkiaComponent::Scaffold> mScaffold;
    float mBlinkPhase = 0.0f;
    std::atomic<bool> mBlinkReset { false };
    KYRDataMover<Data> mData;
    KYRAtomicSharedPtr<QMXParagraph> mParagraph;
};
} // namespace juce
