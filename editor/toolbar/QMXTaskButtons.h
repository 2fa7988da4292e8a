#pragma once
// QMXTaskButtons: the column of large buttons at the editor's right edge: advanced controls, the
// plug-in options menu, the current settings as a web link and the prerelease page.

#include "gui/buttons/QMXTextButton.h"
#include "gui/core/QMXComponent.h"
#include "signals/QMXSignals.h"

#include <map>
#include <memory>

enum QMTaskButtonId : int
{
    taskAdvancedControls = 0,
    taskShowPluginOptions = 2,
    taskGetCurrentSettings = 3,
    taskPrereleaseVersion = 20
};

class QMXTaskButtons : public juce::QMXComponent, public QMXSignals::Trackable
{
public:
    // one button per layout row of the task column, in id order
    QMXTaskButtons();
    ~QMXTaskButtons() override;

    void resized() override;
    // animates the buttons but never asks for more frames itself
    bool updateAnimations (bool force) override;

    // ids without a task button create nothing
    void createTaskButton (int id);
    void setTooltipsEnabled (bool enabled);

    // throws std::out_of_range for an id without a button
    juce::QMXTextButton& getButton (int id) const;
    const std::map<int, std::unique_ptr<juce::QMXTextButton>>& getButtons() const noexcept { return buttons; }

private:
    std::map<int, std::unique_ptr<juce::QMXTextButton>> buttons;
};
