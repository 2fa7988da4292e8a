#pragma once
// Runs JUCE's message loop on this (the message) thread by hand, so timers and async calls fire.

#include "tests/support/TestTime.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>

namespace juce
{
// JUCE's own dispatch step of the Linux message loop
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace testsupport
{
namespace detail
{
inline bool pumpUntilTime (const std::function<bool()>& done, std::chrono::steady_clock::time_point end)
{
    while (! done())
    {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}
} // namespace detail

// Pumps until done() holds (true) or the deadline of ms milliseconds, stretched by the time factor,
// has passed (false).
inline bool pumpMessagesUntil (const std::function<bool()>& done, int ms)
{
    return detail::pumpUntilTime (done, std::chrono::steady_clock::now() + std::chrono::milliseconds (scaledMs (ms)));
}

// Pumps for about ms milliseconds, not stretched: the tests use it to give an event that must not come
// a fixed time to show up.
inline void pumpMessagesFor (int ms)
{
    detail::pumpUntilTime ([] { return false; }, std::chrono::steady_clock::now() + std::chrono::milliseconds (ms));
}
} // namespace testsupport
