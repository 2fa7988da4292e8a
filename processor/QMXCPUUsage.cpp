#include "processor/QMXCPUUsage.h"

#include <chrono>

namespace
{
std::int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

QMXCPUUsage::QMXCPUUsage (Clock clock) : mClock (clock ? std::move (clock) : Clock (steadyNanoseconds)) {}

void QMXCPUUsage::start()
{
    if (! mEnabled.load (std::memory_order_relaxed))
        return;
    if (mValue.load (std::memory_order_relaxed) == -1.0f)
        mCount = 0;
    mStart = mClock();
    mRunning = true;
}

void QMXCPUUsage::stop (int numSamples, double sampleRate)
{
    if (! mRunning)
        return;
    mRunning = false;
    // An empty block or an unknown rate has no duration to compare with; a load of inf or NaN would
    // poison the mean for good.
    if (numSamples <= 0 || ! (sampleRate > 0.0))
        return;

    const auto elapsed = static_cast<double> (mClock() - mStart);
    const double load = elapsed * 1e-6 / numSamples * sampleRate * 0.1;
    // The count wraps like the signed 32-bit counter it is; a wrapped count publishes 0 until it is positive again.
    mCount = static_cast<std::int32_t> (static_cast<std::uint32_t> (mCount) + 1u);
    mMean = mCount == 1 ? load : mMean + (load - mMean) / mCount;
    mValue.store (mCount > 0 ? static_cast<float> (mMean) : 0.0f, std::memory_order_relaxed);
}

KYRChecked<float> QMXCPUUsage::read() const noexcept
{
    const float value = mValue.load (std::memory_order_relaxed);
    if (value >= 0.0f)
        return value;
    return {};
}
