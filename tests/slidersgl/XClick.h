#pragma once
// A real pointer click through the X server (XTest), for tests that need JUCE to see genuine input.

namespace xclick
{
// moves the pointer to the screen point, waits settleMs (for whatever is under it to see the pointer
// arrive), presses the left button for holdMs and releases it; false without a display or the XTest
// extension
bool clickAt (int x, int y, int holdMs, int settleMs = 250);
} // namespace xclick
