#pragma once
// QMXSketchPublic: the component that hosts the product sketch over the editor. The message thread
// hands it preferences, parameter values and mouse events; the render thread has it rebuild the sketch
// for new audio facts, deliver meter data, apply the handed-over state and render. It turns the
// sketch's edits into host gestures and value changes.

#include "dsp/KYRChangeTracked.h"
#include "dsp/MeterMessaging.h"
#include "dsp/QMSketchAudioParams.h"
#include "gui/buttons/QMXSketchControl.h"
#include "gui/core/KYRDataMover.h"
#include "gui/core/QMXFocusRing.h"
#include "visuals/host/QMXSketchAbstract.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace juce
{
class AudioProcessor;
class OpenGLContext;
class QMXAudioParameter;
} // namespace juce

class QMXSketchPublic : public juce::Component, public juce::QMXFocusRing, public juce::QMXSketchHost
{
public:
    using Gesture = QMXSketchGesture;
    // Builds the sketch for the audio facts; the messaging is where its displays subscribe.
    using Factory = std::function<std::unique_ptr<QMXSketchAbstract> (const QMXSketchVisualParams&, const QMSketchAudioParams&, MeterMessaging*)>;

    // The factory of hosts built without one (the product sketch registers itself here).
    static void setDefaultFactory (Factory factory);
    static Factory getDefaultFactory();

    QMXSketchPublic (juce::AudioProcessor& processor, bool gpuEnabled, Factory factory = {});
    ~QMXSketchPublic() override;

    // Message thread. Each one passes an event no child used on to the parent's handler.
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    // Render thread.
    void setAudioParams (const QMSketchAudioParams& params, std::weak_ptr<MeterMessaging> messaging);
    void dispatchMeterData();
    void applyPendingState (juce::OpenGLContext& context);
    // The same without an OpenGL context, for an offscreen sketch (tests, benchmarks).
    void applyPendingState (juce::OpenGLContext* context);
    void renderSketch();
    void pushAllStateToSketch();
    void setTransport (double position, double tempo);

    // Message thread. An index above 61 throws std::out_of_range after earlier edits were applied.
    bool handleMouseEvent (int kind, const juce::MouseEvent& event);
    void applySketchEdits (const juce::StringArray& files, int x, int y);

    // Message thread hand-overs, applied by the next render pass.
    void setAdvancedPaneOpen (bool open);
    void setLanguage (int language);
    void setDarkMode (int mode);
    void setMeteringEnabled (bool enabled);
    void setKeyboardEntryMode (int mode);
    void setFocusedControl (int id);
    void setParameterValue (int index, float value, float earlierValue);
    void setParameterEnablement (int elementId, int controllingParameter, bool disabled);
    // Message thread: the editor's MIDI-learn mode. Switching it on ends the gestures this host began.
    void setMidiLearnActive (bool active);

    // The one key listener this component carries; it forwards to the current sketch.
    juce::KeyListener& getKeyForwarder() const noexcept;

    // Meter callbacks that threw, as counted by the messaging held now (0 without one).
    std::uint64_t getMeterDispatchFailures() const;

    // juce::QMXSketchHost: a sketch-drawn control's events arrive in this component's coordinates.
    juce::Component& getSketchHostComponent() override { return *this; }
    void sketchMouseMove (juce::QMXSketchControl&, const juce::MouseEvent& event) override;
    void sketchMouseEnter (juce::QMXSketchControl&, const juce::MouseEvent& event) override;
    void sketchMouseExit (juce::QMXSketchControl&, const juce::MouseEvent& event) override;
    void sketchMouseDown (juce::QMXSketchControl&, const juce::MouseEvent& event) override;
    void sketchMouseDrag (juce::QMXSketchControl&, const juce::MouseEvent& event) override;
    void sketchMouseUp (juce::QMXSketchControl&, const juce::MouseEvent& event) override;

    // A hand-over value; the value is atomic too because a new sketch takes it without the flag.
    template <typename T>
    struct Pending
    {
        std::atomic<T> value {};
        std::atomic<bool> pending { false };
        void set (T v) noexcept
        {
            value.store (v, std::memory_order_relaxed);
            pending.store (true, std::memory_order_release);
        }
        T get() const noexcept { return value.load (std::memory_order_relaxed); }
    };

    bool mGPUEnabled;
    bool mMidiLearnActive = false;
    std::atomic<bool> mHasFocus { false };
    std::uint8_t mRefreshSketch = 0;
    QMSketchAudioParams mAudioParams;
    std::array<juce::QMXAudioParameter*, QMXSketchAbstract::numParameters> mParameters {};
    KYRChangeTracked<std::pair<double, double>> mTransport { { 0.0, 120.0 }, { 0.0, 120.0 }, 1, 0, 0, 0 };
    std::unique_ptr<QMXSketchAbstract> mSketch;
    std::recursive_mutex mMutex;
    std::shared_ptr<MeterMessaging> mMeterMessaging;
    QMXSketchAbstract::ValuePairs mPendingValues {};
    std::atomic<bool> mValuesChanged { false };
    std::vector<std::shared_ptr<juce::QMXComponent>> mSketchComponents;
    Pending<bool> mPendingAdvancedOpen;
    Pending<int> mPendingLanguage;
    Pending<int> mPendingDarkMode;
    Pending<bool> mPendingMetering;
    Pending<int> mPendingKeyboardEntry;
    Pending<int> mPendingFocusedId;
    QMXSketchAbstract::EnablementMap mEnablement;
    KYRDataMover<QMXSketchAbstract::EnablementMap> mEnablementBuffer;
    std::atomic<bool> mEnablementPending { false };
    std::vector<KYRSketch::ParameterEdit> mEdits;
    std::vector<Gesture> mGestures;

private:
    class KeyForwarder;

    // Passes the event to the parent when no child used it; nothing thrown by the routing escapes.
    void route (int kind, const juce::MouseEvent& event, void (juce::Component::*parentHandler) (const juce::MouseEvent&));
    void applyEdits (std::vector<KYRSketch::ParameterEdit>& edits);
    void setParameterFromEdit (const KYRSketch::ParameterEdit& edit);
    juce::QMXAudioParameter& parameterAt (std::uint32_t index) const;
    void endBegunGestures();
    void postBegunGestureEnds();
    void endPostedGestures();
    void handOverLanguage();
    void handOverEnablement();

    Factory mFactory;
    QMSketchAudioParams mFailedParams;
    bool mHasFailedParams = false;
    // source-0 gestures this host began and has not ended yet; the ends posted to the message thread
    std::vector<std::uint32_t> mBegunGestures;
    std::vector<std::uint32_t> mPostedEnds;
    bool mButtonDown = false;
    bool mDropUntilMouseUp = false;
    std::unique_ptr<KeyForwarder> mKeyForwarder;
};
