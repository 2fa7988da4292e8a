/*
 * Moves an animation value from 0 to 1 by a fixed step per painted frame, so its speed follows the
 * number of paints and not a clock. Starting arms the flags, each advance adds the step, and at 1
 * the run either begins again or completes, after which one extra frame still counts as running.
 */
#include "gui/core/QMXAnimator.h"

#include "gui/core/QMXMath.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

QMXAnimator::QMXAnimator()
{
    // Has to be stored first, because setDurationMs reads decayBase to derive the per-frame decay.
    decayBase.store (QMXMath::expSeries (-5.0f));
    setDurationMs (150.0f);
    progress.store (1.0f);
}

void QMXAnimator::setDurationMs (float ms)
{
    if (durationMs.exchange (ms) == ms)
        return;
    // 150 ms at 60 frames per second is 9 frames, so the step is 1/9.
    const float s = 1.0f / (ms * 0.001f * frameRate);
    step.store (s);
    // over one duration the per-frame factors multiply to decayBase
    decayPerFrame.store (std::pow (decayBase.load(), s));
}

void QMXAnimator::advanceFrame() noexcept
{
    if (running.load() == 0)
        return;

    float p = progress.load();
    if (p != 1.0f)
    {
        p = finishRequest.load() != 0 ? 1.0f : std::min (1.0f, p + step.load());
        progress.store (p);
    }
    if (p != 1.0f)
        return;

    // With repeatCount 2 and an increment of 1 the value runs three times: repeatsDone goes 0, 1,
    // 2 and the third arrival at 1 completes.
    if (repeatsDone < repeatCount && finishRequest.load() == 0 && mCompleting.load() == 0)
    {
        repeatsDone += repeatIncrement;
        progress.store (0.0f);
        return;
    }
    // stays running for exactly one frame after completing, so the final state gets painted
    const std::uint8_t oneMoreFrame = finalFramePending.exchange (0);
    running.store (oneMoreFrame);
    mCompleting.store (oneMoreFrame);
    repeatsDone = 0;
    finished.store (1);
    finishRequest.exchange (0);
}

void QMXAnimatorSet::start (std::vector<QMXAnimator>& animators, std::size_t index)
{
    if (index >= animators.size())
        throw std::out_of_range ("invalid vector subscript");
    auto& a = animators[index];
    a.mCompleting.store (0);
    a.running.store (1);
    a.finalFramePending.store (1);
    // Starting at 1 skips the movement: the next advanceFrame goes straight to its completion
    // branch.
    a.progress.store ((a.skipAnimation != 0 || a.animationEnabled == 0) ? 1.0f : 0.0f);
}

float QMXAnimatorSet::getProgress (const std::vector<QMXAnimator>& animators, std::size_t index)
{
    if (index >= animators.size())
        throw std::out_of_range ("invalid vector subscript");
    return animators[index].progress.load();
}
