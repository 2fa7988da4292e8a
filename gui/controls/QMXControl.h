#pragma once
// juce::QMXControl: the base of every control that edits one host parameter. It keeps a copy of the
// parameter's record, turns mouse, wheel, keyboard and typed input into change gestures on the
// parameter, and publishes what its painter draws. It tracks the gestures it opened, so a control
// destroyed, hidden or disabled mid-gesture never leaves one open at the host.

#include "definition/QMXAudioParameter.h"
#include "gui/controls/QMXControlMath.h"
#include "gui/controls/QMXControlRecord.h"
#include "gui/core/QMXComponent.h"
#include "gui/core/QMXFocusRing.h"
#include "gui/core/QMXKeyHandler.h"
#include "gui/widgets/QMXTooltipClient.h"
#include "signals/QMXSignals.h"
#include "vector/KYRChecked.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>

class QMXStyledText;

namespace juce
{
class QMDrawingJSON;

class QMXControl : public QMXComponent, public QMXTooltipClient, public QMXKeyHandler, public QMXFocusRing
{
public:
    class Painter;

    // what the editor's AB handler is asked to do
    enum class ABAction : int
    {
        copyAToB = 0,
        swapAB = 1
    };

    // the controls' look-and-feel interface
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;
        // the accent colour of the control's parameter for the current theme
        virtual Colour getControlColour (const QMXControl& control) = 0;
    };

    struct Options
    {
        std::int32_t entryMode = 0; // 0 none, 1 number, 2 choice digits, 3 number or note name, 4 ratio
        std::uint8_t wrapAround = 0;
        std::uint8_t gestureOnPress = 0;
        std::uint8_t invertWheel = 0;
        std::uint8_t ignoreKeyRepeat = 0;
        std::uint8_t tapEnabled = 0;
        std::uint8_t tapOnClick = 0;
    };

    // the control classes, for optionsFor
    enum class ControlClass
    {
        slider,
        numberControl,
        toggle,
        indexedControl,
        blank
    };
    // the options each control class passes to the base, from its record
    static Options optionsFor (ControlClass controlClass, const QMXControlRecord& record) noexcept;

    struct TypedText
    {
        // stores a new text only when it differs, then tells onChange (message thread only)
        void setText (const String& newText);

        String text;
        std::function<void (String)> onChange;
    };

    using LinkedParameters = std::map<int, std::atomic<bool>>;
    using TapState = QMXControlMath::TapState;

    struct ValueTextRequest
    {
        std::int32_t part = 0; // 0 value and unit, 1 value only, 2 unit only
        std::uint8_t isTyped = 0;
        String typed;
        KYRChecked<float> value; // plain
    };

    // the editor's display settings
    struct DisplaySettings
    {
        std::int32_t language = 12;
        std::int32_t theme = 2; // 1 dark
        std::uint8_t hoverMarkers = 1;
    };

    // milliseconds, for the wheel, the digit wait and taps (tests inject their own)
    using Clock = std::function<double()>;

    // An index above 61 throws std::out_of_range. The record and the gate links come from the
    // product's table unless given (tests).
    QMXControl (QMXAudioParameter& parameter, unsigned index, const Options& options);
    QMXControl (QMXAudioParameter& parameter, const QMXControlRecord& record, const Options& options,
                std::span<const QMXControlRecord> allRecords);
    ~QMXControl() override;

    // --- Component ---------------------------------------------------------------------------------
    void mouseMove (const MouseEvent& event) override;
    void mouseEnter (const MouseEvent& event) override;
    void mouseExit (const MouseEvent& event) override;
    void mouseDown (const MouseEvent& event) override;
    void mouseUp (const MouseEvent& event) override;
    void mouseWheelMove (const MouseEvent& event, const MouseWheelDetails& wheel) override;
    void setVisible (bool shouldBeVisible) override;
    bool hitTest (int x, int y) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void enablementChanged() override;
    bool updateAnimations (bool force) override;

    // --- added operations ----------------------------------------------------------------------------
    virtual void updateMouseCursor() {}
    virtual void setLanguage (const DisplaySettings& settings);
    virtual void stepUp (const int* modifiers);
    virtual void stepDown (const int* modifiers);
    virtual bool acceptsStep (float from, float to, int granularity);
    virtual void updatePainterData() {}
    virtual void parameterValueChanged() {}
    virtual void handleArrowKey (const QMXKeyEvent& event);
    virtual void valueTextChanged (String text);
    virtual bool hitTestValueArea (Point<float> point);
    virtual float valueFromDrag (float startValue, Point<float> delta, int granularity);

    // --- key handler -------------------------------------------------------------------------------
    bool handleKeyDown (QMXKeyEvent& event) override;
    // what handleKeyDown does once this control or a descendant has the keyboard focus
    bool handleFocusedKey (const QMXKeyEvent& event);
    bool handleKeyUp (QMXKeyEvent& event) override;
    bool isHandlerFor (Component* component) override;

    // --- state -------------------------------------------------------------------------------------
    void refresh();
    void updateAvailability();
    void updateInactiveState();
    void setDimmed (bool dimmed);
    // snaps, normalises and sets the value telling the host; returns the normalised value
    float setPlainValue (float plain, bool markRepaint);

    // --- input (derived controls call these from their overrides) -------------------------------
    bool handleMouseDown (const MouseEvent& event);
    bool handleResetClick (const MouseEvent& event);
    bool updateDragAnchor (const MouseEvent& event, Point<float> anchorPoint);
    float setNormalisedValueFromUI (float normalised, int granularity);
    float nextValueUp (float plain, int granularity);
    float nextValueDown (float plain, int granularity);
    float offsetBySteps (float plain, int steps);
    void tap (int source, double timeMs);
    int granularityFor (int modifierBits) const noexcept;

    // --- typed entry and value text ---------------------------------------------------------------
    bool handleTypedCharacter (juce_wchar character);
    void appendTypedText (const String& text);
    void cancelTypedEntry();
    bool commitTypedValue();
    Rectangle<float> updateValueText();
    void buildValueText (QMXStyledText& line, const ValueTextRequest& request);

    // Gestures go through the parameter's counts; the control remembers how many of each source it
    // opened and closes the rest when it is destroyed, hidden or disabled.
    void beginGesture (int source);
    void endGesture (int source);
    void endOpenGestures();
    int openGestures (int source) const noexcept;

    // the normalised value the editor published last, and the current plain value (snapped)
    float getNormalisedValue() const noexcept { return value.load(); }
    float currentPlainValue() const noexcept;

    const QMXControlRecord& getRecord() const noexcept { return record; }
    unsigned getIndex() const noexcept { return index; }
    QMXAudioParameter& getParameter() const noexcept { return *parameter; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }
    void setPainterObject (std::shared_ptr<Painter> newPainter);
    void setClock (Clock clock);
    double nowMs() const;

    // signals
    QMXSignals::Signal<void (bool)> onMenuOpen;
    QMXSignals::Signal<void (ABAction)> onABAction;

    std::shared_ptr<QMDrawingJSON> drawingDocument;

    // press state
    std::uint8_t pressed = 0;
    std::uint8_t dragStarted = 0;
    std::int32_t anchorX = 0;
    std::int32_t anchorY = 0;
    std::uint8_t anchorValid = 0;
    KYRChecked<float> anchorValue;
    KYRChecked<int> pressModifiers;

    // times in milliseconds
    double focusTime = 0.0;
    double lastWheelTime = 0.0;
    double lastWheelStepTime = 0.0;
    double mouseDownTime = 0.0;

protected:
    QMXAudioParameter* parameter;
    unsigned index;

public:
    const Options options;
    const QMXControlRecord record;

    // derived flags
    const bool isSketch;
    const bool bipolar;
    const bool suffixMode;
    std::uint8_t midiLearnActive = 0;
    bool requestedVisible = true;

    std::array<std::atomic<std::uint8_t>, 62> inactiveReasons {};
    std::atomic<std::uint8_t> inactive { 0 };
    std::atomic<std::uint8_t> lockSuppressed { 0 };
    std::atomic<std::uint8_t> needsRepaint { 0 };

    // settings written by the editor
    std::int32_t keyEntryMode = 0; // 0 single click, 1 double click
    std::uint8_t scrollEnabled = 0;
    std::uint8_t tooltipsEnabled = 0;
    std::int32_t granularity = 0;  // 1 coarse

    std::atomic<float> caretPhase { 0.0f };
    std::atomic<float> value { 0.0f };
    std::atomic<std::uint8_t> available { 1 };
    std::atomic<std::uint8_t> textDirty { 1 };
    KYRChecked<double> tempo;

    TypedText typedText;
    LinkedParameters links;

    std::uint8_t digitPending = 0;
    double digitTime = 0.0;
    std::uint8_t keysBlocked = 0;

    std::unique_ptr<TapState> tapState;

protected:
    // the components the keyboard focus moves to on Tab and backquote; overridable by the editor
    void moveFocusToSibling (bool forward);

private:
    void construct (std::span<const QMXControlRecord> allRecords);
    void setHoverMarker (bool hovered);
    bool isShowingNow() const;
    void setValueInGesture (float plain, int source, bool endAfter);

    std::shared_ptr<Painter> painter;
    std::array<int, 3> mOpenGestures {};
    std::map<int, bool> mHeldArrowGesture;
    Clock mClock;
};

// A control that draws only what every control draws: hover markers, lock frame, background and
// label drawings (controlKind 11).
class QMXBlankControl : public QMXControl
{
public:
    QMXBlankControl (QMXAudioParameter& parameter, unsigned index);
    ~QMXBlankControl() override;
};
} // namespace juce
