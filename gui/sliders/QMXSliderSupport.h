#pragma once
// Small pieces the parameter controls of this folder share: the spin lock that guards a painter's
// rectangle, conversions between JUCE and canvas geometry, colour words and the step that gives a
// control its own painter.

#include "gui/controls/QMXControl.h"
#include "gui/controls/QMXControlPainter.h"
#include "definition/QMXParameterHelpers.h"
#include "platform/canvas/QMXGeometry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace kyr::sliders
{
// A one-word lock for copying a rectangle between the message and the render thread: busy tries
// with the processor's pause hint, then yields.
class PauseLock
{
public:
    void lock() const noexcept
    {
        for (int tries = 0; mBusy.exchange (1, std::memory_order_acquire) != 0; ++tries)
        {
            if (tries < 16)
                pause();
            else
                std::this_thread::yield();
        }
    }
    void unlock() const noexcept { mBusy.store (0, std::memory_order_release); }

private:
    static void pause() noexcept
    {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
        _mm_pause();
#else
        std::atomic_signal_fence (std::memory_order_seq_cst);
#endif
    }

    mutable std::atomic<std::int32_t> mBusy { 0 };
};

// a rectangle published by the message thread and read by the render thread
class GuardedRect
{
public:
    void set (juce::Rectangle<float> r) noexcept
    {
        lock.lock();
        rect = r;
        lock.unlock();
    }
    juce::Rectangle<float> get() const noexcept
    {
        lock.lock();
        const auto r = rect;
        lock.unlock();
        return r;
    }

private:
    PauseLock lock;
    juce::Rectangle<float> rect;
};

inline juce::Rectangle<float> toRect (const QMXRect4& r) noexcept
{
    return { r.x, r.y, r.width, r.height };
}

inline kyr::canvas::QMXRect toCanvas (const juce::Rectangle<float>& r) noexcept
{
    return kyr::canvas::QMXRect::makeXYWH (r.getX(), r.getY(), r.getWidth(), r.getHeight());
}

inline kyr::canvas::QMXMatrix toMatrix (const juce::AffineTransform& t) noexcept
{
    return { t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12 };
}

inline std::uint32_t argbOf (const QMXColour3& c, float alpha) noexcept
{
    const auto byte = [] (float v) { return static_cast<std::uint32_t> (std::lround (std::clamp (v, 0.0f, 1.0f) * 255.0f)); };
    return (byte (alpha) << 24) | (byte (c.r) << 16) | (byte (c.g) << 8) | byte (c.b);
}

inline std::uint32_t withAlphaByte (std::uint32_t argb, int alpha) noexcept
{
    return (argb & 0x00FFFFFFu) | (static_cast<std::uint32_t> (std::clamp (alpha, 0, 255)) << 24);
}

// the accent of a record for a theme word, opaque
inline std::uint32_t accentArgb (const QMXControlRecord& record, int theme) noexcept
{
    return argbOf (record.accent (theme), 1.0f);
}

// Replaces the base painter of a control by its own class's painter, set up as the base set up its
// own: the tap flash at 90 ms and a first repaint requested.
template <typename PainterType, typename ControlType>
std::shared_ptr<PainterType> installPainter (ControlType& control)
{
    auto painter = std::make_shared<PainterType> (&control, std::make_shared<const QMXControlRecord> (control.getRecord()),
                                                  control.getNormalisedValue());
    painter->animators[juce::QMXControl::Painter::tapFlash].setDurationMs (90.0f);
    painter->needsRepaint.store (1);
    control.setPainterObject (painter);
    return painter;
}

// moves a value towards a target by a per-frame coefficient: (old - target) x c + target
inline float easeTowards (float current, float target, float coefficient) noexcept
{
    return (current - target) * coefficient + target;
}

// whether an animator is mid-way (running and not at its end)
inline bool isGliding (const QMXAnimator& animator) noexcept
{
    return animator.running.load() != 0 && animator.progress.load() != 1.0f;
}
// The common start of a press: the base's press and reset-click handling, with the value at the press
// kept as the drag's anchor value. True when the base took the press.
inline bool pressTakenByBase (juce::QMXControl& control, const juce::MouseEvent& e)
{
    const float start = control.getNormalisedValue();
    if (control.handleMouseDown (e))
        return true;
    control.anchorValue = start;
    return control.handleResetClick (e);
}

// the plain value at a drag's anchor and how many pixels of a span one fine step covers there
struct FineStep
{
    float plain = 0.0f;
    float pixels = 0.0f;
};
inline FineStep fineStepAt (unsigned index, float anchorNormalised, float span) noexcept
{
    const float plain = denormaliseAndSnapParameterValue (index, anchorNormalised);
    const float step = parameterStep (index, plain, 0).value();
    return { plain, std::abs (normaliseParameterValue (index, plain + step) - anchorNormalised) * span };
}

// moves by whole fine steps from the anchor's plain value and re-anchors the drag at the event
inline void applyFineSteps (juce::QMXControl& control, float plain, int steps, const juce::MouseEvent& e)
{
    const float next = control.offsetBySteps (plain, steps);
    if (next == plain)
        return;
    const unsigned index = control.getIndex();
    const float normalised = normaliseParameterValue (index, snapParameterValue (index, next));
    control.getParameter().setValueNotifyingHost (normalised);
    control.anchorValue = normalised;
    control.anchorX = e.x;
    control.anchorY = e.y;
}
} // namespace kyr::sliders
