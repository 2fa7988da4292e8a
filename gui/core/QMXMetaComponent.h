#pragma once
// juce::QMXMetaComponent: a framework component that owns its child components, lays them out and
// drives their animations. juce::QMXMetaComponentWithBackground: its twin, the base of the dialogs.

#include "gui/core/QMXComponent.h"

#include <memory>
#include <vector>

namespace juce
{
class QMXMetaComponent : public QMXComponent
{
public:
    ~QMXMetaComponent() override;

    // owns the child and adds it on top of the others
    void addChild (std::shared_ptr<QMXComponent> child, bool makeVisible);
    // each child lays itself out from its own bounds
    void resized() override;
    // a hidden meta component asks nobody unless forced; otherwise every owned child is asked
    bool updateAnimations (bool force) override;
    // marks every owned child, the nested meta components and this one for a repaint
    void markChildrenNeedRepaint();

    std::vector<std::shared_ptr<QMXComponent>> ownedChildren;
};

class QMXMetaComponentWithBackground : public QMXMetaComponent
{
};
} // namespace juce
