// The editor's 16 ms tick: calls from the audio thread, audio facts, parameter polling, tempo, the
// page slide, animations and the focus ring, and the frame it hands to the render thread.

#include "editor/QMXAudioProcessorEditor.h"

#include "definition/QMXParameterHelpers.h"
#include "gui/core/QMXRenderPass.h"
#include "gui/core/QMXShowingCache.h"

#include <chrono>

namespace
{
std::atomic<QMXEditorRenderHooks::Clock> renderClock { nullptr };

constexpr auto minFrameInterval = std::chrono::nanoseconds (QMXRenderPass::minPassIntervalNs);
} // namespace

void QMXEditorRenderHooks::setClock (Clock clock) noexcept { renderClock.store (clock); }

QMXEditorRenderHooks::TimePoint QMXEditorRenderHooks::now() noexcept
{
    const auto clock = renderClock.load();
    return clock != nullptr ? clock() : std::chrono::steady_clock::now();
}

namespace juce
{
void QMXAudioProcessorEditor::timerCallback()
{
    // every component the tick asks whether it shows shares one look at the window's state
    const QMXShowingCache showing;

    auto& calls = mProcessor.getEditorTimerQueue();
    if (! calls.isConsumerActive())
        calls.setConsumerActive (true);
    calls.run (this);

    takeAudioFacts();

    const bool linkedChange = pollParameters();

    if (mHostTempo.changed != 0)
        for (auto& control : mControls)
            if (control != nullptr && control->suffixMode)
            {
                control->tempo = KYRChecked<double> (mHostTempo.value);
                control->textDirty.store (1);
            }

    if (linkedChange)
        for (auto& control : mControls)
            if (control != nullptr)
                updateControlAcceptance (*control);

    const float paneOffset = advancePageSlide();

    mMainPanel.updateAnimations (false);
    mSidebar.updateAnimations (false);
    mAdvancedPane.updateAnimations (false);

    auto* focused = Component::getCurrentlyFocusedComponent();
    mFocusRingParent->updateFocusRing (focused != nullptr && isParentOf (focused) ? focused : nullptr);
    auto focusRing = mFocusRingParent->getFocusedRing();

    mContent.updateAnimations (false);
    if (mModalViewer != nullptr)
        mModalViewer->updateAnimations (false);

    // the staged frame holds what was committed last plus the changes since: a change seen here stays
    // due until it is committed, whichever branch below runs
    auto& frame = mRenderFrames.getStaged();
    const bool treeChanged = QMXSkiaComponent::updateChildNodes (*this, {}, frame.nodes);
    if (treeChanged || frame.paneOffset != paneOffset || frame.focusRing != focusRing)
    {
        frame.paneOffset = paneOffset;
        frame.focusRing = std::move (focusRing);
        // the three slots cycle: three commits of the same frame replace every older one
        mFrameCommitsDue = 3;
    }

    if (mGPUState.load() == QMXRenderPass::gpuUnusable)
    {
        // OpenGL does not work here: the window stays empty from now on, the polling goes on
        mOpenGLContext.detach();
    }
    else
    {
        if (mFrameCommitsDue > 0)
        {
            --mFrameCommitsDue;
            mRenderFrames.commit();
            mRenderHooks.framesPublished.fetch_add (1);
        }
        if (QMXEditorRenderHooks::now() - mLastRenderStart.load() >= minFrameInterval && mOpenGLContext.isAttached())
        {
            mOpenGLContext.triggerRepaint();
            mRenderHooks.repaintRequests.fetch_add (1);
        }
    }

    mHostTempo.clear();
    mPageAnimator.advanceFrame();
}

void QMXAudioProcessorEditor::takeAudioFacts()
{
    // the record the processor published last; a new editor also takes one published before it opened
    const auto* record = mProcessor.getUIParamsForTimer().read();
    if (record == nullptr)
        return;
    // the record stays ours until the next read: compared in place, it costs the tick no copy
    const QMSketchAudioParams& audio = *record;
    if (mAudioFactsValid && audio == mAudioFacts)
        return;
    mAudioFacts = audio;
    mAudioFactsValid = true;
    mRenderHooks.enablementPasses.fetch_add (1);
    updateControlEnablement();
}

bool QMXAudioProcessorEditor::pollParameters()
{
    bool linkedChange = false;
    const auto& parameters = mProcessor.getParameterArray();
    for (unsigned i = 0; i < parameters.size(); ++i)
    {
        float value = 0.0f, second = 0.0f;
        if (parameters[i] == nullptr || ! parameters[i]->pollValueChange (value, second))
            continue;
        parameterChanged (i, value, second);
        linkedChange = linkedChange || ! parameterInfo (i).switchLinks.empty();
        if (i == advancedPageParameter)
        {
            mAdvancedPage = static_cast<int> (denormaliseAndSnapParameterValue (i, value));
            startPageAnimator();
        }
    }
    return linkedChange;
}

float QMXAudioProcessorEditor::advancePageSlide()
{
    mPageAnimator.skipAnimation = 0;
    mPageAnimator.finalFramePending.store (0);
    float position = mAdvancedPagePosition;
    const auto target = static_cast<float> (mAdvancedPage);
    if (mPageAnimator.running.load() != 0 && mPageAnimator.progress.load() != 1.0f)
        position = (position - target) * mPageAnimator.decayPerFrame.load() + target;
    else
        position = target;
    mAdvancedPagePosition = position;
    const float offset = -static_cast<float> (pageStep) * position;
    setAdvancedPaneOffset (offset);
    return offset;
}
} // namespace juce
