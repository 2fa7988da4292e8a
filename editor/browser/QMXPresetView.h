#pragma once
// juce::QMXPresetView: the preset browser panel. It shows the controller's presets in collapsible
// sections under a title bar with three buttons, follows every change of the current and default preset,
// and asks its owner, by signal, for the preset dialogs and to be closed. It owns no preset data.

#include "editor/browser/QMXPresetComponent.h"
#include "editor/browser/QMXPresetToolbar.h"
#include "gui/buttons/QMXModalViewer.h"
#include "gui/buttons/QMXTextButton.h"
#include "gui/buttons/QMXViewport.h"
#include "editor/browser/QMXScaffoldPainter.h"
#include "gui/core/QMXMetaComponent.h"
#include "signals/QMXSignals.h"
#include "vector/KYRChecked.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class QMXPresetController;

namespace juce
{
class QMXPresetView : public QMXMetaComponentWithBackground, public QMXSignals::Trackable, public AsyncUpdater
{
public:
    class Painter;

    struct ButtonSlot
    {
        int side = 0; // 0 left, 1 right
        std::shared_ptr<QMXTextButton> button;
        std::string glyph;
    };

    // shows a row menu; replaceable so that tests can answer the menu themselves
    using MenuShower = std::function<void (PopupMenu&, const PopupMenu::Options&, std::function<void (int)>)>;

    explicit QMXPresetView (std::shared_ptr<QMXPresetController> controller);
    ~QMXPresetView() override;

    // async: one coalesced rebuild on the message thread later; otherwise a new list now
    void rebuildList (bool async);
    // scrolls until the preset's row is fully visible (to the top when it has no row)
    void scrollToPreset (unsigned presetIndex);
    // the row menu of the preset, or of the current preset when the argument is not valid
    void showPresetMenu (KYRChecked<std::string> uuid);
    static void handlePresetMenuResult (int result, QMXPresetView* view, std::string uuid);
    void makeDefault (std::string uuid);
    void showNewPresetDialog();
    void showCurrentPresetMenu();
    void requestClose();
    void styleButtons();

    static void setMenuShower (MenuShower shower);

    QMXPresetComponent* getList() const noexcept { return mList.get(); }
    QMXViewport& getViewport() noexcept { return mViewport; }
    const std::array<ButtonSlot, 3>& getButtonSlots() const noexcept { return mButtons; }
    QMXPresetToolbar& getToolbar() const noexcept { return *mToolbar; }

    void setVisible (bool shouldBeVisible) override;
    void lookAndFeelChanged() override;
    bool keyPressed (const KeyPress& key) override;
    void resized() override;
    bool updateAnimations (bool force) override;
    void handleAsyncUpdate() override;

    QMXSignals::Signal<void()> mCloseRequested;
    QMXSignals::Signal<void (QMXModalViewer::ModalSettings)> mDialogRequested;
    QMXSignals::Signal<void (bool)> mMenuShown;

private:
    void scrollToCurrent();
    void stopButtonAnimations();
    void rowMenuRequested (std::string uuid);
    void currentPresetChanged (unsigned index);
    void requestDialog (int kind, const String& uuid);

    QMXViewport mViewport;
    std::shared_ptr<QMXPresetToolbar> mToolbar;
    std::array<ButtonSlot, 3> mButtons;
    std::shared_ptr<QMXPresetComponent> mList;
    std::shared_ptr<QMXPresetController> mController;
    std::shared_ptr<Painter> mPainter;
};

// The panel's translucent background.
class QMXPresetView::Painter : public QMXScaffoldPainter
{
public:
    explicit Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold);
    void paint (kyr::canvas::QMXCanvas* canvas) override;
};
} // namespace juce
