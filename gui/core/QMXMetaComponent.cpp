/*
 * Shares ownership of child components beside JUCE's non-owning child list, and passes layout,
 * animation ticks and repaint marks on to them.
 */
#include "gui/core/QMXMetaComponent.h"

#include "gui/core/QMXShowingCache.h"

namespace juce
{
QMXMetaComponent::~QMXMetaComponent() { ownedChildren.clear(); }

void QMXMetaComponent::addChild (std::shared_ptr<QMXComponent> child, bool makeVisible)
{
    if (child == nullptr)
        return;
    ownedChildren.push_back (child);
    if (makeVisible)
        child->setVisible (true);
    // JUCE keeps just the raw pointer, so the entry in ownedChildren must last as long as the
    // child is shown here.
    addChildComponent (child.get(), -1);
}

void QMXMetaComponent::resized()
{
    for (auto* child : getChildren())
        child->resized();
}

bool QMXMetaComponent::updateAnimations (bool force)
{
    if (! QMXShowingCache::isShowing (*this) && ! force)
        return false;
    bool running = false;
    // The call stands left of || so that a running child does not short-circuit the ones after it.
    for (const auto& child : ownedChildren)
        running = child->updateAnimations (false) || running;
    return running;
}

void QMXMetaComponent::markChildrenNeedRepaint()
{
    for (const auto& child : ownedChildren)
    {
        if (auto* meta = dynamic_cast<QMXMetaComponent*> (child.get()))
            meta->markChildrenNeedRepaint();
        else
            child->markNeedsRepaint();
    }
    markNeedsRepaint();
}
} // namespace juce
