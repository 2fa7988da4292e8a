/*
 * Gives components their default mouse and enablement behaviour by delegating to free functions
 * that take a plain Component, so classes outside this hierarchy can share them.
 */
#include "gui/core/QMXComponent.h"

namespace juce
{
QMXComponent::QMXComponent() = default;

bool QMXComponent::updateAnimations (bool) { return false; }

void QMXComponent::mouseDown (const MouseEvent& event) { QMXComponentBehaviour::forwardMouseDown (*this, event); }

void QMXComponent::enablementChanged() { QMXComponentBehaviour::applyEnablement (*this, onEnablementChanged); }

namespace QMXComponentBehaviour
{
void forwardMouseDown (Component& component, const MouseEvent& event)
{
    // The event is passed on unchanged, so its position stays relative to the original component.
    if (auto* parent = component.getParentComponent())
        parent->mouseDown (event);
}

void applyEnablement (Component& component, QMXSignals::Signal<void()>& onEnablementChanged)
{
    const auto* parent = component.getParentComponent();
    const bool disabled = ! component.isEnabled() || (parent != nullptr && ! parent->isEnabled());
    // The second argument covers the children, which stop receiving clicks along with the
    // component; listeners run after this and see the new state.
    component.setInterceptsMouseClicks (! disabled, ! disabled);
    onEnablementChanged.emit();
}
} // namespace QMXComponentBehaviour
} // namespace juce
