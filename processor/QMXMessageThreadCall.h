#pragma once
// QMXMessageThreadCall: runs one fixed job on the message thread for a caller on any other thread (a
// host that saves or restores state from a worker). Requests made before the job runs fold into one
// run; an owner destroyed first cancels the run it still waited for. Not for the audio thread: the
// request goes through JUCE's message queue.

#include <juce_events/juce_events.h>

#include <functional>

class QMXMessageThreadCall : private juce::AsyncUpdater
{
public:
    explicit QMXMessageThreadCall (std::function<void()> job);
    ~QMXMessageThreadCall() override;

    QMXMessageThreadCall (const QMXMessageThreadCall&) = delete;
    QMXMessageThreadCall& operator= (const QMXMessageThreadCall&) = delete;

    // On the message thread, or where no message thread exists at all, the job runs at once; anywhere
    // else it runs on the message thread soon after.
    void request();

    // Whether the calling thread is the message thread, or no message thread exists.
    static bool onMessageThread();

private:
    void handleAsyncUpdate() override;

    std::function<void()> mJob;
};
