#pragma once
// Small utilities: a one-shot delayed call on the message thread, and splitting a rectangle by a side.

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <utility>

namespace juce::QMXHelpers
{
// Runs its function once, the given delay after start, unless it is destroyed first. JUCE's timer thread
// counts the time it already spent waiting against a timer that has just been started, so a fresh timer
// can fire well before its interval; the call therefore keeps its own deadline and waits out the rest.
class AsyncFunction : public Timer
{
public:
    AsyncFunction() = default;
    explicit AsyncFunction (std::function<void()> function) : function (std::move (function)) {}
    ~AsyncFunction() override;

    void start (int delayMs);
    void timerCallback() override;

    std::function<void()> function;

private:
    std::chrono::steady_clock::time_point due;
};

// Timer::callAfterDelay that never calls before the delay has passed (see AsyncFunction).
void callAfterDelay (int delayMs, std::function<void()> function);
} // namespace juce::QMXHelpers

namespace QMXRect
{
struct Rect
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    friend bool operator== (const Rect&, const Rect&) = default;
};

struct Split
{
    Rect removed;
    Rect remaining;
};

// Side 0 top, 1 right, 2 bottom, 3 left; any other side gives two zero rectangles. The amount is not
// clamped, so an amount beyond the rectangle leaves a negative remaining size.
Split removeFromSide (const Rect& rect, float amount, int side) noexcept;
} // namespace QMXRect
