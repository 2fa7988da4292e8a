#pragma once
// juce::QMXKeyHandler: a JUCE key listener that remembers which keys are held, marks auto-repeated
// presses and reports releases by polling the keyboard state. QMXKeyEvent: one key press or release.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>

struct QMXKeyEvent
{
    juce::KeyPress key;
    std::int64_t eventTimeMs = 0;  // milliseconds since 1970
    std::int64_t pressTimeMs = 0;
    std::uint8_t isRepeat = 0;
    juce::Component* originator = nullptr;
};

namespace juce
{
class QMXKeyHandler : public KeyListener
{
public:
    // milliseconds since 1970
    using Clock = std::function<std::int64_t()>;
    // whether the key of a JUCE key code is down now
    using KeyStateQuery = std::function<bool (int keyCode)>;

    QMXKeyHandler();
    ~QMXKeyHandler() override;

    bool keyPressed (const KeyPress& key, Component* originatingComponent) override;
    // on a release, reports the first held key found up (in key-code order) and forgets every key found up
    bool keyStateChanged (bool isKeyDown, Component* originatingComponent) override;
    virtual bool handleKeyDown (QMXKeyEvent& event);
    virtual bool handleKeyUp (QMXKeyEvent& event);
    virtual bool isHandlerFor (Component* component);

    // a press of a held key is either consumed (ignoreRepeats) or handled as a repeat; a handled press is
    // remembered as held
    bool handleKeyEvent (QMXKeyEvent& event);
    // forgets every held key, including the press being handled
    void clearHeldKeys();

    // seams for tests; the defaults are the system clock and JUCE's keyboard state
    void setClock (Clock clock);
    void setKeyStateQuery (KeyStateQuery query);

    std::uint8_t heldKeysCleared = 0;
    std::map<int, QMXKeyEvent> heldKeys;
    std::uint8_t ignoreRepeats = 0;

private:
    Clock mClock;
    KeyStateQuery mKeyIsDown;
};
} // namespace juce
