// The text field: keys, selection, text-input target, scrolling, painter data and bad input.
#include "gui/textedit/QMXComponentWithLabel.h"
#include "gui/textedit/QMXTextEditor.h"
#include "MouseEvents.h"
#include "support/TextTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

using juce::KeyPress;
using juce::ModifierKeys;

namespace
{
constexpr int shift = ModifierKeys::shiftModifier;
constexpr int ctrl = ModifierKeys::ctrlModifier;
constexpr int alt = ModifierKeys::altModifier;

// Gives each test a 200 by 24 editor, a clipboard held in a string and a counter of textChanged
// signals, so no test touches the system clipboard.
struct Editor : ::testing::Test
{
    Editor()
    {
        juce::QMXTextEditor::setClipboard ([this] { return clipboard; }, [this] (const juce::String& s) { clipboard = s; });
        editor.setSize (200, 24);
        editor.textChanged.connect (&counter, &Counter::bump);
    }
    // The clipboard functions are set through the class, not through this editor, and capture this
    // fixture. They are replaced with empty ones here so that they cannot outlive the string they
    // use.
    ~Editor() override { juce::QMXTextEditor::setClipboard ({}, {}); }

    struct Counter : QMXSignals::Trackable
    {
        void bump() { ++count; }
        int count = 0;
    };

    // Puts the editor in a known state: new text, no selection left from earlier steps, and the
    // caret moved without extending a selection. Tests that count signals clear the counter after
    // this call.
    void start (const juce::String& text, int caret)
    {
        editor.setText (text);
        editor.resetCaretAndSelection();
        editor.moveCaret (caret, false);
    }

    // Declared first, so JUCE is running before the editor is constructed and until after it is
    // destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::String clipboard;
    juce::QMXTextEditor editor;
    Counter counter;
};

// The character stays 0 for shortcuts and navigation keys, while typed() sets it to the letter, as
// a real key press that enters text would.
KeyPress key (int code, int mods = 0, juce::juce_wchar character = 0) { return KeyPress (code, ModifierKeys (mods), character); }
KeyPress typed (juce::juce_wchar c) { return KeyPress (static_cast<int> (c), ModifierKeys(), c); }
} // namespace

TEST_F (Editor, KeySequenceTable)
{
    // One row of the table: a starting state, the keys to press and the state expected afterwards.
    // The handled list needs an entry for each key, because the loop indexes both lists together.
    // Selection and caret count characters, not UTF-8 bytes.
    struct Case
    {
        const char* name;
        const char* text;
        int caret;
        bool readOnly;
        std::vector<KeyPress> keys;
        std::vector<bool> handled;
        const char* result;
        int selStart, selEnd, caretAfter;
        int changes;
        const char* clipboardAfter;
    };
    // Shift moves the caret while the other end stays fixed: from 5, three lefts select 2 to 5,
    // then four rights cross the fixed end and select 5 to 6. Backspace at the start and delete at
    // the end signal a change although the text stays the same. Word right from 4 stops at 7,
    // before the space, while word left from 10 stops at 8, the start of its word. The literal
    // with the ü is split because the hex escape would otherwise swallow the letters b and c.
    const Case cases[] = {
        { "shift left three times", "abcdefgh", 5, false, { key (KeyPress::leftKey, shift), key (KeyPress::leftKey, shift), key (KeyPress::leftKey, shift) },
          { true, true, true }, "abcdefgh", 2, 5, 2, 0, "" },
        { "then shift right four times", "abcdefgh", 5, false,
          { key (KeyPress::leftKey, shift), key (KeyPress::leftKey, shift), key (KeyPress::leftKey, shift), key (KeyPress::rightKey, shift),
            key (KeyPress::rightKey, shift), key (KeyPress::rightKey, shift), key (KeyPress::rightKey, shift) },
          { true, true, true, true, true, true, true }, "abcdefgh", 5, 6, 6, 0, "" },
        { "left collapses to the selection start", "abcdefgh", 5, false, { key (KeyPress::leftKey, shift), key (KeyPress::leftKey, shift), key (KeyPress::leftKey) },
          { true, true, true }, "abcdefgh", 3, 3, 3, 0, "" },
        { "backspace at 0 still signals", "abc", 0, false, { key (KeyPress::backspaceKey) }, { true }, "abc", 0, 0, 0, 1, "" },
        { "backspace deletes before the caret", "abc", 2, false, { key (KeyPress::backspaceKey) }, { true }, "ac", 1, 1, 1, 1, "" },
        { "delete at the end changes nothing", "abc", 3, false, { key (KeyPress::deleteKey) }, { true }, "abc", 3, 3, 3, 1, "" },
        { "shift return is not handled", "abc", 1, false, { key (KeyPress::returnKey, shift, '\r') }, { false }, "abc", 1, 1, 1, 0, "" },
        { "return is consumed", "abc", 1, false, { key (KeyPress::returnKey, 0, '\r') }, { true }, "abc", 1, 1, 1, 0, "" },
        { "typing inserts", "abc", 1, false, { typed ('X'), typed (0x00fc) }, { true, true }, "aX\xc3\xbc" "bc", 3, 3, 3, 2, "" },
        { "ctrl+z and ctrl+y go to the parent", "abc", 1, false, { key ('z', ctrl), key ('Y', ctrl) }, { false, false }, "abc", 1, 1, 1, 0, "" },
        { "ctrl+a then ctrl+x cuts all", "abc", 1, false, { key ('a', ctrl), key ('x', ctrl) }, { true, true }, "", 0, 0, 0, 1, "abc" },
        { "home and end with shift", "abcdef", 3, false, { key (KeyPress::homeKey, shift) }, { true }, "abcdef", 0, 3, 0, 0, "" },
        { "ctrl+alt+home is not a move", "abcdef", 3, false, { key (KeyPress::homeKey, ctrl | alt) }, { false }, "abcdef", 3, 3, 3, 0, "" },
        { "word left", "one two three", 10, false, { key (KeyPress::leftKey, ctrl) }, { true }, "one two three", 8, 8, 8, 0, "" },
        { "word right", "one two three", 4, false, { key (KeyPress::rightKey, alt) }, { true }, "one two three", 7, 7, 7, 0, "" },
        { "read-only copies and selects all only", "abc", 1, true,
          { key ('a', ctrl), key ('c', ctrl), key (KeyPress::backspaceKey), key ('v', ctrl), typed ('q'), key (KeyPress::leftKey),
            key (KeyPress::insertKey, ctrl) },
          { true, true, false, false, false, false, false }, "abc", 0, 3, 0, 0, "abc" },
        { "shift+insert pastes trimmed text", "ab", 1, false, { key (KeyPress::insertKey, shift) }, { true }, "aclipb", 5, 5, 5, 1, "  clip  " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The paste row is found by its name, so renaming it in the table means renaming it here
        // too. The other rows start with an empty clipboard.
        clipboard = c.name == std::string ("shift+insert pastes trimmed text") ? "  clip  " : "";
        // The editor is shared by all rows, so the flag from a read-only row is cleared before the
        // next text is set, and the row's own flag is applied afterwards.
        editor.readOnly = false;
        start (juce::String::fromUTF8 (c.text), c.caret);
        editor.readOnly = c.readOnly;
        // Cleared after the setup, so that the count covers the key presses alone.
        counter.count = 0;
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ (editor.keyPressed (c.keys[i]), c.handled[i]) << "key " << i;
        EXPECT_EQ (editor.getText().toStdString(), c.result);
        EXPECT_EQ (editor.getSelection(), juce::Range<int> (c.selStart, c.selEnd));
        EXPECT_EQ (editor.getCaretPosition(), c.caretAfter);
        EXPECT_EQ (counter.count, c.changes);
        EXPECT_EQ (clipboard.toStdString(), c.clipboardAfter);
    }
}

TEST_F (Editor, ReadOnlyShowsNoCaretAndItsMenuFollows)
{
    start ("Preset A", 2);
    // Maps each item's ID to its enabled state. Separators are skipped because they are not
    // commands, and the map makes the comparison independent of the menu's order.
    auto enabledOf = [] (juce::PopupMenu menu)
    {
        std::map<int, bool> enabled;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                enabled[it.getItem().itemID] = it.getItem().isEnabled;
        return enabled;
    };
    auto menu = enabledOf (editor.buildContextMenu());
    // Nothing is selected yet, so copy (4100) is disabled. Delete (4098) and cut (4099) are
    // enabled all the same: they depend on the field being editable, not on a selection.
    EXPECT_EQ (menu, (std::map<int, bool> { { 4098, true }, { 4099, true }, { 4100, false }, { 4101, true }, { 4102, true } }));

    editor.setReadOnly (true);
    EXPECT_FALSE (editor.isTextInputActive());
    EXPECT_FALSE (editor.getPainter()->getData().getStaged().caretVisible);
    menu = enabledOf (editor.buildContextMenu());
    EXPECT_EQ (menu, (std::map<int, bool> { { 4098, false }, { 4099, false }, { 4100, false }, { 4101, false }, { 4102, true } }));
    // Copying needs a selection but not an editable field, so selecting the text is enough to
    // enable 4100 in read-only mode.
    editor.selectAll();
    menu = enabledOf (editor.buildContextMenu());
    EXPECT_TRUE (menu[4100]);

    // the menu's results: copy works, delete does nothing while read-only
    editor.performMenuResult (4100);
    EXPECT_EQ (clipboard, "Preset A");
    editor.performMenuResult (4098);
    EXPECT_EQ (editor.getText(), "Preset A");
    editor.setReadOnly (false);
    // The selection made by selectAll is still there, so cutting empties the field, and 4101 then
    // pastes the same text back from the clipboard string.
    editor.performMenuResult (4099);
    EXPECT_EQ (editor.getText(), "");
    editor.performMenuResult (4101);
    EXPECT_EQ (editor.getText(), "Preset A");
}

TEST_F (Editor, SelectAllOnFocusSelectsEverythingAndIgnoresClicks)
{
    start (juce::String::fromUTF8 ("Grüße"), 0);
    editor.selectAllOnFocus = true;
    editor.focusGained (juce::Component::focusChangedByTabKey);
    // The range counts characters: "Grüße" is 5 of them, though 7 bytes in UTF-8.
    EXPECT_EQ (editor.getSelection(), juce::Range<int> (0, 5));
    EXPECT_EQ (editor.getCaretPosition(), 5);

    const auto press = kyr::menus::test::mouseEvent (editor, { 10.0f, 10.0f });
    // With selectAllOnFocus set, a press and release must leave the selection alone. Otherwise the
    // click that brings the focus would undo the selection at once.
    editor.mouseDown (press);
    editor.mouseUp (press);
    EXPECT_EQ (editor.getSelection(), juce::Range<int> (0, 5));

    editor.selectAllOnFocus = false;
    // The same press with the flag off places the caret and drops the selection, which shows that
    // the flag made the difference.
    editor.mouseDown (press);
    EXPECT_TRUE (editor.getSelection().isEmpty());
}

TEST_F (Editor, ClicksPlaceTheCaretAndDoubleAndTripleClicksSelect)
{
    using kyr::menus::test::mouseEvent;
    start ("one two three", 0);
    const auto record = editor.getParagraph()->getRecord();
    // a point inside "two", just right of the left edge of its middle letter, in the component's coordinates
    const auto box = record->characterBoxes()[5];
    // Character boxes are relative to the text, so the text offset and the border are added to
    // reach component coordinates. A quarter of the way into the letter is nearer its left edge,
    // so the hit gives index 5 and not 6.
    const juce::Point<float> inTwo (box.left + box.width() * 0.25f + editor.getTextX() + editor.getBorder(),
                                    (box.top + box.bottom) * 0.5f + editor.getTextY() + editor.getBorder());
    EXPECT_EQ (editor.getCharIndexForPoint (inTwo.roundToInt()), 5);

    editor.mouseDown (mouseEvent (editor, inTwo));
    EXPECT_EQ (editor.getCaretPosition(), 5);
    // The point lies far to the right of the text, so the index stops at the text length, 13.
    // Shift keeps the caret's old place, 5, as the other end.
    editor.mouseDown (mouseEvent (editor, { 1000.0f, 10.0f }, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (editor.getSelection(), juce::Range<int> (5, 13));

    // The click count inside the event picks the selection: 2 takes the word, 4 to 7, and 3 takes
    // the whole text. In both cases the caret goes to the start of the selection, not its end.
    editor.mouseDoubleClick (mouseEvent (editor, inTwo, {}, 2));
    EXPECT_EQ (editor.getSelection(), juce::Range<int> (4, 7));
    EXPECT_EQ (editor.getCaretPosition(), 4);

    editor.mouseDoubleClick (mouseEvent (editor, inTwo, {}, 3));
    EXPECT_EQ (editor.getSelection(), juce::Range<int> (0, 13));
    EXPECT_EQ (editor.getCaretPosition(), 0);
}

TEST_F (Editor, MultibyteTextKeepsCodePointIndices)
{
    start (juce::String::fromUTF8 ("Grüße"), 5);
    EXPECT_EQ (editor.getTotalNumChars(), 5);
    // Two steps left from 5 select 3 to 5, the characters "ße". Steps counted in bytes would split
    // the ß, which takes two.
    editor.keyPressed (key (KeyPress::leftKey, shift));
    editor.keyPressed (key (KeyPress::leftKey, shift));
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (3, 5));
    EXPECT_EQ (editor.getTextInRange ({ 3, 5 }), juce::String::fromUTF8 ("ße"));
    editor.keyPressed (key (KeyPress::backspaceKey));
    EXPECT_EQ (editor.getText(), juce::String::fromUTF8 ("Grü"));
    EXPECT_EQ (editor.getCaretPosition(), 3);
    // the caret sits after the ü: one box per code point in the paragraph
    ASSERT_NE (editor.getParagraph()->getRecord(), nullptr);
    EXPECT_EQ (editor.getParagraph()->getRecord()->getCharacterCount(), 3);
    const auto caret = editor.getPainter()->getData().getStaged().caret;
    // The caret at index 3 has no box of its own, so its place is the right edge of the box before
    // it, index 2, moved by the text offset.
    EXPECT_FLOAT_EQ (caret.left, editor.getTextX() + editor.getParagraph()->getRecord()->characterBoxes()[2].right);
}

TEST_F (Editor, PlaceholderShowsInItsColourAfterFocusLoss)
{
    editor.setPlaceholderText ("Preset name", 0x80ff0000u);
    start ("x", 1);
    editor.keyPressed (key (KeyPress::backspaceKey));
    // The field is empty after the backspace, so losing the focus brings up the placeholder. The
    // caret stays at 0, since the placeholder is shown but is not text the caret can move through.
    editor.focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_EQ (editor.getDisplayText(), "Preset name");
    EXPECT_EQ (editor.getDisplayColour(), 0x80ff0000u);
    EXPECT_EQ (editor.getCaretPosition(), 0);
    // the paragraph carries the placeholder in that colour
    const auto record = editor.getPainter()->getParagraph()->getRecord();
    ASSERT_NE (record, nullptr);
    // The painter's paragraph now holds the 11 characters of "Preset name", so the placeholder is
    // laid out like ordinary text, with its colour stored in the paragraph's colour runs.
    EXPECT_EQ (record->getCharacterCount(), 11);
    ASSERT_FALSE (record->colourRuns().empty());
    EXPECT_EQ (record->colourRuns().front().colour, 0x80ff0000u);

    editor.setText ("typed");
    EXPECT_EQ (editor.getDisplayText(), "typed");
    // Real text drops the placeholder's colour and uses the one the component has set for this
    // colour ID.
    EXPECT_EQ (editor.getDisplayColour(), editor.getColour (0x1000201));
}

TEST_F (Editor, ScrollingKeepsTheCaretAtTheRightLimitAndHomeReturns)
{
    start ("", 0);
    for (int i = 0; i < 60; ++i)
        editor.keyPressed (typed ('W'));
    // The rightmost place the caret may take: the width without both borders, less a margin of 7,
    // the same margin at which the text starts on the left.
    const float limit = 200.0f - 2.0f * editor.getBorder() - 7.0f;
    const auto& data = editor.getPainter()->getData().getStaged();
    EXPECT_FLOAT_EQ (data.caret.left, limit);
    // Sixty wide letters do not fit, so the text offset turns negative and the text slides left
    // under a caret that stays at the limit.
    EXPECT_LT (editor.getTextX(), 0.0f);
    editor.keyPressed (key (KeyPress::homeKey));
    EXPECT_FLOAT_EQ (editor.getTextX(), 7.0f);
    EXPECT_FLOAT_EQ (editor.getPainter()->getData().getStaged().caret.left, 7.0f);
    editor.keyPressed (key (KeyPress::endKey));
    EXPECT_FLOAT_EQ (editor.getPainter()->getData().getStaged().caret.left, limit);
}

TEST_F (Editor, CaretRectangleAndFrameFollowTheLayout)
{
    start ("abc", 0);
    const auto& data = editor.getPainter()->getData().getStaged();
    // These rectangles are left, top, right, bottom: the frame is inset by 2 on each side, giving
    // 200 - 2 = 198 and 24 - 2 = 22.
    EXPECT_EQ (data.frame, (kyr::canvas::QMXRect { 2, 2, 198, 22 }));
    EXPECT_EQ (data.caret, (kyr::canvas::QMXRect { 7, 5, 9, 24 - 2 - 6 + 3 }));
    EXPECT_TRUE (data.caretVisible);
    // Index 99 is past the three characters and still gives a usable rectangle, the same as the
    // caret's at 0. JUCE writes it as x, y, width, height, so 7 to 9 and 5 to 19 become a width of
    // 2 and a height of 14.
    EXPECT_EQ (editor.getCaretRectangleForCharIndex (99), juce::Rectangle<int> (7, 5, 2, 14));
    // A selection replaces the caret: once there is one, the staged data hides the caret and
    // carries selection rectangles.
    editor.selectAll();
    EXPECT_FALSE (editor.getPainter()->getData().getStaged().caretVisible);
    EXPECT_FALSE (editor.getPainter()->getData().getStaged().selection.isEmpty());
}

TEST_F (Editor, ImeUnderlinesBecomePainterRectangles)
{
    start ("abcdef", 0);
    // The end of a range is exclusive, so this underlines "bc" and "ef" and leaves a gap at "d".
    editor.setTemporaryUnderlining ({ juce::Range<int> (1, 3), juce::Range<int> (4, 6) });
    const auto& path = editor.getPainter()->getData().getStaged().underline;
    ASSERT_FALSE (path.isEmpty());
    const auto b = path.getBounds();
    const auto record = editor.getParagraph()->getRecord();
    const auto first = record->getRectsForRange (1, 3).front();
    const auto second = record->getRectsForRange (4, 6).front();
    // The bounds enclose both underlines, so the left edge comes from the first range and the
    // right edge from the second. The lines are 2 high and end at the bottom of the character
    // boxes.
    EXPECT_FLOAT_EQ (b.left, first.left + editor.getTextX());
    EXPECT_FLOAT_EQ (b.right, second.right + editor.getTextX());
    EXPECT_FLOAT_EQ (b.bottom, first.bottom + editor.getTextY());
    EXPECT_FLOAT_EQ (b.top, first.bottom - 2.0f + editor.getTextY());
    // Losing the focus ends the composition, so its underlines must not stay behind in the
    // painter's data.
    editor.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_TRUE (editor.getPainter()->getData().getStaged().underline.isEmpty());
}

TEST_F (Editor, PainterBlinksOverSixtySixFramesWhileFocused)
{
    start ("abc", 1);
    editor.getScaffold()->mFocusState = 1;
    auto surface = kyr::gui::test::makeSurface (200, 24);
    editor.updateAnimations (true);
    // Paints one frame on a cleared surface and looks for an opaque white pixel at the caret's
    // left edge. Row 12 lies inside the caret, which spans 5 to 19. Painting is what advances the
    // blink, so every call also moves the phase on by one frame.
    auto caretInk = [&]
    {
        surface->getCanvas()->clear (0);
        editor.getPainter()->paint (surface->getCanvas());
        const auto& c = editor.getPainter()->getData().getStaged().caret;
        return static_cast<int> (surface->getPixel (static_cast<int> (c.left), 12) >> 24) == 255
               && ((surface->getPixel (static_cast<int> (c.left), 12) & 0xffffff) == 0xffffff);
    };
    // the blink reset from the caret move starts the phase at 0: visible for the first half
    int visible = 0;
    for (int frame = 0; frame < 66; ++frame)
        visible += caretInk() ? 1 : 0;
    // The half-way phase still counts as visible, so frames 0 to 33 show the caret: 34 of 66, not
    // 33.
    EXPECT_EQ (visible, 34); // phases 0, 1/66 .. 33/66
    // After 66 paints the cycle is back at its start, where the caret was visible, so its absence
    // now comes from the lost focus and not from the blink.
    editor.getScaffold()->mFocusState = 0;
    EXPECT_FALSE (caretInk());
}

TEST_F (Editor, LabelledEditorLayout)
{
    juce::QMXTextEditorWithLabel labelled (200, 24, "Name", 100, 8, 4, true);
    // The width is label, gap and editor, 100 + 8 + 200 = 308, and the height is the editor plus
    // the margin above and below, 24 + 2 * 4 = 32. The editor therefore starts at x = 108, y = 4,
    // level with the label.
    EXPECT_EQ (labelled.getWidth(), 308);
    EXPECT_EQ (labelled.getHeight(), 32);
    EXPECT_EQ (labelled.getEditor().getBounds(), juce::Rectangle<int> (108, 4, 200, 24));
    EXPECT_EQ (labelled.getEditor().getTextStyle().size, 18.0f);
    EXPECT_EQ (labelled.getEditor().getTextStyle().fontId, 0);
    EXPECT_EQ (labelled.getPainter()->getLabelArea(), juce::Rectangle<int> (0, 4, 100, 24));
    auto surface = kyr::gui::test::makeSurface (308, 32);
    labelled.getPainter()->paint (surface->getCanvas());
    EXPECT_GT (kyr::gui::test::inkedPixels (*surface), 30);
}

TEST_F (Editor, BadInputNeverBreaksTheLayoutOrTheCaret)
{
    start ("", 0);
    // invalid UTF-8, control characters, a lone surrogate's bytes
    const char invalid[] = { 'a', static_cast<char> (0xff), static_cast<char> (0xc3), 'b', static_cast<char> (0xed),
                             static_cast<char> (0xa0), static_cast<char> (0x80), '\n', '\t', '\x01', 'c', 0 };
    editor.insertTextAtCaret (juce::String::fromUTF8 (invalid));
    EXPECT_EQ (editor.getCaretPosition(), editor.getTotalNumChars());
    for (auto p = editor.getText().getCharPointer(); ! p.isEmpty();)
        EXPECT_GE (static_cast<int> (p.getAndAdvance()), 32);
    ASSERT_NE (editor.getParagraph()->getRecord(), nullptr);
    // The newline in the input must not survive as a line break, since the field shows a single
    // line.
    EXPECT_EQ (editor.getParagraph()->getRecord()->lines().size(), 1u);
    // one box per character of the text: the caret arithmetic and the layout count alike
    EXPECT_EQ (editor.getParagraph()->getRecord()->getCharacterCount(), editor.getTotalNumChars());
    // setText takes outside text (names read from files) through the same cleaning
    editor.setText (juce::String::fromUTF8 (invalid) + juce::String::charToString (0xdfff));
    // The text now also ends in an unpaired surrogate. Counts that differ would put the caret on
    // the wrong box or past the last one.
    EXPECT_EQ (editor.getParagraph()->getRecord()->getCharacterCount(), editor.getTotalNumChars());
    editor.moveCaret (editor.getTotalNumChars(), false);
    // Word moves scan the cleaned text in both directions from its end, where a wrong count would
    // first take the caret out of range.
    editor.keyPressed (key (KeyPress::leftKey, ctrl));
    editor.keyPressed (key (KeyPress::rightKey, ctrl | shift));
    // Both ends are out of range on purpose, and the selection must be cut back to 0 and the text
    // length.
    editor.setHighlightedRegion ({ -5, 1000 });
    EXPECT_LE (editor.getSelection().getEnd(), editor.getTotalNumChars());
    EXPECT_GE (editor.getSelection().getStart(), 0);

    // a 100,000-character paste lays out in reasonable time and the caret lands at its end
    clipboard = juce::String::repeatedString ("x\x01y ", 25000);
    // Selecting everything makes the paste replace the old text, so the counts below are those of
    // the paste alone.
    editor.selectAll();
    const auto before = std::chrono::steady_clock::now();
    editor.paste();
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - before).count();
    EXPECT_LT (seconds, 20.0);
    // Four characters repeated 25,000 times, less the trimmed space, make 99,999. The control
    // character is therefore replaced by one other character and not dropped, which would leave
    // about 75,000.
    EXPECT_EQ (editor.getTotalNumChars(), 99999); // the trailing space is trimmed
    EXPECT_EQ (editor.getCaretPosition(), 99999);
    const auto& data = editor.getPainter()->getData().getStaged();
    EXPECT_TRUE (data.caret.isFinite());
    // The caret is at the same right limit as in the scrolling test, even with a text offset this
    // large.
    EXPECT_FLOAT_EQ (data.caret.left, 200.0f - 2.0f * editor.getBorder() - 7.0f);
    auto surface = kyr::gui::test::makeSurface (200, 24);
    editor.getPainter()->paint (surface->getCanvas());

    // an all-space clipboard inserts nothing
    clipboard = "   \t ";
    // The large paste has already signalled a change, so the counter starts again. Trimming leaves
    // nothing to insert, and paste must then send no textChanged at all.
    counter.count = 0;
    editor.paste();
    EXPECT_EQ (counter.count, 0);
}
