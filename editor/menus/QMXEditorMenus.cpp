// The editor's popup menus: the context menu with its target under the pointer, the four submenus the
// context menu and the banner buttons share, and showing any of them so that its result comes back to
// handleMenuResult.

#include "definition/QMXGuiElements.h"
#include "definition/QMXHUDDescription.h"
#include "definition/QMXProductTables.h"
#include "editor/QMXAudioProcessorEditor.h"
#include "editor/diagnostics/QMXDiagnostic.h"
#include "editor/menus/QMXMenuIds.h"
#include "gui/core/QMXOS.h"
#include "gui/text/QMXLanguage.h"
#include "gui/widgets/QMXPopupMenu.h"
#include "vector/KYRCheckedAccess.h"

#include <algorithm>

namespace juce
{
namespace
{
using Action = QMXAudioProcessorEditor::MenuAction;
using Prefs = QMXUserPrefs::Prefs;

// Packs action and value into one positive id with the Cantor pairing, which handleMenuResult
// undoes. For action 4 and value 1 the sum is 5, so the id is 5 * 6 / 2 + 1 = 16. Two different
// pairs never share an id.
int itemId (Action action, int value = 0) { return cantorPair (static_cast<int> (action), value); }

// MIDI-clear items must be selectable, which JUCE allows only for a non-zero id; action 4 does nothing.
constexpr int midiClearItemId = 10;

// One replacement for showing menus, shared by every editor in the process. Being a local static,
// it is constructed on first use, whatever the order in which other globals start. While it is
// empty, showMenu uses JUCE.
QMXAudioProcessorEditor::MenuShower& menuShower()
{
    static QMXAudioProcessorEditor::MenuShower shower;
    return shower;
}

// Works like menuShower for the operating system query; while empty, createPreferencesMenu asks
// QMXOS.
std::function<std::pair<int, int>()>& osQuery()
{
    static std::function<std::pair<int, int>()> query;
    return query;
}

// The curly quotes are given as UTF-8 bytes and need fromUTF8, since JUCE expects plain ASCII in a
// bare char literal.
String quoted (const String& text) { return String::fromUTF8 ("\xe2\x80\x9c") + text + String::fromUTF8 ("\xe2\x80\x9d"); }

// Only decides whether the paste entry is enabled: the text must contain at least one product slug
// somewhere. The text is not parsed here; applyPresetURL gets the clipboard as it is at the click.
bool pasteAccepted (const String& clipboard)
{
    return std::any_of (productSlugs.begin(), productSlugs.end(), [&] (const char* slug) { return clipboard.contains (slug); });
}

String fromStd (const std::string& text) { return String::fromUTF8 (text.c_str()); }
} // namespace

// Passing an empty function brings back the normal JUCE menu.
void QMXAudioProcessorEditor::setMenuShower (MenuShower shower) { menuShower() = std::move (shower); }

void QMXAudioProcessorEditor::setOSFamilyAndVersionQuery (std::function<std::pair<int, int>()> query) { osQuery() = std::move (query); }

//==============================================================================
void QMXAudioProcessorEditor::showContextMenu (const MenuAnchor& anchor)
{
    // the menu is built only after every other one is gone, so it reads the state they left
    PopupMenu::dismissAllActiveMenus();
    PopupInfo info;
    // Building the menu also fills info, which must be complete before showMenu copies it into the
    // callback.
    auto menu = createContextMenu (anchor, info);
    showMenu (menu, anchor, info, 30);
}

// Shows a menu the caller has already built. Only the target component is filled in, so that
// handleMenuResult can clear its hover state; no parameter or section is attached to the choice.
void QMXAudioProcessorEditor::showMenuAtComponent (const MenuAnchor& anchor, PopupMenu menu)
{
    PopupMenu::dismissAllActiveMenus();
    PopupInfo info;
    info.target = dynamic_cast<QMXComponent*> (anchor.component);
    showMenu (menu, anchor, info, 0);
}

void QMXAudioProcessorEditor::showMenu (PopupMenu menu, const MenuAnchor& anchor, PopupInfo info, int minimumWidth)
{
    // Set before the menu appears and cleared by handleMenuResult. A replacement shower therefore
    // has to deliver a result there as well, or the editor goes on believing a menu is open.
    mPopupMenuOpen = true;
    // The target area has no size, so the menu opens at this point instead of beside a component.
    const auto screen = mContent.localPointToGlobal (anchor.position);
    auto options = PopupMenu::Options()
                       .withTargetComponent (&mContent)
                       .withTargetScreenArea (Rectangle<int> (screen.x, screen.y, 0, 0))
                       .withMaximumNumColumns (1)
                       .withStandardItemHeight (22);
    if (minimumWidth > 0)
        options = options.withMinimumWidth (minimumWidth);

    // A replacement gets the finished menu, options and target in place of JUCE. Otherwise
    // forComponent watches the editor and hands the callback null if it is deleted first.
    if (menuShower())
        menuShower() (menu, options, info);
    else
        menu.showMenuAsync (options, ModalCallbackFunction::forComponent (&QMXAudioProcessorEditor::handleMenuResult, this, info));
}

//==============================================================================
QMXAudioProcessorEditor::MenuTarget QMXAudioProcessorEditor::resolveMenuTarget (const MenuAnchor& anchor)
{
    // Looks for a target among the controls first and falls back to the HUD entries. If neither
    // matches, info keeps its defaults and createContextMenu builds the general menu.
    MenuTarget target;
    auto& info = target.info;
    bool found = false;

    if (anchor.component != nullptr)
    {
        const auto& order = keyboardFocusOrder();
        // later entries are searched first; an element's own area yields to any control that claims it
        for (auto it = order.rbegin(); it != order.rend(); ++it)
        {
            const auto index = static_cast<unsigned> (*it);
            auto& control = *mControls.at (index);
            // A control that is hidden, or sits in a hidden parent, cannot be a target even if its
            // bounds contain the point.
            if (! static_cast<Component&> (control).isShowing())
                continue;
            const auto local = control.getLocalPoint (anchor.component, anchor.position);
            // Right and bottom edges are exclusive: a control 40 wide takes x from 0 to 39, so
            // neighbours never both claim a shared edge.
            const bool inside = local.x >= 0 && local.y >= 0 && local.x < control.getWidth() && local.y < control.getHeight();
            const bool sketch = control.getRecord().controlKind == QMXControlKind::sketch;

            if (! sketch)
            {
                if (! inside)
                    continue;
                // The fields are, in order, the target component, parameter index, onControl,
                // group id and isGroup. A plain control ends the search at once.
                info = { nullptr, index, true, 0, false };
                target.name = parameterInfo (index).name;
                found = true;
                break;
            }

            const int element = parameterInfo (index).sketchElement;
            // A sketch control may claim only part of its rectangle. Where it does, the menu is
            // named after the parameter but acts on the whole element, as isGroup is set.
            if (control.hitTest (local.x, local.y))
            {
                info = { nullptr, index, true, element, true };
                target.name = parameterInfo (index).name;
                found = true;
                break;
            }
            // Inside the rectangle but not claimed: the element is noted and the search goes on
            // without a break. A control found later in the loop overwrites it, and so does
            // another element whose area contains the point.
            if (inside)
            {
                const auto& info0 = kyr::checkedAt (guiElements(), element);
                // A section stands for itself through its first parameter, or through parameter 0
                // when its list is empty.
                info = { nullptr, info0.sectionParameters.empty() ? 0u : static_cast<std::uint32_t> (info0.sectionParameters.front()), true, element,
                         true };
                target.name = info0.name;
                found = true;
            }
        }
    }

    // HUD entries are matched by their described rectangles, again with exclusive right and bottom
    // edges, and the first match wins. They count as single parameters, never as groups.
    if (! found)
    {
        const auto point = anchor.position.toFloat();
        for (const auto& entry : hudDescription().entries)
        {
            if (point.x >= entry.x && point.y >= entry.y && point.x < entry.x + entry.width && point.y < entry.y + entry.height)
            {
                const auto index = static_cast<unsigned> (entry.parameterIndex);
                info = { nullptr, index, true, 0, false };
                target.name = parameterInfo (index).name;
                break;
            }
        }
    }
    // Filled in last because the assignments above replace the whole of info and leave the target
    // null.
    info.target = dynamic_cast<QMXComponent*> (anchor.component);
    return target;
}

PopupMenu QMXAudioProcessorEditor::createContextMenu (const MenuAnchor& anchor, PopupInfo& info)
{
    const bool canPaste = pasteAccepted (SystemClipboard::getTextFromClipboard());
    const auto target = resolveMenuTarget (anchor);
    info = target.info;

    PopupMenu menu;
    // Also true for sections, so this block serves both. For a section, the control looked up here
    // belongs to the parameter that resolveMenuTarget chose for it.
    if (info.onControl)
    {
        const auto& control = *mControls.at (info.parameterIndex);
        QMXPopupMenu::addHeader (menu, target.name);
        menu.addItem (itemId (Action::showInManual), "Show in Plugin Manual");
        // A section with three parameters reads "Values"; one with a single parameter, or a plain
        // control, reads "Value".
        const bool plural = info.isGroup && kyr::checkedAt (guiElements(), info.groupId).sectionParameters.size() > 1;
        menu.addItem (itemId (Action::resetToFactoryDefault), String ("Reset to Factory Default Value") + (plural ? "s" : ""), control.isEnabled());
        if (isLockable (control))
        {
            // a sketch control that claimed the point shows the lock of its element's first parameter
            auto lockIndex = info.parameterIndex;
            if (info.isGroup)
                if (const auto& list = kyr::checkedAt (guiElements(), info.groupId).sectionParameters; ! list.empty())
                    lockIndex = static_cast<std::uint32_t> (list.front());
            const auto locks = mProcessor.getPluginState().getParameterLockStates();
            menu.addItem (itemId (Action::lockWhenSwitchingPresets), "Lock When Switching Presets", true, locks.at (lockIndex));
        }
        menu.addSeparator();
    }

    QMXPopupMenu::addHeader (menu, "Plugin Settings");
    menu.addItem (itemId (Action::copyURLToClipboard), "Copy as URL to Clipboard");
    menu.addItem (itemId (Action::pasteFromClipboard), "Paste From Clipboard", canPaste);
    menu.addItem (itemId (Action::resetAllToDefaults), "Reset All to Defaults");
    menu.addSeparator();

    auto& controller = *mPresetController;
    String lastName;
    const auto recorded = mProcessor.getPluginState().getState().getStringAttribute ("LastPresetRecorded");
    // If the recorded preset can no longer be found, the name stays empty and the entries below
    // show empty quotes.
    if (const auto found = controller.findPresetIndex (recorded); found.isValid())
        if (const auto preset = controller.getPreset (found.get()); preset.isValid())
            lastName = preset.get().name;
    const bool modified = controller.isModified();
    const auto& presets = controller.getPresets();
    // The index is checked against the list before it is used. Presets whose source is 0 count as
    // factory presets, and the update entry is disabled for them even when modified.
    const bool currentIsFactory = controller.hasCurrentPreset() && controller.getCurrentIndex() < presets.size()
                                  && presets[controller.getCurrentIndex()].source == 0;

    QMXPopupMenu::addHeader (menu, "Presets");
    menu.addItem (itemId (Action::resetToLastPreset), "Reset to " + quoted (lastName) + " Preset", modified);
    menu.addItem (itemId (Action::updateLastPreset), "Update " + quoted (lastName) + " Preset", modified && ! currentIsFactory);
    menu.addItem (itemId (Action::createNewPreset), "Create New Preset");

    // These entries are left out when a control or section was hit, which keeps that menu short.
    if (! info.onControl)
    {
        menu.addSeparator();
        QMXPopupMenu::addHeader (menu, "General");
        // With a single language there is nothing to choose, so the submenu is left out.
        if (availableLanguages().size() > 1)
            menu.addSubMenu (fromStd (mPrefs.getTitle (Prefs::Language)), createLanguageMenu());
        menu.addSubMenu ("Preferences", createPreferencesMenu());
        menu.addSubMenu ("Diagnostics", createDiagnosticsMenu());
        menu.addSubMenu ("MIDI Learn", createMidiLearnMenu());
        menu.addSeparator();
        menu.addItem (itemId (Action::readManual), String ("Read ") + productName + " Manual");
    }
    return menu;
}

//==============================================================================
PopupMenu QMXAudioProcessorEditor::createPreferencesMenu()
{
    const auto title = [this] (Prefs id) { return fromStd (mPrefs.getTitle (id)); };
    const auto label = [this] (Prefs id, int value) { return fromStd (mPrefs.getLabel (id, value)); };
    const auto on = [] (auto value) { return static_cast<int> (value) == 1; };

    PopupMenu menu;
    menu.addItem (itemId (Action::alwaysOpenAdvancedPane), title (Prefs::AlwaysOpenAdvPane), true, on (mPrefs.mAlwaysOpenAdvPane.mValue));

    // Adds a submenu with one row per value and ticks the stored one. The row's id carries the
    // value, so runMenuAction receives the choice directly and needs no lookup.
    const auto choices = [&] (Prefs id, Action action, std::initializer_list<int> values, int current)
    {
        PopupMenu sub;
        for (const int value : values)
            sub.addItem (itemId (action, value), label (id, value), true, value == current);
        menu.addSubMenu (title (id), sub);
    };
    choices (Prefs::Granularity, Action::controlGranularity, { 0, 1 }, static_cast<int> (mPrefs.mGranularity.mValue));
    choices (Prefs::DoubleClickKeyEntry, Action::keyboardFocus, { 0, 1 }, static_cast<int> (mPrefs.mDoubleClickKeyEntry.mValue));

    const int darkMode = static_cast<int> (mPrefs.mDarkMode.mValue);
    const auto [family, version] = osQuery() ? osQuery()() : QMXOS::getOSFamilyAndVersion();
    // Where automatic mode is offered, three values are listed. Elsewhere one ticked entry acts as
    // a switch, and its id carries the value to change to: 0 when the stored value is 1, otherwise
    // 1, so a stored 2 also becomes 1.
    if (QMXMenuIds::offersAutomaticDarkMode (family, version))
        choices (Prefs::DarkMode, Action::darkMode, { 0, 1, 2 }, darkMode);
    else
        menu.addItem (itemId (Action::darkMode, darkMode == 1 ? 0 : 1), "Enable " + title (Prefs::DarkMode), true, darkMode == 1);

    menu.addItem (itemId (Action::enableMetering), title (Prefs::Metering), true, on (mPrefs.mMetering.mValue));
    menu.addItem (itemId (Action::enableScrollInput), title (Prefs::Scrolling), true, on (mPrefs.mScrolling.mValue));
    menu.addItem (itemId (Action::enableTooltips), title (Prefs::Tooltips), true, on (mPrefs.mTooltips.mValue));
    menu.addItem (itemId (Action::enableHoverMarkers), title (Prefs::HoverMarkers), true, on (mPrefs.mHoverMarkers.mValue));

    {
        // the mode this editor was opened with stays until it is reopened
        const int gpu = static_cast<int> (mPrefs.mGPUAcceleration.mValue);
        PopupMenu sub;
        for (const int value : { 0, 1 })
        {
            auto text = label (Prefs::GPUAcceleration, value);
            // Marks the stored choice only while it differs from the running mode: with 1 stored
            // and 0 running, row 1 gets the note and row 0 does not.
            if (value == gpu && gpu != mGPUMode)
                text += " (Reopen to Update)";
            // Mode 0 can always be chosen; mode 1 needs acceleration to be allowed.
            sub.addItem (itemId (Action::gpuAcceleration, value), text, value == 0 || queryAccelerationAllowed(), value == gpu);
        }
        menu.addSubMenu (title (Prefs::GPUAcceleration), sub);
    }

    {
        const int current = mPrefs.mUIScale.mValue;
        static constexpr std::array<int, 5> steps { 80, 100, 120, 140, 200 };
        PopupMenu sub;
        // Relies on the five window size actions having consecutive numbers in the order of steps:
        // k = 2 gives the action two after windowSize80, which must be the one for 120. Adding or
        // moving a size means changing both.
        for (std::size_t k = 0; k < steps.size(); ++k)
            sub.addItem (cantorPair (static_cast<int> (Action::windowSize80) + static_cast<int> (k), 0), label (Prefs::UIScale, steps[k]), true,
                         steps[k] == current);
        // A size outside the list, such as 110, would leave no row ticked, so it gets a ticked row
        // of its own that cannot be chosen.
        if (std::find (steps.begin(), steps.end(), current) == steps.end())
        {
            sub.addSeparator();
            sub.addItem (-1, label (Prefs::UIScale, current), false, true);
        }
        menu.addSubMenu (title (Prefs::UIScale), sub);
    }

    // Sorting comes last so that every entry takes part; the order in which they were added above
    // does not show.
    sortMenuItems (menu);
    return menu;
}

void QMXAudioProcessorEditor::sortMenuItems (PopupMenu& menu)
{
    // These pointers lead into menu's own items, so menu must stay unchanged until the copies
    // below are made. The iterator does not descend into submenus, whose rows keep their order.
    // Natural comparison reads digits as numbers, putting 2 before 10.
    std::vector<const PopupMenu::Item*> items;
    for (PopupMenu::MenuItemIterator it (menu, false); it.next();)
        items.push_back (&it.getItem());
    std::sort (items.begin(), items.end(), [] (const auto* a, const auto* b) { return a->text.compareNatural (b->text) < 0; });
    PopupMenu sorted;
    for (const auto* item : items)
        sorted.addItem (PopupMenu::Item (*item));
    // Replaces the menu only after every item has been copied, as this ends the life of the items
    // pointed to.
    menu = std::move (sorted);
}

PopupMenu QMXAudioProcessorEditor::createLanguageMenu()
{
    PopupMenu menu;
    const int current = getCurrentLanguage();
    // Each language is listed under its own native name, so it can be recognised whatever language
    // is current.
    for (const int language : availableLanguages())
        menu.addItem (itemId (Action::language, language), fromStd (QMXLanguage::nativeName (language)), true, language == current);
    return menu;
}

PopupMenu QMXAudioProcessorEditor::createDiagnosticsMenu()
{
    // the click copies the full report, made at that moment
    SafePointer<QMXAudioProcessorEditor> safe (this);
    // The menu's component may outlive the editor, so the copy does nothing once the safe pointer
    // has become null.
    auto copy = [safe]
    {
        if (safe != nullptr)
            safe->copyDiagnosticsToClipboard();
    };
    PopupMenu menu;
    // The report shown is taken as the menu is built, while the meters are shared pointers.
    // Copying runs through the callback, so the item's own action in runMenuAction has nothing to
    // do.
    menu.addCustomItem (itemId (Action::diagnostics),
                        QMXDiagnostic::getPopupMenu (getDiagnosticsInfo (true), mDSPUsage, mGPUUsage, *mLookAndFeel, std::move (copy)), nullptr);
    return menu;
}

PopupMenu QMXAudioProcessorEditor::createMidiLearnMenu()
{
    // JUCE runs an item's action after the menu has gone, when the editor may have gone too
    SafePointer<QMXAudioProcessorEditor> safe (this);
    // Makes one action for a list of keys. The action owns its copy of the list, so it does not
    // depend on the locals here, which are gone by the time it runs.
    const auto clearAction = [safe] (std::vector<std::pair<QMXAudioProcessor::MidiMessageType, int>> keys)
    {
        return [safe, keys]
        {
            if (safe != nullptr)
                safe->midiClearMap (keys);
        };
    };

    PopupMenu mapped;
    std::vector<std::pair<QMXAudioProcessor::MidiMessageType, int>> all;
    // One pass builds a row for each binding and collects its key for the Clear All entry.
    mMidiMap.forEach ([&] (const QMXMidiMap::Entry& entry)
    {
        const std::pair<QMXAudioProcessor::MidiMessageType, int> key { entry.type, entry.number };
        all.push_back (key);
        PopupMenu::Item item (fromStd (QMXMenuIds::midiSourceText (static_cast<int> (entry.type), entry.number)) + ": "
                              + parameterInfo (static_cast<unsigned> (entry.parameter)).name);
        // The same id serves every row because the attached action, not the id, tells them apart.
        item.itemID = midiClearItemId;
        item.isTicked = true;
        item.action = clearAction ({ key });
        mapped.addItem (std::move (item));
    });

    PopupMenu menu;
    if (! all.empty())
    {
        PopupMenu::Item clear ("Clear All");
        clear.itemID = midiClearItemId;
        // Covers the bindings that existed when the menu was built.
        clear.action = clearAction (all);
        menu.addItem (std::move (clear));
    }
    // The count is shown even at zero, where the submenu is empty and Clear All is absent.
    menu.addSubMenu ("Mapped (" + String (static_cast<int> (all.size())) + ") ", mapped);
    menu.addSeparator();
    // The tick shows whether learning is on now; choosing the entry goes through handleMenuResult
    // like other ordinary items.
    menu.addItem (itemId (Action::midiLearn), String ("MIDI Learn") + String::fromUTF8 ("\xe2\x80\xa6"), true, mMidiLearnActive);
    return menu;
}
} // namespace juce
