#pragma once
// juce::QMXAudioProcessorEditor: the plug-in's editor window. It builds one control per parameter from
// the definition tables, the panels, pages and overlays around them and the sketch host that draws the
// displays, keeps them in step with the parameters and preferences, and scales the whole content to
// the window size the user and the host chose. The processor reaches it only through its call queues.

#include "definition/QMXParameterInfo.h"
#include "dsp/KYRChangeTracked.h"
#include "dsp/QMSketchAudioParams.h"
#include "editor/QMXPopupMenuHandler.h"
#include "editor/QMXUIScale.h"
#include "editor/QMXUserPrefs.h"
#include "editor/menus/QMXPopupInfo.h"
#include "editor/render/QMXEditorRenderHooks.h"
#include "gui/buttons/QMXGenericForm.h"
#include "gui/buttons/QMXHUDControl.h"
#include "gui/buttons/QMXModalViewer.h"
#include "gui/controls/QMXControl.h"
#include "gui/core/KYRDataMover.h"
#include "gui/core/QMXAnimator.h"
#include "gui/core/QMXFocusRing.h"
#include "gui/core/QMXFocusRingParent.h"
#include "gui/core/QMXGPUContext.h"
#include "gui/core/QMXLayoutComponent.h"
#include "gui/core/QMXLookAndFeel.h"
#include "gui/core/QMXMetaComponent.h"
#include "gui/core/QMXSkiaComponent.h"
#include "gui/widgets/QMXTooltipWindow.h"
#include "processor/QMXAudioProcessor.h"
#include "processor/state/QMXPresetController.h"
#include "signals/QMXSignals.h"
#include "visuals/host/QMXSketchPublic.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Built by the toolbar, task-button and preset-browser code; the editor holds them through shared
// pointers, so their definitions are needed only where they are made.
class QMXTaskButtons;
class QMXMainToolbar;
class QMXBannerToolbar;

namespace juce
{
class QMXToolbar;
class QMXPresetView;

class QMXAudioProcessorEditor : public AudioProcessorEditor,
                                public QMXPopupMenuHandler,
                                public QMXSignals::Trackable,
                                public FileDragAndDropTarget,
                                public Timer,
                                public OpenGLRenderer,
                                public FocusChangeListener,
                                public DarkModeSettingListener,
                                public QMXAudioProcessor::EditorInterface
{
public:
    class MidiLearnOverlay;
    class QMXKeyboardFocusTraverser;

    // What the tick hands the render thread for one frame.
    struct RenderFrame
    {
        // the horizontal slide of the advanced pages, in design units
        float paneOffset = 0.0f;
        std::vector<QMXSkiaComponent::RenderNode> nodes;
        // the focus-ring description current when the frame was built (null: no ring)
        std::shared_ptr<QMXFocusRing::Data> focusRing;
    };

    enum QMXModalState : int
    {
        modalNone = 0,
        modalPresetBrowser = 1,
        modalPresetDialog = 2
    };

    struct ModalStackEntry
    {
        int state = modalNone;
        QMXModalViewer::ModalSettings settings;
    };

    struct IntSize
    {
        int width = 0;
        int height = 0;
        bool operator== (const IntSize&) const = default;
    };

    // glTexImage2DMultisample and glBlitFramebuffer, looked up when the GL context is created
    using TexImage2DMultisampleFn = void (*) (unsigned target, int samples, unsigned internalFormat, int width, int height,
                                              unsigned char fixedSampleLocations);
    using BlitFramebufferFn = void (*) (int srcX0, int srcY0, int srcX1, int srcY1, int dstX0, int dstY0, int dstX1, int dstY1,
                                        unsigned mask, unsigned filter);

    // Design space: the window is laid out in these units and scaled to its pixel size.
    static constexpr int designWidth = QMXUIScale::baseWidthPaneOpen;
    static constexpr int designHeight = QMXUIScale::baseHeight;
    static constexpr int closedWidth = QMXUIScale::baseWidthPaneClosed;
    static constexpr int pageStep = 364;
    // "Adv Page" chooses the advanced page; "HQ Mode" is the one parameter MIDI learn never maps.
    static constexpr unsigned advancedPageParameter = 43;
    static constexpr unsigned hqModeParameter = 44;

    // The parameter records the editor builds from: the product's, unless a test installed a table of
    // its own (null restores the product's). Read by every editor built afterwards.
    struct ParameterDefinition
    {
        std::array<QMXParameterInfo, QMXAudioProcessor::numParameters> infos;
        // the controls' view of infos, built by setParameterDefinition
        std::vector<QMXControlRecord> records;
    };
    static void setParameterDefinition (std::shared_ptr<ParameterDefinition> definition);
    // this editor's record of a parameter; an index above 61 throws std::out_of_range
    const QMXParameterInfo& parameterInfo (unsigned index) const;

    // Seams for environments that cannot answer these themselves (tests, headless X servers): the
    // desktop's dark-mode state and the display adapter's acceleration verdict. Empty means the
    // system's answer (juce::Desktop, QMXGPU). Read by every editor built afterwards.
    static void setDesktopDarkModeQuery (std::function<bool()> query);
    static void setAccelerationVerdictQuery (std::function<bool()> query);
    static bool queryDesktopDarkMode();
    static bool queryAccelerationAllowed();

    explicit QMXAudioProcessorEditor (QMXAudioProcessor& processor);
    ~QMXAudioProcessorEditor() override;

    // -- controls --
    // Builds every parameter control into mControls and places it into its panel or page.
    void createControls();
    // Puts a QMXControl or QMXRangeControl into the panel its record names; other components are ignored.
    void placeControl (std::shared_ptr<Component> component);
    // A click focuses the control unless keys are entered on a double click or learning blocks it.
    void updateControlClickFocus (QMXControl& control);
    // Language, effective dark mode and hover markers to every control.
    void applyControlAppearance();

    // -- parameter refresh and advanced pane --
    void parameterChanged (unsigned index, float value, float secondValue);
    void updateDependentVisibility (unsigned index, float value);
    void updateDependentControls (unsigned index, float value);
    // After new audio facts: accepts-values, visibility and the channel configuration's hidden set.
    void updateControlEnablement();
    // accepts = enabled for the channel configuration and not held by a link switch; applied when changed
    void updateControlAcceptance (QMXControl& control);
    void setAdvancedPaneOpen (bool open, bool immediate);
    void setAdvancedPaneOffset (float offset);
    // starts the page slide as the tick does: at once while the animator's start-finished flag is set
    void startPageAnimator();
    void controlValueEdited (unsigned index, float value);

    // -- window size --
    void setScaleFactor (float newScale) override;
    void setUIScalePercent (float percent);
    void applyWindowSize (float scale, bool advancedPaneOpen);
    void resized() override;

    // -- appearance, focus and locks --
    int getCurrentLanguage() const;
    // the DarkMode preference, Auto resolved by the desktop's state: 0 light, 1 dark
    int getEffectiveDarkMode() const;
    void setDarkMode (int mode);
    void darkModeSettingChanged() override;
    void globalFocusChanged (Component* focusedComponent) override;
    bool isLockable (const QMXControl& control) const;
    void toggleParameterLock (unsigned index);
    void updateParameterLocks (const std::array<bool, QMXAudioProcessor::numParameters>& requested);
    void midiMapChanged();

    // -- calls from the processor's queues --
    void hostTempoChanged (double bpm) override;
    void hostBeatAndTempoChanged (double beatPosition, double bpm) override;
    void restartSketchClock() override;
    void resetSketch() override;

    // Each later concern of the editor declares its members in its own section below. The base-class
    // overrides already declared there have placeholder bodies in editor/pending/ until that code lands.

    // -- rendering --

    void timerCallback() override;
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;
    // Render thread: every GL object of the editor (layer images, multisample layer, the sketch's and
    // the compositing context's objects); the compositing context object itself stays.
    void releaseGLResources();
    // Render thread: clears an image of this size, else replaces it by a new OpenGL image.
    void resizeLayerImage (Image& image, int width, int height);
    // Render thread: sizes the layer images and the multisample layer for the viewport and paints the
    // two layouts; 2 on success, 1 when an image has no pixel data.
    int rebuildLayerSurfaces();
    void paintLayoutIntoImage (Component& component, Image& image, float scale);

    // counters and seams of the tick and the render callbacks
    QMXEditorRenderHooks mRenderHooks;

private:
    void renderFrame();
    void handOverAudioFacts();
    void dispatchDefaultAudioFacts();
    void drawAdvancedLayoutIntoMultisampleLayer (int width, int height);
    void resolveMultisampleLayer (bool withSketch, int width, int height);
    void takeAudioFacts();
    bool pollParameters();
    float advancePageSlide();

public:

    // -- toolbars and task buttons --

    void abActionTriggered (QMXControl::ABAction action);
    void toolbarButtonClicked (int id, int entryIndex);
    void toolbarButtonSecondary (int id);
    void toolbarButtonTertiary (int id);
    void taskButtonClicked (int id, int entryIndex);
    // the settings of all parameters as a web address on the product page, and back (one undo step)
    String getPresetURL();
    String buildPresetURL (const float plainValues[QMXAudioProcessor::numParameters]);
    void applyPresetURL (String text);
    // re-applies the preset recorded last; nothing when no preset has its identifier
    void resetToLastPreset();
    // construction: the toolbars and the task buttons with their signals, and the undo buttons' state
    void createBannerToolbar();
    void createMainToolbar (const String& presetName);
    void createTaskButtons();
    void connectUndoState();
    // the Advanced Controls task button: its entry without animation, and the pulse towards the closed pane
    void showAdvancedPaneEntry (bool open);
    void pulseAdvancedControlsButton();
    // the zoom buttons of every toolbar for the current UI scale percent
    void updateZoomButtons (int minimumWidth, int baseWidth);

    // -- modal states and preset browser --

    // Enters a state (0 nothing, 1 preset browser, 2 preset dialog), pushing the state it leaves when
    // asked. A request equal to the current state and settings, or one for a dialog that the settings
    // name none of, changes nothing.
    void setModalState (int state, bool pushCurrent, const QMXModalViewer::ModalSettings& settings);
    void pushModalState (int state, QMXModalViewer::ModalSettings settings);
    // back to the state on top of the stack, or to nothing when it is empty
    void popModalState();
    void popModalStates (unsigned count);
    void hideModalViewer();
    void showInModalViewer (std::shared_ptr<Component> content, float backdropOpacity, QMXModalViewer::ModalSettings settings);
    // the "Presets" button: entry 1 opens the browser, entry 0 closes it
    void presetsButtonClicked (unsigned entry);
    // the dialog the settings ask for, over the current values and their preset URL; null when none
    std::shared_ptr<class QMXPresetDialog> makePresetDialog (const QMXModalViewer::ModalSettings& settings);
    void createPresetBrowser();
    // the modal viewer's dismissal and the "Presets" button
    void connectModalSignals();

    // -- input, focus and MIDI learn --

    bool isInterestedInFileDrag (const StringArray& files) override;
    void filesDropped (const StringArray& files, int x, int y) override;
    // a plain right click opens the context menu, a Shift- or Ctrl-click copies between linked controls
    void mouseDown (const MouseEvent& event) override;
    // no hit while one of the editor's menus is open
    bool hitTest (int x, int y) override;
    // the parameter under the mouse for the host; none while Alt alone is held
    int getControlParameterIndex (Component& component) override;
    std::unique_ptr<ComponentTraverser> createKeyboardFocusTraverser() override;
    // learn mode on or off: processor, toolbar pulse, controls, sketch host and the glow
    void toggleMidiLearn();
    // removes these bindings; the state stores the rest and the audio thread receives them
    void midiClearMap (std::vector<std::pair<QMXAudioProcessor::MidiMessageType, int>> keys);
    // the facts the diagnostics show; the full form adds host, settings, machine and preferences
    std::map<std::string, String> getDiagnosticsInfo (bool shortForm);
    void copyDiagnosticsToClipboard();

    // Where a menu opens: a position in the content's coordinates and the component it was measured in.
    struct MenuAnchor
    {
        Point<int> position;
        Component* component = nullptr;
    };
    // builds the context menu for the anchor and shows it
    void showContextMenu (const MenuAnchor& anchor);

    // -- context menu and menu actions --

    enum class MenuAction : int
    {
        copyURLToClipboard = 1,
        pasteFromClipboard = 2,
        resetAllToDefaults = 3,
        resetToLastPreset = 5,
        createNewPreset = 6,
        updateLastPreset = 7,
        resetToFactoryDefault = 8,
        showInManual = 9,
        alwaysOpenAdvancedPane = 11,
        keyboardFocus = 12,
        enableMetering = 13,
        enableScrollInput = 14,
        enableTooltips = 15,
        controlGranularity = 16,
        enableHoverMarkers = 17,
        windowSize80 = 18,
        windowSize100 = 19,
        windowSize120 = 20,
        windowSize140 = 21,
        windowSize200 = 22,
        language = 23,
        lockWhenSwitchingPresets = 24,
        darkMode = 25,
        diagnostics = 26,
        readManual = 27,
        gpuAcceleration = 28,
        midiLearn = 29
    };

    // Replaces showing a menu (tests read what would have been shown); empty shows it. The screen
    // area of the options is the converted anchor.
    using MenuShower = std::function<void (const PopupMenu&, const PopupMenu::Options&, const PopupInfo&)>;
    static void setMenuShower (MenuShower shower);
    // The operating system the menus ask about dark mode; empty asks QMXOS.
    static void setOSFamilyAndVersionQuery (std::function<std::pair<int, int>()> query);

    void showMenuAtComponent (const MenuAnchor& anchor, PopupMenu menu);
    // the context menu for an anchor, and the target it resolved into info
    PopupMenu createContextMenu (const MenuAnchor& anchor, PopupInfo& info);
    PopupMenu createPreferencesMenu();
    PopupMenu createDiagnosticsMenu();
    PopupMenu createLanguageMenu();
    PopupMenu createMidiLearnMenu();
    // top-level items by natural text order; submenus keep theirs
    static void sortMenuItems (PopupMenu& menu);

    // Every editor menu ends here: the open-menu state is cleared, then the chosen id's action runs.
    static void handleMenuResult (int result, QMXAudioProcessorEditor* editor, PopupInfo info);
    // flips the on/off preference of action 11, 13, 14, 15 or 17; other numbers do nothing
    void togglePreference (int action);

private:
    struct MenuTarget
    {
        PopupInfo info;
        String name;
    };
    MenuTarget resolveMenuTarget (const MenuAnchor& anchor);
    void showMenu (PopupMenu menu, const MenuAnchor& anchor, PopupInfo info, int minimumWidth);
    void runMenuAction (int action, int value, const PopupInfo& info);
    // the parameters an action on info applies to: the element's list, the one control, or none
    std::vector<int> menuTargetParameters (const PopupInfo& info) const;
    void resetToFactoryDefaults (const PopupInfo& info);
    void showTargetInManual (const PopupInfo& info);
    void setKeyboardFocusMode (int mode);
    void setLanguageFromMenu (int language);

public:

    //==============================================================================
    // Members, in construction order.
    QMXAudioProcessor::MidiMap mMidiMap;
    bool mSystemDarkMode;
    QMXAudioProcessor& mProcessor;
    QMXUserPrefs mPrefs;
    int mGPUMode;
    std::shared_ptr<QMXLookAndFeel> mLookAndFeel;
    KYRChangeTracked<double> mHostTempo;
    std::shared_ptr<QMXAudioProcessor::CPUUsage> mDSPUsage;
    std::shared_ptr<QMXAudioProcessor::CPUUsage> mGPUUsage;
    OpenGLContext mOpenGLContext;
    TexImage2DMultisampleFn mGLTexImage2DMultisample = nullptr;
    BlitFramebufferFn mGLBlitFramebuffer = nullptr;
    float mFrameUIScale = 1.0f;
    float mFrameHostScale = 1.0f;
    Image mMainLayoutImage;
    Image mAdvancedLayoutImage;
    Image mSketchLayerImage;
    QMXGLBuffers mMultisampleLayer;
    QMXSketchPublic mSketchHost;
    bool mAudioParamsApplied = false;
    std::vector<std::shared_ptr<QMXMetaComponent>> mAdvancedPages;
    QMXMetaComponent mAdvancedPane;
    QMXMetaComponent mContent;
    QMXMetaComponent mMainPanel;
    QMXMetaComponent mSidebar;
    QMXLayoutComponent mMainLayout;
    QMXLayoutComponent mAdvancedLayout;
    std::shared_ptr<QMXHUDControl> mHUDControl;
    std::shared_ptr<QMXPresetView> mPresetView;
    std::shared_ptr<QMXTaskButtons> mTaskButtons;
    std::shared_ptr<QMXMainToolbar> mMainToolbar;
    std::shared_ptr<QMXBannerToolbar> mBannerToolbar;
    std::vector<std::shared_ptr<QMXToolbar>> mToolbars;
    std::unique_ptr<QMXModalViewer> mModalViewer;
    QMXGenericForm mForm;
    QMXTooltipWindow mTooltipWindow;
    std::vector<std::shared_ptr<QMXControl>> mControls;
    std::set<int> mHiddenParameters;
    IntSize mViewportSize;
    std::shared_ptr<QMXPresetController> mPresetController;
    bool mAdvancedPaneOpen = false;
    int mAdvancedPage = 0;
    float mAdvancedPagePosition = 0.0f;
    QMXAnimator mPageAnimator;
    int mModalState = modalNone;
    QMXModalViewer::ModalSettings mModalSettings;
    std::deque<ModalStackEntry> mModalStack;
    std::atomic<int> mGPUState { 0 };
    std::atomic<bool> mSurfacesInvalid { false };
    float mSurfaceScale = 0.0f;
    std::atomic<float> mUIScale { 0.0f };
    std::atomic<float> mHostScale { 1.0f };
    IntSize mWindowSize;
    int mFramesWithoutSketch = 0;
    QMSketchAudioParams mAudioFacts;
    bool mAudioFactsValid = false;
    QMXGPUContext::Owner mGPUContext;
    std::shared_ptr<QMXFocusRingParent> mFocusRingParent;
    // The tick brings the staged frame up to date in place and commits it only when something in it
    // changed; the render thread reads the last committed one again until then.
    KYRDataMover<RenderFrame> mRenderFrames;
    // commits still to make after the last change, so that no slot keeps an older tree (and the
    // scaffolds of components since removed) alive; a new editor publishes its first frames even
    // when it shows no node
    int mFrameCommitsDue = 3;
    std::atomic<std::chrono::steady_clock::time_point> mLastRenderStart { std::chrono::steady_clock::time_point {} };
    bool mMidiLearnActive = false;
    std::shared_ptr<MidiLearnOverlay> mMidiLearnOverlay;

private:
    void createComponents();
    // the installed definition, or null for the product's
    static std::shared_ptr<const ParameterDefinition> currentParameterDefinition();

    // the definition this editor was built from
    std::shared_ptr<const ParameterDefinition> mDefinition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QMXAudioProcessorEditor)
};
} // namespace juce
