// The editor's tick driven directly (its timer stopped) on an open editor: the page slide, the
// repaint rule on a fake clock, audio facts, tempo, and the failed-context path.

#include "EditorWindow.h"

#include <gtest/gtest.h>

#include "definition/QMXParameterTable.h"
#include "gui/core/QMXShowingCache.h"
#include "tests/support/TestTime.h"

#include <algorithm>
#include <functional>
#include <set>

namespace
{
using namespace editorgl;
using juce::QMXAudioProcessorEditor;
using EditorCall = juce::QMXAudioProcessor::EditorInterface;

class EditorTick : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = makeProcessor();
        processor->prepareToPlay (48000.0, 512);
    }
    void TearDown() override { window.reset(); }

    void open (bool stopTimer = true)
    {
        window = std::make_unique<EditorWindow> (*processor);
        window->open();
        ASSERT_TRUE (window->waitForFrames (2));
        if (stopTimer)
        {
            ASSERT_TRUE (onMessageThread ([this] { editor().stopTimer(); }));
        }
    }

    QMXAudioProcessorEditor& editor() { return **window; }

    void tick() { ASSERT_TRUE (onMessageThread ([this] { editor().timerCallback(); })); }

    std::set<int> visiblePages()
    {
        std::set<int> pages;
        onMessageThread ([&] {
            for (std::size_t k = 0; k < editor().mAdvancedPages.size(); ++k)
                if (editor().mAdvancedPages[k]->isVisible())
                    pages.insert (static_cast<int> (k));
        });
        return pages;
    }

    void setPage (int page)
    {
        processor->getParameterArray()[QMXAudioProcessorEditor::advancedPageParameter]->setValueNotifyingHost (static_cast<float> (page) / 2.0f);
    }

    std::unique_ptr<juce::QMXAudioProcessor> processor;
    std::unique_ptr<EditorWindow> window;
};

TEST_F (EditorTick, PageParameterSlidesThePagesOverAboutThirtyTicks)
{
    open();
    ASSERT_EQ (visiblePages(), (std::set<int> { 0 }));
    setPage (2);
    std::set<int> seen;
    int arrivedAt = -1;
    for (int t = 1; t <= 40; ++t)
    {
        tick();
        const auto pages = visiblePages();
        EXPECT_LE (pages.size(), 2u) << "tick " << t;
        seen.insert (pages.begin(), pages.end());
        if (arrivedAt < 0 && editor().mAdvancedPagePosition == 2.0f)
            arrivedAt = t;
    }
    EXPECT_EQ (seen, (std::set<int> { 0, 1, 2 }));
    EXPECT_GE (arrivedAt, 25);
    EXPECT_LE (arrivedAt, 32);
    EXPECT_EQ (visiblePages(), (std::set<int> { 2 }));
    float offset = 0.0f;
    onMessageThread ([&] { offset = editor().mAdvancedPages[2]->getTransform().getTranslationX(); });
    EXPECT_EQ (offset, -728.0f);
}

TEST_F (EditorTick, AnEditorOpenedOnPageTwoShowsItAtOnce)
{
    setPage (2);
    std::set<int> pages;
    float position = -1.0f;
    window = std::make_unique<EditorWindow> (*processor);
    ASSERT_TRUE (onMessageThread ([&] {
        window->open();
        // right after construction, which ran one tick
        position = editor().mAdvancedPagePosition;
        for (std::size_t k = 0; k < 3; ++k)
            if (editor().mAdvancedPages[k]->isVisible())
                pages.insert (static_cast<int> (k));
    }));
    EXPECT_EQ (position, 2.0f);
    EXPECT_EQ (pages, (std::set<int> { 2 }));
}

// The steady clock, or a fixed time once frozen.
std::atomic<bool> clockFrozen { false };
std::atomic<std::int64_t> frozenNs { 0 };
QMXEditorRenderHooks::TimePoint testClock()
{
    return clockFrozen.load() ? QMXEditorRenderHooks::TimePoint (std::chrono::nanoseconds (frozenNs.load())) : std::chrono::steady_clock::now();
}

TEST_F (EditorTick, RepaintIsAskedAtMostOncePerTickAndNeverWithinFourMillisecondsOfTheLastFrame)
{
    QMXEditorRenderHooks::setClock (&testClock);
    open();
    auto& hooks = editor().mRenderHooks;
    // the frames asked for so far have finished; from here the time moves only by hand
    juce::Thread::sleep (testsupport::scaledMs (150));
    const auto lastStart = editor().mLastRenderStart.load().time_since_epoch().count();
    frozenNs.store (lastStart);
    clockFrozen.store (true);

    const auto requests = hooks.repaintRequests.load();
    frozenNs += 3999999;
    tick();
    EXPECT_EQ (hooks.repaintRequests.load(), requests);
    frozenNs += 1;
    const auto drawn = hooks.framesDrawn.load();
    tick();
    EXPECT_EQ (hooks.repaintRequests.load(), requests + 1);
    ASSERT_TRUE (waitUntil ([&] { return hooks.framesDrawn.load() > drawn; }));
    EXPECT_EQ (editor().mLastRenderStart.load(), testClock());
    // that frame began at this very time: the next ticks ask for nothing until 4 ms have passed
    tick();
    frozenNs += 2000000;
    tick();
    EXPECT_EQ (hooks.repaintRequests.load(), requests + 1);
    // a frame the context still draws on its own (slow on a loaded machine) finishes before the clock
    // moves on, so it cannot start after the move and count as the last frame
    juce::Thread::sleep (testsupport::scaledMs (150));
    frozenNs += 10000000;
    tick();
    EXPECT_EQ (hooks.repaintRequests.load(), requests + 2);
    window.reset();
    clockFrozen.store (false);
    QMXEditorRenderHooks::setClock (nullptr);
}

TEST_F (EditorTick, NewAudioFactsRunTheEnablementPassOnceAndAReopenedEditorTakesTheLastOnes)
{
    open();
    auto& hooks = editor().mRenderHooks;
    const auto passes = hooks.enablementPasses.load();
    processor->prepareToPlay (44100.0, 256);
    tick();
    tick();
    EXPECT_EQ (hooks.enablementPasses.load(), passes + 1);
    EXPECT_EQ (editor().mAudioFacts.hostSampleRate, 44100.0);
    EXPECT_EQ (editor().mAudioFacts.hostBlockSize, 256);
    // the same facts published again change nothing
    processor->prepareToPlay (44100.0, 256);
    tick();
    EXPECT_EQ (hooks.enablementPasses.load(), passes + 1);

    window.reset();
    window = std::make_unique<EditorWindow> (*processor);
    bool valid = false;
    QMSketchAudioParams facts;
    ASSERT_TRUE (onMessageThread ([&] {
        window->open();
        valid = editor().mAudioFactsValid;
        facts = editor().mAudioFacts;
    }));
    EXPECT_TRUE (valid);
    EXPECT_EQ (facts.hostSampleRate, 44100.0);
    EXPECT_EQ (facts.hostBlockSize, 256);
    // the render side hands the same record to the new sketch host
    ASSERT_TRUE (window->waitForFrames (2));
    EXPECT_TRUE (editor().mAudioParamsApplied);
}

TEST_F (EditorTick, ATempoChangeReachesTheTempoAwareControlsOnce)
{
    // the product has no control with typed note lengths: parameter 5 gets a time unit here
    constexpr unsigned timed = 5;
    auto definition = std::make_shared<QMXAudioProcessorEditor::ParameterDefinition>();
    std::copy (parameterInfos.begin(), parameterInfos.end(), definition->infos.begin());
    definition->infos[timed].unitKind = QMXUnitKind::time;
    QMXAudioProcessorEditor::setParameterDefinition (definition);
    open();
    QMXAudioProcessorEditor::setParameterDefinition (nullptr);

    std::vector<juce::QMXControl*> tempoAware;
    for (auto& control : editor().mControls)
        if (control->suffixMode)
            tempoAware.push_back (control.get());
    ASSERT_EQ (tempoAware.size(), 1u);
    auto& control = *tempoAware.front();
    tick();

    ASSERT_TRUE (processor->getEditorTimerQueue().post ([] (EditorCall* e) { e->hostTempoChanged (140.0); }));
    tick();
    double tempo = 0.0;
    ASSERT_TRUE (onMessageThread ([&] {
        tempo = control.tempo.isValid() ? control.tempo.get() : 0.0;
        // a marker that only another hand-over would overwrite
        control.tempo = KYRChecked<double> (1.0);
    }));
    EXPECT_EQ (tempo, 140.0);
    tick();
    ASSERT_TRUE (onMessageThread ([&] { tempo = control.tempo.get(); }));
    EXPECT_EQ (tempo, 1.0);
    // a control that does not show note lengths never takes the tempo
    EXPECT_FALSE (editor().mControls[1]->tempo.isValid() && editor().mControls[1]->tempo.get() == 140.0);
}

TEST_F (EditorTick, AFailedContextIsDetachedWhilePollingGoesOn)
{
    open();
    auto& hooks = editor().mRenderHooks;
    // the context fails its check from the next frame on
    ASSERT_TRUE (onRenderThread (editor().mOpenGLContext, [&] {
        hooks.versionText.store ("3.1 Mesa");
        editor().mGPUState.store (QMXRenderPass::gpuUnusable);
    }));
    const auto published = hooks.framesPublished.load();
    const auto requests = hooks.repaintRequests.load();
    processor->getParameterArray()[1]->setValueNotifyingHost (0.75f);
    tick();
    bool attached = true;
    float shown = 0.0f;
    ASSERT_TRUE (onMessageThread ([&] {
        attached = editor().mOpenGLContext.isAttached();
        shown = editor().mControls[1]->value.load();
    }));
    EXPECT_FALSE (attached);
    EXPECT_EQ (hooks.framesPublished.load(), published);
    EXPECT_EQ (hooks.repaintRequests.load(), requests);
    EXPECT_FLOAT_EQ (shown, 0.75f);
    processor->getParameterArray()[1]->setValueNotifyingHost (0.25f);
    tick();
    ASSERT_TRUE (onMessageThread ([&] { shown = editor().mControls[1]->value.load(); }));
    EXPECT_FLOAT_EQ (shown, 0.25f);
    EXPECT_EQ (hooks.framesPublished.load(), published);
}

// Idle ticks hand the render thread nothing new; a change made at any point, even one tick after the
// last commit, reaches the frame the render thread takes next.
TEST_F (EditorTick, IdleTicksCommitNoFrameAndEveryChangeReachesTheRenderThread)
{
    open();
    auto& hooks = editor().mRenderHooks;
    const auto renderedNodes = [&] {
        std::vector<juce::QMXSkiaComponent::RenderNode> nodes;
        EXPECT_TRUE (onRenderThread (editor().mOpenGLContext, [&] {
            if (const auto* frame = editor().mRenderFrames.read())
                nodes = frame->nodes;
        }));
        return nodes;
    };
    const auto currentNodes = [&] {
        std::vector<juce::QMXSkiaComponent::RenderNode> nodes;
        EXPECT_TRUE (onMessageThread ([&] { juce::QMXSkiaComponent::collectChildNodes (editor(), {}, nodes); }));
        return nodes;
    };
    const auto ticksUntilIdle = [&] {
        for (int t = 0; t < 10; ++t)
            tick();
        const auto published = hooks.framesPublished.load();
        for (int t = 0; t < 5; ++t)
            tick();
        return hooks.framesPublished.load() == published;
    };

    ASSERT_TRUE (ticksUntilIdle());
    ASSERT_FALSE (currentNodes().empty());
    EXPECT_EQ (renderedNodes(), currentNodes());

    // each change is made after a different number of ticks since the one before
    const auto control = [&] (std::size_t k) -> juce::Component& { return *editor().mControls[k]; };
    const std::vector<std::function<void()>> changes {
        [&] { control (1).setTopLeftPosition (control (1).getX() + 7, control (1).getY()); },
        [&] { control (2).setVisible (false); },
        [&] { control (2).setVisible (true); },
        [&] { control (1).setTopLeftPosition (control (1).getX() - 7, control (1).getY()); },
    };
    for (std::size_t k = 0; k < changes.size(); ++k)
    {
        SCOPED_TRACE (k);
        const auto published = hooks.framesPublished.load();
        ASSERT_TRUE (onMessageThread (changes[k]));
        tick();
        EXPECT_GT (hooks.framesPublished.load(), published);
        EXPECT_EQ (renderedNodes(), currentNodes());
        for (std::size_t t = 0; t < k; ++t)
            tick();
        EXPECT_EQ (renderedNodes(), currentNodes());
    }
    EXPECT_TRUE (ticksUntilIdle());
    EXPECT_EQ (renderedNodes(), currentNodes());
}

// The tick's shared answer to "is it showing" is JUCE's, for every component of an open editor (the
// hidden advanced pages give the negative cases), with a cache open and without one.
TEST_F (EditorTick, TheCachedShowingStateIsJucesForEveryComponent)
{
    open();
    int shown = 0, hidden = 0, mismatches = 0;
    ASSERT_TRUE (onMessageThread ([&] {
        const std::function<void (const juce::Component&)> visit = [&] (const juce::Component& c) {
            const bool expected = c.isShowing();
            (expected ? shown : hidden) += 1;
            {
                const QMXShowingCache cache;
                if (QMXShowingCache::isShowing (c) != expected || QMXShowingCache::isShowing (c) != expected)
                    ++mismatches;
            }
            if (QMXShowingCache::isShowing (c) != expected)
                ++mismatches;
            for (const auto* child : c.getChildren())
                visit (*child);
        };
        visit (editor());
        // outside the editor: a component on no window
        juce::Component alone;
        alone.setVisible (true);
        const QMXShowingCache cache;
        if (QMXShowingCache::isShowing (alone))
            ++mismatches;
    }));
    EXPECT_GT (shown, 0);
    EXPECT_GT (hidden, 0);
    EXPECT_EQ (mismatches, 0);
}
} // namespace
