// The editor's menus inside a real editor: what the context menu and the submenus hold for a target,
// and what each chosen entry does.
#include "definition/QMXGuiElements.h"
#include "definition/QMXParameterTable.h"
#include "vector/KYRCheckedAccess.h"
#include "editor/menus/QMXMenuIds.h"
#include "editor/toolbar/QMXMainToolbar.h"
#include "editor/toolbar/QMXToolbar.h"
#include "editor/toolbar/QMXURLOpener.h"
#include "tests/support/EditorFixture.h"

#include <gtest/gtest.h>

#include <vector>

// LeakSanitizer's suppressions for this program: what the X client libraries and fontconfig keep for
// the life of the process, as do Mesa's software GL driver and its compiler.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer reads one pattern per line and drops a leak when a frame of its allocation
    // stack matches. Each line therefore needs its newline, also at the seam between the two
    // literals.
    return "leak:libX11.so\nleak:libXext.so\nleak:libXcursor.so\nleak:libXrandr.so\nleak:libXinerama.so\nleak:libXrender.so\n"
           "leak:libxcb\nleak:libfontconfig.so\nleak:libLLVM\nleak:swrast_dri.so\n";
}

namespace
{

using juce::PopupInfo;
using juce::PopupMenu;
using juce::QMXAudioProcessorEditor;
using juce::String;
using Anchor = QMXAudioProcessorEditor::MenuAnchor;

// These two are parameter indices, while ladderFilter is a key into guiElements(). The two number
// ranges are unrelated and must not be mixed.
constexpr unsigned drive = 1;
constexpr unsigned tubeAmount = 2;
constexpr int ladderFilter = 6;

// A snapshot of one menu item, detached from the menu, so tests can build a menu as a temporary
// and still inspect its rows.
struct Row
{
    String text;
    int id = 0;
    bool enabled = false;
    bool ticked = false;
    bool separator = false;
    // a copy, so rows outlive the menu they were read from
    std::shared_ptr<const PopupMenu> subMenu;
};

// Reads one level: the false keeps the iterator out of submenus, which stay reachable through
// Row::subMenu. The iterator stands before the first item, so next() has to run before getItem().
std::vector<Row> rowsOf (const PopupMenu& menu)
{
    std::vector<Row> rows;
    for (PopupMenu::MenuItemIterator it (menu, false); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.text, item.itemID, item.isEnabled, item.isTicked, item.isSeparator,
                          item.subMenu != nullptr ? std::make_shared<const PopupMenu> (*item.subMenu) : nullptr });
    }
    return rows;
}

// Returns the first row with exactly this text, or null. The pointer refers into rows, so a result
// taken from a temporary list may be used only within the same expression.
const Row* find (const std::vector<Row>& rows, const String& text)
{
    for (const auto& row : rows)
        if (row.text == text)
            return &row;
    return nullptr;
}

// Separators have no text of their own, so they become "---" and a comparison of whole lists also
// checks where they stand.
std::vector<String> texts (const std::vector<Row>& rows)
{
    std::vector<String> out;
    for (const auto& row : rows)
        out.push_back (row.separator ? String ("---") : row.text);
    return out;
}

// a hover-clearing target that counts
struct HoverTarget : juce::QMXComponent
{
    void clearHoverState() override { ++cleared; }
    int cleared = 0;
};

// Counts gesture starts and ignores value changes, so a test can tell a plain write from one
// wrapped in a gesture.
struct GestureCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    int gestures = 0;
};

struct EditorMenus : editortest::EditorFixture
{
    EditorMenus()
    {
        // The opener is shared by the whole process. Swapping it records each address, query part
        // included, in call order instead of starting a browser.
        previousOpener = QMXURLOpener::exchange ([this] (const juce::URL& url) { opened.push_back (url.toString (true)); });
    }
    ~EditorMenus() override
    {
        // The recording lambda captures this fixture, so the earlier opener must be back before
        // the members it writes to are gone. A menu shower likewise refers to a test's locals and
        // must not stay installed for the next test.
        QMXURLOpener::exchange (previousOpener);
        QMXAudioProcessorEditor::setOSFamilyAndVersionQuery ({});
        QMXAudioProcessorEditor::setMenuShower ({});
    }

    juce::QMXAudioParameter& parameter (unsigned index) { return *processor().getParameterArray()[index]; }
    float plain (unsigned index) { return parameter (index).plainValue.load(); }
    // Takes a plain value and normalises it first, because JUCE's setValueNotifyingHost expects 0
    // to 1.
    void setPlain (unsigned index, float value) { parameter (index).setValueNotifyingHost (normaliseParameterValue (index, value)); }
    // a plain value away from the default, inside the range
    float otherValue (unsigned index)
    {
        // Picks the upper end, or the lower one when the default already is the upper. With a
        // range of 0 to 100, a default of 100 gives 0 and a default of 30 gives 100.
        const auto& info = parameterInfoAt (index);
        return parameterDefaultValue (index) == info.maxValue ? info.minValue : info.maxValue;
    }
    static const QMXParameterInfo& parameterInfoAt (unsigned index) { return parameterInfos[index]; }

    // the centre of a control, in the content's coordinates
    static Anchor anchorOn (QMXAudioProcessorEditor& editor, unsigned index)
    {
        auto& control = *editor.mControls.at (index);
        return { editor.mContent.getLocalPoint (&control, control.getLocalBounds().getCentre()), &editor.mContent };
    }

    // target resolution only finds controls that are showing
    std::unique_ptr<QMXAudioProcessorEditor> makeShownEditor()
    {
        // The order matters: the processor is prepared before its editor is made, and the editor
        // needs a desktop window as well as visibility, since JUCE reports a component without a
        // window as not showing.
        prepare (2, 2);
        auto editor = makeEditor();
        editor->addToDesktop (0);
        editor->setVisible (true);
        return editor;
    }

    std::vector<String> opened;
    QMXURLOpener::Opener previousOpener;
};

TEST_F (EditorMenus, OffTargetMenuHasSettingsPresetsAndGeneral)
{
    auto editor = makeEditor();
    PopupInfo info;
    // No control lies at (2, 2), so this is the menu for empty background, and an editor that is
    // not on the desktop is enough.
    const auto rows = rowsOf (editor->createContextMenu ({ { 2, 2 }, &editor->mContent }, info));
    ASSERT_FALSE (rows.empty());
    EXPECT_FALSE (info.onControl);
    EXPECT_EQ (rows.front().text, "Plugin Settings");
    EXPECT_EQ (rows.front().id, -1);
    EXPECT_EQ (rows.back().text, "Read Quenfel Manual");
    // Entry ids are Cantor pairs of an action and a choice: (a + c)(a + c + 1) / 2 + c. Action 27
    // with choice 0 gives 27 x 28 / 2 = 378, and the 28 below is action 7 with choice 0.
    EXPECT_EQ (rows.back().id, 378);
    ASSERT_NE (find (rows, "General"), nullptr);
    for (const char* sub : { "Preferences", "Diagnostics", "MIDI Learn" })
    {
        const auto* row = find (rows, sub);
        ASSERT_NE (row, nullptr) << sub;
        EXPECT_NE (row->subMenu, nullptr) << sub;
    }
    // only English is offered
    EXPECT_EQ (find (rows, "Language"), nullptr);
    // The literal is split after \x9c because a hex escape takes as many hex digits as follow: the
    // D, e, f and a of "Default" would be read as part of it.
    const auto* update = find (rows, String::fromUTF8 ("Update \xe2\x80\x9c" "Default\xe2\x80\x9d Preset"));
    ASSERT_NE (update, nullptr);
    EXPECT_EQ (update->id, 28);
}

TEST_F (EditorMenus, ControlMenuNamesTheControlAndLeavesOutGeneral)
{
    auto editor = makeShownEditor();
    PopupInfo info;
    const auto rows = rowsOf (editor->createContextMenu (anchorOn (*editor, drive), info));
    EXPECT_TRUE (info.onControl);
    EXPECT_FALSE (info.isGroup);
    EXPECT_EQ (info.parameterIndex, drive);
    ASSERT_FALSE (rows.empty());
    EXPECT_EQ (rows.front().text, String (parameterInfoAt (drive).name));
    EXPECT_EQ (find (rows, "General"), nullptr);
    EXPECT_EQ (find (rows, "Read Quenfel Manual"), nullptr);
    const auto* reset = find (rows, "Reset to Factory Default Value");
    ASSERT_NE (reset, nullptr);
    EXPECT_TRUE (reset->enabled);
    ASSERT_NE (find (rows, "Lock When Switching Presets"), nullptr);

    // the tick follows the lock
    editor->toggleParameterLock (drive);
    // Ticks are fixed when a menu is built, so the change shows in a new menu and not in the rows
    // read earlier.
    const auto locked = rowsOf (editor->createContextMenu (anchorOn (*editor, drive), info));
    EXPECT_TRUE (find (locked, "Lock When Switching Presets")->ticked);
}

TEST_F (EditorMenus, ParameterZeroOffersNoLock)
{
    auto editor = makeShownEditor();
    PopupInfo info;
    // a target resolved to parameter 0 through the HUD fallback is the same as one on its control
    auto& control = *editor->mControls.at (0);
    // A hidden control cannot be resolved as a target, so the point would give some other menu and
    // say nothing about parameter 0.
    if (! static_cast<juce::Component&> (control).isShowing())
        GTEST_SKIP() << "parameter 0 has no visible control";
    const auto rows = rowsOf (editor->createContextMenu (anchorOn (*editor, 0), info));
    EXPECT_EQ (info.parameterIndex, 0u);
    EXPECT_EQ (find (rows, "Lock When Switching Presets"), nullptr);
}

TEST_F (EditorMenus, FilterDisplayNamesTheElementAndResetsInThePlural)
{
    auto editor = makeShownEditor();
    // The display has to be showing before points on it can resolve to it, so the pane is opened
    // before the scan.
    editor->setAdvancedPaneOpen (true, true);
    const auto& element = kyr::checkedAt (guiElements(), ladderFilter);
    ASSERT_GT (element.sectionParameters.size(), 1u);

    // a point of the display that no handle claims
    bool sawElement = false, sawHandle = false;
    // Walks a grid in steps of 9, starting 4 inside the edges, because handles may cover any given
    // point. Points that resolve to something else are skipped.
    for (int y = static_cast<int> (element.bounds.y) + 4; y < static_cast<int> (element.bounds.y + element.bounds.height); y += 9)
        for (int x = static_cast<int> (element.bounds.x) + 4; x < static_cast<int> (element.bounds.x + element.bounds.width); x += 9)
        {
            PopupInfo info;
            const auto rows = rowsOf (editor->createContextMenu ({ { x, y }, &editor->mContent }, info));
            if (! info.isGroup || info.groupId != ladderFilter)
                continue;
            ASSERT_FALSE (rows.empty());
            EXPECT_NE (find (rows, "Reset to Factory Default Values"), nullptr);
            EXPECT_EQ (find (rows, "Reset to Factory Default Value"), nullptr);
            if (rows.front().text == "Ladder Filter")
            {
                sawElement = true;
                // On the bare display the target still carries a parameter: the first one the
                // element lists.
                EXPECT_EQ (info.parameterIndex, static_cast<unsigned> (element.sectionParameters.front()));
            }
            else
            {
                sawHandle = true;
            }
        }
    // Without this the loop could skip each point and pass without having checked a single menu.
    EXPECT_TRUE (sawElement);
    (void) sawHandle;

    // a single control never gets the plural
    PopupInfo info;
    const auto rows = rowsOf (editor->createContextMenu (anchorOn (*editor, drive), info));
    EXPECT_NE (find (rows, "Reset to Factory Default Value"), nullptr);
}

TEST_F (EditorMenus, PresetItemsFollowTheModifiedFlagAndTheSource)
{
    auto editor = makeEditor();
    auto& controller = *processor().getPresetController();
    const String reset = String::fromUTF8 ("Reset to \xe2\x80\x9c" "Default\xe2\x80\x9d Preset");
    const String update = String::fromUTF8 ("Update \xe2\x80\x9c" "Default\xe2\x80\x9d Preset");
    PopupInfo info;

    // The flag is set by hand to isolate it: with no changes there is nothing to reset to or to
    // store.
    controller.setModified (false);
    auto rows = rowsOf (editor->createContextMenu ({ { 2, 2 }, &editor->mContent }, info));
    EXPECT_FALSE (find (rows, reset)->enabled);
    EXPECT_FALSE (find (rows, update)->enabled);

    controller.setModified (true);
    // Reset needs a preset to go back to, so this is checked before blaming the flag.
    ASSERT_TRUE (controller.hasCurrentPreset());
    rows = rowsOf (editor->createContextMenu ({ { 2, 2 }, &editor->mContent }, info));
    EXPECT_TRUE (find (rows, reset)->enabled);
    // the current preset is a factory one
    EXPECT_FALSE (find (rows, update)->enabled);
}

TEST_F (EditorMenus, PasteNeedsTheProductSlugInLowerCase)
{
    auto editor = makeEditor();
    PopupInfo info;
    // The clipboard is examined while the menu is built, so each text needs a new menu. The match
    // is case-sensitive: "Quenfel" alone does not contain "quenfel".
    juce::SystemClipboard::copyTextToClipboard ("https://example.com/quenfel?x=1");
    EXPECT_TRUE (find (rowsOf (editor->createContextMenu ({ { 2, 2 }, &editor->mContent }, info)), "Paste From Clipboard")->enabled);
    juce::SystemClipboard::copyTextToClipboard ("Quenfel");
    EXPECT_FALSE (find (rowsOf (editor->createContextMenu ({ { 2, 2 }, &editor->mContent }, info)), "Paste From Clipboard")->enabled);
}

TEST_F (EditorMenus, PreferencesInNaturalOrder)
{
    auto editor = makeEditor();
    const auto rows = rowsOf (editor->createPreferencesMenu());
    const std::vector<String> expected { "Always Open Advanced Pane", "Control Granularity", "Dark Mode", "Enable Hover Markers",
                                         "Enable Metering", "Enable Scroll Input", "Enable Tooltips", "GPU Acceleration",
                                         "Keyboard Focus", "Window Size" };
    EXPECT_EQ (texts (rows), expected);
    const auto dark = rowsOf (*find (rows, "Dark Mode")->subMenu);
    ASSERT_EQ (dark.size(), 3u);
    // The third choice of action 25: (25 + 2) x 28 / 2 + 2 = 380.
    EXPECT_EQ (dark[2].id, 380);
}

TEST_F (EditorMenus, CustomWindowSizeAddsADisabledTickedRow)
{
    // Stored before the editor is made, so the editor starts with it. The value is a percentage,
    // so 110 is labelled 1.1x, which is none of the five fixed sizes.
    setPrefs ([] (QMXUserPrefs& p) { p.mUIScale.set (110); });
    auto editor = makeEditor();
    const auto prefs = rowsOf (editor->createPreferencesMenu());
    const auto sizes = rowsOf (*find (prefs, "Window Size")->subMenu);
    // Five fixed sizes, a separator and the custom row. The last one only reports the current
    // state, hence its id of -1 and its disabled look.
    ASSERT_EQ (sizes.size(), 7u);
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_FALSE (sizes[k].ticked) << k;
    EXPECT_TRUE (sizes[5].separator);
    EXPECT_EQ (sizes[6].text, "Custom (1.1x)");
    EXPECT_FALSE (sizes[6].enabled);
    EXPECT_TRUE (sizes[6].ticked);
    EXPECT_EQ (sizes[6].id, -1);
}

TEST_F (EditorMenus, GPUChoiceWaitsForReopening)
{
    QMXAudioProcessorEditor::setAccelerationVerdictQuery ([] { return true; });
    setPrefs ([] (QMXUserPrefs& p) { p.mGPUAcceleration.set (QMXUserPrefs::GPUAcceleration::Reduced); });
    auto editor = makeEditor();
    // Captures the editor pointer by reference and builds the menu anew at each call, so it keeps
    // working after the editor is replaced below.
    const auto gpuRows = [&]
    { return rowsOf (*find (rowsOf (editor->createPreferencesMenu()), "GPU Acceleration")->subMenu); };
    EXPECT_EQ (gpuRows()[0].text, "Reduced");

    // Choice 1 of action 28. The preference changes at once, while mGPUMode keeps what the editor
    // started with. That difference is what puts "(Reopen to Update)" on the row.
    QMXAudioProcessorEditor::handleMenuResult (cantorPair (28, 1), editor.get(), {});
    EXPECT_EQ (editor->mGPUMode, 0);
    EXPECT_EQ (editor->mPrefs.mGPUAcceleration.mValue, QMXUserPrefs::GPUAcceleration::Enabled);
    auto rows = gpuRows();
    EXPECT_EQ (rows[0].text, "Reduced");
    EXPECT_EQ (rows[1].text, "Enabled (Reopen to Update)");
    EXPECT_TRUE (rows[1].ticked);

    // Destroyed first because a plain assignment would make the new editor while the old one still
    // exists.
    editor.reset();
    editor = makeEditor();
    rows = gpuRows();
    EXPECT_EQ (rows[1].text, "Enabled");

    // a blocklisted adapter cannot choose Enabled
    editor.reset();
    // Installed before the editor is made. The stored preference is still Enabled here, so the
    // verdict overrides it in the menu.
    QMXAudioProcessorEditor::setAccelerationVerdictQuery ([] { return false; });
    editor = makeEditor();
    rows = gpuRows();
    EXPECT_TRUE (rows[0].enabled);
    EXPECT_FALSE (rows[1].enabled);
}

TEST_F (EditorMenus, DarkModeToggleWhereTheSystemHasNoAutomaticMode)
{
    QMXAudioProcessorEditor::setOSFamilyAndVersionQuery ([] { return std::pair<int, int> { 0x0200, 6 }; });
    setPrefs ([] (QMXUserPrefs& p) { p.mDarkMode.set (QMXUserPrefs::DarkMode::On); });
    auto editor = makeEditor();
    auto rows = rowsOf (editor->createPreferencesMenu());
    EXPECT_EQ (find (rows, "Dark Mode"), nullptr);
    const auto* toggle = find (rows, "Enable Dark Mode");
    ASSERT_NE (toggle, nullptr);
    EXPECT_TRUE (toggle->ticked);
    // The toggle's id carries the value it will set, not the current one. While on it is choice 0,
    // 25 x 26 / 2 = 325; once off it becomes choice 1, 26 x 27 / 2 + 1 = 352.
    EXPECT_EQ (toggle->id, cantorPair (25, 0));
    QMXAudioProcessorEditor::handleMenuResult (toggle->id, editor.get(), {});
    EXPECT_EQ (editor->mPrefs.mDarkMode.mValue, QMXUserPrefs::DarkMode::Off);
    rows = rowsOf (editor->createPreferencesMenu());
    EXPECT_EQ (find (rows, "Enable Dark Mode")->id, cantorPair (25, 1));
    EXPECT_FALSE (find (rows, "Enable Dark Mode")->ticked);
}

TEST_F (EditorMenus, MidiLearnMenuListsTheMappings)
{
    auto editor = makeEditor();
    auto rows = rowsOf (editor->createMidiLearnMenu());
    // With no mappings there are three rows and no "Clear All". The empty "Mapped" submenu still
    // exists, so code that opens it needs no null check in this case.
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[0].text, "Mapped (0) ");
    ASSERT_NE (rows[0].subMenu, nullptr);
    EXPECT_TRUE (rowsOf (*rows[0].subMenu).empty());
    EXPECT_TRUE (rows[1].separator);
    EXPECT_EQ (rows[2].text, String::fromUTF8 ("MIDI Learn\xe2\x80\xa6"));
    EXPECT_EQ (rows[2].id, 435);
    EXPECT_FALSE (rows[2].ticked);

    // Written to the editor's own map, which the menu reads; the plugin state is not involved in
    // this test.
    editor->mMidiMap.set (QMXMidiMessageType::controller, 7, 1);
    editor->mMidiMap.set (QMXMidiMessageType::note, 60, 2);
    editor->mMidiLearnActive = true;
    rows = rowsOf (editor->createMidiLearnMenu());
    // One row more than before: "Clear All" leads as soon as a mapping exists, which moves the
    // others down by one.
    ASSERT_EQ (rows.size(), 4u);
    EXPECT_EQ (rows[0].text, "Clear All");
    EXPECT_FALSE (rows[0].ticked);
    EXPECT_EQ (rows[1].text, "Mapped (2) ");
    const auto mapped = rowsOf (*rows[1].subMenu);
    ASSERT_EQ (mapped.size(), 2u);
    EXPECT_EQ (mapped[0].text, "CC #7: " + String (parameterInfoAt (1).name));
    EXPECT_EQ (mapped[1].text, "Note C4: " + String (parameterInfoAt (2).name));
    EXPECT_TRUE (mapped[0].ticked && mapped[1].ticked && mapped[0].enabled);
    EXPECT_TRUE (rows[2].separator);
    EXPECT_TRUE (rows[3].ticked);
}

// A chosen MIDI mapping's action runs after the menu has gone; an editor closed meanwhile is not used.
TEST_F (EditorMenus, MidiClearActionOutlivesItsEditorSafely)
{
    // An edited copy is put back into the plugin state before the editor is made, because the
    // editor takes its mMidiMap from there.
    auto map = processor().getPluginState().getMidiMap();
    map.set (QMXMidiMessageType::controller, 7, 1);
    map.set (QMXMidiMessageType::note, 60, 2);
    processor().getPluginState().setMidiMap (map);

    auto editor = makeEditor();
    ASSERT_EQ (editor->mMidiMap.size(), 2u);
    const auto menu = editor->createMidiLearnMenu();
    std::vector<std::function<void()>> actions;
    // The true makes the iterator enter submenus, so the mappings' actions are found too. The
    // functions are copied in menu order: 0 is Clear All, 1 the controller and 2 the note.
    for (PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().action)
            actions.push_back (it.getItem().action);
    ASSERT_EQ (actions.size(), 3u); // Clear All and the two mappings

    // while the editor lives, the first mapping's action removes that one key
    actions[1]();
    EXPECT_EQ (processor().getPluginState().getMidiMap().size(), 1u);
    EXPECT_EQ (processor().getPluginState().getMidiMap().find (QMXMidiMessageType::controller, 7), -1);

    // From here the actions have no editor to work on and must do nothing. The count of 1 proves
    // it, since either action would have brought it to 0.
    editor.reset();
    actions[2]();
    actions[0]();
    EXPECT_EQ (processor().getPluginState().getMidiMap().size(), 1u);
}

TEST_F (EditorMenus, EveryClosedMenuReleasesTheMenuState)
{
    auto editor = makeEditor();
    HoverTarget target;
    // JUCE reports 0 when a menu is dismissed without a choice. 1435 is the pair (49, 4), whose
    // action does not exist. Neither does any work of its own, so what is seen afterwards is the
    // common clean-up.
    for (const int result : { 0, 435 + 1000 })
    {
        SCOPED_TRACE (result);
        for (auto* usage : { editor->mDSPUsage.get(), editor->mGPUUsage.get() })
        {
            usage->setEnabled (true);
            usage->start();
            // One measurement of 480 samples at 48 kHz, a span of 10 ms, gives read() something
            // valid to lose.
            usage->stop (480, 48000.0);
        }
        editor->mPopupMenuOpen = true;
        // These buttons are put in their second state, so the zero expected afterwards has to come
        // from the clean-up.
        for (const int id : { 12, 13, 19 })
            editor->mBannerToolbar->getButton (id).setSelectedIndex (1, false);
        target.cleared = 0;

        PopupInfo info;
        info.target = &target;
        QMXAudioProcessorEditor::handleMenuResult (result, editor.get(), info);
        for (auto* usage : { editor->mDSPUsage.get(), editor->mGPUUsage.get() })
        {
            EXPECT_FALSE (usage->isEnabled());
            EXPECT_FALSE (usage->read().isValid());
        }
        EXPECT_FALSE (editor->mPopupMenuOpen);
        for (const int id : { 12, 13, 19 })
            EXPECT_EQ (editor->mBannerToolbar->getButton (id).getSelectedIndex(), 0u) << id;
        // Exactly one call per closed menu; the counter is set back at the top of each round.
        EXPECT_EQ (target.cleared, 1);
    }
    // a closed editor is left alone
    QMXAudioProcessorEditor::handleMenuResult (6, nullptr, {});
}

TEST_F (EditorMenus, ResetAllClearsLocksAfterKeepingTheLockedValue)
{
    auto editor = makeEditor();
    const float kept = otherValue (tubeAmount);
    setPlain (tubeAmount, kept);
    setPlain (drive, otherValue (drive));
    // Locked after the value is set, so the lock guards the changed value and not the default.
    editor->toggleParameterLock (tubeAmount);
    ASSERT_TRUE (processor().getPluginState().getParameterLockStates()[tubeAmount]);
    // what the editor's refresh reports after the edits
    processor().getPresetController()->setModified (true);

    // The reset has to consult the locks before clearing them: in the other order tubeAmount would
    // fall back to its default. Drive, which is not locked, does.
    QMXAudioProcessorEditor::handleMenuResult (cantorPair (3, 0), editor.get(), {});
    EXPECT_EQ (plain (tubeAmount), kept);
    EXPECT_EQ (plain (drive), parameterDefaultValue (drive));
    EXPECT_FALSE (processor().getPluginState().getParameterLockStates()[tubeAmount]);
    // The painter holds its own copy of the lock state, so clearing the plugin state alone would
    // leave the control drawn as locked.
    EXPECT_EQ (editor->mControls[tubeAmount]->getPainter()->dataMover.getStaged().locked, 0);
}

TEST_F (EditorMenus, FactoryResetOfAGroupSetsEveryListedParameterWithoutAGesture)
{
    auto editor = makeEditor();
    const auto& list = kyr::checkedAt (guiElements(), ladderFilter).sectionParameters;
    for (const int p : list)
        setPlain (static_cast<unsigned> (p), otherValue (static_cast<unsigned> (p)));
    setPlain (drive, otherValue (drive));
    // Added after the edits above, so the count covers the reset alone.
    GestureCounter listener;
    processor().addListener (&listener);

    // The target names the group by id and marks it as one, so the whole list is reset and not
    // just the parameter it carries.
    QMXAudioProcessorEditor::handleMenuResult (cantorPair (8, 0), editor.get(), { nullptr, static_cast<std::uint32_t> (list.front()), true, ladderFilter, true });
    // The listener lives on the stack and must be off the processor before the test returns.
    processor().removeListener (&listener);
    for (const int p : list)
        EXPECT_EQ (plain (static_cast<unsigned> (p)), parameterDefaultValue (static_cast<unsigned> (p))) << p;
    // Drive is outside the group and was changed as well, which shows that the reset stops at the
    // list.
    EXPECT_NE (plain (drive), parameterDefaultValue (drive));
    EXPECT_EQ (listener.gestures, 0);

    // one control alone
    QMXAudioProcessorEditor::handleMenuResult (cantorPair (8, 0), editor.get(), { nullptr, drive, true, 0, false });
    EXPECT_EQ (plain (drive), parameterDefaultValue (drive));
}

TEST_F (EditorMenus, ManualAnchors)
{
    auto editor = makeEditor();
    const int id = cantorPair (9, 0);
    QMXAudioProcessorEditor::handleMenuResult (id, editor.get(), { nullptr, tubeAmount, true, 0, false });
    // For a group the anchor comes from the element's section key, so the parameter index of 0
    // plays no part.
    QMXAudioProcessorEditor::handleMenuResult (id, editor.get(), { nullptr, 0, true, ladderFilter, true });
    // an element without a section key, and no target at all, open nothing
    int plain = -1;
    // Looks for an element without a section key instead of naming one; the last found is used,
    // and the test needs at least one.
    for (const auto& [key, element] : guiElements())
        if (String (element.sectionKey).isEmpty())
            plain = key;
    ASSERT_GE (plain, 0);
    QMXAudioProcessorEditor::handleMenuResult (id, editor.get(), { nullptr, 0, true, plain, true });
    QMXAudioProcessorEditor::handleMenuResult (id, editor.get(), {});
    QMXAudioProcessorEditor::handleMenuResult (cantorPair (27, 0), editor.get(), {});
    // Five choices in all lead to three addresses: two with an anchor and the bare manual from
    // action 27, which needs no target.
    const std::vector<String> expected { String (manualURL) + "#TubeAmount", String (manualURL) + "#section-LadderFilter", manualURL };
    EXPECT_EQ (opened, expected);
}

TEST_F (EditorMenus, DoubleClickEntryDropsFocusAndSingleClickDoesNotRestoreIt)
{
    auto editor = makeShownEditor();
    auto& control = *editor->mControls[drive];
    // Focus must really be on the control first, otherwise its loss below would prove nothing.
    control.grabKeyboardFocus();
    ASSERT_TRUE (control.hasKeyboardFocus (false));

    // 92 is choice 1 of action 12: 13 x 14 / 2 + 1. Besides the stored choice it changes the
    // editor, each control and the sketch host, which have to agree on how typing starts.
    QMXAudioProcessorEditor::handleMenuResult (92, editor.get(), {});
    EXPECT_FALSE (control.hasKeyboardFocus (true));
    EXPECT_FALSE (editor->getWantsKeyboardFocus());
    EXPECT_EQ (control.keyEntryMode, 1);
    EXPECT_FALSE (control.getMouseClickGrabsKeyboardFocus());
    EXPECT_EQ (editor->mSketchHost.mPendingKeyboardEntry.get(), 1);

    // 78 is choice 0 of the same action. Clicks may take the focus again, but no control is given
    // it back.
    QMXAudioProcessorEditor::handleMenuResult (78, editor.get(), {});
    EXPECT_FALSE (control.hasKeyboardFocus (true));
    EXPECT_TRUE (editor->getWantsKeyboardFocus());
    EXPECT_TRUE (control.getMouseClickGrabsKeyboardFocus());
    EXPECT_EQ (editor->mPrefs.mDoubleClickKeyEntry.mValue, QMXUserPrefs::DoubleClickKeyEntry::SingleClick);
}

TEST_F (EditorMenus, ScrollInputOnlyForSlidersNumbersAndLongLists)
{
    setPrefs ([] (QMXUserPrefs& p) { p.mScrolling.set (QMXUserPrefs::Scrolling::Disabled); });
    auto editor = makeEditor();
    // The entry is a toggle, so scrolling has to start out disabled for this first call to turn it
    // on.
    QMXAudioProcessorEditor::handleMenuResult (cantorPair (14, 0), editor.get(), {});
    int on = 0;
    for (const auto& control : editor->mControls)
    {
        const int kind = parameterInfoAt (control->getIndex()).controlKind;
        // Turning the preference on reaches just these kinds; other controls keep 0, so
        // scrollEnabled is not a plain copy of the preference.
        const bool expected = kind == 0 || kind == 6 || kind == 13;
        EXPECT_EQ (control->scrollEnabled, expected ? 1 : 0) << control->getIndex();
        on += expected ? 1 : 0;
    }
    // Guards against a table with none of these kinds, where the comparison above would pass with
    // all zeros.
    EXPECT_GT (on, 0);
    QMXAudioProcessorEditor::handleMenuResult (cantorPair (14, 0), editor.get(), {});
    for (const auto& control : editor->mControls)
        EXPECT_EQ (control->scrollEnabled, 0);
}

TEST_F (EditorMenus, TooltipsReachEveryListedComponent)
{
    auto editor = makeEditor();
    // A precondition: the choice below toggles, so from a disabled start it would switch tooltips
    // on.
    ASSERT_EQ (editor->mPrefs.mTooltips.mValue, QMXUserPrefs::Tooltips::Enabled);
    QMXAudioProcessorEditor::handleMenuResult (cantorPair (15, 0), editor.get(), {});
    EXPECT_EQ (editor->mPrefs.mTooltips.mValue, QMXUserPrefs::Tooltips::Disabled);
    for (const auto& control : editor->mControls)
        EXPECT_EQ (control->tooltipsEnabled, 0);
    EXPECT_FALSE (editor->mModalViewer->getDismissButton().tooltipsEnabled);
    for (const auto& [id, button] : editor->mBannerToolbar->getButtons())
        EXPECT_FALSE (button->tooltipsEnabled) << id;
    for (const auto& [id, button] : editor->mMainToolbar->getButtons())
        EXPECT_FALSE (button->tooltipsEnabled) << id;
}

TEST_F (EditorMenus, IgnoredChoices)
{
    auto editor = makeEditor();
    const auto language = editor->mPrefs.mLanguage.mValue;
    // Choice 1 names a language that is not on offer, so the preference keeps its value. Choice 0
    // is accepted.
    QMXAudioProcessorEditor::handleMenuResult (cantorPair (23, 1), editor.get(), {});
    EXPECT_EQ (editor->mPrefs.mLanguage.mValue, language);
    QMXAudioProcessorEditor::handleMenuResult (cantorPair (23, 0), editor.get(), {});
    EXPECT_EQ (static_cast<int> (editor->mPrefs.mLanguage.mValue), 0);

    // actions beyond 29 decode to nothing
    const auto scale = editor->mPrefs.mUIScale.mValue;
    QMXAudioProcessorEditor::handleMenuResult (cantorPair (30, 0), editor.get(), {});
    EXPECT_EQ (editor->mPrefs.mUIScale.mValue, scale);
    // A valid action through the same path, which shows that the unchanged scale above was not due
    // to the handler ignoring everything.
    QMXAudioProcessorEditor::handleMenuResult (cantorPair (20, 0), editor.get(), {});
    EXPECT_EQ (editor->mPrefs.mUIScale.mValue, 120);

    // 435 is action 29 with choice 0, the highest action that still decodes: 29 x 30 / 2. Choosing
    // it twice returns to the start.
    QMXAudioProcessorEditor::handleMenuResult (435, editor.get(), {});
    EXPECT_TRUE (editor->mMidiLearnActive);
    QMXAudioProcessorEditor::handleMenuResult (435, editor.get(), {});
    EXPECT_FALSE (editor->mMidiLearnActive);
}

TEST_F (EditorMenus, CopyAndPasteRoundTripThroughTheClipboard)
{
    auto editor = makeEditor();
    const float value = otherValue (drive);
    setPlain (drive, value);
    QMXAudioProcessorEditor::handleMenuResult (1, editor.get(), {});
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().contains ("quenfel") || juce::SystemClipboard::getTextFromClipboard().contains ("qnfl"));
    // Back to the default between copy (id 1, action 1) and paste (id 3, action 2), so the value
    // found at the end can come from the clipboard alone.
    setPlain (drive, parameterDefaultValue (drive));
    QMXAudioProcessorEditor::handleMenuResult (3, editor.get(), {});
    EXPECT_FLOAT_EQ (plain (drive), value);
}

TEST_F (EditorMenus, ShowingConvertsTheAnchorAndSetsTheOptions)
{
    std::vector<PopupMenu::Options> shown;
    std::vector<PopupInfo> infos;
    // Takes the place of showing the menu, so nothing waits for a click and the options can be
    // examined after the calls.
    QMXAudioProcessorEditor::setMenuShower ([&] (const PopupMenu&, const PopupMenu::Options& options, const PopupInfo& info)
    {
        shown.push_back (options);
        infos.push_back (info);
    });
    setPrefs ([] (QMXUserPrefs& p) { p.mUIScale.set (200); });
    auto editor = makeEditor();
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->showContextMenu ({ { 10, 20 }, &editor->mContent });
    EXPECT_TRUE (editor->mPopupMenuOpen);
    editor->toolbarButtonClicked (12, 1);
    editor->taskButtonClicked (2, 0);
    ASSERT_EQ (shown.size(), 3u);

    const auto origin = editor->mContent.localPointToGlobal (juce::Point<int>());
    // Anchors are in unscaled content units. At 200 percent (10, 20) becomes (20, 40), added to
    // the content's screen origin.
    EXPECT_EQ (shown[0].getTargetScreenArea().getPosition(), origin + juce::Point<int> (20, 40));
    EXPECT_EQ (shown[0].getTargetScreenArea().getWidth(), 0);
    EXPECT_EQ (shown[0].getMinimumWidth(), 30);
    EXPECT_EQ (shown[0].getMaximumNumColumns(), 1);
    EXPECT_EQ (shown[0].getStandardItemHeight(), 22);
    EXPECT_EQ (shown[0].getTargetComponent(), &editor->mContent);

    const auto& row = taskButtonLayout().at (12);
    // The layout position is cut to whole units before doubling, so a row at 10.5 would be
    // expected at 20 and not 21.
    EXPECT_EQ (shown[1].getTargetScreenArea().getPosition(), origin + juce::Point<int> (static_cast<int> (row.x) * 2, static_cast<int> (row.y) * 2));
    // The least width of 30 belongs to the context menu; menus opened from a button set none.
    EXPECT_EQ (shown[1].getMinimumWidth(), 0);
    EXPECT_EQ (shown[2].getTargetScreenArea().getPosition(), origin + juce::Point<int> (408 * 2, 426 * 2));
    EXPECT_FALSE (infos[2].onControl);
}
} // namespace
