/*
 * Sends synthetic mouse and key events through the sketch host and checks which child receives
 * them and which begin, change and end notifications come out of the processor's parameters. A
 * test loads parameter edits into child 1, and the next drag event turns them into gestures and
 * value changes, which the fixture counts per parameter. In the event kinds used here 2 is a
 * press, 5 a drag, 3 a release and 4 a move, while children also log 0 on entry and 1 on exit.
 */
#include "tests/sketchhost/HostFixture.h"

using namespace sketchhost::test;

namespace
{
constexpr int paramA = 25, paramB = 28;
}

class MouseTest : public HostTest
{
protected:
    void SetUp() override
    {
        // The sketch is built by the first frame, so dragChild() has nothing to refer to before
        // it.
        frame();
        dragChild().edits = { { paramA, 0.25f }, { paramB, 0.75f } };
    }
    TestChild& dragChild() { return sketch().child (1); }
    void drag (float value)
    {
        dragChild().edits = { { paramA, value }, { paramB, 1.0f - value } };
        mouse (5, 40, 40);
    }
    int begins (int i) { return counts.count (counts.begins, i); }
    int ends (int i) { return counts.count (counts.ends, i); }
    int changes (int i) { return counts.count (counts.changes, i); }
};

TEST_F (MouseTest, MovingFromAToBExitsAEntersBAndMoves)
{
    mouse (4, 20, 20);
    mouse (4, 130, 20);
    EXPECT_EQ (sketch().child (1).events, (std::vector<int> { 0, 4, 1 }));
    EXPECT_EQ (sketch().child (2).events, (std::vector<int> { 0, 4 }));
    // events arrive in the element's coordinates
    EXPECT_EQ (sketch().child (2).positions.back(), juce::Point<float> (10.0f, 10.0f));
    mouse (4, 700, 400);
    EXPECT_EQ (sketch().child (2).events, (std::vector<int> { 0, 4, 1 }));
}

TEST_F (MouseTest, DragGivesOneBeginEachAChangePerMoveAndBothEndsOverNoChild)
{
    // The press applies no edits although SetUp() loaded some: the three changes counted below
    // come from the three drags alone.
    mouse (2, 40, 40);
    for (const float v : { 0.2f, 0.4f, 0.6f })
        drag (v);
    EXPECT_EQ (begins (paramA), 1);
    EXPECT_EQ (begins (paramB), 1);
    EXPECT_EQ (changes (paramA), 3);
    EXPECT_EQ (changes (paramB), 3);
    EXPECT_EQ (ends (paramA), 0);
    mouse (3, 700, 400);
    EXPECT_EQ (ends (paramA), 1);
    EXPECT_EQ (ends (paramB), 1);
    EXPECT_EQ (processor.parameters[paramA]->isGestureActive(), false);
}

TEST_F (MouseTest, NegativeZeroArrivesAsZero)
{
    mouse (2, 40, 40);
    dragChild().edits = { { 0, -0.0f } };
    mouse (5, 40, 40);
    mouse (3, 40, 40);
    ASSERT_EQ (changes (0), 1);
    EXPECT_EQ (counts.lastValue[0], 0.0f);
    // -0.0f == 0.0f holds, so the equality check passes for either zero and only the sign bit
    // tells them apart.
    EXPECT_FALSE (std::signbit (counts.lastValue[0]));
    EXPECT_FALSE (std::signbit (processor.parameters[0]->getValue()));
}

TEST_F (MouseTest, LearnSwitchedOnMidDragEndsTheBegunGestures)
{
    mouse (2, 40, 40);
    drag (0.3f);
    host.setMidiLearnActive (true);
    EXPECT_EQ (ends (paramA), 1);
    EXPECT_EQ (ends (paramB), 1);
    // With learn on, this drag and the release must leave the counts at one begin, one change and
    // one end.
    drag (0.5f);
    mouse (3, 40, 40);
    EXPECT_EQ (changes (paramA), 1);
    EXPECT_EQ (ends (paramA), 1);
    EXPECT_EQ (begins (paramA), 1);
}

TEST_F (MouseTest, LearnSwitchedOffMidDragDropsTheRestOfThatDrag)
{
    host.setMidiLearnActive (true);
    mouse (2, 40, 40);
    drag (0.3f);
    // The press came while learn was on, so the whole drag stays without gestures even after learn
    // goes off.
    host.setMidiLearnActive (false);
    drag (0.5f);
    mouse (3, 40, 40);
    EXPECT_EQ (changes (paramA), 0);
    EXPECT_EQ (begins (paramA), 0);
    EXPECT_EQ (ends (paramA), 0);
    // the next drag is a normal one
    mouse (2, 40, 40);
    drag (0.6f);
    mouse (3, 40, 40);
    EXPECT_EQ (begins (paramA), 1);
    EXPECT_EQ (changes (paramA), 1);
    EXPECT_EQ (ends (paramA), 1);
}

TEST_F (MouseTest, ReplacementMidDragPostsTheEndsToTheMessageThread)
{
    mouse (2, 40, 40);
    drag (0.3f);
    std::thread renderThread ([this] { frame (facts (1024)); });
    // The ends are only queued by the rebuild. This thread has not pumped messages yet, so the
    // count is still 0 after the join.
    renderThread.join();
    EXPECT_EQ (built, 2);
    EXPECT_EQ (ends (paramA), 0);
    pumpMessages();
    EXPECT_EQ (ends (paramA), 1);
    EXPECT_EQ (ends (paramB), 1);
    EXPECT_EQ (counts.offMessageThread, 0);
    mouse (3, 40, 40);
    EXPECT_EQ (ends (paramA), 1);
}

TEST_F (MouseTest, DestructionMidDragEndsTheGestures)
{
    // A second host on the same processor, so its gestures land in the same counts.
    auto other = std::make_unique<QMXSketchPublic> (processor, false, factory());
    other->setAudioParams (audio, messaging);
    other->applyPendingState (nullptr);
    const auto e = kyr::menus::test::mouseEvent (*other, { 40, 40 });
    other->mouseDown (e);
    static_cast<TestSketch&> (*other->mSketch).child (1).edits = { { paramA, 0.4f } };
    other->mouseDrag (e);
    EXPECT_EQ (begins (paramA), 1);
    other.reset();
    EXPECT_EQ (ends (paramA), 1);
}

TEST_F (MouseTest, IndexAboveTheLastParameterIsCaughtAndEarlierEditsStay)
{
    mouse (2, 40, 40);
    dragChild().edits = { { paramA, 0.4f } };
    mouse (5, 40, 40);
    parent.events.clear();
    // The bad index 70 drops its whole batch: the 0.6 listed ahead of it is not applied either,
    // and the parameter keeps the snapped 0.4 of the previous drag.
    dragChild().edits = { { paramA, 0.6f }, { 70, 0.5f } };
    EXPECT_NO_THROW (mouse (5, 40, 40));
    EXPECT_EQ (changes (paramA), 1);
    EXPECT_EQ (processor.parameters[paramA]->getValue(), normaliseParameterValue (paramA, snapParameterValue (paramA, denormaliseParameterValue (paramA, 0.4f))));
    EXPECT_EQ (parent.events, (std::vector<int> { 5 }));
    EXPECT_TRUE (host.mEdits.empty());
    EXPECT_TRUE (host.mGestures.empty());
    mouse (3, 40, 40);
    EXPECT_EQ (begins (paramA), 1);
    EXPECT_EQ (ends (paramA), 1);
}

TEST_F (MouseTest, ClosedAdvancedPageTakesNoEvents)
{
    elements.push_back (element (9, { 470, 10, 100, 100 }, 2, true));
    // The new block size forces a rebuild, which is what brings the added element into the sketch.
    // The later frame with equal facts keeps that sketch.
    frame (facts (64));
    mouse (4, 480, 20);
    EXPECT_TRUE (sketch().child (9).events.empty());
    host.setAdvancedPaneOpen (true);
    frame (facts (64));
    mouse (4, 481, 20);
    EXPECT_EQ (sketch().child (9).events, (std::vector<int> { 0, 4 }));
}

TEST_F (MouseTest, KeyPressAfterThreeRebuildsReachesOnlyTheCurrentSketch)
{
    for (const int block : { 64, 128, 512 })
        frame (facts (block));
    EXPECT_EQ (built, 4);
    mouse (2, 40, 40);
    // This is an index into the child list, not an id: child 1 stands at 0.
    ASSERT_EQ (sketch().mFocusChild.load(), 0);
    auto& listener = host.getKeyForwarder();
    EXPECT_TRUE (listener.keyPressed (juce::KeyPress ('a'), &host));
    EXPECT_EQ (sketch().child (1).keys, 1);
    host.mSketch.reset();
    EXPECT_FALSE (listener.keyPressed (juce::KeyPress ('b'), &host));
}
