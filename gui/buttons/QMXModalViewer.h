#pragma once
// juce::QMXModalViewer: the full-editor overlay that shows one component at a time (the preset browser
// or a dialog) over a dimmed backdrop, with an optional Dismiss button and Escape handling. Contents it
// lets go of are freed on the next asynchronous update, never inside a call that came from them.

#include "gui/buttons/QMXTextButton.h"
#include "gui/core/QMXMetaComponent.h"
#include "signals/QMXSignals.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace juce
{
class QMXModalViewer : public QMXMetaComponentWithBackground, public AsyncUpdater, public QMXSignals::Trackable
{
public:
    class Painter;

    struct ModalSettings
    {
        // the value's text; empty when the key is absent
        std::optional<std::string> getString (int key) const;

        bool dismissable = false;
        std::map<int, var> values;
    };

    QMXModalViewer();
    ~QMXModalViewer() override;

    // clears a shown content first; the Dismiss button goes on top when the settings are dismissable
    void setContent (std::shared_ptr<Component> content);
    void show (ModalSettings settings);
    void clearContent();

    // written by the editor when it shows or hides the viewer; read by the render thread, which leaves
    // the sketch out of frames while the viewer shows. Returns the previous value.
    bool setShown (bool isShown) noexcept { return shown.exchange (isShown); }
    bool isShownFlag() const noexcept { return shown.load(); }

    const ModalSettings& getSettings() const noexcept { return settings; }
    Component* getContent() const noexcept { return content.get(); }
    QMXTextButton& getDismissButton() const noexcept { return *dismissButton; }
    const std::shared_ptr<Painter>& getPainter() const noexcept { return painter; }

    void handleAsyncUpdate() override;
    void resized() override;
    bool keyPressed (const KeyPress& key) override;

    QMXSignals::Signal<void()> dismissRequested;

private:
    void dismissClicked();

    std::vector<std::shared_ptr<Component>> retiredContents;
    ModalSettings settings;
    std::shared_ptr<QMXTextButton> dismissButton;
    std::shared_ptr<Component> content;
    std::shared_ptr<Painter> painter;
    std::atomic<bool> shown { false };
};

// Fills the backdrop, replacing what is below, with palette colour 0x3000002 at the dim level.
class QMXModalViewer::Painter : public QMXSkiaComponent::PainterBase
{
public:
    explicit Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold);
    void paint (kyr::canvas::QMXCanvas* canvas) override;

    std::atomic<float> dimLevel { 0.5f };

private:
    std::weak_ptr<QMXSkiaComponent::Scaffold> mScaffold;
};
} // namespace juce
