// The toolbars and task buttons on their own: buttons from the layout, styles, names and bounds, zoom
// buttons, menu reset, A/B and undo state, and the preset label with its delayed italic.
#include "definition/QMXProductTables.h"
#include "editor/toolbar/QMXMainToolbar.h"
#include "editor/toolbar/QMXTaskButtons.h"
#include "editor/toolbar/QMXToolbar.h"
#include "platform/canvas/QMXSurface.h"
#include "tests/toolbars/ToolbarSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using juce::QMXTextButton;
using juce::QMXToolbar;
using toolbartest::entryText;
using toolbartest::pumpMessages;

// Toolbars are JUCE components, so JUCE has to be initialised before a test creates one and must
// stay so until the last one is gone. The fixture's member outlives the locals of the test body.
struct Toolbars : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};

std::set<int> idsOf (const QMXToolbar& t)
{
    std::set<int> ids;
    for (const auto& [id, b] : t.getButtons())
        ids.insert (id);
    return ids;
}

// Looks only at the button's own flag. The second flag, for child components, is fetched because
// the call demands it and is then dropped.
bool clickable (const QMXTextButton& b)
{
    bool self = false, children = false;
    b.getInterceptsMouseClicks (self, children);
    return self;
}

// Compares whole sets of ids, so a button too many fails just as a missing one does.
TEST_F (Toolbars, EachToolbarBuildsTheButtonsOfItsLayoutRowsAndLanguageHasNone)
{
    QMXBannerToolbar banner;
    QMXMainToolbar main;
    QMXTaskButtons tasks;
    EXPECT_EQ (idsOf (banner), (std::set<int> { 12, 13, 14, 16, 17, 18, 19 }));
    EXPECT_EQ (idsOf (main), (std::set<int> { 4, 5, 6, 7, 8, 9, 10, 11 }));
    // The task buttons are not a QMXToolbar, so idsOf() cannot take them and the ids are collected
    // here.
    std::set<int> taskIds;
    for (const auto& [id, b] : tasks.getButtons())
        taskIds.insert (id);
    EXPECT_EQ (taskIds, (std::set<int> { 0, 2, 3, 20 }));

    // Id 15 has a row with a name but gets no button. Callers can ask hasButton() first;
    // getButton() throws for a missing id instead of creating one.
    EXPECT_EQ (banner.getButtonName (15), "Language");
    EXPECT_FALSE (banner.hasButton (15));
    EXPECT_THROW (banner.getButton (15), std::out_of_range);
    for (const auto& [id, b] : banner.getButtons())
    {
        // A button that wanted the focus would take the keyboard away from whatever had it when
        // clicked.
        EXPECT_FALSE (b->getWantsKeyboardFocus()) << id;
        EXPECT_EQ (b->getParentComponent(), &banner);
    }
}

TEST_F (Toolbars, NamesAreTheTooltips)
{
    QMXMainToolbar main;
    QMXBannerToolbar banner;
    // Toggle A/B appears twice because two buttons share the action. Both zoom buttons carry the
    // bare name only until updateZoomButtons() puts the target size into their tooltips.
    const std::pair<int, const char*> names[] = { { 4, "Undo" },         { 5, "Redo" },        { 6, "Prev Preset" }, { 7, "Presets" },
                                                  { 8, "Next Preset" },  { 9, "Toggle A/B" },  { 11, "Toggle A/B" }, { 12, "Preferences" },
                                                  { 13, "Diagnostics" }, { 14, "Manual" },     { 16, "Settings URL" }, { 17, "Zoom" },
                                                  { 18, "Zoom" },        { 19, "MIDI Learn" } };
    for (const auto& [id, name] : names)
    {
        QMXToolbar& t = id <= 11 ? static_cast<QMXToolbar&> (main) : banner;
        EXPECT_EQ (t.getButtonName (id), name);
        EXPECT_EQ (t.getButton (id).getTooltipText(), juce::String (name)) << id;
    }
    // Button 10 has no fixed name, as its tooltip depends on the copy direction and comes from
    // updateABState(). An id without a row gives an empty string here, while getButton() would
    // throw for it.
    EXPECT_EQ (main.getButtonName (10), "");
    EXPECT_EQ (main.getButtonName (99), "");
}

TEST_F (Toolbars, ButtonsArePlacedByTheirLayoutRowsRelativeToTheToolbar)
{
    QMXBannerToolbar banner;
    // The toolbar lies at y 406, yet its buttons are expected at y 0: their bounds count from the
    // toolbar's own corner, not from the editor's.
    banner.setBounds (0, 406, 404, 22);
    EXPECT_EQ (banner.getButton (12).getBounds(), juce::Rectangle<int> (86, 0, 19, 22));
    EXPECT_EQ (banner.getButton (17).getBounds(), juce::Rectangle<int> (376, 0, 24, 22));
    QMXMainToolbar main;
    main.setBounds (0, 376, 404, 30);
    EXPECT_EQ (main.getButton (7).getBounds(), juce::Rectangle<int> (85, 0, 230, 30));
    // The button is 24 high in a toolbar of 30, so a y of 3 leaves equal space above and below.
    EXPECT_EQ (main.getButton (9).getBounds(), juce::Rectangle<int> (344, 3, 21, 24));
    QMXTaskButtons tasks;
    tasks.setBounds (404, 0, 62, 428);
    // Also centred: a width of 40 in a column of 62 leaves 11 on each side.
    EXPECT_EQ (tasks.getButton (0).getBounds(), juce::Rectangle<int> (11, 306, 40, 40));
    EXPECT_EQ (tasks.getButton (3).getBounds(), juce::Rectangle<int> (0, 0, 62, 62));
}

TEST_F (Toolbars, StylesGiveGlyphsFontsAndDimOffEntries)
{
    QMXMainToolbar main;
    QMXBannerToolbar banner;
    // The colour is read from a button instead of being written down, so the expected values
    // follow the look and feel in use.
    const auto base = main.getButton (4).getColour (QMXToolbar::labelColourId);
    struct Row
    {
        QMXToolbar* toolbar;
        int id;
        std::uint32_t codePoint;
        int fontId;
        float size;
        std::uint32_t offColour, onColour;
        bool cycles;
    };
    // Keeps the lower 24 bits, the colour itself, and puts the alpha into the top byte. With alpha
    // 89, which is 0x59, white becomes 0x59FFFFFF, about 35 % opaque.
    const auto alpha = [] (std::uint32_t c, std::uint32_t a) { return (c & 0xFFFFFFu) | (a << 24); };
    // Undo, redo and the zoom buttons are dim in their off entry because a click would do nothing,
    // and A and B because the side is not active. The step buttons and the menu buttons look the
    // same in both entries. Only the banner buttons 12, 13 and 19 change their entry by themselves
    // on a click.
    const Row rows[] = {
        { &main, 4, 0xE110, 3, 14.0f, alpha (base, 89), alpha (base, 255), false },
        { &main, 5, 0xE111, 3, 14.0f, alpha (base, 89), alpha (base, 255), false },
        { &main, 6, 0xE80A, 3, 18.0f, base, base, false },
        { &main, 8, 0xE80B, 3, 18.0f, base, base, false },
        { &main, 9, 'A', 3, 15.0f, alpha (base, 89), base, false },
        { &main, 11, 'B', 3, 15.0f, alpha (base, 89), base, false },
        { &banner, 12, 0xE104, 3, 14.0f, 0xF2FFFFFFu, 0xF2FFFFFFu, true },
        { &banner, 13, 0xE11E, 3, 14.0f, 0xF2FFFFFFu, 0xF2FFFFFFu, true },
        { &banner, 14, 0xE11B, 3, 14.0f, 0xF2FFFFFFu, 0xF2FFFFFFu, false },
        { &banner, 16, 0xE11D, 3, 14.0f, 0xF2FFFFFFu, 0xF2FFFFFFu, false },
        { &banner, 19, 0xE120, 3, 14.0f, 0xF2FFFFFFu, 0xF2FFFFFFu, true },
        { &banner, 17, 0xE23B, 3, 14.0f, 0x3FFFFFFFu, 0xF2FFFFFFu, false },
        { &banner, 18, 0xE23A, 3, 14.0f, 0x3FFFFFFFu, 0xF2FFFFFFu, false },
    };
    for (const auto& r : rows)
    {
        const auto& b = r.toolbar->getButton (r.id);
        // Entry 0 is the off state and entry 1 the on state. Both must show the same glyph, so
        // only the colour tells them apart.
        const auto& off = entryText (b, 0);
        const auto& on = entryText (b, 1);
        EXPECT_EQ (off.text(), QMXToolbar::glyph (r.codePoint)) << r.id;
        EXPECT_EQ (on.text(), QMXToolbar::glyph (r.codePoint)) << r.id;
        EXPECT_EQ (off.style().fontId, r.fontId) << r.id;
        EXPECT_EQ (off.style().size, r.size) << r.id;
        EXPECT_EQ (off.style().colour, r.offColour) << r.id;
        EXPECT_EQ (on.style().colour, r.onColour) << r.id;
        EXPECT_EQ (b.cycleOnClick, r.cycles) << r.id;
    }
    // The preset button shows a name and no glyph, so it has no row in the table and its cycling
    // is checked alone.
    EXPECT_TRUE (main.getButton (7).cycleOnClick);
    // The glyph text is the code point in UTF-8; one in this range takes three bytes.
    EXPECT_EQ (QMXToolbar::glyph (0xE110), "\xee\x84\x90");
}

// The off entry turns off the button's own mouse handling, so a click on a dim button never gets
// as far as its handler. Each button follows its own flag, as the mixed state shows.
TEST_F (Toolbars, UndoRedoFollowTheStateAndTheirOffEntryIgnoresClicks)
{
    QMXMainToolbar main;
    main.setUndoRedoState (false, false);
    EXPECT_FALSE (clickable (main.getButton (4)));
    EXPECT_FALSE (clickable (main.getButton (5)));
    main.setUndoRedoState (true, false);
    EXPECT_EQ (main.getButton (4).getSelectedIndex(), 1u);
    EXPECT_TRUE (clickable (main.getButton (4)));
    EXPECT_EQ (main.getButton (5).getSelectedIndex(), 0u);
    EXPECT_FALSE (clickable (main.getButton (5)));
}

TEST_F (Toolbars, ABStateSetsTheButtonsTheCopyGlyphAndItsTooltip)
{
    QMXMainToolbar main;
    struct Case
    {
        bool bActive;
        unsigned a, b;
        std::uint32_t glyph;
        const char* tooltip;
    };
    // Goes from A to B on the same toolbar, so the second pass also shows that the marks of the
    // first are taken back. With A active, button 9 is on, button 11 is off and the copy points
    // from A to B.
    for (const auto& c : { Case { false, 1, 0, 0xE207, "Copy A to B" }, Case { true, 0, 1, 0xE208, "Copy B to A" } })
    {
        main.updateABState (c.bActive);
        EXPECT_EQ (main.getButton (9).getSelectedIndex(), c.a);
        EXPECT_EQ (main.getButton (11).getSelectedIndex(), c.b);
        const auto& label = entryText (main.getButton (10), 0);
        EXPECT_EQ (label.text(), QMXToolbar::glyph (c.glyph));
        EXPECT_EQ (label.style().size, 17.0f);
        EXPECT_EQ (main.getButton (10).getTooltipText(), juce::String (c.tooltip));
    }
}

TEST_F (Toolbars, ZoomButtonsShowTheNeighbouringStepsAndDimWhenThereIsNone)
{
    QMXBannerToolbar banner;
    struct Case
    {
        // The width limit is compared with the base width at the candidate size: 466 at 80 % is
        // about 373, which passes a minimum of 100, while even 200 % gives only 932 and fails
        // against 100000.
        int percent, minimumWidth, baseWidth;
        unsigned larger, smaller;
        const char* largerTip;
        const char* smallerTip;
    };
    // When a direction has no step left, the tooltip falls back to the present size, such as 2.0x
    // on the larger button at 200 %. In the last case this holds for both buttons.
    const Case cases[] = {
        { 100, 100, 466, 1, 1, "Zoom: 1.2x", "Zoom: 0.8x" },
        { 200, 100, 466, 0, 1, "Zoom: 2.0x", "Zoom: 1.4x" },
        { 80, 100, 826, 1, 0, "Zoom: 1.0x", "Zoom: 0.8x" },
        // no step reaches the minimum width
        { 100, 100000, 466, 0, 0, "Zoom: 1.0x", "Zoom: 1.0x" },
    };
    for (const auto& c : cases)
    {
        banner.updateZoomButtons (c.percent, c.minimumWidth, c.baseWidth);
        auto& larger = banner.getButton (17);
        auto& smaller = banner.getButton (18);
        EXPECT_EQ (larger.getSelectedIndex(), c.larger) << c.percent;
        EXPECT_EQ (smaller.getSelectedIndex(), c.smaller) << c.percent;
        // Dim and not clickable must go together, otherwise a dim button would still send its
        // click.
        EXPECT_EQ (clickable (larger), c.larger == 1);
        EXPECT_EQ (clickable (smaller), c.smaller == 1);
        EXPECT_EQ (larger.getTooltipText(), juce::String (c.largerTip));
        EXPECT_EQ (smaller.getTooltipText(), juce::String (c.smallerTip));
    }
}

TEST_F (Toolbars, MenuButtonsGoBackToOffWhenAMenuCloses)
{
    QMXBannerToolbar banner;
    // These are the banner buttons that cycle on a click. They stay on while their menu is open
    // and cannot know when it closes, so somebody has to call resetMenuButtons().
    for (const int id : { 12, 13, 19 })
    {
        toolbartest::click (banner.getButton (id));
        EXPECT_EQ (banner.getButton (id).getSelectedIndex(), 1u) << id;
    }
    banner.resetMenuButtons();
    for (const int id : { 12, 13, 19 })
        EXPECT_EQ (banner.getButton (id).getSelectedIndex(), 0u) << id;
}

TEST_F (Toolbars, MidiLearnPulseRepeatsUntilAskedToFinish)
{
    QMXBannerToolbar banner;
    auto& pulse = banner.getButton (19).getPainter()->animators[QMXTextButton::Painter::flash];
    EXPECT_EQ (pulse.durationMs.load(), 1000.0f);
    // Cleared before the start so that the pulse plays frame by frame instead of being skipped.
    pulse.skipAnimation = 0;
    QMXAnimatorSet::start (banner.getButton (19).getPainter()->animators, QMXTextButton::Painter::flash);
    // No painter runs here, so the frames are advanced by hand: 300 frames at 60 per second make 5
    // seconds, or five cycles of 1000 ms. A pulse that does not repeat would have ended long
    // before.
    for (int frame = 0; frame < 60 * 5; ++frame)
        pulse.advanceFrame();
    EXPECT_NE (pulse.running.load(), 0) << "still pulsing after five cycles";
    // The request does not stop the pulse on the spot. It is acted on while frames advance, and
    // two more frames are enough here.
    pulse.finishRequest.store (1);
    pulse.advanceFrame();
    pulse.advanceFrame();
    EXPECT_EQ (pulse.running.load(), 0);
    // The longer pulse belongs to button 19 alone; another banner button keeps 500 ms.
    EXPECT_EQ (banner.getButton (14).getPainter()->animators[QMXTextButton::Painter::flash].durationMs.load(), 500.0f);
}

TEST_F (Toolbars, AnimationsAreReportedByToolbarsButNotByTaskButtons)
{
    QMXMainToolbar main;
    QMXTaskButtons tasks;
    // no painter advances the construction's animations here: settle them by hand
    for (const auto& [id, b] : main.getButtons())
        b->stopAnimations();
    // The results of these first calls are dropped, since they may still report what happened
    // during construction. Only the call after them has to report rest.
    main.updateAnimations (false);
    tasks.updateAnimations (false);
    EXPECT_FALSE (main.updateAnimations (false));
    main.getButton (6).setSelectedIndex (0, true);
    EXPECT_TRUE (main.updateAnimations (false));
    tasks.getButton (0).setSelectedIndex (1, true);
    // The task button was changed in the same way as the main toolbar's button just before, so the
    // different answer comes from the class and not from a missing animation.
    EXPECT_FALSE (tasks.updateAnimations (false));
    EXPECT_TRUE (main.updateAnimations (true));
}

TEST_F (Toolbars, TaskButtonsHaveTheirLabelsTooltipsAndNoFocus)
{
    QMXTaskButtons tasks;
    // Both flags start with the opposite of the expected result, so the checks cannot pass on
    // values that were never written.
    bool self = true, children = false;
    tasks.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    // The column itself lets clicks through to what lies behind it, while the buttons in it still
    // get theirs.
    EXPECT_TRUE (children);
    const std::tuple<int, const char*, std::string, int, float> rows[] = {
        { 0, "Advanced Controls", QMXToolbar::glyph (0xE118), 3, 26.0f },
        { 2, "Show Plugin Options", "D", 6, 46.0f },
        { 3, "Get Current Settings", "A", 6, 62.0f },
        { 20, "Prerelease Version", "G", 6, 26.0f },
    };
    for (const auto& [id, tip, text, font, size] : rows)
    {
        auto& b = tasks.getButton (id);
        EXPECT_EQ (b.getTooltipText(), juce::String (tip));
        EXPECT_EQ (entryText (b, 0).text(), text);
        EXPECT_EQ (entryText (b, 0).style().fontId, font);
        EXPECT_EQ (entryText (b, 0).style().size, size);
        EXPECT_FALSE (b.getWantsKeyboardFocus());
        // Only the pane button has an off and an on entry. The others have a single entry, so
        // selecting entry 1 makes no sense for them.
        EXPECT_EQ (b.getEntryCount(), id == 0 ? 2 : 1);
    }
    // Black with an alpha of 0x1A, which is 26 of 255 or about 10 %.
    EXPECT_EQ (tasks.getButton (20).getColour (QMXTextButton::background), 0x1A000000u);
    // An id without a task button must be ignored and not leave an empty entry in the map.
    tasks.createTaskButton (7);
    EXPECT_EQ (tasks.getButtons().size(), 4u);
}

TEST_F (Toolbars, TooltipsFollowTheSwitch)
{
    QMXBannerToolbar banner;
    QMXTaskButtons tasks;
    banner.setTooltipsEnabled (false);
    tasks.setTooltipsEnabled (false);
    for (const auto& [id, b] : banner.getButtons())
        EXPECT_FALSE (b->tooltipsEnabled) << id;
    for (const auto& [id, b] : tasks.getButtons())
        EXPECT_FALSE (b->tooltipsEnabled) << id;
    banner.setTooltipsEnabled (true);
    EXPECT_TRUE (banner.getButton (17).tooltipsEnabled);
}

// --- the preset label -----------------------------------------------------------------------------

struct PresetLabel : Toolbars
{
    // the editor's 16 ms tick, which keeps JUCE's timer thread posting to the message thread
    struct Tick : juce::Timer
    {
        // Empty on purpose: only the regular firing of the timer matters.
        void timerCallback() override {}
    };

    PresetLabel()
    {
        tick.startTimer (16);
        // Long enough for about two ticks of 16 ms, so the timer thread is already at work when a
        // test starts its own timing.
        pumpMessages (40);
        main.setBounds (0, 376, 404, 30);
        // the order the editor announces them in
        main.setPresetModified (false);
        // The second argument says whether the change is animated. Without animation the button is
        // at rest as far as the name is concerned.
        main.setPresetName ("Init", false);
    }
    Tick tick;
    QMXMainToolbar main;
};

TEST_F (PresetLabel, RefreshBeforeBothAnnouncementsThrows)
{
    // A toolbar of its own, because the one in the fixture has already had both announcements.
    QMXMainToolbar fresh;
    EXPECT_THROW (fresh.refreshPresetLabel (false), std::runtime_error);
    // The flag alone is not enough for a label. It is remembered, and the name that follows
    // completes it without waiting for the delay.
    fresh.setPresetModified (true);
    EXPECT_FALSE (fresh.isLabelShown()) << "no name yet: nothing is shown";
    fresh.setPresetName ("X", false);
    EXPECT_TRUE (fresh.isLabelShown());
    EXPECT_TRUE (fresh.isShownModified()) << "no label was shown, so the flag shows at once";
}

TEST_F (PresetLabel, ShowsTheNameAsAParagraphOnEveryEntry)
{
    EXPECT_TRUE (main.isLabelShown());
    EXPECT_EQ (main.getShownName(), "Init");
    const auto& b = main.getButton (7);
    ASSERT_NE (b.getEntry (0), nullptr);
    ASSERT_NE (b.getEntry (0)->paragraph, nullptr);
    // Both entries are the same object, so the label looks the same whether the button is on or
    // off and has to be built only once.
    EXPECT_EQ (b.getEntry (0), b.getEntry (1));
    EXPECT_NE (b.getEntry (0)->paragraph->getRecord(), nullptr) << "laid out";
}

TEST_F (PresetLabel, BecomingModifiedShowsAfterTheDelay)
{
    // Taken before the flag is set, so the measured time includes the whole delay and cannot come
    // out too short through the order of the calls.
    const auto start = std::chrono::steady_clock::now();
    main.setPresetModified (true);
    EXPECT_FALSE (main.isShownModified());
    EXPECT_TRUE (main.isLabelTimerRunning());
    testsupport::pumpMessagesUntil ([&] { return main.isShownModified(); }, 3000);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE (main.isShownModified());
    // the whole delay passes even where JUCE's timer thread fires a fresh timer early (seen on a loaded
    // machine: after 66, 195 and 263 ms of 300)
    EXPECT_GE (elapsed, std::chrono::milliseconds (QMXMainToolbar::modifiedLabelDelayMs));
    // Only the upper limit is stretched by the time factor. A slow machine can make the label
    // late, but nothing may make it early.
    EXPECT_LE (elapsed, testsupport::scaled (std::chrono::milliseconds (1000)));
}

TEST_F (PresetLabel, ReturningWithinTheDelayStaysRegularAndUnmodifiedShowsAtOnce)
{
    const auto before = main.getButton (7).getEntry (0);
    main.setPresetModified (true);
    main.setPresetModified (false);
    // Longer than the delay of 300 ms, so a timer that was left running would have fired by now
    // and changed the label.
    pumpMessages (500);
    EXPECT_FALSE (main.isShownModified());
    // Compares the entry object, not its text: a label rebuilt with the same name would be a
    // different object.
    EXPECT_EQ (main.getButton (7).getEntry (0), before) << "the label was never rebuilt";

    main.setPresetModified (true);
    ASSERT_TRUE (testsupport::pumpMessagesUntil ([&] { return main.isShownModified(); }, 3000));
    // The delay applies in one direction only. No messages are pumped between this call and the
    // check, so the regular label cannot come from a timer.
    main.setPresetModified (false);
    EXPECT_FALSE (main.isShownModified()) << "at once";
}

TEST_F (PresetLabel, AnotherNamePlaysThePressAnimationAndAnEqualNameChangesNothing)
{
    auto& b = main.getButton (7);
    // Each part starts with the animation at rest, so a running one must come from the
    // setPresetName() call that follows.
    b.stopAnimations();
    main.setPresetName ("Other", true);
    EXPECT_EQ (main.getShownName(), "Other");
    EXPECT_TRUE (toolbartest::pressAnimating (b));

    b.stopAnimations();
    const auto before = b.getEntry (0);
    // Animation is asked for, but the name is the same, so neither the animation nor a new entry
    // may appear.
    main.setPresetName ("Other", true);
    EXPECT_FALSE (toolbartest::pressAnimating (b));
    EXPECT_EQ (b.getEntry (0), before);

    main.setPresetName ("Third", false);
    EXPECT_FALSE (toolbartest::pressAnimating (b));
    EXPECT_EQ (main.getShownName(), "Third");
}

TEST_F (PresetLabel, LookAndFeelChangeRestylesAndRebuildsTheLabel)
{
    // Makes B active first. With A active, a restyle that fell back to the initial state would go
    // unnoticed.
    main.updateABState (true);
    const auto before = main.getButton (7).getEntry (0);
    main.lookAndFeelChanged();
    // The old paragraph was built with the old style, so a new entry object has to replace it.
    EXPECT_NE (main.getButton (7).getEntry (0), before);
    EXPECT_EQ (main.getButton (10).getTooltipText(), "Copy B to A") << "B stays active";
    EXPECT_EQ (main.getButton (11).getSelectedIndex(), 1u);
}
} // namespace

namespace
{
// the label paragraph of the preset button painted on its own
std::vector<std::uint32_t> paintedLabel (const juce::QMXTextButton& b)
{
    // The same size as the preset button in the layout. The result is empty when there is no
    // surface or no paragraph, so callers must check for that before they compare pixels.
    auto surface = kyr::canvas::QMXSurface::make (230, 30);
    const auto entry = b.getEntry (0);
    if (surface == nullptr || entry == nullptr || entry->paragraph == nullptr)
        return {};
    // Paints only the paragraph, so the background, the entry and a running animation of the
    // button cannot cause a difference.
    entry->paragraph->paint (*surface->getCanvas(), kyr::canvas::QMXRect::makeXYWH (0.0f, 0.0f, 230.0f, 30.0f));
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 230; ++x)
            pixels.push_back (surface->getPixel (x, y));
    return pixels;
}

TEST_F (PresetLabel, ModifiedIsDrawnInAnotherFace)
{
    // A copy of the pixels, which stays as it is when the label is rebuilt below.
    const auto regular = paintedLabel (main.getButton (7));
    main.refreshPresetLabel (false);
    main.setPresetModified (true);
    // Refreshing directly applies the flag without the delay, so this test needs no message loop.
    main.refreshPresetLabel (false);
    ASSERT_TRUE (main.isShownModified());
    const auto italic = paintedLabel (main.getButton (7));
    // Without this, a failed first painting would differ from a good second one, and the
    // comparison would pass for the wrong reason.
    ASSERT_FALSE (regular.empty());
    EXPECT_NE (regular, italic);
}
} // namespace
