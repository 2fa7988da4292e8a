/*
 * Checks how the sketch host builds, keeps and drops its sketch as audio facts change, and how
 * state set on the host travels to the children. Setters mostly leave their value pending; the
 * next frame() hands it to the current sketch, or to the one it has just built. A frame therefore
 * has to run before sketch() or child() is used, and again before the effect of a setter is
 * checked. Timing depends on nowMs, a clock the tests move by hand, and built counts the factory
 * calls.
 */
#include "tests/sketchhost/HostFixture.h"

#include <limits>

using namespace sketchhost::test;

// ---- audio facts ---------------------------------------------------------------------------------

TEST_F (HostTest, EqualFactsAndMessagingKeepTheSketchAndItsSubscriptions)
{
    frame();
    ASSERT_NE (host.mSketch, nullptr);
    auto* first = host.mSketch.get();
    EXPECT_EQ (lastVisual.width, 826u);
    EXPECT_EQ (lastVisual.height, 428u);
    EXPECT_TRUE (messaging->hasSubscriptions());
    // Two more frames with equal facts must neither call the factory again nor replace the object.
    frame();
    frame();
    EXPECT_EQ (built, 1);
    EXPECT_EQ (host.mSketch.get(), first);
    EXPECT_TRUE (messaging->hasSubscriptions());
    EXPECT_EQ (host.mAudioParams, audio);
}

TEST_F (HostTest, NewBlockSizeRebuildsReleasesOldChildrenAndOpensTheTransport)
{
    frame();
    // A weak pointer watches the child without keeping it alive, so it expires only if the rebuild
    // really let go of the old children.
    std::weak_ptr<KYRSketch> oldChild = sketch().mChildren.front();
    frame (facts (512));
    EXPECT_EQ (built, 2);
    EXPECT_EQ (lastBlockSize, 512);
    EXPECT_TRUE (oldChild.expired());
    EXPECT_EQ (host.mAudioParams.dspBlockSize, 512);
    const float values[4] { 1, 2, 3, 4 };
    EXPECT_TRUE (messaging->publishValues (0, 0, values, 4));

    // a new messaging with equal facts rebuilds too
    auto other = std::make_shared<MeterMessaging> (4, 4);
    // The messaging object counts as part of the comparison, not just the facts. This call
    // rebuilds at once, without a frame, and moves the subscriptions from the old object to the
    // new one.
    host.setAudioParams (facts (512), other);
    EXPECT_EQ (built, 3);
    EXPECT_FALSE (messaging->hasSubscriptions());
    EXPECT_TRUE (other->hasSubscriptions());
}

TEST_F (HostTest, UnusableFactsLeaveNoSketchAndEventsReachTheParent)
{
    frame();
    struct Case
    {
        const char* what;
        QMSketchAudioParams params;
    };
    auto noChannels = facts();
    noChannels.outputChannels = 0;
    // NaN needs its own case because it compares false with everything, so a plain test for a rate
    // of zero or less would let it through.
    const Case cases[] { { "rate 0", facts (256, 0.0) },
                         { "negative rate", facts (256, -48000.0) },
                         { "NaN rate", facts (256, std::numeric_limits<double>::quiet_NaN()) },
                         { "block 0", facts (0) },
                         { "no channels", noChannels } };
    for (const auto& c : cases)
    {
        // Each round starts from a working sketch. After unusable facts the stored ones are still
        // the last good set, yet this frame with those same facts has to build again.
        frame();
        ASSERT_NE (host.mSketch, nullptr) << c.what;
        frame (c.params);
        EXPECT_EQ (host.mSketch, nullptr) << c.what;
        EXPECT_EQ (host.mAudioParams, audio) << c.what;
    }
    parent.events.clear();
    mouse (2, 20, 20);
    mouse (4, 30, 30);
    EXPECT_EQ (parent.events, (std::vector<int> { 2, 4 }));
}

TEST_F (HostTest, FailingFactoryLeavesNoSketchAndIsNotRetriedForTheSameFacts)
{
    throwingFactory = true;
    frame();
    frame();
    EXPECT_EQ (host.mSketch, nullptr);
    // built counts attempts, including the one that threw. The second frame had the same facts and
    // made no new attempt; the block size of 128 below is what allows one.
    EXPECT_EQ (built, 1);
    throwingFactory = false;
    frame (facts (128));
    EXPECT_NE (host.mSketch, nullptr);
    EXPECT_EQ (built, 2);
}

TEST_F (HostTest, MeterDispatchFailuresAreReadableAndDoNotEscape)
{
    frame();
    messaging->subscribeDataArray (1, [] (const MeterData&) { throw std::runtime_error ("display"); }, 4);
    messaging->open();
    const float values[4] {};
    ASSERT_TRUE (messaging->publishValues (1, 0, values, 4));
    // The subscriber's exception has to end inside this call and show up only in the failure
    // count.
    host.dispatchMeterData();
    EXPECT_EQ (host.getMeterDispatchFailures(), 1u);
}

// ---- hand-over ----------------------------------------------------------------------------------

TEST_F (HostTest, LanguageSetWithoutSketchReachesTheNextOne)
{
    // No sketch exists yet, so the host itself has to keep both values until the first frame
    // builds one.
    host.setLanguage (3);
    host.setKeyboardEntryMode (1);
    frame();
    for (auto& child : sketch().mChildren)
    {
        EXPECT_EQ (child->mLanguage, 3);
        EXPECT_EQ (child->mDoubleClickEntry.load(), 1);
    }
    host.setLanguage (5);
    // The language change and the rebuild fall into one frame, so the new children must get 5 and
    // not the 3 their predecessors were built with.
    frame (facts (64));
    for (auto& child : sketch().mChildren)
        EXPECT_EQ (child->mLanguage, 5);
}

TEST_F (HostTest, DarkModeSparesTheSidebarChild)
{
    frame();
    host.setDarkMode (1);
    frame();
    EXPECT_EQ (sketch().child (1).mDarkMode, 1);
    EXPECT_EQ (sketch().child (2).mDarkMode, 1);
    // The sidebar child is still called on a change, but with 0: it is spared by the value, not by
    // skipping the call.
    EXPECT_EQ (sketch().child (5).mDarkMode, 0);
    EXPECT_EQ (sketch().child (5).darkModeChanges, 2);   // the push of the new sketch, then the hand-over
}

TEST_F (HostTest, MeteringOnResetsTheMetersFirst)
{
    // Metering starts off so that switching it on later is a real change.
    host.setMeteringEnabled (false);
    frame();
    auto& child = sketch().child (1);
    const int resetsBefore = child.resets;
    host.setMeteringEnabled (true);
    frame();
    EXPECT_EQ (child.resets, resetsBefore + 1);
    // The stamps record the order of the two calls: the reset has to come before metering is
    // switched on.
    EXPECT_LT (child.resetStamp, child.meteringStamp);
    EXPECT_EQ (child.mMeteringEnabled, 1);
}

TEST_F (HostTest, EnablementDimsOnlyTheChildrenOfItsElement)
{
    frame();
    // Building the sketch may already have set these flags; clearing them leaves only what the
    // enablement below causes.
    for (auto& c : sketch().mChildren)
        c->mDimChanged = 0;
    host.setParameterEnablement (6, 31, true);
    host.setParameterEnablement (6, 31, true);   // unchanged: no second hand-over
    EXPECT_TRUE (host.mEnablementPending.load());
    frame();
    int dimmedSixes = 0;
    for (auto& c : sketch().mChildren)
    {
        const bool six = c->mId == 6;
        EXPECT_EQ (c->mDimmed, six ? 1 : 0) << c->mId;
        EXPECT_EQ (c->mDimChanged, six ? 1 : 0) << c->mId;
        dimmedSixes += six ? 1 : 0;
        c->mDimChanged = 0;
    }
    // Two children share id 6 and both must dim. The count also keeps the loop from passing when
    // no child has that id.
    EXPECT_EQ (dimmedSixes, 2);
    frame();
    for (auto& c : sketch().mChildren)
        EXPECT_EQ (c->mDimChanged, 0) << c->mId;

    // the newest map reaches a rebuilt sketch
    frame (facts (64));
    EXPECT_EQ (sketch().child (6).mDimmed, 1);
    EXPECT_EQ (sketch().child (7).mDimmed, 0);
}

// ---- values -------------------------------------------------------------------------------------

TEST_F (HostTest, PairWithEarlierValueSetsBothDirectionsInOneFrame)
{
    host.setParameterValue (3, 0.5f, 0.5f);
    frame();
    EXPECT_EQ (*sketch().mValueViews[3].changed, 1);
    // The changed flag lasts one frame: without a new pair the next frame clears it.
    frame();
    EXPECT_EQ (*sketch().mValueViews[3].changed, 0);

    // The pair holds the newest value and an earlier one. Against the current 0.5, the earlier 0.3
    // is a fall and the newest 0.7 a rise, so both flags are set in a single frame.
    host.setParameterValue (3, 0.7f, 0.3f);
    frame();
    const auto& v = sketch().mValueViews[3];
    EXPECT_EQ (*v.increased, 1);
    EXPECT_EQ (*v.decreased, 1);
    EXPECT_EQ (*v.changed, 1);
    EXPECT_EQ (*v.plainValue, snapParameterValue (3, denormaliseParameterValue (3, 0.7f)));
    EXPECT_EQ (*sketch().mDisplayViews[3].plainValue, *v.plainValue);
    // Once consumed, the pair collapses to the newest value, so the 0.3 cannot count as a fall
    // again in the next frame.
    EXPECT_EQ (QMXSketchAbstract::unpackPair (host.mPendingValues[3].load()), std::make_pair (0.7f, 0.7f));
}

TEST_F (HostTest, NewerPairWrittenBeforeTheSwapSurvives)
{
    host.setParameterValue (3, 0.5f, 0.5f);
    frame();
    // The hook runs after the sketch has read the pair and before it swaps in the collapsed one. A
    // plain store at that point would overwrite the 0.9 with 0.7 and lose the newer value.
    sketch().mBeforePairSwap = [this] (int index) {
        if (index == 3)
            host.setParameterValue (3, 0.9f, 0.9f);
    };
    host.setParameterValue (3, 0.7f, 0.3f);
    frame();
    EXPECT_EQ (QMXSketchAbstract::unpackPair (host.mPendingValues[3].load()), std::make_pair (0.9f, 0.9f));
    sketch().mBeforePairSwap = nullptr;
    frame();
    EXPECT_EQ (sketch().mValues.normalised[3], 0.9f);
}

// ---- frames -------------------------------------------------------------------------------------

TEST_F (HostTest, ViewTestOfTheSlidingPage)
{
    frame();
    QMXSketchAbstract& s = sketch();
    const float offsets[] { 0.0f, -182.0f, -364.0f, -728.0f };
    const float xs[] { 466.0f, 830.0f, 1194.0f };
    // in view, by x then offset (the same for both widths)
    const bool inView[3][4] { { true, true, false, false }, { false, true, true, false }, { false, false, false, true } };
    for (int xi = 0; xi < 3; ++xi)
        for (const float width : { 318.0f, 360.0f })
        {
            const auto e = element (20, { xs[xi], 0, width, 100 }, 4, true);
            TestChild child (e);
            // With the page closed the child is out of view whatever the offset is.
            s.mAdvancedOpen = false;
            EXPECT_TRUE (s.isOutOfView (child));
            s.mAdvancedOpen = true;
            for (int oi = 0; oi < 4; ++oi)
            {
                s.mPaneOffset = offsets[oi];
                EXPECT_EQ (s.isOutOfView (child), ! inView[xi][oi]) << "x " << xs[xi] << " width " << width << " offset " << offsets[oi];
            }
        }
    const auto basic = element (21, { 900, 0, 10, 10 });
    TestChild plain (basic);
    // The page is still open at offset -728 here and x 900 lies beyond the sketch's width of 826,
    // but a child outside the sliding page is not subject to this test.
    EXPECT_FALSE (s.isOutOfView (plain));
}

TEST_F (HostTest, ForcedRendersAtConstructionEverySecondAndAfterReset)
{
    // the child's layer has new data every frame but only repaints for animation or a forced render
    const auto dataFrame = [this] {
        if (host.mSketch != nullptr)
            sketch().child (1).mLayers[0].mDirty = 1;
        frame();
    };
    dataFrame();
    auto& child = sketch().child (1);
    EXPECT_EQ (child.forcedRenders, 1);
    const struct
    {
        double now;
        bool reset;
        // A forced render is due 1000 ms after the last one, so 999 gives none and 1000 does.
        // Without the restart at 1500 the next would be due at 2000 and the step at 2400 would
        // count 4.
        int forced;
    } steps[] { { 0.0, false, 1 },    { 999.0, false, 1 }, { 1000.0, false, 2 }, { 1500.0, false, 2 },
                { 1500.0, true, 3 },  { 2400.0, false, 3 },  // the reset restarted the one-second clock
                { 2500.0, false, 4 } };
    for (const auto& step : steps)
    {
        nowMs = step.now;
        if (step.reset)
            sketch().resetMeters();
        dataFrame();
        EXPECT_EQ (child.forcedRenders, step.forced) << step.now;
        // Equal counts show that new data alone never led to a render.
        EXPECT_EQ (child.renders, step.forced) << step.now;
    }
}

TEST_F (HostTest, ChildEnteringTheViewIsToldOnce)
{
    elements.push_back (element (9, { 470, 10, 100, 100 }, 2, true));
    frame();
    auto& child = sketch().child (9);
    EXPECT_EQ (child.visibilityChanges, 0);
    EXPECT_EQ (child.mVisible, 0);
    host.setAdvancedPaneOpen (true);
    frame();
    // The second frame shows that the child is told about the change, not about its state in each
    // frame.
    frame();
    EXPECT_EQ (child.visibilityChanges, 1);
    EXPECT_EQ (child.mVisible, 1);
    host.setAdvancedPaneOpen (false);
    frame();
    frame();
    EXPECT_EQ (child.visibilityChanges, 2);
    EXPECT_EQ (child.mVisible, 0);
}

TEST_F (HostTest, ChildThrowingInRenderIsNeverRenderedAgain)
{
    frame();
    sketch().child (1).throwOnDraw = true;
    // Without a requested redraw the child would not draw in this frame and could not throw.
    sketch().child (1).mNeedsRedraw = 1;
    EXPECT_NO_THROW (frame());
    EXPECT_EQ (sketch().mFailedIds, (std::set<int> { 1 }));
    const int rendersOfFailed = sketch().child (1).renders;
    const int rendersOfOther = sketch().child (2).renders;
    nowMs = 5000.0;   // a forced frame renders every child with data
    sketch().child (1).mNeedsRedraw = 1;
    // The other child needs new data to be drawn in the forced frame; its extra render proves that
    // the failure stops only the child that threw.
    sketch().child (2).mLayers[0].mDirty = 1;
    frame();
    EXPECT_EQ (sketch().child (1).renders, rendersOfFailed);
    EXPECT_EQ (sketch().child (2).renders, rendersOfOther + 1);
}

TEST_F (HostTest, TheRenderBudgetIsTimedOnTheSketchClock)
{
    frame();
    auto& child = sketch().child (1);
    const auto drawAgain = [&] {
        child.mNeedsRedraw = 1;
        child.mLayers[0].mDirty = 1;
        frame();
    };
    struct Case
    {
        const char* what;
        std::function<void()> slowDraw;
        // In the first case the draw itself moves nowMs by 50, so it measures as 50 ms and the
        // next draw is skipped. In the second the thread sleeps while nowMs stands still, so the
        // draw measures as 0 ms and the next one goes ahead.
        bool skippedAfter;
    } cases[] { { "50 ms on the sketch clock", [this] { nowMs = nowMs.load() + 50.0; }, true },
                { "20 ms on the wall clock only", [] { std::this_thread::sleep_for (std::chrono::milliseconds (20)); }, false } };
    for (const auto& c : cases)
    {
        // Clears the time measured in the previous case, which would otherwise skip the slow draw
        // of this one.
        child.mRenderTimeMs = 0.0f;
        child.duringDraw = c.slowDraw;
        drawAgain();
        child.duringDraw = nullptr;
        const int renders = child.renders;
        drawAgain();
        EXPECT_EQ (child.renders, c.skippedAfter ? renders : renders + 1) << c.what;
    }
}

// ---- focus ring --------------------------------------------------------------------------------

TEST_F (HostTest, FocusRingFollowsTheChildThatTookTheMouseDown)
{
    frame();
    host.focusGained (juce::Component::focusChangedByMouseClick);
    mouse (2, 130, 20);
    frame();
    const auto ring = *host.ringData;
    // Child 2 starts at 120, 10, so the ring lies 2 right of and 3 below its origin: the child's
    // own focus bounds, moved into the host's coordinates.
    EXPECT_EQ (ring.x, 122.0f);
    EXPECT_EQ (ring.y, 13.0f);
    EXPECT_EQ (ring.width, 20.0f);
    EXPECT_EQ (ring.cornerRadius, 4.0f);
    EXPECT_EQ (ring.outset, 2.5f);
    host.focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_EQ (sketch().mFocusChild.load(), -1);
    // The shape is gone straight after the focus loss, without waiting for another frame.
    EXPECT_EQ (host.ringData->hasShape, 0);
}
