#pragma once
// Runs JUCE's message loop on this (the message) thread by hand, so timers and async calls fire.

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
// Pumps until done() holds or ms milliseconds have passed.
inline void pumpMessagesUntil (const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
    while (! done() && std::chrono::steady_clock::now() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Pumps for about ms milliseconds.
inline void pumpMessagesFor (int ms)
{
    pumpMessagesUntil ([] { return false; }, ms);
}
} // namespace testsupport
