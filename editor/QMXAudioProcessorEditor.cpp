/*
 * Builds the editor window, takes it down again, and passes tempo and sketch calls from the
 * processor on to the members that hold that state. The constructor settles preferences and theme
 * first, then builds the components, then feeds them the current parameter values, and attaches
 * the OpenGL context only once all of that has succeeded. The destructor stops the timer and
 * closes the call queues before it detaches the context and removes the children. Two replaceable
 * queries, guarded by one mutex, decide dark mode and GPU acceleration before most members are
 * built.
 */
#include "editor/QMXAudioProcessorEditor.h"

#include "definition/QMXHUDDescription.h"
#include "definition/QMXParameterHelpers.h"
#include "gui/buttons/QMXTextButton.h"
#include "gui/core/QMXColorPalette.h"
#include "gui/core/QMXGPU.h"
#include "gui/drawing/QMDrawingJSON.h"

#include <cmath>
#include <mutex>
#include <utility>

namespace juce
{
namespace
{
std::mutex& queryMutex()
{
    // A function-local static is built on first use, so a query can be installed even during
    // static initialisation. This one mutex guards both queries.
    static std::mutex mutex;
    return mutex;
}

std::function<bool()>& darkModeQuery()
{
    static std::function<bool()> query;
    return query;
}

std::function<bool()>& accelerationQuery()
{
    static std::function<bool()> query;
    return query;
}

// The processor keeps the parsed drawing document alive from its first editor on, so later editors
// (and their controls) share it instead of parsing it again.
QMXAudioProcessor& keepDrawingDocument (QMXAudioProcessor& processor)
{
    // The once flag belongs to the processor, so each processor fills its holder a single time. If
    // getShared throws, the flag stays unset and the next editor tries again.
    std::call_once (processor.getDrawingDocumentOnce(), [&processor]
                    { processor.getDrawingDocumentHolder() = std::make_unique<std::shared_ptr<QMDrawingJSON>> (QMDrawingJSON::getShared()); });
    // Returning the argument lets the call sit in the base-class initialiser, ahead of every
    // member.
    return processor;
}

// An Enabled GPU preference on a blocklisted adapter is stored as Reduced.
int applyGPUCheck (QMXUserPrefs& prefs)
{
    // The preference itself is rewritten, not just the returned mode: Enabled with a query
    // answering false leaves Reduced in prefs and returns Reduced.
    if (prefs.mGPUAcceleration.mValue == QMXUserPrefs::GPUAcceleration::Enabled && ! QMXAudioProcessorEditor::queryAccelerationAllowed())
        prefs.mGPUAcceleration.set (QMXUserPrefs::GPUAcceleration::Reduced);
    return static_cast<int> (prefs.mGPUAcceleration.mValue);
}

KYRChangeTracked<double> initialTempo()
{
    KYRChangeTracked<double> tempo;
    tempo.changed = 1;
    tempo.first = 1;
    return tempo;
}

// Drops the calls an earlier editor left behind, without running them.
void discardPending (QMXAudioProcessor::EditorQueue& queue) { queue.discardPending(); }
} // namespace

// An empty function brings back the system's answer.
void QMXAudioProcessorEditor::setDesktopDarkModeQuery (std::function<bool()> query)
{
    const std::lock_guard<std::mutex> lock (queryMutex());
    darkModeQuery() = std::move (query);
}

void QMXAudioProcessorEditor::setAccelerationVerdictQuery (std::function<bool()> query)
{
    const std::lock_guard<std::mutex> lock (queryMutex());
    accelerationQuery() = std::move (query);
}

// The query is copied under the lock and called after it is released. The mutex is not recursive,
// so a query that installed another one would otherwise deadlock.
bool QMXAudioProcessorEditor::queryDesktopDarkMode()
{
    std::function<bool()> query;
    {
        const std::lock_guard<std::mutex> lock (queryMutex());
        query = darkModeQuery();
    }
    return query ? query() : Desktop::getInstance().isDarkModeActive();
}

bool QMXAudioProcessorEditor::queryAccelerationAllowed()
{
    std::function<bool()> query;
    {
        const std::lock_guard<std::mutex> lock (queryMutex());
        query = accelerationQuery();
    }
    return query ? query() : QMXGPU::isAccelerationAllowed();
}

// Members are initialised in the order the class declares them, whatever the order of this list.
// mGPUMode needs mPrefs, which applyGPUCheck may change, and mSketchHost needs mGPUMode, so moving
// a declaration can make one read an uninitialised member.
QMXAudioProcessorEditor::QMXAudioProcessorEditor (QMXAudioProcessor& processor)
    : AudioProcessorEditor (keepDrawingDocument (processor)),
      mSystemDarkMode (queryDesktopDarkMode()),
      mProcessor (processor),
      mPrefs (queryAccelerationAllowed()),
      mGPUMode (applyGPUCheck (mPrefs)),
      mLookAndFeel (QMXLookAndFeel::getShared()),
      mHostTempo (initialTempo()),
      mDSPUsage (processor.getDSPLoadMeter()),
      mGPUUsage (processor.getRenderLoadMeter()),
      mSketchHost (processor, mGPUMode == 1),
      mMainLayout (getCurrentLanguage(), getEffectiveDarkMode(), 0),
      mAdvancedLayout (getCurrentLanguage(), getEffectiveDarkMode(), 1),
      mPresetController (processor.getPresetController()),
      mFocusRingParent (std::make_shared<QMXFocusRingParent>()),
      mDefinition (currentParameterDefinition())
{
    mMultisampleLayer.samples = 4;
    // The panels let clicks through to whatever lies behind them, while their children still
    // receive theirs.
    for (auto* panel : { &mAdvancedPane, &mContent, &mMainPanel, &mSidebar })
        panel->setInterceptsMouseClicks (false, true);

    mContent.getScaffold()->mForceRenderTarget = 1;

    const int dark = getEffectiveDarkMode();
    mLookAndFeel->themeMode.store (dark);
    mLookAndFeel->getPalette().setAll (QMXColorPalette::buildThemeEntries (dark));
    mLookAndFeel->applyPaletteToJuceColours();
    mLookAndFeel->uiScale.store (mPrefs.mUIScale.mValue);

    mTooltipWindow.setOpaque (false);

    // If a step above throws, no listener has been added yet and there is nothing to undo.
    Desktop::getInstance().addFocusChangeListener (this);
    Desktop::getInstance().addDarkModeSettingListener (this);
    // A construction that fails from here on never reaches the destructor: the desktop must not keep
    // calling a half-built editor.
    try
    {
        // Must exist before createComponents, which dereferences it to add it to the content.
        mModalViewer = std::make_unique<QMXModalViewer>();
        mModalViewer->getDismissButton().tooltipsEnabled = mPrefs.mTooltips.mValue == QMXUserPrefs::Tooltips::Enabled;

        mProcessor.midiMapChanged.connect (this, &QMXAudioProcessorEditor::midiMapChanged);

        createComponents();

        mSketchHost.setLanguage (getCurrentLanguage());
        mSketchHost.setDarkMode (dark);
        mSketchHost.setMeteringEnabled (mPrefs.mMetering.mValue == QMXUserPrefs::Metering::Enabled);
        mSketchHost.setKeyboardEntryMode (static_cast<int> (mPrefs.mDoubleClickKeyEntry.mValue));
        mSketchHost.setFocusedControl (-1);

        const bool alwaysOpen = mPrefs.mAlwaysOpenAdvPane.mValue == QMXUserPrefs::AlwaysOpenAdvPane::Enabled;
        // Either the preference or the stored state opens the pane; a missing attribute counts as
        // closed. The last argument skips the animation.
        setAdvancedPaneOpen (alwaysOpen || mProcessor.getPluginState().getState().getBoolAttribute ("AdvancedPaneIsOpen", false), true);

        connectUndoState();

        const auto& parameters = mProcessor.getParameterArray();
        // Each current value is sent through parameterChanged as if it had just changed, so this
        // needs the controls from createComponents.
        for (unsigned i = 0; i < parameters.size(); ++i)
        {
            const float n = parameters[i]->convert (parameters[i]->plainValue.load(), QMXAudioParameter::normalised);
            parameterChanged (i, n, n);
            if (i == advancedPageParameter)
            {
                mAdvancedPage = static_cast<int> (denormaliseAndSnapParameterValue (i, n));
                startPageAnimator();
            }
        }

        // Connected after the loop, so nothing the HUD control emits while the first values go in
        // comes back as a user edit.
        mHUDControl->valueRequested.connect (this, &QMXAudioProcessorEditor::controlValueEdited);

        const bool doubleClickEntry = mPrefs.mDoubleClickKeyEntry.mValue == QMXUserPrefs::DoubleClickKeyEntry::DoubleClick;
        setWantsKeyboardFocus (! doubleClickEntry);
        setMouseClickGrabsKeyboardFocus (! doubleClickEntry);
        // Tab asks this editor's traverser, whichever control has the focus
        setFocusContainerType (FocusContainerType::keyboardFocusContainer);

        updateParameterLocks (mProcessor.getPluginState().getParameterLockStates());
        mMidiMap = mProcessor.getPluginState().getMidiMap();

        mPageAnimator.decayBase.store (0.001f);
        mPageAnimator.setDurationMs (500.0f);
        mPageAnimator.skipAnimation = 1;
        setAdvancedPaneOffset (0.0f);

        mHostTempo.set (120.0);

        // JUCE expects version, renderer and pixel format to be set before the context is
        // attached.
        mOpenGLContext.setOpenGLVersionRequired (OpenGLContext::openGL3_2);
        mOpenGLContext.setRenderer (this);
        mOpenGLContext.setComponentPaintingEnabled (false);
        mOpenGLContext.setMultisamplingEnabled (true);
        OpenGLPixelFormat pixelFormat (8, 8, 16, 0);
        pixelFormat.multisamplingLevel = 4;
        mOpenGLContext.setPixelFormat (pixelFormat);

        // Coming last, this also drops calls queued while the editor was being built.
        discardPending (mProcessor.getEditorTimerQueue());
        discardPending (mProcessor.getEditorRenderQueue());
    }
    catch (...)
    {
        Desktop::getInstance().removeFocusChangeListener (this);
        Desktop::getInstance().removeDarkModeSettingListener (this);
        // The members built so far are destroyed after the rethrow, so the children leave the tree
        // while they all still exist.
        removeAllChildren();
        throw;
    }

    // from here the render thread may call the renderer
    mOpenGLContext.attachTo (*this);
    // The first tick runs by hand instead of waiting for the timer.
    timerCallback();
    // Integer division gives 16 ms, about 62 ticks a second.
    startTimer (1000 / 60);
}

QMXAudioProcessorEditor::~QMXAudioProcessorEditor()
{
    stopTimer();

    mProcessor.getEditorTimerQueue().setConsumerActive (false);
    mProcessor.getEditorRenderQueue().setConsumerActive (false);

    // The desktop keeps plain pointers to its listeners and would call a destroyed editor.
    Desktop::getInstance().removeFocusChangeListener (this);
    Desktop::getInstance().removeDarkModeSettingListener (this);

    // a menu of this editor (its own, a control's or a preset row's) closes with it rather than staying
    // on screen until JUCE's menu next looks at its target
    if (mPopupMenuOpen)
        PopupMenu::dismissAllActiveMenus();

    // learning ends with the editor: nothing left on screen could show it or be its target
    mProcessor.midiLearnActive().store (false);
    mProcessor.midiLearnTarget().store (-1);

    // JUCE calls openGLContextClosing and stops rendering this editor before detach returns; a frame
    // that ran since the queues were closed may have opened the render queue again
    mOpenGLContext.detach();
    mProcessor.getEditorRenderQueue().setConsumerActive (false);

    removeAllChildren();
}

// Later children lie in front of earlier ones, so the order of the add calls is the stacking
// order, with the sketch host at the back.
void QMXAudioProcessorEditor::createComponents()
{
    mMainPanel.setBounds (0, 0, 404, 376);
    mAdvancedPane.setBounds (closedWidth, 0, 360, designHeight);
    // The main panel covers x 0 to 403, so the sidebar starts right at its edge.
    mSidebar.setBounds (404, 0, 62, designHeight);

    for (int k = 0; k < 3; ++k)
    {
        auto page = std::make_shared<QMXMetaComponent>();
        page->setInterceptsMouseClicks (false, true);
        mAdvancedPages.push_back (page);
        mAdvancedPane.addChild (page, true);
        // Pages sit side by side at x 0, 364 and 728. Each is 360 wide, which leaves a gap of 4
        // and fits one page in the pane.
        page->setBounds (pageStep * k, 0, 360, 376);
    }

    mContent.setInterceptsMouseClicks (false, true);
    mMainLayout.setBounds (0, 0, designWidth, designHeight);
    // Two page steps, 728 units, make room for the second and third pages.
    mAdvancedLayout.setBounds (0, 0, designWidth + 2 * pageStep, designHeight);

    // Controls are placed into the panels and pages, so those must exist by now.
    createControls();

    mSketchHost.setBounds (0, 0, designWidth, designHeight);
    mSketchHost.setVisible (true);
    mContent.addAndMakeVisible (mSketchHost);
    // Unlike its neighbours, the pane is added without being shown.
    mContent.addChildComponent (mAdvancedPane);
    mContent.addAndMakeVisible (mMainPanel);
    mContent.addAndMakeVisible (mSidebar);
    addAndMakeVisible (mContent);

    const auto& hud = hudDescription();
    mHUDControl = std::make_shared<QMXHUDControl> (hud);
    mHUDControl->setBounds (static_cast<int> (hud.x), static_cast<int> (hud.y), static_cast<int> (hud.width), static_cast<int> (hud.height));
    mHUDControl->rebuildFromLayout (getCurrentLanguage());
    for (std::size_t entry = 0; entry < hud.entries.size(); ++entry)
        mHUDControl->getButton (entry).tooltipsEnabled = mPrefs.mTooltips.mValue == QMXUserPrefs::Tooltips::Enabled;
    mContent.addChild (mHUDControl, true);

    createBannerToolbar();

    const String presetName = mPresetController->getPresetName (mPresetController->getLastPresetRecorded()).get();

    createPresetBrowser();

    createMainToolbar (presetName);

    mPresetController->selectRecordedPreset();

    createTaskButtons();

    mContent.addChild (mFocusRingParent, true);
    // Added after the other content so that it covers it, and left hidden.
    mContent.addChildComponent (*mModalViewer);
    mContent.setVisible (true);

    connectModalSignals();
}

//==============================================================================
void QMXAudioProcessorEditor::hostTempoChanged (double bpm) { mHostTempo.set (bpm); }

void QMXAudioProcessorEditor::hostBeatAndTempoChanged (double beatPosition, double bpm) { mSketchHost.setTransport (beatPosition, bpm); }

// Only raises a flag; nothing is restarted in this call.
void QMXAudioProcessorEditor::restartSketchClock() { mSketchHost.mRefreshSketch = 1; }

void QMXAudioProcessorEditor::resetSketch()
{
    // Held over both steps, so another holder of this mutex cannot see reset meters before the
    // state is pushed. Being recursive, it can be locked again by the calls below on this thread.
    const std::lock_guard<std::recursive_mutex> lock (mSketchHost.mMutex);
    if (mSketchHost.mSketch != nullptr)
        mSketchHost.mSketch->resetMeters();
    // Runs even without a sketch; only the meter reset needs one.
    mSketchHost.pushAllStateToSketch();
}
} // namespace juce
