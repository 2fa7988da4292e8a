#pragma once
// juce::QMXToolbar: a strip of the editor's small buttons (undo, presets, A/B, preferences, zoom ...),
// built from the rows of the shared button layout that carry its toolbar id. The toolbar owns and
// styles its buttons; the editor connects their signals. QMXBannerToolbar is the bottom strip.

#include "gui/buttons/QMXTextButton.h"
#include "gui/core/QMXComponent.h"
#include "signals/QMXSignals.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace juce
{
class QMXToolbar : public QMXComponent, public QMXSignals::Trackable
{
public:
    // The look-and-feel colour every toolbar label is drawn in.
    static constexpr int labelColourId = 0x3000005;

    explicit QMXToolbar (int toolbarId);
    ~QMXToolbar() override;

    void lookAndFeelChanged() override;
    void resized() override;
    // true when any button still animates; every button is asked
    bool updateAnimations (bool force) override;
    // the tooltip of a button id, empty for ids without a name
    virtual std::string getButtonName (int id);

    // creates the button once; every call (re)applies its style for the current look and feel
    void createButton (int id);
    void setTooltipsEnabled (bool enabled);
    // the menu buttons go back to off when a menu closes
    void resetMenuButtons();
    void updateZoomButtons (int currentPercent, int minimumWidth, int baseWidth);

    int getToolbarId() const noexcept { return toolbarId; }
    // throws std::out_of_range for an id this toolbar has no button for
    QMXTextButton& getButton (int id) const;
    bool hasButton (int id) const { return buttons.count (id) != 0; }
    const std::map<int, std::unique_ptr<QMXTextButton>>& getButtons() const noexcept { return buttons; }

    // the text of one code point, as the symbol font's labels are written
    static std::string glyph (std::uint32_t codePoint);

protected:
    const int toolbarId;
    std::map<int, std::unique_ptr<QMXTextButton>> buttons;

private:
    void applyStyle (QMXTextButton& button, int id);
};
} // namespace juce

class QMXBannerToolbar : public juce::QMXToolbar
{
public:
    QMXBannerToolbar() : QMXToolbar (2) {}
};
