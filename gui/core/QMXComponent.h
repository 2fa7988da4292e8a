#pragma once
// juce::QMXComponent: the framework component every widget and control derives from: clicks go to the
// enclosing component, click interception follows enablement, and the editor timer drives animations.

#include "gui/core/QMXSkiaComponent.h"
#include "signals/QMXSignals.h"

namespace juce
{
class QMXComponent : public QMXSkiaComponent
{
public:
    QMXComponent();

    // widgets with a hover look override it
    virtual void clearHoverState() {}
    // called every editor tick; returns whether an animation is still running
    virtual bool updateAnimations (bool force);

    void mouseDown (const MouseEvent& event) override;
    void enablementChanged() override;

    QMXSignals::Signal<void()> onEnablementChanged;
};

namespace QMXComponentBehaviour
{
// the shared part of both component families: forwards the click to the parent
void forwardMouseDown (Component& component, const MouseEvent& event);
// intercepts clicks only while the component and its parent are enabled, then tells the listeners
void applyEnablement (Component& component, QMXSignals::Signal<void()>& onEnablementChanged);
} // namespace QMXComponentBehaviour
} // namespace juce
