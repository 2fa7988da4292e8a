#pragma once
// QMXEditorRenderHooks: what the editor's tick and render callbacks count and report (frames drawn,
// failed and skipped, repaint requests, the GL renderer's name), and the few seams through which tests
// reach into them: the clock of the repaint rule, the GL version text, the viewport size and a step run
// before every surface rebuild.

#include "gui/core/KYRAtomicSharedPtr.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct QMXEditorRenderHooks
{
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = TimePoint (*)();

    // The clock both threads read for the repaint rule (the tick) and the frame start (the render
    // callback); null means the steady clock. Set it before the editor is built.
    static void setClock (Clock clock) noexcept;
    static TimePoint now() noexcept;

    // Seams: a GL version text read instead of the context's (null: the context's own), a viewport
    // size instead of GL_VIEWPORT (negative: the real one).
    std::atomic<const char*> versionText { nullptr };
    std::atomic<int> viewportWidth { -1 };
    std::atomic<int> viewportHeight { -1 };
    // Render thread, before every surface rebuild; set it only from the render thread.
    std::function<void()> beforeSurfaceRebuild;

    // Counters (any thread may read them).
    std::atomic<std::uint64_t> framesDrawn { 0 };       // frames that reached their end
    std::atomic<std::uint64_t> framesFailed { 0 };      // frames ended by an exception
    std::atomic<std::uint64_t> framesSkipped { 0 };     // frames with an empty viewport
    std::atomic<std::uint64_t> sketchFrames { 0 };      // frames the sketch took part in
    std::atomic<std::uint64_t> surfaceRebuilds { 0 };
    std::atomic<std::uint64_t> framesPublished { 0 };   // by the tick
    std::atomic<std::uint64_t> repaintRequests { 0 };   // by the tick
    std::atomic<std::uint64_t> enablementPasses { 0 };  // run by the tick for new audio facts
    std::atomic<std::uint64_t> callbackFailures { 0 };  // context created or closing ended by an exception

    // Frame timing for benchmarks: while set, every frame ends with glFinish and its duration from the
    // start of the callback is stored.
    std::atomic<bool> timeFrames { false };
    std::atomic<std::int64_t> lastFrameNanoseconds { 0 };
    std::atomic<std::uint64_t> framesTimed { 0 };

    // GL_RENDERER of the current context, read once when it is created (empty before).
    KYRAtomicSharedPtr<const std::string> rendererName;

    // The render thread's own bookkeeping: the audio-facts record taken last (tells a newly published
    // one from the same again), and a surface rebuild that did not finish.
    const void* lastAudioFacts = nullptr;
    bool rebuildPending = false;
};
