#pragma once
// What the tests of the built plug-ins' editors share: a host audio thread playing a tone, captures
// of a host window as the screen shows it, and opening an editor the way a host does.

#include "HostTestSupport.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace hosteditor
{
// Processes blocks without pause on a thread of its own, as a host's audio thread does, with a sine of
// the given peak level at its input (0 for silence).
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& plugin, float level = 0.3f);
    ~AudioThread();

    void setLevel (float level) noexcept { mLevel.store (level); }
    // blocks processed so far
    long blocks() const noexcept { return mBlocks.load(); }

private:
    std::atomic<bool> mRunning { true };
    std::atomic<float> mLevel;
    std::atomic<long> mBlocks { 0 };
    bool mPrepared;
    std::thread mThread;
};

// The window's pixels as the X server shows them (its child windows included); invalid on failure.
juce::Image capture (juce::Component& window);

// Counts the frames drawn into the window and its child windows (the plug-in's OpenGL window), as the
// X server's damage reports show them: each poll that finds new damage counts one, so frames drawn
// between two polls count once. Rendering runs on the plug-in's own thread, so a picture that stays the
// same over several counted frames has settled, however busy the machine is.
class FrameCounter
{
public:
    explicit FrameCounter (juce::Component& window);
    ~FrameCounter();
    FrameCounter (const FrameCounter&) = delete;
    FrameCounter& operator= (const FrameCounter&) = delete;

    // the polls so far that found new frames (0 when the server reports no damage)
    int poll();

private:
    std::vector<unsigned long> mDamages;
    int mFrames = 0;
};

// grid points whose colour differs from the window's empty grey (and from black, a window not drawn)
int drawnPoints (const juce::Image& image);

// Opens the plug-in's editor in a window of the host at (x, 0) and waits until the window shows it
// drawn; records a failure (and returns what it has) when it never is.
std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::AudioPluginInstance& plugin, int x = 0);
} // namespace hosteditor
