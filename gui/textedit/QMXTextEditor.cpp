/*
 * Turns keys, mouse events and input-method calls into changes of the text, caret and selection,
 * then publishes the result for painting. Edits meet in insertTextAtCaret, which replaces the
 * selection, and caret moves meet in moveCaret, which keeps caret and selection in step. After a
 * change of text, size or focus, rebuildPainterData makes a new paragraph, scrolls it and writes
 * the caret data, in that order, because each step measures the result of the one before. The
 * painter works from that paragraph and the committed data, and counts its own frames to blink the
 * caret.
 */
#include "gui/textedit/QMXTextEditor.h"

#include "platform/canvas/QMXMaskFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

using namespace kyr::canvas;

namespace juce
{
namespace
{
constexpr int textColourId = 0x1000201;
constexpr int highlightColourId = 0x1000202;
constexpr int backgroundColourId = 0x1000200;
constexpr int outlineColourId = 0x1000205;
constexpr int focusedOutlineColourId = 0x1000206;

constexpr int shiftFlag = ModifierKeys::shiftModifier;
constexpr int ctrlFlag = ModifierKeys::ctrlModifier;
constexpr int altFlag = ModifierKeys::altModifier;

struct Clipboard
{
    std::mutex lock;
    std::function<String()> read;
    std::function<void (const String&)> write;
};

// A function-local static is built on first use, so the clipboard hooks are ready however early an
// editor asks for them.
Clipboard& clipboard()
{
    static Clipboard instance;
    return instance;
}

String readClipboard()
{
    std::function<String()> read;
    {
        // The function is copied under the lock and called after it is released. The mutex is not
        // recursive, so a hook that itself called setClipboard would otherwise deadlock.
        const std::lock_guard guard (clipboard().lock);
        read = clipboard().read;
    }
    return read ? read() : SystemClipboard::getTextFromClipboard();
}

void writeClipboard (const String& text)
{
    std::function<void (const String&)> write;
    {
        const std::lock_guard guard (clipboard().lock);
        write = clipboard().write;
    }
    if (write)
        write (text);
    else
        SystemClipboard::copyTextToClipboard (text);
}

// One character for each character given, so positions keep their meaning: a single-line field shows
// control characters as spaces, and a code point that has no UTF-8 form (a lone surrogate) as U+FFFD,
// which the layout would otherwise count once per byte.
String cleanedText (const String& text)
{
    String out;
    out.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        // Each pass reads one code point and appends exactly one, so "a", tab, "b" becomes "a b"
        // and keeps its length of 3. Caret and selection indices depend on this.
        const auto c = p.getAndAdvance();
        if (c < 32 || c == 0x7f)
            out += juce_wchar (' ');
        else if ((c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
            out += juce_wchar (0xfffd);
        else
            out += c;
    }
    return out;
}

Rectangle<int> roundedRect (const QMXRect& r)
{
    return Rectangle<float>::leftTopRightBottom (r.left, r.top, r.right, r.bottom).toNearestInt();
}

QMXRect offsetRect (const QMXRect& r, float dx, float dy) { return { r.left + dx, r.top + dy, r.right + dx, r.bottom + dy }; }
} // namespace

QMXTextStyle QMXTextEditor::defaultStyle() { return QMXTextStyle (1, 11.0f, 0xFFFFFFFFu, 0, 0xff111111u, 0.0f); }

// The painter receives the scaffold, through which it looks up colours and focus while painting.
// Without the request for keyboard focus, keyPressed and the focus callbacks would not be reached
// by clicking the field.
QMXTextEditor::QMXTextEditor() : mStyle (defaultStyle()), mPainter (std::make_shared<Painter> (scaffold))
{
    setPainter (mPainter);
    setWantsKeyboardFocus (true);
    setMouseCursor (MouseCursor::IBeamCursor);
}

// the signals end their connections as they are destroyed
QMXTextEditor::~QMXTextEditor() = default;

void QMXTextEditor::setClipboard (std::function<String()> read, std::function<void (const String&)> write)
{
    const std::lock_guard guard (clipboard().lock);
    clipboard().read = std::move (read);
    clipboard().write = std::move (write);
}

// ---- text and flags ----

void QMXTextEditor::setText (const String& text)
{
    mText = cleanedText (text);
    rebuildPainterData();
}

void QMXTextEditor::setPlaceholderText (const String& text, std::uint32_t colour)
{
    mPlaceholder = text;
    mPlaceholderColour = colour;
    rebuildPainterData();
}

void QMXTextEditor::setReadOnly (bool shouldBeReadOnly)
{
    readOnly = shouldBeReadOnly;
    rebuildPainterData();
}

// Sets the members directly and rewrites only the caret data; the paragraph and the scroll offset
// stay as they were until the next rebuild.
void QMXTextEditor::resetCaretAndSelection()
{
    mAnchorMode = 0;
    mCaret = 0;
    mSelection = {};
    updateCaretPainterData();
}

bool QMXTextEditor::isFocusedForDisplay() const { return hasKeyboardFocus (false); }

// The condition here must match the one in getDisplayColour, or the placeholder would appear in
// the text colour or the reverse. It depends on focus, which is why both focus callbacks rebuild
// the paragraph.
String QMXTextEditor::getDisplayText() const
{
    return (! isFocusedForDisplay() && mText.isEmpty() && mPlaceholder.isNotEmpty()) ? mPlaceholder : mText;
}

std::uint32_t QMXTextEditor::getDisplayColour() const
{
    return (! isFocusedForDisplay() && mText.isEmpty() && mPlaceholder.isNotEmpty()) ? mPlaceholderColour
                                                                                      : getColour (textColourId);
}

// ---- painter data ----

void QMXTextEditor::rebuildPainterData()
{
    // A new paragraph is made each time instead of changing the current one, because the render
    // thread may still be drawing that one.
    auto paragraph = std::make_shared<QMXParagraph>();
    paragraph->reset (false);
    auto style = mStyle;
    // Size and colour are overridden on a copy, so mStyle keeps its own values while the field is
    // always laid out at 14.5.
    style.size = 14.5f;
    style.font.setSize (14.5f);
    style.colour = getDisplayColour();
    paragraph->setText (getDisplayText().toStdString(), style);
    // The very large width keeps ordinary text from wrapping; long text is scrolled sideways by
    // updateScroll instead.
    paragraph->layout (10000.0f);
    // mParagraph has to be replaced before the two updates below, since both measure the caret and
    // the selection through it.
    mParagraph = paragraph;
    mPainter->setParagraph (std::move (paragraph));
    updateScroll();
    updateCaretPainterData();
}

// The boxes are indexed from 0, so index 3 reads the right edge of box 2. An index beyond the last
// box is limited to it: with 5 boxes, index 9 gives the right edge of box 4. The result is in
// paragraph coordinates, before mTextX is added.
float QMXTextEditor::caretXForIndex (int index) const
{
    if (index <= 0 || mParagraph == nullptr)
        return 0.0f;
    const auto record = mParagraph->getRecord();
    if (record == nullptr)
        return 0.0f;
    const auto& boxes = record->characterBoxes();
    if (boxes.empty())
        return 0.0f;
    return boxes[static_cast<std::size_t> (std::min (index, static_cast<int> (boxes.size()))) - 1].right;
}

// Returns the first rectangle only, which is enough for text laid out on one line. A missing
// record or an empty or reversed range gives an empty rectangle, which the callers test for before
// drawing or listing it.
QMXRect QMXTextEditor::firstBoxOfRange (int start, int end) const
{
    const auto record = mParagraph != nullptr ? mParagraph->getRecord() : nullptr;
    if (record == nullptr || end <= start)
        return {};
    const auto rects = record->getRectsForRange (start, end);
    return rects.empty() ? QMXRect {} : rects.front();
}

// Moves the text just far enough to keep the caret between 7 and the right limit. At width 200 and
// border 2 the limit is 189: a caret at 250 with mTextX 7 would show at 257, so mTextX becomes -61
// and the caret lands on 189. If the caret then goes to 20 it would show at -41, so mTextX becomes
// -13 and it lands on 7.
void QMXTextEditor::updateScroll()
{
    const auto record = mParagraph != nullptr ? mParagraph->getRecord() : nullptr;
    mTextY = 3.0f;
    if (record == nullptr || record->getCharacterCount() == 0)
    {
        mTextX = 7.0f;
        return;
    }
    const float caretX = caretXForIndex (mCaret);
    const float limit = static_cast<float> (getWidth() - 2 * mBorder - 7);
    const float longest = record->getLongestLine();
    if (limit < caretX + mTextX)
        mTextX = limit - caretX;
    else if (caretX + mTextX < 7.0f)
        mTextX = 7.0f - caretX;
    else if (limit > longest + mTextX)
        mTextX = (limit - 7.0f < longest) ? limit - longest : 7.0f;
}

void QMXTextEditor::updateCaretPainterData()
{
    const float caretX = caretXForIndex (mCaret);
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto border = static_cast<float> (mBorder);

    // The write handle covers one whole record, so the painter gets a caret, selection and scroll
    // offset that belong together.
    auto data = mPainter->getData().write();
    // The caret is hidden in a read-only field and while text is selected, where the highlight
    // marks the position instead.
    data->caretVisible = ! readOnly && mSelection.isEmpty();
    data->textX = mTextX;
    data->textY = mTextY;
    data->frame = { border, border, w - border, h - border };
    // The caret is 2 wide and follows the field's height, not the font: at height 30, border 2 and
    // mTextY 3 it runs from 5 to 25.
    data->caret = { mTextX + caretX, border + mTextY, mTextX + caretX + 2.0f, h - border - 6.0f + mTextY };
    data->selection = mSelection.isEmpty() ? QMXRect {}
                                           : offsetRect (firstBoxOfRange (mSelection.getStart(), mSelection.getEnd()), mTextX, mTextY);
    // addRect only appends, so the path is emptied first; otherwise old composition underlines
    // would pile up.
    data->underline.reset();
    for (const auto& range : mUnderlines)
    {
        const auto box = firstBoxOfRange (range.getStart(), range.getEnd());
        if (! box.isEmpty())
            data->underline.addRect (offsetRect ({ box.left, box.bottom - 2.0f, box.right, box.bottom }, mTextX, mTextY));
    }
}

// The scroll limit, the frame and the caret height all come from the component's size.
void QMXTextEditor::resized() { rebuildPainterData(); }

// ---- caret and selection ----

void QMXTextEditor::setCaretIndex (int index)
{
    mCaret = std::clamp (index, 0, mText.length());
    mPainter->resetBlink();
    rebuildPainterData();
}

// mAnchorMode tells which end of the selection moves: 1 the start, 2 the end, 0 not yet decided.
// From a caret at 5, extending to 2 selects 2 to 5 and sets mode 1; extending on to 8 keeps 5 as
// the anchor, selects 5 to 8 and switches to mode 2.
void QMXTextEditor::moveCaret (int index, bool extend)
{
    if (! extend)
    {
        mAnchorMode = 0;
        setCaretIndex (index);
        mSelection = { mCaret, mCaret };
        updateCaretPainterData();
        return;
    }
    setCaretIndex (index);
    // With no side chosen, the end nearer the new caret moves. For a selection of 3 to 7 and a
    // caret going to 4, the start is nearer, so 7 is the anchor and the result is 4 to 7. A tie
    // picks the end.
    if (mAnchorMode == 0)
        mAnchorMode = std::abs (mCaret - mSelection.getStart()) < std::abs (mCaret - mSelection.getEnd()) ? 1 : 2;
    const int anchor = mAnchorMode == 1 ? mSelection.getEnd() : mSelection.getStart();
    mSelection = { std::min (anchor, mCaret), std::max (anchor, mCaret) };
    if (mCaret < anchor)
        mAnchorMode = 1;
    else if (mCaret > anchor)
        mAnchorMode = 2;
    // setCaretIndex has already published data, but with the old selection, so it is written
    // again.
    updateCaretPainterData();
}

// The first call drops any earlier anchor and fixes a new one at collapseAt; the second leaves the
// caret at extendTo. The argument order therefore decides which end stays in view.
void QMXTextEditor::collapseAndExtend (int collapseAt, int extendTo)
{
    moveCaret (collapseAt, false);
    moveCaret (extendTo, true);
}

// Extending backwards leaves the caret at 0, so a long text shows its beginning.
void QMXTextEditor::selectAll() { collapseAndExtend (mText.length(), 0); }

void QMXTextEditor::deleteSelection()
{
    if (readOnly)
        return;
    // Inserting an empty string replaces the selection with nothing, so deletion shares the signal
    // and rebuild of ordinary typing.
    setCaretIndex (mSelection.getEnd());
    insertTextAtCaret ({});
}

void QMXTextEditor::copy()
{
    const auto selected = getTextInRange (mSelection);
    // An empty selection leaves the clipboard's present content untouched.
    if (selected.isNotEmpty())
        writeClipboard (selected);
}

void QMXTextEditor::paste()
{
    if (readOnly)
        return;
    // Surrounding whitespace is dropped, so a clipboard holding only blanks inserts nothing and
    // leaves the selection in place.
    const auto text = readClipboard().trim();
    if (text.isNotEmpty())
        insertTextAtCaret (text);
}

void QMXTextEditor::cut()
{
    // The copy must come first, because deleting collapses the selection. In a read-only field
    // only the copy takes effect.
    copy();
    deleteSelection();
}

// ---- text-input target ----

bool QMXTextEditor::isTextInputActive() const
{
    const auto* parent = getParentComponent();
    return ! readOnly && isEnabled() && (parent == nullptr || parent->isEnabled());
}

Range<int> QMXTextEditor::getHighlightedRegion() const { return mSelection; }

void QMXTextEditor::setHighlightedRegion (const Range<int>& newRange)
{
    collapseAndExtend (newRange.getStart(), newRange.getEnd());
}

void QMXTextEditor::setTemporaryUnderlining (const Array<Range<int>>& underlinedRegions)
{
    mUnderlines = underlinedRegions;
    updateCaretPainterData();
}

String QMXTextEditor::getTextInRange (const Range<int>& range) const
{
    return mText.substring (range.getStart(), range.getEnd());
}

// Replaces the selection, or inserts at its position when it is empty. With "hello", selection 1
// to 3 and "EY" to insert, the text becomes "hEYlo" and the caret goes to 3. readOnly is not
// tested here; keyPressed, paste and deleteSelection check it before calling.
void QMXTextEditor::insertTextAtCaret (const String& textToInsert)
{
    const int length = mText.length();
    // setText can shorten the text without moving the selection, so both ends are limited to the
    // present length before cutting.
    const int start = std::clamp (mSelection.getStart(), 0, length);
    const int end = std::clamp (mSelection.getEnd(), start, length);
    const auto inserted = cleanedText (textToInsert);
    mText = mText.substring (0, start) + inserted + mText.substring (end);
    mCaret = std::clamp (start + inserted.length(), 0, mText.length());
    mSelection = { mCaret, mCaret };
    mAnchorMode = 0;
    updateCaretPainterData();
    // Listeners run after text, caret and selection agree, and before the rebuild, so a change
    // they make to the text is included in the paragraph built next.
    textChanged.emit();
    rebuildPainterData();
}

// The index is ignored: the answer is the current caret's rectangle from the staged data, which an
// input method can use to place its window.
Rectangle<int> QMXTextEditor::getCaretRectangleForCharIndex (int) const
{
    return roundedRect (mPainter->getData().getStaged().caret);
}

int QMXTextEditor::getCharIndexForPoint (Point<int> point) const
{
    const auto record = mParagraph != nullptr ? mParagraph->getRecord() : nullptr;
    if (record == nullptr)
        return 0;
    return record->getGlyphPositionAtCoordinate (static_cast<float> (point.x) - static_cast<float> (mBorder) - mTextX,
                                                 static_cast<float> (point.y) - static_cast<float> (mBorder) - mTextY);
}

RectangleList<int> QMXTextEditor::getTextBounds (Range<int> textRange) const
{
    RectangleList<int> list;
    const auto box = firstBoxOfRange (textRange.getStart(), textRange.getEnd());
    if (! box.isEmpty())
        list.add (roundedRect (box));
    return list;
}

// ---- keys ----

bool QMXTextEditor::handleEditingKey (const KeyPress& key)
{
    const int code = key.getKeyCode();
    const int letter = (code >= 'a' && code <= 'z') ? code - 'a' + 'A' : code;
    const int mods = key.getModifiers().getRawFlags() & (shiftFlag | ctrlFlag | altFlag);
    const bool shift = (mods & shiftFlag) != 0;
    const bool ctrl = (mods & ctrlFlag) != 0;
    const bool alt = (mods & altFlag) != 0;
    const bool ctrlAlt = ctrl && alt;
    const bool plainMove = ! ctrl && ! alt;
    // Exactly one of ctrl and alt moves by word; both together match neither kind of move.
    const bool wordMove = ctrl != alt;
    const auto record = mParagraph != nullptr ? mParagraph->getRecord() : nullptr;
    const bool emptyParagraph = record == nullptr || record->getCharacterCount() == 0;

    if (code == KeyPress::leftKey && (plainMove || wordMove))
    {
        int target = mCaret - 1;
        // Looking up the word at the character before the caret lets repeated presses go on to the
        // previous word instead of stopping at a word's start.
        if (wordMove)
            target = emptyParagraph ? 0 : record->getWordBoundary (std::max (0, mCaret - 1)).first;
        else if (! shift && ! mSelection.isEmpty())
            target = mSelection.getStart();
        moveCaret (target, shift);
        return true;
    }
    if (code == KeyPress::rightKey && (plainMove || wordMove))
    {
        int target = mCaret + 1;
        if (wordMove)
            target = emptyParagraph ? mText.length() : record->getWordBoundary (mCaret).second;
        else if (! shift && ! mSelection.isEmpty())
            target = mSelection.getEnd();
        moveCaret (target, shift);
        return true;
    }
    if ((code == KeyPress::homeKey && ! ctrlAlt) || ((code == KeyPress::upKey || code == KeyPress::pageUpKey) && plainMove))
    {
        moveCaret (0, shift);
        return true;
    }
    if ((code == KeyPress::endKey && ! ctrlAlt) || ((code == KeyPress::downKey || code == KeyPress::pageDownKey) && plainMove))
    {
        moveCaret (mText.length(), shift);
        return true;
    }
    if ((letter == 'C' || code == KeyPress::insertKey) && mods == ctrlFlag)
        return copy(), true;
    // Shift with delete has to be tested before the plain delete branch below, which would accept
    // it as well and skip the copy.
    if ((letter == 'X' && mods == ctrlFlag) || (code == KeyPress::deleteKey && mods == shiftFlag))
        return cut(), true;
    if ((letter == 'V' && mods == ctrlFlag) || (code == KeyPress::insertKey && mods == shiftFlag))
        return paste(), true;
    if (code == KeyPress::backspaceKey && ! ctrlAlt)
    {
        // With nothing selected, the character before the caret is selected so that
        // deleteSelection removes it. At caret 0 there is none and the text stays as it is.
        if (mSelection.isEmpty() && mCaret > 0)
            mSelection = { mCaret - 1, mCaret };
        deleteSelection();
        return true;
    }
    if (code == KeyPress::deleteKey && ! ctrlAlt)
    {
        if (mSelection.isEmpty() && mCaret < mText.length())
            mSelection = { mCaret, mCaret + 1 };
        deleteSelection();
        return true;
    }
    if (letter == 'A' && mods == ctrlFlag)
        return selectAll(), true;
    return false;
}

bool QMXTextEditor::keyPressed (const KeyPress& key)
{
    // (a paste rule for one Windows and macOS host is not needed on this platform)
    const int code = key.getKeyCode();
    const int letter = (code >= 'a' && code <= 'z') ? code - 'a' + 'A' : code;
    const int mods = key.getModifiers().getRawFlags() & (shiftFlag | ctrlFlag | altFlag);

    // A read-only field takes only ctrl with C or A and returns every other key as unhandled.
    if (readOnly && ! (mods == ctrlFlag && (letter == 'C' || letter == 'A')))
        return false;
    // Undo and redo are left unhandled so that a parent component can act on them.
    if ((letter == 'Z' || letter == 'Y') && mods == ctrlFlag)
        return false;
    // Editing keys go first, so a shortcut that also carries a character is not typed into the
    // text.
    if (handleEditingKey (key))
        return true;

    if ((code == KeyPress::returnKey && mods == 0) || code == KeyPress::escapeKey)
    {
        (code == KeyPress::returnKey ? returnPressed : escapePressed).emit();
        updateCaretPainterData();
        // The signal is emitted either way; the flag only decides whether the key also travels on
        // to the parent.
        return consumeReturnAndEscape;
    }
    const auto character = key.getTextCharacter();
    if (character >= 32)
    {
        insertTextAtCaret (String::charToString (character));
        return true;
    }
    return false;
}

// ---- mouse ----

void QMXTextEditor::mouseDown (const MouseEvent& event)
{
    // In this mode clicks leave the selection made by focusGained untouched.
    if (selectAllOnFocus)
        return;
    // Opening the menu returns before the caret moves, so its items act on the selection the user
    // already has.
    if (event.mods.isPopupMenu())
    {
        showContextMenu();
        return;
    }
    moveCaret (getCharIndexForPoint (event.getPosition()), event.mods.isShiftDown());
}

void QMXTextEditor::mouseDrag (const MouseEvent& event)
{
    if (selectAllOnFocus || event.mods.isPopupMenu())
        return;
    // The press has set the anchor, so each drag step only moves the other end.
    moveCaret (getCharIndexForPoint (event.getPosition()), true);
}

void QMXTextEditor::mouseUp (const MouseEvent& event)
{
    // After a drag the selection is complete, and the release must not move the caret.
    if (selectAllOnFocus || event.mods.isPopupMenu() || event.mouseWasDraggedSinceMouseDown())
        return;
    setCaretIndex (getCharIndexForPoint (event.getPosition()));
}

void QMXTextEditor::mouseDoubleClick (const MouseEvent& event)
{
    if (selectAllOnFocus)
        return;
    if (event.getNumberOfClicks() >= 3)
    {
        // Three or more clicks select everything; the branch below does the same when there is no
        // laid-out text to find a word in.
        collapseAndExtend (mText.length(), 0);
        return;
    }
    const auto record = mParagraph != nullptr ? mParagraph->getRecord() : nullptr;
    if (record == nullptr || record->getCharacterCount() == 0)
    {
        collapseAndExtend (mText.length(), 0);
        return;
    }
    const auto word = record->getWordBoundary (getCharIndexForPoint (event.getPosition()));
    // The end is passed first, which leaves the caret at the word's start.
    collapseAndExtend (word.second, word.first);
}

// ---- context menu ----

PopupMenu QMXTextEditor::buildContextMenu()
{
    PopupMenu menu;
    menu.addItem (menuCut, "Cut", ! readOnly);
    menu.addItem (menuCopy, "Copy", ! mSelection.isEmpty());
    menu.addItem (menuPaste, "Paste", ! readOnly);
    menu.addItem (menuDelete, "Delete", ! readOnly);
    menu.addSeparator();
    menu.addItem (menuSelectAll, "Select All", true);
    return menu;
}

void QMXTextEditor::performMenuResult (int result)
{
    switch (result)
    {
        case menuCut: cut(); break;
        case menuDelete: deleteSelection(); break;
        case menuCopy: copy(); break;
        case menuPaste: paste(); break;
        case menuSelectAll: selectAll(); break;
        // Any other result, such as the 0 JUCE reports when the menu is dismissed, does nothing.
        default: break;
    }
}

void QMXTextEditor::showContextMenu()
{
    PopupMenu::dismissAllActiveMenus();
    const auto options = PopupMenu::Options()
                             .withTargetComponent (this)
                             .withMousePosition()
                             .withMinimumNumColumns (1)
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (22);
    // The menu returns at once and answers later, when the editor may be gone; the safe pointer is
    // then null and the result is dropped.
    buildContextMenu().showMenuAsync (options,
                                      [safe = Component::SafePointer<QMXTextEditor> (this)] (int result)
                                      {
                                          if (safe != nullptr)
                                              safe->performMenuResult (result);
                                      });
}

// ---- focus and animation ----

void QMXTextEditor::focusGained (FocusChangeType)
{
    // Here the caret ends up behind the last character, so a long text shows its end.
    if (selectAllOnFocus)
        collapseAndExtend (0, mText.length());
    mPainter->resetBlink();
    rebuildPainterData();
    // Asks the next updateAnimations call for a repaint.
    mChanged = true;
}

void QMXTextEditor::focusLost (FocusChangeType)
{
    mUnderlines.clear();
    mAnchorMode = 0;
    // Going back to 0 scrolls the text to its beginning, which an unfocused field shows.
    mCaret = 0;
    mSelection = {};
    mPainter->resetBlink();
    rebuildPainterData();
    mChanged = true;
}

bool QMXTextEditor::updateAnimations (bool force)
{
    // The flag is taken and cleared before the test, so a request set by a focus change is used
    // once. It starts as true, which gives a new field its first repaint without focus.
    const bool changed = mChanged.exchange (false);
    if (! hasKeyboardFocus (false) && ! changed && ! force)
        return false;
    updateCaretPainterData();
    // A focused field repaints on every call, and this drives the blink, which advances per
    // painted frame.
    markNeedsRepaint();
    return true;
}

// ---- painter ----

QMXTextEditor::Painter::Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold) : mScaffold (scaffold) {}

void QMXTextEditor::Painter::paint (QMXCanvas* canvas)
{
    // Locking holds the scaffold for the whole draw; once it is gone there are no colours to ask
    // for and nothing is painted.
    const auto scaffold = mScaffold.lock();
    const auto* data = mData.read();
    if (canvas == nullptr || scaffold == nullptr || data == nullptr)
        return;
    const bool focused = scaffold->mFocusState == 1;
    const auto frame = QMXRect { data->frame.left + 1.0f, data->frame.top + 1.0f, data->frame.right - 1.0f, data->frame.bottom - 1.0f };

    QMXPaint fill (scaffold->getColour (backgroundColourId));
    fill.setAntiAlias (true);
    canvas->drawRoundRect (frame, 2.0f, fill);

    QMXPaint shade (0xbf000000u);
    shade.setAntiAlias (true);
    shade.setStyle (QMXPaintStyle::stroke);
    shade.setStrokeWidth (0.0f);
    shade.setMaskFilter (QMXMaskFilter::makeBlur (QMXBlurStyle::normal, QMXMaskFilter::radiusToSigma (2.0f)));
    canvas->drawRoundRect (frame, 2.0f, shade);

    QMXPaint outline (scaffold->getColour (focused ? focusedOutlineColourId : outlineColourId));
    outline.setAntiAlias (true);
    outline.setStyle (QMXPaintStyle::stroke);
    outline.setStrokeWidth (focused ? 2.0f : 1.0f);
    canvas->drawRoundRect (frame, 2.0f, outline);

    canvas->save();
    // Scrolled text can start left of the frame or run past its right edge, so it is clipped; save
    // and restore limit the clip to the text.
    canvas->clipRoundRect (frame, 2.0f, QMXClipOp::intersect, true);
    if (const auto paragraph = mParagraph.load())
        if (const auto record = paragraph->getRecord())
            record->paint (*canvas, data->textX, data->textY);
    canvas->restore();

    const auto textColour = scaffold->getColour (textColourId);
    if (! data->selection.isEmpty())
    {
        // The highlight goes on top of the text, so its colour needs some transparency for the
        // selected text to stay readable.
        QMXPaint selection (scaffold->getColour (highlightColourId));
        selection.setAntiAlias (true);
        canvas->drawRect (data->selection, selection);
    }
    if (! data->underline.isEmpty())
    {
        QMXPaint underline (textColour);
        underline.setAntiAlias (true);
        canvas->drawPath (data->underline, underline);
    }

    if (focused && data->caretVisible)
    {
        // Taking the reset flag restarts the phase at 0, in the visible half. Otherwise each frame
        // adds 1/66 and the floor keeps the phase below 1, so the caret shows for about 33 frames
        // and hides for as many.
        if (mBlinkReset.exchange (false))
            mBlinkPhase = 0.0f;
        else
        {
            mBlinkPhase += 1.0f / blinkFrames;
            mBlinkPhase -= std::floor (mBlinkPhase);
        }
        // Clearing the top byte leaves the colour fully transparent in the hidden half.
        QMXPaint caret (mBlinkPhase <= 0.5f ? textColour : textColour & 0x00ffffffu);
        caret.setAntiAlias (true);
        canvas->drawRect (data->caret, caret);
    }
}
} // namespace juce
