#pragma once
// QMXAnimator: a lock-free animation value (150 ms at 60 frames per second by default) that a
// component starts on the message thread and its painter advances once per painted frame.
// QMXAnimatorSet: the animators of one painter.

#include "signals/QMXSignals.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class QMXAnimator
{
public:
    QMXAnimator();
    QMXAnimator (const QMXAnimator&) = delete;
    QMXAnimator& operator= (const QMXAnimator&) = delete;

    // message thread; recomputes the step and the per-frame decay only when the duration changes
    void setDurationMs (float ms);
    // render thread, once per paint
    void advanceFrame() noexcept;

    // emitted by the owner when it finds finished set
    QMXSignals::Signal<void()> onFinished;
    std::atomic<std::uint8_t> running { 0 };
    std::atomic<float> progress { 1.0f };
    std::atomic<float> durationMs { 0.0f };
    std::atomic<float> step { 0.0f };
    std::atomic<float> decayBase { 0.0f };
    std::uint8_t skipAnimation = 1;
    std::uint8_t animationEnabled = 1;
    float frameRate = 60.0f;
    std::atomic<float> decayPerFrame { 0.0f };
    std::int32_t repeatCount = 0;
    std::int32_t repeatIncrement = 1;
    std::atomic<std::uint8_t> finishRequest { 0 };
    std::int32_t repeatsDone = 0;
    std::atomic<std::uint8_t> finalFramePending { 0 };
    std::atomic<std::uint8_t> finished { 0 };

    // set while the frame after completion is pending, so that frame does not begin another repeat
    std::atomic<std::uint8_t> mCompleting { 0 };
};

class QMXAnimatorSet : public std::vector<QMXAnimator>
{
public:
    QMXAnimatorSet() = default;
    explicit QMXAnimatorSet (std::size_t count) : std::vector<QMXAnimator> (count) {}

    // starts animators[index]; an index out of range throws std::out_of_range
    static void start (std::vector<QMXAnimator>& animators, std::size_t index);
    void start (std::size_t index) { start (*this, index); }
    // the progress of animators[index]; an index out of range throws std::out_of_range
    static float getProgress (const std::vector<QMXAnimator>& animators, std::size_t index);
};
