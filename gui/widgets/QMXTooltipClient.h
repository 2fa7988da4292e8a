#pragma once
// juce::QMXTooltipClient: the tooltip text that every control and button carries. JUCE's tooltip window
// reads the published string, which stays empty unless the tip is showing; the client's own text is
// swapped atomically, so other threads may read it while the message thread replaces it.

#include "gui/core/KYRAtomicSharedPtr.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
class QMXTooltipClient : public SettableTooltipClient
{
public:
    QMXTooltipClient();

    // nothing for the stored text; a new text replaces the shown one at once while the tip is showing
    void setTooltipText (const String& text);
    // the client's own text (any thread)
    String getTooltipText() const;

    // mouse enter with tooltips enabled: shows the text when hovered and not yet showing
    void show();
    // mouse exit and mouse down: the shown string becomes empty (the caller clears hovered)
    void hide();
    // publishes the own text when hovered (the enabled flag) and not published yet; else nothing
    void publishTooltip();

    void setHovered (bool hovered) noexcept { mHovered = hovered; }
    bool isHovered() const noexcept { return mHovered; }
    bool isShowing() const noexcept { return mShowing; }

    // what JUCE's tooltip window shows
    String getTooltip() override;

private:
    bool mHovered = false;
    bool mShowing = false;
    KYRAtomicSharedPtr<const String> mText;
};
} // namespace juce
