#pragma once
// QMXCPUUsage: a load meter. The measuring thread brackets its work with start and stop; the editor
// reads the running mean (processing time in percent of the block's real-time duration) and restarts
// the averaging by writing -1. The clock is injectable so tests can give exact durations.

#include "vector/KYRChecked.h"

#include <atomic>
#include <cstdint>
#include <functional>

class QMXCPUUsage
{
public:
    // Nanoseconds on a monotonic clock.
    using Clock = std::function<std::int64_t()>;

    // An empty clock means the steady clock. Starts disabled, with the value -1 (not yet measured).
    explicit QMXCPUUsage (Clock clock = {});

    // Only while enabled does start begin a measurement.
    void setEnabled (bool enabled) noexcept { mEnabled.store (enabled, std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return mEnabled.load (std::memory_order_relaxed); }

    // Measuring thread.
    void start();
    void stop (int numSamples, double sampleRate);

    // Editor: the published load, invalid while restarted and not yet measured.
    KYRChecked<float> read() const noexcept;
    // Editor: restarts the averaging; the next published value is that single measurement.
    void restart() noexcept { mValue.store (-1.0f, std::memory_order_relaxed); }

private:
    Clock mClock;
    std::atomic<bool> mEnabled { false };
    std::atomic<float> mValue { -1.0f };
    bool mRunning = false;
    std::int64_t mStart = 0;
    std::int32_t mCount = 0;
    double mMean = 0.0;
};
