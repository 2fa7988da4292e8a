#pragma once
// QMXShowingCache: JUCE's isShowing, with each window's minimised state read from the window system
// once while a cache is open. On X11 JUCE asks the X server whether the window is minimised on every
// isShowing call, one round trip per component; the editor's tick asks for every control, so with a
// cache open over the tick it asks once per window instead.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstddef>

class QMXShowingCache
{
public:
    // Opens a cache for the calling thread until it is destroyed. Caches nest: an inner one leaves the
    // answers to the outer one. Keep it short-lived (one tick): a window minimised while it is open is
    // still taken for shown.
    QMXShowingCache() noexcept;
    ~QMXShowingCache();
    QMXShowingCache (const QMXShowingCache&) = delete;
    QMXShowingCache& operator= (const QMXShowingCache&) = delete;

    // JUCE's isShowing: the component and all its parents visible, and the top one on the desktop with
    // a window that is not minimised. Message thread.
    static bool isShowing (const juce::Component& component);

private:
    bool isMinimised (juce::ComponentPeer& peer);

    struct Entry
    {
        const juce::ComponentPeer* peer = nullptr;
        bool minimised = false;
    };
    // an editor has one window; a few more are asked every time
    std::array<Entry, 4> mEntries {};
    std::size_t mCount = 0;
    bool mOutermost = false;
};
