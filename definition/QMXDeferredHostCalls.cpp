/*
 * Queues parameter notifications per thread while a scope object is open and replays them in call
 * order when the outermost one is destroyed. A nested object keeps nothing: the thread's pointer
 * stays on the outermost one, so hold appends to that one's list.
 */
#include "definition/QMXDeferredHostCalls.h"

#include "definition/QMXAudioParameter.h"

namespace
{
thread_local QMXDeferredHostCalls* openOnThisThread = nullptr;
} // namespace

QMXDeferredHostCalls::QMXDeferredHostCalls() noexcept : mOutermost (openOnThisThread == nullptr)
{
    if (mOutermost)
        openOnThisThread = this;
}

QMXDeferredHostCalls::~QMXDeferredHostCalls()
{
    if (! mOutermost)
        return;
    // Closed before the calls are made: what the host does in them reaches it directly.
    openOnThisThread = nullptr;
    for (const auto& call : mCalls)
    {
        try
        {
            make (call);
        }
        catch (...)
        {
        }
    }
}

bool QMXDeferredHostCalls::hold (juce::QMXAudioParameter& parameter, Kind kind, float value)
{
    auto* open = openOnThisThread;
    if (open == nullptr)
        return false;
    open->mCalls.push_back ({ &parameter, kind, value });
    return true;
}

void QMXDeferredHostCalls::make (const Call& call)
{
    // The base reference matters for the value message: QMXAudioParameter hides that method with
    // its own deferrable one, while this call goes straight to JUCE.
    auto& base = static_cast<juce::AudioProcessorParameter&> (*call.parameter);
    switch (call.kind)
    {
        case Kind::gestureBegin: base.beginChangeGesture(); break;
        case Kind::gestureEnd: base.endChangeGesture(); break;
        case Kind::valueChanged: base.sendValueChangedMessageToListeners (call.value); break;
    }
}
