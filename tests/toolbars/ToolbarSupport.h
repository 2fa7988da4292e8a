#pragma once
// Shared by the toolbar tests: pumping JUCE's message queue for a while (timers fire), clicking a
// button with modifiers, and reading a button's state.

#include "gui/buttons/QMXTextButton.h"
#include "menus/MouseEvents.h"
#include "tests/support/MessagePump.h"

#include <juce_events/juce_events.h>

#include <stdexcept>

namespace toolbartest
{
// runs the message loop on this (the message) thread for about ms milliseconds
inline void pumpMessages (int ms) { testsupport::pumpMessagesFor (ms); }

inline void click (juce::QMXTextButton& b, int mods = 0)
{
    b.mouseDown (kyr::menus::test::mouseEvent (b, { 3.0f, 3.0f }, juce::ModifierKeys (mods | juce::ModifierKeys::leftButtonModifier)));
}

inline bool pressAnimating (const juce::QMXTextButton& b)
{
    return b.getPainter()->animators[juce::QMXTextButton::Painter::press].running.load() != 0;
}
} // namespace toolbartest

namespace toolbartest
{
// text and style of entry `index`; throws when the entry holds no text
inline const QMXTextLine& entryText (const juce::QMXTextButton& b, unsigned index)
{
    const auto entry = b.getEntry (index);
    if (entry == nullptr || entry->text == nullptr || entry->text->segments().empty())
        throw std::runtime_error ("entry has no text");
    return entry->text->segments().front();
}
} // namespace toolbartest
