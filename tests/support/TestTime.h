#pragma once
// Deadlines of tests that wait for an event (a window, the X server, a timer, a thread, the audio
// callback). Every such deadline goes through scaledMs(), so a loaded or small machine can stretch all
// of them at once: KYR_TEST_TIME_FACTOR (a number >= 1, default 1) multiplies them. A test waits for
// the event itself and uses the deadline only to fail, never as a fixed sleep before a check.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace testsupport
{
inline double timeFactor()
{
    static const double factor = [] {
        const char* text = std::getenv ("KYR_TEST_TIME_FACTOR");
        if (text == nullptr)
            return 1.0;
        char* end = nullptr;
        const double v = std::strtod (text, &end);
        if (end == text || ! (v >= 1.0))
            return 1.0;
        return std::min (v, 100.0);
    }();
    return factor;
}

// A deadline of ms milliseconds on an idle machine, stretched by the time factor.
inline int scaledMs (int ms)
{
    return static_cast<int> (ms * timeFactor() + 0.5);
}

inline std::chrono::milliseconds scaled (std::chrono::milliseconds ms)
{
    return std::chrono::milliseconds (scaledMs (static_cast<int> (ms.count())));
}

// Polls condition (on this thread) until it holds or the scaled deadline passes; true when it held.
inline bool waitFor (const std::function<bool()>& condition, int ms, int pollMs = 1)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (scaledMs (ms));
    for (;;)
    {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));
    }
}
} // namespace testsupport
