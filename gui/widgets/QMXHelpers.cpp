/*
 * Delays calls by a steady-clock deadline instead of trusting a single timer interval, and cuts
 * strips off rectangles. Both delay forms fix the deadline first, compare it with the clock when a
 * timer fires, and wait again for whatever is left.
 */
#include "gui/widgets/QMXHelpers.h"

namespace juce::QMXHelpers
{
namespace
{
// whole milliseconds until due, rounded up; 0 or less once it has passed
long long millisecondsUntil (std::chrono::steady_clock::time_point due)
{
    // Rounding up keeps a remainder of 0.4 ms at 1, so the caller waits once more instead of
    // calling early.
    return std::chrono::ceil<std::chrono::milliseconds> (due - std::chrono::steady_clock::now()).count();
}

void callAt (std::chrono::steady_clock::time_point due, std::function<void()> function)
{
    const auto left = millisecondsUntil (due);
    // With a delay of 0 or less the function runs at once, before callAfterDelay returns.
    if (left <= 0)
        function();
    else
        Timer::callAfterDelay (static_cast<int> (left), [due, function] { callAt (due, function); });
}
} // namespace

void callAfterDelay (int delayMs, std::function<void()> function)
{
    if (function)
        callAt (std::chrono::steady_clock::now() + std::chrono::milliseconds (delayMs), std::move (function));
}

AsyncFunction::~AsyncFunction()
{
    stopTimer();
    function = nullptr;
}

void AsyncFunction::start (int delayMs)
{
    // Starting again while waiting moves the deadline, so the earlier call is replaced rather than
    // added.
    due = std::chrono::steady_clock::now() + std::chrono::milliseconds (delayMs);
    startTimer (delayMs);
}

void AsyncFunction::timerCallback()
{
    const auto left = millisecondsUntil (due);
    if (left > 0)
    {
        startTimer (static_cast<int> (left));
        return;
    }
    // Stopped before the call, so the function can call start again without losing its new timer.
    stopTimer();
    if (function)
        function();
}
} // namespace juce::QMXHelpers

namespace QMXRect
{
// Cutting 10 from side 1 of (0, 0, 100, 40) removes (90, 0, 10, 40) and leaves (0, 0, 90, 40).
Split removeFromSide (const Rect& r, float amount, int side) noexcept
{
    switch (side)
    {
        case 0: return { { r.x, r.y, r.width, amount }, { r.x, r.y + amount, r.width, r.height - amount } };
        case 1: return { { r.x + r.width - amount, r.y, amount, r.height }, { r.x, r.y, r.width - amount, r.height } };
        case 2: return { { r.x, r.y + r.height - amount, r.width, amount }, { r.x, r.y, r.width, r.height - amount } };
        case 3: return { { r.x, r.y, amount, r.height }, { r.x + amount, r.y, r.width - amount, r.height } };
        default: return {};
    }
}
} // namespace QMXRect
