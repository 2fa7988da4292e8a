// The preset browser: section sizes, drag positions and drops, keys, the row menu, selection by press,
// reloading on show, and hostile preset texts.
#include "editor/browser/QMXPresetView.h"
#include "editor/browser/QMXPresetModalSettings.h"
#include "tests/browser/BrowserFixture.h"
#include "tests/gui/support/TextTestSupport.h"

#include <optional>

namespace
{
using namespace browsertest;
using juce::QMXHeaderElement;
using juce::QMXPresetView;

// what the panel asked for
struct ViewLog : QMXSignals::Trackable
{
    // The log is a Trackable, so a connection ends when either the log or the view dies. A test
    // may therefore destroy the view first and keep reading what was recorded.
    void connectTo (QMXPresetView& view)
    {
        view.mCloseRequested.connect (this, &ViewLog::closed);
        view.mDialogRequested.connect (this, &ViewLog::dialog);
        view.mMenuShown.connect (this, &ViewLog::menu);
    }
    void closed() { ++closes; }
    // The settings arrive by value and are stored as a copy, so a test can inspect a request long
    // after the signal has returned.
    void dialog (juce::QMXModalViewer::ModalSettings s) { dialogs.push_back (s); }
    void menu (bool shown) { menus.push_back (shown); }
    int closes = 0;
    std::vector<juce::QMXModalViewer::ModalSettings> dialogs;
    std::vector<bool> menus;
};

// a mouse event on the component: y positions in its coordinates
juce::MouseEvent mouseEvent (juce::Component& on, float y, float downY, bool dragged, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    // One time stamp serves as both event time and press time, so the event carries no hold
    // duration. The component is also both target and originator, which means a y value needs no
    // conversion.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 4.0f, y }, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &on, &on, now,
                             { 4.0f, downY }, now, 1, dragged);
}

// The base constructor has already written both files, loaded them and applied the current preset
// before the view is built, so every test starts from the same six presets with F1 current and
// unmodified.
class PresetBrowser : public ControllerFixture
{
protected:
    PresetBrowser()
    {
        // The view comes before the log because connectTo needs its signals. Connecting last also
        // keeps anything emitted during construction and the first layout out of the log.
        view = std::make_unique<QMXPresetView> (controller);
        view->setBounds (0, 0, 404, 376);
        log.connectTo (*view);
    }
    // The menu shower is static and outlives the test, while the one installed below captures
    // locals of its test body by reference. Those locals are gone by now, so the empty function
    // keeps a later test from calling into them.
    ~PresetBrowser() override { QMXPresetView::setMenuShower ({}); }

    // Looks the header up in the present list on each call. A rebuild replaces the list, so a
    // header or row reference taken before drainMessages must not be used after it; call this
    // again instead. A missing section makes at() throw.
    QMXHeaderElement& header (std::size_t i) const { return *view->getList()->getHeaders().at (i); }
    // The index is flat across sections: 0 to 2 are the user presets, 3 and 4 are Factory A, 5 is
    // Factory B.
    void select (unsigned index) { controller->selectPreset (index, 0, true); }

    std::unique_ptr<QMXPresetView> view;
    // Declared after the view, so it is destroyed first and disconnects from signals that still
    // exist. When a test resets the view early, the dying signals end the connections instead.
    ViewLog log;
};

TEST_F (PresetBrowser, ListsSectionsUserFirstWithTheCurrentSectionOpen)
{
    // The flat order is asserted rather than expected, because every index below depends on it.
    ASSERT_EQ (names(), (std::vector<std::string> { "U1", "U2", "U3", "F1", "F2", "F3" }));
    ASSERT_EQ (view->getList()->getHeaders().size(), 3u);
    EXPECT_FALSE (header (0).isFactory());
    EXPECT_TRUE (header (1).isFactory());
    // Three user presets come first, so F1 has flat index 3. That places the current preset in
    // section 1, which is why that section alone is expected open of the two checked here.
    EXPECT_EQ (controller->getCurrentIndex(), 3u);
    EXPECT_FALSE (header (0).isOpen());
    EXPECT_TRUE (header (1).isOpen());
    EXPECT_EQ (header (1).getFirstPresetIndex(), 3u);
    // only the user section carries the drag overlay
    EXPECT_EQ (header (0).getDragOverlay().getParentComponent(), &header (0));
    EXPECT_EQ (header (1).getDragOverlay().getParentComponent(), nullptr);
}

TEST_F (PresetBrowser, AClosedSectionIsTwentyOnePixelsAndAnOpenOneTwentyTwoPlusItsRows)
{
    // Row heights depend on the measured text, so the expected section height is summed from the
    // rows instead of being written as a number.
    const auto rowsHeight = [] (const QMXHeaderElement& h)
    {
        int sum = 0;
        for (const auto& row : h.getRows())
            sum += row->getHeight();
        return sum;
    };
    EXPECT_EQ (header (0).getHeight(), 21);
    EXPECT_EQ (header (1).getHeight(), 22 + rowsHeight (header (1)));
    // Keeps the equality above from passing with rows that were never laid out: two rows of zero
    // height would also satisfy 22 + 0.
    EXPECT_GT (rowsHeight (header (1)), 2 * 14);

    header (0).toggleOpen();
    // The open state is checked in the controller as well as in the header, since toggling has to
    // reach the section data and not just the widget.
    EXPECT_TRUE (controller->getSections()[0].opened);
    EXPECT_EQ (header (0).getHeight(), 22 + rowsHeight (header (0)));
    // The first header starts at 0, so the second one's top equals the first one's height: opening
    // a section pushes the later ones down with no gap.
    EXPECT_EQ (header (1).getY(), header (0).getHeight());
    EXPECT_EQ (view->getList()->getHeight(), header (0).getHeight() + header (1).getHeight() + header (2).getHeight());

    // a press on the title bar closes it again; the rows hide
    header (0).mouseDown (mouseEvent (header (0), 10.0f, 10.0f, false));
    EXPECT_FALSE (controller->getSections()[0].opened);
    EXPECT_EQ (header (0).getHeight(), 21);
    EXPECT_FALSE (header (0).getRows()[0]->isVisible());
    EXPECT_EQ (header (0).getToggle().getSelectedIndex(), 0u);
}

TEST_F (PresetBrowser, RowsWrapLongTextAndKeepClearOfTheScrollBarGutter)
{
    // The user section starts closed because the current preset belongs to Factory A.
    header (0).toggleOpen();
    const auto& plain = *header (0).getRows()[1];  // "U2", no note
    const auto& noted = *header (0).getRows()[0];  // "U1 — first"
    EXPECT_EQ (plain.getHeight(), plain.getTextHeight() + 3);
    // Equal heights show that the short note shares the name's line instead of adding one.
    EXPECT_EQ (noted.getHeight(), plain.getHeight());
    ASSERT_NE (plain.getPainter()->text.load(), nullptr);
    // the layout width leaves the 8-pixel bar and the 32-pixel gutter free
    EXPECT_LE (plain.getPainter()->text.load()->getLongestLine(), 404.0f - 8.0f - 32.0f);
    // Pins the 8 used in the width above: 404 - 8 - 32 leaves 364 pixels for text. A different
    // default scroll bar width would make that sum wrong.
    EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().getDefaultScrollbarWidth(), 8);
}

TEST_F (PresetBrowser, DropPositionFollowsTheDraggedRowsMovedTop)
{
    header (0).toggleOpen();
    auto& overlay = header (0).getDragOverlay();
    // The height of the first row stands for all three in the table below, which works because a
    // row with a short note is as tall as one without.
    const int h = header (0).getRows()[0]->getHeight();
    ASSERT_GT (h, 4);
    struct Case
    {
        unsigned row;
        int offset;
        // Empty means that no drop may happen. Otherwise it is the gap to insert at, counted while
        // the dragged row is still in place: row 0 moved down by h gives 2, the gap before U3, so
        // the order becomes U2, U1, U3.
        std::optional<unsigned> position;
    };
    // Offsets are pixels from the row's resting place, positive downwards, and are expressed in h
    // so that the table holds for any font size. A row's own two gaps, its index and its index +
    // 1, count as no move.
    const Case cases[] {
        { 0, 0, std::nullopt },         // over itself
        { 0, h / 2, std::nullopt },     // just below itself moves nothing
        { 0, h, 2u },                   // below the next row
        { 0, 2 * h, 3u },               // after the last row, over the lower half of it
        { 0, 3 * h + 10, std::nullopt }, // below every row's middle: cancelled
        { 2, -h, 1u },
        { 2, -2 * h, 0u },
        { 1, -1, std::nullopt },        // just above itself
        { 1, -h, 0u },
        { 1, h, 3u },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (overlay.startDrag (c.row));
        overlay.setOffset (c.offset);
        const auto position = overlay.dropPosition();
        EXPECT_EQ (position.isValid(), c.position.has_value()) << c.row << " " << c.offset;
        // A failed EXPECT does not stop the test, so both sides are checked before either value is
        // read.
        if (position && c.position)
        {
            EXPECT_EQ (position.get(), *c.position) << c.row << " " << c.offset;
        }
        overlay.updateMarker();
        EXPECT_EQ (overlay.getPainter()->markerVisible.load(), c.position.has_value());
        // Position 3 lies after the last row, so there is no row whose top could be read; the
        // marker belongs at the overlay's bottom edge.
        if (c.position == 3u)
        {
            EXPECT_EQ (overlay.getPainter()->markerY.load(), overlay.getHeight());
        }
        else if (c.position)
        {
            // The row's y is relative to the header and the marker's y is relative to the overlay,
            // hence the subtraction.
            EXPECT_EQ (overlay.getPainter()->markerY.load(), header (0).getRows()[*c.position]->getY() - overlay.getY());
        }
        // Ends the drag so that the next case starts with none in progress.
        overlay.endDrag();
    }
    // Row 3 is one past the last user row; the refused start must also leave the overlay hidden.
    EXPECT_FALSE (overlay.startDrag (3));
    EXPECT_FALSE (overlay.isVisible());
}

TEST_F (PresetBrowser, ASingleUserPresetNeverDrags)
{
    presettest::writeText (userFile, document ({ section ("User", { preset ("Only", "o1") }) }).dump());
    controller->loadPresets();
    // Rebuilds directly instead of pumping messages, so header (0) already belongs to the one-row
    // list on the next line.
    view->rebuildList (false);
    EXPECT_FALSE (header (0).getDragOverlay().startDrag (0));
}

TEST_F (PresetBrowser, DraggingARowReordersTheUserFileAndRebuildsTheList)
{
    header (0).toggleOpen();
    auto& row = *header (0).getRows()[0];
    const int h = row.getHeight();
    row.mouseDown (mouseEvent (row, 5.0f, 5.0f, false));
    // The pointer goes from 5 to 5 + 2h within the row, an offset of 2h. That is the table case
    // for row 0 with position 3, so U1 ends up last.
    row.mouseDrag (mouseEvent (row, 5.0f + static_cast<float> (2 * h), 5.0f, true));
    EXPECT_TRUE (header (0).getDragOverlay().isDragging());
    EXPECT_TRUE (header (0).getDragOverlay().getPainter()->markerVisible.load());
    row.mouseUp (mouseEvent (row, 5.0f + static_cast<float> (2 * h), 5.0f, true));
    EXPECT_FALSE (header (0).getDragOverlay().isDragging());
    EXPECT_FALSE (header (0).getDragOverlay().isVisible());

    // Read back from disk before any message is pumped, which shows that the drop itself saved the
    // order and did not wait for the list's rebuild.
    const auto presets = userDocument()["QNR7"]["sections"][0]["presets"];
    ASSERT_EQ (presets.size(), 3u);
    EXPECT_EQ (presets[0]["name"], "U2");
    EXPECT_EQ (presets[1]["name"], "U3");
    EXPECT_EQ (presets[2]["name"], "U1");
    // Only now is the list replaced. The row reference above belongs to the old list, so the last
    // check fetches the row again.
    drainMessages();
    EXPECT_EQ (header (0).getRows()[2]->getPreset().name, "U1");
}

TEST_F (PresetBrowser, AFactoryRowNeverDrags)
{
    auto& row = *header (1).getRows()[0];
    row.mouseDown (mouseEvent (row, 5.0f, 5.0f, false));
    row.mouseDrag (mouseEvent (row, 60.0f, 5.0f, true));
    EXPECT_FALSE (header (1).getDragOverlay().isDragging());
}

TEST_F (PresetBrowser, PanelKeysForAFactoryAndAUserCurrentPreset)
{
    struct Case
    {
        // Flat index: 4 is the factory preset F2, 1 is the user preset U2.
        unsigned current;
        juce::KeyPress key;
        bool consumed;
        int dialogKind; // -1: none
    };
    const auto backspace = juce::KeyPress (juce::KeyPress::backspaceKey);
    const auto del = juce::KeyPress (juce::KeyPress::deleteKey);
    const Case cases[] {
        { 4, character ('n'), true, juce::QMXPresetModalKind::save },
        { 4, character ('e'), false, -1 },
        { 4, character ('u'), false, -1 },
        { 4, backspace, false, -1 },
        { 4, del, false, -1 },
        { 4, character ('x'), false, -1 },
        { 1, character ('n'), true, juce::QMXPresetModalKind::save },
        { 1, character ('e'), true, juce::QMXPresetModalKind::edit },
        { 1, character ('u'), true, juce::QMXPresetModalKind::update },
        { 1, backspace, true, juce::QMXPresetModalKind::remove },
        { 1, del, true, juce::QMXPresetModalKind::remove },
        { 1, character ('E'), false, -1 },
        { 1, character ('x'), false, -1 },
    };
    for (const auto& c : cases)
    {
        select (c.current);
        // Cleared for every case, so the count of one below belongs to this key alone.
        log.dialogs.clear();
        EXPECT_EQ (view->keyPressed (c.key), c.consumed) << c.current << " " << c.key.getTextDescription();
        if (c.dialogKind < 0)
        {
            EXPECT_TRUE (log.dialogs.empty());
            continue;
        }
        ASSERT_EQ (log.dialogs.size(), 1u);
        const auto& s = log.dialogs[0];
        EXPECT_TRUE (s.dismissable);
        EXPECT_EQ (static_cast<int> (s.values.at (juce::QMXPresetModalKey::kind)), c.dialogKind);
        // A save request names no existing preset and carries just its kind. The other kinds must
        // say which preset they act on, here U2 by its uuid.
        if (c.dialogKind == juce::QMXPresetModalKind::save)
            EXPECT_EQ (s.values.size(), 1u);
        else
            EXPECT_EQ (s.values.at (juce::QMXPresetModalKey::presetUuid).toString(), "u2");
    }

    // "f" makes the current preset the default, for a factory one as well; Escape asks to close
    select (4);
    EXPECT_TRUE (view->keyPressed (character ('f')));
    EXPECT_EQ (controller->getDefaultIndex(), 4u);
    // The default is stored by uuid in the user file even when it is a factory preset; the factory
    // file is not where the choice goes.
    EXPECT_EQ (userDocument()["QNR7"]["favorite"], "f2");
    EXPECT_TRUE (header (1).getRows()[1]->getPainter()->defaultIndex.load() == 4);
    EXPECT_TRUE (view->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (log.closes, 1);
}

TEST_F (PresetBrowser, ArrowKeysStepTheFlatListAndStopAtBothEnds)
{
    auto& list = *view->getList();
    SelectionLog selections;
    selections.connectTo (*controller);
    select (0);
    // False leaves the key unconsumed, so a parent component can still receive it.
    for (auto code : { juce::KeyPress::leftKey, juce::KeyPress::upKey })
        EXPECT_FALSE (list.keyPressed (juce::KeyPress (code)));
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (controller->getCurrentIndex(), 1u);
    // The total covers select (0), both refused keys and the step down, so one step means that
    // only the successful key press was recorded for undo.
    EXPECT_EQ (selections.undoSteps, 1);

    select (5);
    for (auto code : { juce::KeyPress::rightKey, juce::KeyPress::downKey })
        EXPECT_FALSE (list.keyPressed (juce::KeyPress (code)));
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    // The step from 5 to 4 crosses from Factory B into Factory A; sections do not interrupt the
    // flat order. Factory A starts at 3, so index 4 is its row 1 below.
    EXPECT_EQ (controller->getCurrentIndex(), 4u);
    // the highlight moves with it
    EXPECT_EQ (header (1).getRows()[1]->getPainter()->currentIndex.load(), 4);
}

TEST_F (PresetBrowser, AnArrowIntoAClosedSectionOpensItAndScrollsTheRowIntoView)
{
    // Too short for the list: 21 for the closed user section plus 22 and more than 28 for Factory
    // A already leave no room for an open third section, so its row can only be reached by
    // scrolling.
    view->setBounds (0, 0, 404, 90);
    select (4);
    // Without this precondition the later isOpen check would prove nothing.
    ASSERT_FALSE (header (2).isOpen());
    EXPECT_TRUE (view->getList()->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (controller->getCurrentIndex(), 5u);
    EXPECT_TRUE (header (2).isOpen());
    const auto& row = *header (2).getRows()[0];
    // A row's y is relative to its header, so the header's y is added to get list coordinates, the
    // ones the visible area uses with its top at [1] and its height at [3].
    const int rowTop = header (2).getY() + row.getY();
    const auto& area = view->getViewport().getVisibleArea();
    EXPECT_GT (area[1], 0);
    EXPECT_GE (rowTop, area[1]);
    EXPECT_LE (rowTop + row.getHeight(), area[1] + area[3]);

    // and back up to the first preset: the view scrolls up to its row, right under the section title
    controller->selectPreset (0, 1, true);
    EXPECT_EQ (view->getViewport().getVisibleArea()[1], 21);
}

TEST_F (PresetBrowser, ARightPressOpensTheRowMenuWithoutSelecting)
{
    std::vector<std::string> items;
    std::function<void (int)> answer;
    // Stands in for the real popup: it records the entries as "id:text" and keeps the callback, so
    // the test decides when and with which id the menu is answered.
    QMXPresetView::setMenuShower ([&] (juce::PopupMenu& menu, const juce::PopupMenu::Options&, std::function<void (int)> done)
                                  {
                                      items.clear();
                                      for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                                          items.push_back (std::to_string (it.getItem().itemID) + ":" + it.getItem().text.toStdString());
                                      answer = std::move (done);
                                  });
    header (0).toggleOpen();
    auto& userRow = *header (0).getRows()[1];
    const auto right = juce::ModifierKeys::rightButtonModifier;
    userRow.mouseDown (mouseEvent (userRow, 5.0f, 5.0f, false, right));
    EXPECT_EQ (items, (std::vector<std::string> { "-1:\xe2\x80\x9cU2\xe2\x80\x9d", "1:Make Default", "2:Edit", "3:Update", "4:Delete" }));
    EXPECT_EQ (controller->getCurrentIndex(), 3u);
    EXPECT_EQ (log.menus, (std::vector<bool> { true }));
    // Zero is JUCE's result for a menu dismissed without a choice: the closing is still signalled,
    // but no dialog is requested.
    answer (0);
    EXPECT_EQ (log.menus, (std::vector<bool> { true, false }));
    EXPECT_TRUE (log.dialogs.empty());

    userRow.mouseDown (mouseEvent (userRow, 5.0f, 5.0f, false, right));
    answer (3);
    ASSERT_EQ (log.dialogs.size(), 1u);
    // Reads the settings by the plain numbers 0 and 3, where the panel key test goes through
    // QMXPresetModalKey, so the numeric keys are pinned too.
    EXPECT_EQ (static_cast<int> (log.dialogs[0].values.at (0)), juce::QMXPresetModalKind::update);
    EXPECT_EQ (log.dialogs[0].values.at (3).toString(), "u2");

    auto& factoryRow = *header (1).getRows()[1];
    factoryRow.mouseDown (mouseEvent (factoryRow, 5.0f, 5.0f, false, right));
    // The literal is split before F2 because F is a hexadecimal digit and would otherwise be read
    // as part of the \x9c escape. U2 above needs no split.
    EXPECT_EQ (items, (std::vector<std::string> { "-1:\xe2\x80\x9c" "F2\xe2\x80\x9d", "1:Make Default" }));
    answer (1);
    EXPECT_EQ (controller->getDefaultIndex(), 4u);
    // Making F2 the default leaves F1 current: the two indexes are independent.
    EXPECT_EQ (controller->getCurrentIndex(), 3u);

    // the toolbar's menu button: the current preset's menu
    view->getButtonSlots()[1].button->mouseDown (mouseEvent (*view->getButtonSlots()[1].button, 5.0f, 5.0f, false));
    EXPECT_EQ (items.front(), "-1:\xe2\x80\x9c" "F1\xe2\x80\x9d");

    // an answer after the panel is gone is ignored
    view.reset();
    answer (4);
}

TEST_F (PresetBrowser, PressingTheCurrentUnmodifiedRowRecordsNoUndo)
{
    SelectionLog selections;
    selections.connectTo (*controller);
    auto& current = *header (1).getRows()[0];
    // Confirms that the pressed row really is the current preset; it counts as unmodified because
    // the fixture applied its values to the processor.
    ASSERT_EQ (current.getIndex(), controller->getCurrentIndex());
    current.mouseDown (mouseEvent (current, 5.0f, 5.0f, false));
    EXPECT_EQ (selections.undoSteps, 0);
    EXPECT_TRUE (selections.indexes.empty());

    auto& other = *header (1).getRows()[1];
    other.mouseDown (mouseEvent (other, 5.0f, 5.0f, false));
    EXPECT_EQ (selections.undoSteps, 1);
    EXPECT_EQ (controller->getCurrentIndex(), 4u);
}

TEST_F (PresetBrowser, AModifiedCurrentRowIsMarked)
{
    auto& current = *header (1).getRows()[0];
    EXPECT_FALSE (current.isMarkedModified());
    controller->setModified (true);
    // Checked without pumping messages: the mark has to follow the controller's state at once,
    // unlike a list rebuild.
    EXPECT_TRUE (current.isMarkedModified());
    EXPECT_TRUE (current.getPainter()->modified.load());
    EXPECT_FALSE (header (1).getRows()[1]->isMarkedModified());
    controller->setModified (false);
    EXPECT_FALSE (current.isMarkedModified());
}

TEST_F (PresetBrowser, ShowingTheBrowserReadsTheFilesAgain)
{
    presettest::writeText (userFile, document ({ section ("User", { preset ("Outside", "o1"), preset ("U1", "u1") }) }).dump());
    view->setVisible (true);
    EXPECT_EQ (header (0).getRows().size(), 3u); // the rebuild is asynchronous
    drainMessages();
    // Asserted, since the next line indexes into the rows.
    ASSERT_EQ (header (0).getRows().size(), 2u);
    EXPECT_EQ (header (0).getRows()[0]->getPreset().name, "Outside");
}

TEST_F (PresetBrowser, ABurstOfListChangesCostsOneRebuild)
{
    const auto* before = view->getList();
    controller->loadPresets();
    controller->loadPresets();
    // Neither load may swap the list on the spot; the replacement waits for the message loop.
    EXPECT_EQ (view->getList(), before);
    drainMessages();
    EXPECT_NE (view->getList(), before);
}

// Preset files are outside input: the browser survives whatever texts they hold.
TEST_F (PresetBrowser, HostileTextsAndAThousandPresetsOpenDrawScrollAndNavigate)
{
    std::vector<json> factorySections;
    for (int s = 0; s < 10; ++s)
    {
        std::vector<json> presets;
        // The uuids run from f-0 to f-999 without repeats: section 3, preset 7 gives 3 * 100 + 7,
        // or f-307.
        for (int p = 0; p < 100; ++p)
            presets.push_back (preset ("S" + std::to_string (s) + " P" + std::to_string (p), "f-" + std::to_string (s * 100 + p), "note"));
        factorySections.push_back (section ("Factory " + std::to_string (s), presets));
    }
    presettest::writeText (factoryFile, document (factorySections).dump());
    std::vector<json> user;
    user.push_back (preset (std::string ("ctl\x01\x07\t\n\x1b end"), "c1", "\r\x02"));
    // Neither text has a space, so wrapping cannot rely on word boundaries.
    user.push_back (preset (std::string (10000, 'w'), "long", std::string (10000, 'n')));
    user.push_back (preset ("<b>&amp;</b>", "markup", "<i>x</i>"));
    presettest::writeText (userFile, document ({ section ("User", user) }).dump());
    // invalid UTF-8 in a second user file is reported by the controller and shows nothing
    view->setVisible (true);
    drainMessages();
    // Ten sections of 100 plus the three user presets.
    ASSERT_EQ (controller->getPresets().size(), 1003u);

    // toggleOpen flips the state, so sections that are already open are skipped or they would be
    // closed.
    for (const auto& h : view->getList()->getHeaders())
        if (! h->isOpen())
            h->toggleOpen();
    auto surface = kyr::gui::test::makeSurface (404, 400);
    int painted = 0;
    for (const auto& h : view->getList()->getHeaders())
        for (const auto& row : h->getRows())
        {
            // Each row is painted alone at the surface's origin, so the surface need not be as
            // tall as the list.
            row->getScaffold()->mBounds = { 0, 0, row->getWidth(), row->getHeight() };
            row->getPainter()->paint (surface->getCanvas());
            ++painted;
        }
    // Guards against the loops passing because there was nothing to paint.
    EXPECT_EQ (painted, 1003);

    // the markup is shown as the eight characters it is, and the long text wraps into a tall row
    const auto& markupRow = *header (0).getRows()[2];
    const auto record = markupRow.getPainter()->text.load()->getRecord();
    ASSERT_NE (record, nullptr);
    // "<b>&amp;</b>", the thin-space dash separator and "<i>x</i>", in code points
    EXPECT_EQ (record->getCharacterCount(), 12u + 3u + 8u);
    EXPECT_GT (header (0).getRows()[1]->getHeight(), 200);

    select (0);
    // From index 0 the end is 1002 steps away, so the remaining 98 presses test that the list
    // stops there instead of wrapping or running past it.
    for (int i = 0; i < 1100; ++i)
        view->getList()->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (controller->getCurrentIndex(), 1002u);
    const auto& area = view->getViewport().getVisibleArea();
    // the last row's bottom, one pixel above the list's end
    EXPECT_EQ (area[1] + area[3], view->getList()->getHeight() - 1);
    // back to the first row, which sits right under its section's title
    view->scrollToPreset (0);
    EXPECT_EQ (view->getViewport().getVisibleArea()[1], 21);
}

TEST_F (PresetBrowser, InvalidUtf8InTheUserFileLeavesTheBrowserWorking)
{
    // Written as raw text because nlohmann's dump throws on invalid UTF-8 by default, so
    // document() could not produce this file.
    presettest::writeText (userFile, "{\"QNR7\":{\"sections\":[{\"section\":\"User\",\"presets\":[{\"name\":\"bad \xff\xfe\",\"uuid\":\"b1\"}]}]}}");
    view->setVisible (true);
    drainMessages();
    EXPECT_NO_THROW (view->getList()->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    // Compared with the controller's own section count instead of a fixed number: what matters is
    // that the view agrees with whatever the controller made of the file.
    EXPECT_EQ (view->getList()->getHeaders().size(), controller->getSections().size());
}
} // namespace
