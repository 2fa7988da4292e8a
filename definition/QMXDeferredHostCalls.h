#pragma once
// QMXDeferredHostCalls: while one is open on a thread, the host notifications that QMXAudioParameter
// makes on that thread (change-gesture begin and end, value-changed messages) are held back, in order,
// and made when the outermost one closes. A caller that must not hold a lock while the host runs opens
// one before it takes the lock, so that the calls are made after the lock is released: a host may wait
// inside a notification for a thread that needs the same lock.

#include <vector>

namespace juce
{
class QMXAudioParameter;
}

class QMXDeferredHostCalls
{
public:
    enum class Kind
    {
        gestureBegin,
        gestureEnd,
        valueChanged
    };

    QMXDeferredHostCalls() noexcept;
    // The outermost one makes the held calls. A call that throws is dropped with the rest of its
    // exception; the calls after it are still made.
    ~QMXDeferredHostCalls();

    QMXDeferredHostCalls (const QMXDeferredHostCalls&) = delete;
    QMXDeferredHostCalls& operator= (const QMXDeferredHostCalls&) = delete;

    // QMXAudioParameter: keeps the call for later and returns true while one is open on this thread;
    // returns false (the caller makes the call itself) otherwise.
    static bool hold (juce::QMXAudioParameter& parameter, Kind kind, float value = 0.0f);

private:
    struct Call
    {
        juce::QMXAudioParameter* parameter;
        Kind kind;
        float value;
    };

    static void make (const Call& call);

    // Only the outermost one of a thread keeps calls.
    bool mOutermost;
    std::vector<Call> mCalls;
};
