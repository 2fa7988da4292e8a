// The editor's control factory and what it pushes into every control: placement, preferences,
// appearance, parameter locks and the focus hand-over.

#include "editor/QMXAudioProcessorEditor.h"

#include "definition/QMXParameterTable.h"
#include "definition/QMXProductTables.h"
#include "gui/buttons/QMXSketchControl.h"
#include "gui/controls/QMXControlPainter.h"
#include "gui/sliders/QMXIndexedControl.h"
#include "gui/sliders/QMXNumberControl.h"
#include "gui/sliders/QMXRangeControl.h"
#include "gui/sliders/QMXSlider.h"
#include "gui/sliders/QMXToggle.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

namespace juce
{
namespace
{
// Guards the pointer returned by installedDefinition(), which editors may share across threads. A
// function-local static is built on first use, so it is ready however early a definition is
// installed.
std::mutex& definitionMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the one shared slot, so hold definitionMutex() for as long as the
// reference is in use. The slot starts out null, which means that no definition has been
// installed.
std::shared_ptr<const QMXAudioProcessorEditor::ParameterDefinition>& installedDefinition()
{
    static std::shared_ptr<const QMXAudioProcessorEditor::ParameterDefinition> definition;
    return definition;
}

// Decides by control kind whether the wheel may change a value; createControls() combines this
// with the scrolling preference.
bool scrollsWithWheel (int controlKind)
{
    return controlKind == QMXControlKind::slider || controlKind == QMXControlKind::number || controlKind == QMXControlKind::longChoiceList;
}
} // namespace

// Rebuilds the records from the infos and then installs the result, so that records[i] describes
// the same parameter as infos[i]. Records supplied by the caller are discarded. Passing null
// clears the installed definition. Readers share the object as const and without a lock, so a
// caller that keeps its own pointer must not change the definition afterwards.
void QMXAudioProcessorEditor::setParameterDefinition (std::shared_ptr<ParameterDefinition> definition)
{
    if (definition != nullptr)
    {
        definition->records.clear();
        for (const auto& info : definition->infos)
            definition->records.push_back (QMXControlRecord::fromInfo (info));
    }
    // The lock is taken after the conversion, so readers wait only for the pointer swap.
    const std::lock_guard<std::mutex> lock (definitionMutex());
    installedDefinition() = std::move (definition);
}

// Returns a copy of the shared pointer made under the lock. The holder keeps its definition alive
// even when another one is installed later.
std::shared_ptr<const QMXAudioProcessorEditor::ParameterDefinition> QMXAudioProcessorEditor::currentParameterDefinition()
{
    const std::lock_guard<std::mutex> lock (definitionMutex());
    return installedDefinition();
}

// Looks a parameter up in the definition held by this editor, or in the built-in table when there
// is none. An index past the end of a held definition throws, while the built-in path does no
// check of its own, so the index must be valid there.
const QMXParameterInfo& QMXAudioProcessorEditor::parameterInfo (unsigned index) const
{
    if (mDefinition == nullptr)
        return parameterInfos[index];
    if (index >= mDefinition->infos.size())
        throw std::out_of_range ("invalid array<T, N> subscript");
    return mDefinition->infos[index];
}

//==============================================================================
void QMXAudioProcessorEditor::createControls()
{
    // layer order -> control; the first control of a layer order wins, a later one stays unplaced
    std::map<int, std::shared_ptr<Component>> byLayerOrder;
    const auto& parameters = mProcessor.getParameterArray();
    const bool ownRecords = mDefinition != nullptr;
    // The span is a view and owns nothing; with a held definition it points into
    // mDefinition->records, so that vector must not be resized while the span is in use.
    const std::span<const QMXControlRecord> records = ownRecords ? std::span<const QMXControlRecord> (mDefinition->records) : QMXControlRecords::all();

    // Each pass must add one entry to mControls per parameter it consumes, in parameter order.
    // Other methods use a parameter index directly as a position in mControls, so a kind that
    // added no entry would shift all the later ones.
    for (unsigned i = 0; i < parameters.size(); ++i)
    {
        const auto& info = parameterInfo (i);
        const Rectangle<int> bounds (static_cast<int> (info.bounds.x), static_cast<int> (info.bounds.y), static_cast<int> (info.bounds.width),
                                     static_cast<int> (info.bounds.height));
        auto& parameter = *parameters[i];
        std::shared_ptr<Component> component;
        // the entries of mControls this record adds, the ones whose two signals are wired
        std::vector<std::shared_ptr<QMXControl>> entries;
        bool wired = true;
        bool placed = true;

        switch (info.controlKind)
        {
            case QMXControlKind::slider:
                // A negative rangeRole means a slider of its own. Otherwise this record is the
                // lower end of a range and the next parameter is the upper end.
                if (info.rangeRole < 0)
                {
                    auto slider = ownRecords ? std::make_shared<QMXSlider> (parameter, records[i], 0, records[i].thumbSize, records)
                                             : std::make_shared<QMXSlider> (parameter, i, 0, info.controlSize);
                    component = slider;
                    entries.push_back (slider);
                }
                else
                {
                    const unsigned upperIndex = i + 1;
                    // Uses at() so that a range whose lower end is the last parameter throws
                    // instead of reading past the array.
                    auto& upper = *parameters.at (upperIndex);
                    auto range = ownRecords ? std::make_shared<QMXRangeControl> (parameter, records[i], upper, records[upperIndex], records)
                                            : std::make_shared<QMXRangeControl> (parameter, i, upper, upperIndex);
                    // The range is placed as one component with the lower record's bounds; its two
                    // sliders go into mControls separately.
                    component = range;
                    // the sliders live as long as their range control
                    entries.push_back (std::shared_ptr<QMXControl> (range, &range->getLower()));
                    // Lower before upper keeps both at their parameter index: a range at i = 4
                    // fills positions 4 and 5.
                    entries.push_back (std::shared_ptr<QMXControl> (range, &range->getUpper()));
                }
                break;
            case QMXControlKind::twoStateSwitch:
            case QMXControlKind::choiceRow:
            case QMXControlKind::indexedList:
            case QMXControlKind::longChoiceList:
            {
                auto control = ownRecords ? std::make_shared<QMXIndexedControl> (parameter, records[i], records)
                                          : std::make_shared<QMXIndexedControl> (parameter, i);
                component = control;
                entries.push_back (control);
                break;
            }
            case QMXControlKind::number:
            {
                auto control = ownRecords ? std::make_shared<QMXNumberControl> (parameter, records[i], records)
                                          : std::make_shared<QMXNumberControl> (parameter, i);
                component = control;
                entries.push_back (control);
                break;
            }
            case QMXControlKind::pageSelector:
            case QMXControlKind::toggle:
            {
                std::vector<Rectangle<float>> segments;
                for (const auto& area : info.choiceAreas)
                    segments.emplace_back (area.x, area.y, area.width, area.height);
                // Only the chosen branch of the conditional runs, so segments is moved from once.
                auto control = ownRecords ? std::make_shared<QMXToggle> (parameter, records[i], std::move (segments), records)
                                          : std::make_shared<QMXToggle> (parameter, i, std::move (segments));
                component = control;
                entries.push_back (control);
                break;
            }
            case QMXControlKind::blank:
            {
                // A blank record still gets an entry, to keep mControls aligned with the
                // parameters. It leaves component null, so it gets no bounds and no panel.
                auto control = std::make_shared<QMXBlankControl> (parameter, i);
                entries.push_back (control);
                wired = false;
                placed = false;
                break;
            }
            case QMXControlKind::sketch:
            {
                auto control = ownRecords ? std::make_shared<QMXSketchControl> (parameter, records[i], records, &mSketchHost)
                                          : std::make_shared<QMXSketchControl> (parameter, i, &mSketchHost);
                // The sketch host shares ownership of the control, in addition to the entry in
                // mControls.
                mSketchHost.mSketchComponents.push_back (control);
                component = control;
                entries.push_back (control);
                wired = false;
                break;
            }
            default:
                break;
        }

        if (component != nullptr)
            component->setBounds (bounds);
        if (wired)
            for (const auto& control : entries)
            {
                // For a range this connects both sliders, since each of them is an entry of its
                // own.
                control->onMenuOpen.connect (this, &QMXPopupMenuHandler::setPopupMenuOpen);
                control->onABAction.connect (this, &QMXAudioProcessorEditor::abActionTriggered);
            }
        if (placed && component != nullptr)
            byLayerOrder.emplace (info.focusPosition, component);
        mControls.insert (mControls.end(), entries.begin(), entries.end());
        // Two entries mean a range, whose upper parameter is already handled. A range at 4 moves i
        // to 5 here, and the loop goes on with 6.
        if (entries.size() == 2)
            ++i;
    }

    // The map iterates in ascending key order, so positions 7, 2 and 5 are added to their panels
    // as 2, 5, 7, whatever the parameter order.
    for (const auto& [layerOrder, component] : byLayerOrder)
        placeControl (component);

    for (const auto& control : mControls)
    {
        // Must be set before updateControlClickFocus(), which reads keyEntryMode.
        control->keyEntryMode = static_cast<int> (mPrefs.mDoubleClickKeyEntry.mValue);
        updateControlClickFocus (*control);
        // The kind is looked up by the control's own index, so the upper slider of a range is
        // judged by its own record.
        control->scrollEnabled = mPrefs.mScrolling.mValue == QMXUserPrefs::Scrolling::Enabled
                                         && scrollsWithWheel (parameterInfo (control->getIndex()).controlKind)
                                     ? 1
                                     : 0;
        control->tooltipsEnabled = mPrefs.mTooltips.mValue == QMXUserPrefs::Tooltips::Enabled ? 1 : 0;
        control->granularity = mPrefs.mGranularity.mValue == QMXUserPrefs::Granularity::Coarse ? 1 : 0;
    }

    // Runs last because it walks mControls, which must be complete by now.
    applyControlAppearance();
}

// Finds the panel from the parameter's group, converts the bounds to that panel's coordinates and
// adds the component to it. The panels must already have their positions and parents, because the
// conversion reads them. A component that is neither a control nor a range is left unplaced.
void QMXAudioProcessorEditor::placeControl (std::shared_ptr<Component> component)
{
    unsigned index = 0;
    if (auto* control = dynamic_cast<QMXControl*> (component.get()))
        index = control->getIndex();
    else if (auto* range = dynamic_cast<QMXRangeControl*> (component.get()))
        index = range->getLower().getIndex();
    else
        return;

    const auto& info = parameterInfo (index);
    QMXMetaComponent* panel = nullptr;
    switch (info.panelGroup)
    {
        case QMXPanelGroup::mainPanel: panel = &mMainPanel; break;
        case QMXPanelGroup::sideColumn: panel = &mSidebar; break;
        // The settings row and the page selector sit on the pane itself, while the advancedPane
        // group below goes to one of its pages.
        case QMXPanelGroup::settingsRow:
        case QMXPanelGroup::pageSelector: panel = &mAdvancedPane; break;
        case QMXPanelGroup::advancedPane:
            if (info.advancedPage < 0 || static_cast<std::size_t> (info.advancedPage) >= mAdvancedPages.size())
                throw std::out_of_range ("invalid vector subscript");
            panel = mAdvancedPages[static_cast<std::size_t> (info.advancedPage)].get();
            break;
        // An unlisted group leaves the component without a parent, with its bounds unconverted.
        default: return;
    }

    auto bounds = component->getBounds();
    // Subtracts the position of the panel and of each ancestor above it, as JUCE bounds are
    // relative to the parent. With a panel at (600, 20) whose ancestors all sit at the origin,
    // bounds at (700, 120) become (100, 100).
    for (Component* c = panel; c != nullptr; c = c->getParentComponent())
        bounds.translate (-c->getX(), -c->getY());
    component->setBounds (bounds);
    panel->addChild (std::dynamic_pointer_cast<QMXComponent> (component), true);
}

// Turns off focus by click in key entry mode 1, and for hqModeParameter while MIDI learn is active
// on it. The result is not tracked, so call this again after either input changes.
void QMXAudioProcessorEditor::updateControlClickFocus (QMXControl& control)
{
    const bool learnBlocked = control.midiLearnActive != 0 && control.getIndex() == hqModeParameter;
    control.setMouseClickGrabsKeyboardFocus (! (control.keyEntryMode == 1 || learnBlocked));
}

// Sends one set of language, theme and hover marker settings to all the controls through
// setLanguage(), so a theme change takes this path as well.
void QMXAudioProcessorEditor::applyControlAppearance()
{
    QMXControl::DisplaySettings settings;
    settings.language = getCurrentLanguage();
    settings.theme = getEffectiveDarkMode();
    settings.hoverMarkers = mPrefs.mHoverMarkers.mValue == QMXUserPrefs::HoverMarkers::Enabled ? 1 : 0;
    for (const auto& control : mControls)
        control->setLanguage (settings);
}

//==============================================================================
int QMXAudioProcessorEditor::getCurrentLanguage() const
{
    int language = static_cast<int> (mPrefs.mLanguage.mValue);
    // No host has reported a locale to this processor, and an empty code reads as English.
    if (language == QMXLanguage::NoLanguage)
        language = QMXLanguage::languageFromCode ("");
    const auto& offered = availableLanguages();
    // A stored language that is not among the offered ones falls back to English; the preference
    // itself is left as it is.
    if (std::find (offered.begin(), offered.end(), language) == offered.end())
        return QMXLanguage::English;
    return language;
}

// Resolves the preference to 0 for light or 1 for dark. Auto uses the cached mSystemDarkMode,
// which darkModeSettingChanged() refreshes.
int QMXAudioProcessorEditor::getEffectiveDarkMode() const
{
    switch (mPrefs.mDarkMode.mValue)
    {
        case QMXUserPrefs::DarkMode::Off: return 0;
        case QMXUserPrefs::DarkMode::On: return 1;
        case QMXUserPrefs::DarkMode::Auto: break;
    }
    return mSystemDarkMode ? 1 : 0;
}

void QMXAudioProcessorEditor::setDarkMode (int mode)
{
    // Stored first because getEffectiveDarkMode() reads the preference. With Auto on a dark
    // desktop, effective becomes 1, and the layouts and palette receive that value, not the mode.
    mPrefs.mDarkMode.set (static_cast<QMXUserPrefs::DarkMode> (mode));
    const int effective = getEffectiveDarkMode();
    mSketchHost.setDarkMode (effective);
    mMainLayout.setDarkMode (effective);
    mAdvancedLayout.setDarkMode (effective);
    mLookAndFeel->themeMode.store (effective);
    // The order matters: the palette is filled, then copied to the JUCE colours, and then the
    // components are told to pick up the change.
    mLookAndFeel->getPalette().setAll (QMXColorPalette::buildThemeEntries (effective));
    mLookAndFeel->applyPaletteToJuceColours();
    sendLookAndFeelChange();
    applyControlAppearance();
    mSurfacesInvalid.store (true);
}

void QMXAudioProcessorEditor::darkModeSettingChanged()
{
    // Queried before setDarkMode(), which needs the fresh value in Auto. Passing the current
    // preference back in turns that call into a plain refresh.
    mSystemDarkMode = queryDesktopDarkMode();
    setDarkMode (static_cast<int> (mPrefs.mDarkMode.mValue));
}

void QMXAudioProcessorEditor::globalFocusChanged (Component* focusedComponent)
{
    // Stays -1 when focus is lost, since the cast of a null pointer gives null, and when the
    // focused component is no ring or has no ring data.
    int id = -1;
    if (auto* ring = dynamic_cast<QMXFocusRing*> (focusedComponent); ring != nullptr && ring->ringData != nullptr)
        id = ring->ringData->ringId;
    mSketchHost.setFocusedControl (id);
    // The MIDI learn target follows the focus, so moving to something other than a ring resets it
    // to -1.
    mProcessor.midiLearnTarget().store (id);
}

//==============================================================================
bool QMXAudioProcessorEditor::isLockable (const QMXControl& control) const
{
    // Parameter 0, momentary controls and controls whose lock is currently suppressed cannot be
    // locked.
    return control.getIndex() != 0 && control.getRecord().momentary != 1 && control.lockSuppressed.load() == 0;
}

// Flips one lock in a local array, stores the array and then shows it. An index out of range
// throws, while a control that cannot be locked is ignored.
void QMXAudioProcessorEditor::toggleParameterLock (unsigned index)
{
    if (! isLockable (*mControls.at (index)))
        return;
    auto& state = mProcessor.getPluginState();
    auto locks = state.getParameterLockStates();
    locks.at (index) = ! locks.at (index);
    state.setParameterLockStates (locks);
    updateParameterLocks (locks);
}

// Pushes the requested locks to the controls, reads back what they hold and stores the result if
// it differs. A control that is not lockable keeps its present state: a request to lock parameter
// 0 while it is unlocked is written back as false.
void QMXAudioProcessorEditor::updateParameterLocks (const std::array<bool, QMXAudioProcessor::numParameters>& requested)
{
    auto shown = requested;
    for (std::size_t i = 0; i < requested.size() && i < mControls.size(); ++i)
    {
        auto& control = *mControls[i];
        auto& painter = *control.getPainter();
        const bool locked = painter.dataMover.getStaged().locked != 0;
        if (isLockable (control) && locked != requested[i])
        {
            {
                // The inner block destroys the write handle before the repaint flags are raised.
                auto data = painter.dataMover.write();
                data->locked = requested[i] ? 1 : 0;
            }
            painter.needsRepaint.store (1);
            control.needsRepaint.store (1);
        }
        shown[i] = painter.dataMover.getStaged().locked != 0;
    }
    // Storing only on a difference avoids a needless write when the request was met in full.
    if (shown != requested)
        mProcessor.getPluginState().setParameterLockStates (shown);
}

void QMXAudioProcessorEditor::midiMapChanged() { mMidiMap = mProcessor.getPluginState().getMidiMap(); }
} // namespace juce
