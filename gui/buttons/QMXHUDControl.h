#pragma once
// juce::QMXHUDControl: a small heads-up panel of selector buttons over the editor, one per entry of its
// description. A click moves a button to its next choice and asks the owner, through valueRequested,
// to set the entry's parameter; a remembering entry toggles between its second choice and the last
// other value the parameter had.

#include "definition/QMXHUDDescription.h"
#include "gui/buttons/QMXTextButton.h"
#include "gui/core/QMXComponent.h"
#include "signals/QMXSignals.h"

#include <memory>
#include <vector>

namespace juce
{
class QMDrawingJSON;

class QMXHUDControl : public QMXComponent, public QMXSignals::Trackable
{
public:
    class Painter;

    explicit QMXHUDControl (const QMXHUDDescription& description);
    ~QMXHUDControl() override;

    // the labels of every button in that language, from the drawing document's "hud-controls"
    void rebuildFromLayout (int language);
    // the entry's tooltip: "text — parameter name", or the name alone for an empty text; a parameter
    // index above 61 throws std::out_of_range
    void updateTooltip (unsigned item, unsigned entry);
    // what the owner does when an entry's parameter changed: shows the matching choice without
    // animation, remembering the value for a remembering entry
    void showParameterValue (unsigned entry, float plain);

    bool updateAnimations (bool force) override;

    const QMXHUDDescription& getDescription() const noexcept { return description; }
    QMXTextButton& getButton (std::size_t entry) const { return *buttons.at (entry); }
    float getRememberedValue (std::size_t entry) const { return rememberedValues.at (entry); }

    // (parameter index, normalised value)
    QMXSignals::Signal<void (unsigned int, float)> valueRequested;

private:
    void buttonClicked (unsigned item, unsigned id);

    std::shared_ptr<Painter> painter;
    QMXHUDDescription description;
    std::vector<std::unique_ptr<QMXTextButton>> buttons;
    std::vector<float> rememberedValues;
    std::shared_ptr<QMDrawingJSON> drawingDocument;
};

// Clips to the rounded panel, fills it faintly and draws a soft outline.
class QMXHUDControl::Painter : public QMXSkiaComponent::PainterBase
{
public:
    explicit Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold);
    void paint (kyr::canvas::QMXCanvas* canvas) override;

private:
    std::weak_ptr<QMXSkiaComponent::Scaffold> mScaffold;
};
} // namespace juce
