/*
 * Gives the sketch its controls: of the components passed in, it keeps each QMXSketchControl whose
 * index is listed in the element's sectionParameters, sharing ownership, and ignores the rest.
 */
#include "visuals/KYRSketch.h"

#include "gui/buttons/QMXSketchControl.h"

#include <algorithm>

void KYRSketch::addSketchComponents (std::vector<std::shared_ptr<juce::QMXComponent>> components)
{
    const auto& related = mElement->sectionParameters;
    for (auto& component : components)
        if (auto control = std::dynamic_pointer_cast<juce::QMXSketchControl> (component))
            if (std::find (related.begin(), related.end(), static_cast<int> (control->getIndex())) != related.end())
                mSketchControls.push_back (std::move (control));
    components.clear();
}
