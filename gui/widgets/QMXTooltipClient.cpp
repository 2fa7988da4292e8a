/*
 * Keeps the wanted text apart from the one JUCE displays. show publishes the stored text while
 * hovered, and hide publishes an empty one; mShowing records which state applies.
 */
#include "gui/widgets/QMXTooltipClient.h"

namespace juce
{
QMXTooltipClient::QMXTooltipClient() { mText.store (std::make_shared<const String>()); }

String QMXTooltipClient::getTooltipText() const
{
    const auto text = mText.load();
    return text != nullptr ? *text : String();
}

void QMXTooltipClient::setTooltipText (const String& text)
{
    if (getTooltipText() == text)
        return;
    mText.store (std::make_shared<const String> (text));
    // A change made while nothing is showing is only stored, and the next publishTooltip picks it
    // up.
    if (mHovered && mShowing)
        SettableTooltipClient::setTooltip (text);
}

void QMXTooltipClient::show() { publishTooltip(); }

void QMXTooltipClient::publishTooltip()
{
    if (! mHovered || mShowing)
        return;
    SettableTooltipClient::setTooltip (getTooltipText());
    mShowing = true;
}

void QMXTooltipClient::hide()
{
    if (! mShowing)
        return;
    SettableTooltipClient::setTooltip ({});
    mShowing = false;
}

String QMXTooltipClient::getTooltip() { return SettableTooltipClient::getTooltip(); }
} // namespace juce
