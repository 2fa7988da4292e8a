#pragma once
// juce::QMXPresetComponent: the preset browser's list: one header per section, stacked, laid out for a
// width; the arrow keys step through the flat preset list across sections.

#include "editor/browser/QMXHeaderElement.h"
#include "gui/core/QMXMetaComponent.h"
#include "signals/QMXSignals.h"

#include <memory>
#include <vector>

class QMXPresetController;

namespace juce
{
class QMXPresetComponent : public QMXMetaComponent, public QMXSignals::Trackable
{
public:
    explicit QMXPresetComponent (std::shared_ptr<QMXPresetController> controller);

    // lays every header and its rows out for the width and sizes the list
    void layoutForWidth (int width);
    void currentPresetChanged();
    void sectionSizeChanged();

    const std::vector<std::shared_ptr<QMXHeaderElement>>& getHeaders() const noexcept { return mHeaders; }

    bool keyPressed (const KeyPress& key) override;
    void resized() override;

private:
    std::shared_ptr<QMXPresetController> mController;
    std::vector<std::shared_ptr<QMXHeaderElement>> mHeaders;
    bool mLayingOut = false;
};
} // namespace juce
