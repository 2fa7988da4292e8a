// The control factory: which class each record makes, where it is placed, and the preferences every
// control carries; synthetic tables for the records the product does not have.

#include "definition/QMXParameterTable.h"
#include "gui/sliders/QMXRangeControl.h"
#include "tests/support/EditorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <stdexcept>

namespace
{
using editortest::EditorFixture;
using editortest::productDefinition;

// Builds a complete editor with makeEditor() in each test and reads the finished controls back by
// parameter index, checking them against parameterInfos or literal expectations. Controls are made
// during construction, so whatever shapes them has to be in place first. Tests of unusual records
// take productDefinition(), alter one field and install the result through the static
// setParameterDefinition before building. The preference test stores its values with setPrefs at
// the same point.
class ControlFactory : public EditorFixture
{
};

TEST_F (ControlFactory, EntryIIsTheControlOfParameterI)
{
    auto editor = makeEditor();
    // The loop below indexes up to 61, so a wrong size has to end the test here before it reads
    // past the vector.
    ASSERT_EQ (editor->mControls.size(), 62u);
    for (unsigned i = 0; i < 62; ++i)
        EXPECT_EQ (editor->mControls[i]->getIndex(), i);
}

TEST_F (ControlFactory, ControlsSitInTheirPanelsInPanelCoordinates)
{
    auto editor = makeEditor();
    auto& e = *editor;
    struct Case
    {
        unsigned index;
        juce::Component* panel;
        // The left edge of the panel in design coordinates; it is taken off the record's x to give
        // the position inside the panel.
        int shift;
    };
    // The advanced pane begins at x 466 and its pages lie 364 apart, so page 1 has shift 466 + 364
    // = 830 and page 2 has 466 + 728 = 1194. Controls 43, 44, 60 and 61 are children of the pane
    // itself, not of a page.
    const Case cases[] = {
        { 1, &e.mMainPanel, 0 },          { 25, e.mAdvancedPages[0].get(), 466 }, { 34, e.mAdvancedPages[1].get(), 466 + 364 },
        { 46, e.mAdvancedPages[2].get(), 1194 }, { 43, &e.mAdvancedPane, 466 },      { 44, &e.mAdvancedPane, 466 },
        { 60, &e.mAdvancedPane, 466 },    { 61, &e.mAdvancedPane, 466 },          { 0, &e.mSidebar, 404 },
        { 22, &e.mSidebar, 404 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        const auto& control = *e.mControls[c.index];
        const auto& design = parameterInfos[c.index].bounds;
        EXPECT_EQ (control.getParentComponent(), c.panel);
        // Only x is shifted, because these panels all start at the top of the editor. The cast
        // drops the fraction of the design position before the shift is subtracted.
        EXPECT_EQ (control.getX(), static_cast<int> (design.x) - c.shift);
        EXPECT_EQ (control.getY(), static_cast<int> (design.y));
        EXPECT_EQ (control.getWidth(), static_cast<int> (design.width));
        // This is the control's own visibility flag, so it holds even for a control on a page or
        // pane that is hidden at the moment.
        EXPECT_TRUE (control.isVisible());
    }
}

TEST_F (ControlFactory, PanelChildrenFollowTheLayerOrder)
{
    auto editor = makeEditor();
    std::vector<int> layerOrders;
    // JUCE keeps children in back-to-front order, so walking them gives the stacking order.
    // Children that are not controls are skipped by the cast.
    for (auto* child : editor->mMainPanel.getChildren())
        if (auto* control = dynamic_cast<juce::QMXControl*> (child))
            layerOrders.push_back (parameterInfos[control->getIndex()].focusPosition);
    // An empty or one-element list is sorted by definition; the minimum keeps the next check from
    // passing on nothing.
    ASSERT_GT (layerOrders.size(), 10u);
    EXPECT_TRUE (std::is_sorted (layerOrders.begin(), layerOrders.end()));
}

TEST_F (ControlFactory, ProductTablesMakeOneControlPerRecordAndAPermutationOfLayerOrders)
{
    std::vector<int> layerOrders;
    for (const auto& info : parameterInfos)
        layerOrders.push_back (info.focusPosition);
    std::sort (layerOrders.begin(), layerOrders.end());
    // The sorted positions have to equal 0 to 61 exactly. A position used twice leaves a gap
    // elsewhere: with 5 in place of 6 the sequence reads 5, 5, 7 and differs from 5, 6, 7.
    // Comparing the vectors also checks that there are 62 records.
    std::vector<int> expected (62);
    std::iota (expected.begin(), expected.end(), 0);
    EXPECT_EQ (layerOrders, expected);

    auto editor = makeEditor();
    for (unsigned i = 0; i < 62; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NE (editor->mControls[i]->getParentComponent(), nullptr);
    }
}

TEST_F (ControlFactory, PreferencesReachEveryControl)
{
    struct Case
    {
        int scrolling;
        int doubleClick;
        int tooltips;
        int granularity;
    };
    // The two cases are opposites in each field, so a control that ignored one of these
    // preferences would fail in one of the two rounds.
    for (const Case c : { Case { 1, 0, 1, 0 }, Case { 0, 1, 0, 1 } })
    {
        SCOPED_TRACE (c.scrolling);
        setPrefs ([c] (QMXUserPrefs& p)
                  {
                      p.mScrolling.set (static_cast<QMXUserPrefs::Scrolling> (c.scrolling));
                      p.mDoubleClickKeyEntry.set (static_cast<QMXUserPrefs::DoubleClickKeyEntry> (c.doubleClick));
                      p.mTooltips.set (static_cast<QMXUserPrefs::Tooltips> (c.tooltips));
                      p.mGranularity.set (static_cast<QMXUserPrefs::Granularity> (c.granularity));
                  });
        auto editor = makeEditor();
        const auto& controls = editor->mControls;
        // a slider, Tube Mode (a long choice list) and a number control take the wheel; the master switch
        // and a display's control do not
        for (const unsigned wheel : { 1u, 3u, 60u })
            EXPECT_EQ (controls[wheel]->scrollEnabled, c.scrolling) << wheel;
        for (const unsigned still : { 0u, 25u })
            EXPECT_EQ (controls[still]->scrollEnabled, 0) << still;
        for (const auto& control : controls)
        {
            // The relation is inverted: with double-click key entry on (1) a plain mouse click
            // must not take the keyboard focus, with it off (0) it does.
            EXPECT_EQ (control->getMouseClickGrabsKeyboardFocus(), c.doubleClick == 0) << control->getIndex();
            EXPECT_EQ (control->keyEntryMode, c.doubleClick);
            EXPECT_EQ (control->tooltipsEnabled, c.tooltips);
            EXPECT_EQ (control->granularity, c.granularity);
        }
    }
}

TEST_F (ControlFactory, ControlsReportTheirMenusAndTheDisplaysGetTheirControls)
{
    auto editor = makeEditor();
    // Emitting the signal by hand exercises the editor's connection to it without opening a real
    // menu.
    editor->mControls[3]->onMenuOpen.emit (true);
    EXPECT_TRUE (editor->mPopupMenuOpen);
    editor->mControls[3]->onMenuOpen.emit (false);
    EXPECT_FALSE (editor->mPopupMenuOpen);
    // a display's control draws inside its display and has no menu of its own
    editor->mControls[25]->onMenuOpen.emit (true);
    EXPECT_FALSE (editor->mPopupMenuOpen);

    std::set<unsigned> sketchControls;
    // The cast is to a reference, so a sketch component that is not a control throws std::bad_cast
    // and fails the test. Collecting into a set makes the comparison independent of the order in
    // which they were added.
    for (const auto& component : editor->mSketchHost.mSketchComponents)
        sketchControls.insert (dynamic_cast<juce::QMXControl&> (*component).getIndex());
    const std::set<unsigned> expected { 25, 26, 27, 28, 29, 30, 31, 35, 36, 37, 38, 39, 40, 41 };
    EXPECT_EQ (sketchControls, expected);
}

TEST_F (ControlFactory, APageOutsideThePaneStopsConstruction)
{
    auto definition = productDefinition();
    // The pane has pages 0 to 2, so 3 is the first index outside it.
    definition->infos[25].advancedPage = 3;
    juce::QMXAudioProcessorEditor::setParameterDefinition (definition);
    try
    {
        makeEditor();
        FAIL() << "no error";
    }
    catch (const std::out_of_range& error)
    {
        // The text is compared exactly, so rewording the exception breaks this test even when its
        // type stays the same.
        EXPECT_STREQ (error.what(), "invalid vector subscript");
    }
    // the failed editor left no listener behind: a focus change now reaches only living listeners
    juce::Component window;
    // A component can take the focus only when it wants it and is showing on the desktop, hence
    // these steps before grabKeyboardFocus().
    window.setWantsKeyboardFocus (true);
    window.setBounds (0, 0, 40, 40);
    window.addToDesktop (0);
    window.setVisible (true);
    window.grabKeyboardFocus();
    // JUCE announces focus changes asynchronously; without pumping messages no listener would be
    // called and the check would exercise nothing.
    editortest::pumpMessages();
}

TEST_F (ControlFactory, TheFirstControlOfALayerOrderIsPlacedTheSecondIsNot)
{
    auto definition = productDefinition();
    // Records 1 and 2 now claim the same position. Control 1 gets it; control 2 is still made and
    // keeps its entry, so lookup by index stays valid, but it has no parent.
    definition->infos[2].focusPosition = definition->infos[1].focusPosition;
    juce::QMXAudioProcessorEditor::setParameterDefinition (definition);
    auto editor = makeEditor();
    EXPECT_EQ (editor->mControls[1]->getParentComponent(), &editor->mMainPanel);
    EXPECT_EQ (editor->mControls[2]->getParentComponent(), nullptr);
    EXPECT_EQ (editor->mControls[2]->getIndex(), 2u);
}

TEST_F (ControlFactory, ARangePairMakesTwoEntriesAndOneComponent)
{
    // Counted with the product's table, before the pair is introduced. The temporary editor is
    // destroyed at the end of the statement, so it never coexists with the one below.
    const int separateChildren = makeEditor()->mMainPanel.getNumChildComponents();
    auto definition = productDefinition();
    // Marking record 1 alone is enough to pair it with record 2.
    definition->infos[1].rangeRole = 0;
    juce::QMXAudioProcessorEditor::setParameterDefinition (definition);
    auto editor = makeEditor();
    // Two controls leave the main panel and one range component takes their place, a net loss of
    // one child.
    EXPECT_EQ (editor->mMainPanel.getNumChildComponents(), separateChildren - 1);
    ASSERT_EQ (editor->mControls.size(), 62u);
    auto* range = dynamic_cast<juce::QMXRangeControl*> (editor->mControls[1]->getParentComponent());
    ASSERT_NE (range, nullptr);
    EXPECT_EQ (editor->mControls[2]->getParentComponent(), range);
    EXPECT_EQ (&range->getLower(), editor->mControls[1].get());
    EXPECT_EQ (&range->getUpper(), editor->mControls[2].get());
    EXPECT_EQ (range->getParentComponent(), &editor->mMainPanel);
    // The pair still fills entries 1 and 2, so the entries after it do not move.
    EXPECT_EQ (editor->mControls[3]->getIndex(), 3u);
}
} // namespace
