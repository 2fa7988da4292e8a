#pragma once
// juce::QMXSketchControl: the parameter control of an element that a sketch draws (a band handle in a
// response display). The control is an invisible proxy: it owns the parameter binding, the keys, the
// focus ring and the tooltip, takes clicks only inside the area the sketch reports, and hands its
// mouse events to the sketch host. juce::QMXSketchHost is what the sketch implements to receive them.

#include "gui/controls/QMXControl.h"
#include "gui/controls/QMXControlPainter.h"
#include "gui/core/KYRAtomicSharedPtr.h"
#include "gui/core/KYRSpinLock.h"

#include <atomic>
#include <functional>

namespace juce
{
class QMXSketchControl;

// The sketch that draws controls' elements; events arrive in the host component's coordinates.
class QMXSketchHost
{
public:
    virtual ~QMXSketchHost() = default;
    virtual Component& getSketchHostComponent() = 0;
    virtual void sketchMouseMove (QMXSketchControl&, const MouseEvent&) {}
    virtual void sketchMouseEnter (QMXSketchControl&, const MouseEvent&) {}
    virtual void sketchMouseExit (QMXSketchControl&, const MouseEvent&) {}
    virtual void sketchMouseDown (QMXSketchControl&, const MouseEvent&) {}
    virtual void sketchMouseDrag (QMXSketchControl&, const MouseEvent&) {}
    virtual void sketchMouseUp (QMXSketchControl&, const MouseEvent&) {}
};

class QMXSketchControl : public QMXControl
{
public:
    class ControlPainter;
    // draws the element under the control's content (render thread)
    using DrawCallback = std::function<void (kyr::canvas::QMXCanvas*, ControlPainter*)>;

    // An index above 61 throws std::out_of_range. The host may be null (nothing receives the events).
    QMXSketchControl (QMXAudioParameter& parameter, unsigned index, QMXSketchHost* host);
    // with an explicit record (tests)
    QMXSketchControl (QMXAudioParameter& parameter, const QMXControlRecord& record, std::span<const QMXControlRecord> allRecords,
                      QMXSketchHost* host);
    ~QMXSketchControl() override;

    static Options optionsFor (const QMXControlRecord& record) noexcept;

    // --- called by the sketch while it draws (render thread) ------------------------------------------
    // the hit and clip area in the control's coordinates; shapes the focus ring and asks for a repaint
    void setSketchArea (Rectangle<float> area, float cornerRadius);
    // the element's drawing rectangle and rotation (radians); a change asks for a repaint
    void setSketchShape (Rectangle<float> area, float angle);
    // A hidden control draws nothing and is never hit. Hiding it during a typed entry drops the entry;
    // the drop is posted to the message thread.
    void setSketchHidden (bool hidden);

    // --- set by the sketch host when it takes the control (message thread) ----------------------------
    void setDrawCallback (DrawCallback callback);
    // the tooltip shows "name: value" instead of the name
    void setValueInTooltip (bool enabled);

    // a press takes the keyboard focus in single-click entry mode, or when it is a double click
    bool pressTakesFocus (const MouseEvent& event) const noexcept;

    ControlPainter& getSketchPainter() const noexcept { return *mSketchPainter; }
    QMXSketchHost* getHost() const noexcept { return mHost; }

    // --- Component ---------------------------------------------------------------------------------
    bool hitTest (int x, int y) override;
    void mouseMove (const MouseEvent& event) override;
    void mouseEnter (const MouseEvent& event) override;
    void mouseExit (const MouseEvent& event) override;
    void mouseDown (const MouseEvent& event) override;
    void mouseDrag (const MouseEvent& event) override;
    void mouseUp (const MouseEvent& event) override;
    void focusGained (FocusChangeType cause) override;
    void updatePainterData() override;

    // hit testing fails while the painter is hidden (written by the sketch on the render thread)
    std::atomic<bool> hitOnlyWhileShown { true };

private:
    void construct();
    void forward (void (QMXSketchHost::*handler) (QMXSketchControl&, const MouseEvent&), const MouseEvent& event);

    std::shared_ptr<ControlPainter> mSketchPainter;
    bool mValueInTooltip = false;
    QMXSketchHost* mHost = nullptr;
};

class QMXSketchControl::ControlPainter : public QMXControl::Painter
{
public:
    ControlPainter (QMXSketchControl* control, std::shared_ptr<const QMXControlRecord> record, float initialValue);

    void paintControl (kyr::canvas::QMXCanvas* canvas, const Data& data) override;

    // the element's drawing rectangle (any thread)
    Rectangle<float> getShapeArea() const;
    void setShapeArea (Rectangle<float> area);
    Rectangle<float> getSketchArea() const;
    void setSketchArea (Rectangle<float> area);
    // the accent the handle is filled with: the record's first colour, opaque ARGB
    std::uint32_t getFirstColour() const noexcept;

    std::atomic<bool> hidden { false };
    std::atomic<float> cornerRadius { 0.0f };
    std::atomic<float> angle { 0.0f };
    // published whole, so the render thread never sees a half-installed function
    KYRAtomicSharedPtr<const DrawCallback> drawCallback;

private:
    mutable KYRSpinLock mShapeLock;
    Rectangle<float> mShapeArea;
    mutable KYRSpinLock mSketchLock;
    Rectangle<float> mSketchArea;
};
} // namespace juce
