#pragma once
// QMXMainToolbar: the toolbar under the main panel: undo and redo, preset stepping, the preset-name
// button and the A/B comparison buttons. It shows the preset name and, in italic, that the preset was
// modified; becoming modified shows a little late, so short-lived changes do not flicker.

#include "editor/toolbar/QMXToolbar.h"
#include "gui/widgets/QMXHelpers.h"
#include "vector/KYRChecked.h"

#include <memory>

class QMXMainToolbar : public juce::QMXToolbar, public std::enable_shared_from_this<QMXMainToolbar>
{
public:
    // How long becoming modified waits before the label shows it.
    static constexpr int modifiedLabelDelayMs = 300;
    // The label is laid out this much narrower than its button.
    static constexpr float labelMargin = 20.0f;

    QMXMainToolbar();
    ~QMXMainToolbar() override;

    void lookAndFeelChanged() override;

    // bActive: B is the active slot
    void updateABState (bool bActive);
    void setUndoRedoState (bool canUndo, bool canRedo);
    void setPresetName (const juce::String& name, bool restartAnimation);
    void setPresetModified (bool modified);
    // throws "KYRChecked: value not valid" before both a name and a modified flag were announced
    void refreshPresetLabel (bool restartAnimation);

    // what the label shows now
    const juce::String& getShownName() const noexcept { return shownName; }
    bool isShownModified() const noexcept { return shownModified; }
    bool isLabelShown() const noexcept { return shownValid; }
    bool isLabelTimerRunning() const { return labelTimer.isTimerRunning(); }

private:
    KYRChecked<juce::String> presetName;
    KYRChecked<bool> presetModified;
    juce::String shownName;
    bool shownModified = false;
    bool shownValid = false;
    juce::QMXHelpers::AsyncFunction labelTimer;
};
