/*
 * Turns JUCE's key callbacks into events with times and a repeat mark. A press goes through
 * handleKeyEvent to handleKeyDown and enters heldKeys if handled; keyStateChanged later polls
 * those keys and offers the ones found up to handleKeyUp. A subclass overrides the two handlers,
 * since the defaults decline the event.
 */
#include "gui/core/QMXKeyHandler.h"

#include <chrono>
#include <vector>

namespace juce
{
QMXKeyHandler::QMXKeyHandler()
{
    setClock (nullptr);
    setKeyStateQuery (nullptr);
}

QMXKeyHandler::~QMXKeyHandler() = default;

void QMXKeyHandler::setClock (Clock clock)
{
    if (! clock)
        clock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch()).count();
        };
    mClock = std::move (clock);
}

void QMXKeyHandler::setKeyStateQuery (KeyStateQuery query)
{
    if (! query)
        query = [] (int keyCode) { return KeyPress::isKeyCurrentlyDown (keyCode); };
    mKeyIsDown = std::move (query);
}

bool QMXKeyHandler::handleKeyDown (QMXKeyEvent&) { return false; }
bool QMXKeyHandler::handleKeyUp (QMXKeyEvent&) { return false; }

// True only when the component is this same object, so keys that originate in a child component
// are left alone; null gives false.
bool QMXKeyHandler::isHandlerFor (Component* component) { return dynamic_cast<QMXKeyHandler*> (component) == this; }

bool QMXKeyHandler::keyPressed (const KeyPress& key, Component* originatingComponent)
{
    if (! isHandlerFor (originatingComponent))
        return false;
    const auto now = mClock();
    QMXKeyEvent event { key, now, now, 0, originatingComponent };
    return handleKeyEvent (event);
}

bool QMXKeyHandler::handleKeyEvent (QMXKeyEvent& event)
{
    const int code = event.key.getKeyCode();
    if (heldKeys.contains (code))
    {
        if (ignoreRepeats != 0)
            return true;
        event.isRepeat = 1;
    }
    heldKeysCleared = 0;
    const bool result = handleKeyDown (event);
    // A declined first press is not recorded, so its release goes unreported; the flag keeps a
    // press from re-entering the map its own handler has just cleared.
    if (! result || heldKeysCleared != 0)
        return result;
    heldKeys.insert_or_assign (code, event);
    return true;
}

bool QMXKeyHandler::keyStateChanged (bool isKeyDown, Component* originatingComponent)
{
    if (! isHandlerFor (originatingComponent) || isKeyDown)
        return false;
    // a handler may clear or change the held keys while it runs: walk a list of the codes
    std::vector<int> codes;
    codes.reserve (heldKeys.size());
    for (const auto& entry : heldKeys)
        codes.push_back (entry.first);

    bool result = false;
    for (const int code : codes)
    {
        const auto found = heldKeys.find (code);
        if (found == heldKeys.end() || mKeyIsDown (code))
            continue;
        // A copy, because the handler may clear the map and destroy the entry.
        QMXKeyEvent event = found->second;
        event.eventTimeMs = mClock();
        // Once a handler returns true, the other released keys are erased without a call: with 65
        // and 66 both up and 65 handled, 66 is only forgotten.
        if (! result)
            result = handleKeyUp (event);
        heldKeys.erase (code);
    }
    return result;
}

void QMXKeyHandler::clearHeldKeys()
{
    heldKeysCleared = 1;
    heldKeys.clear();
}
} // namespace juce
