/*
 * Injects a left click over an X connection of its own, opened and closed per call, blocking the
 * caller for settleMs plus holdMs.
 */
#include "XClick.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace xclick
{
bool clickAt (int x, int y, int holdMs, int settleMs)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (display);
        return false;
    }
    const auto wait = [] (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); };
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    // Xlib buffers requests; without a flush before each wait, the server would get them late and
    // bunched together.
    XFlush (display);
    wait (settleMs);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XFlush (display);
    wait (holdMs);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
    XCloseDisplay (display);
    // True means the events were sent, not that any window took the click.
    return true;
}
} // namespace xclick
