// The scroll bar's range, thumb, paging and wheel, and the viewport's bars, snapping and wheel.
#include "gui/buttons/QMXViewport.h"
#include "menus/MouseEvents.h"
#include "platform/canvas/QMXSurface.h"

#include <gtest/gtest.h>

namespace
{
using juce::QMXScrollBar;
using juce::QMXViewport;
using kyr::menus::test::mouseEvent;

// Gives a scroll bar and a viewport ranges and sizes, sends them synthetic presses and wheel
// moves, and compares the outcome with worked pixel values. The bar keeps a visible range inside
// its total limits; those and its bounds decide the thumb, the paging and whether it shows. The
// viewport has two such bars and a holder for the content, whose negated position is the scroll
// offset: scrolled by 40 means y = -40. No message loop runs, so each effect has to be in place
// when the call returns.
struct Scroll : ::testing::Test
{
    static juce::MouseWheelDetails wheel (float dx, float dy)
    {
        // Value-initialised because MouseWheelDetails is a plain struct, whose flags would
        // otherwise be indeterminate.
        juce::MouseWheelDetails w {};
        w.deltaX = dx;
        w.deltaY = dy;
        return w;
    }

    juce::ScopedJuceInitialiser_GUI gui;
};

std::shared_ptr<juce::Component> content (int w, int h)
{
    auto c = std::make_shared<juce::Component>();
    c->setSize (w, h);
    return c;
}
} // namespace

TEST_F (Scroll, CurrentRangeIsConstrainedToTheLimits)
{
    struct Case
    {
        double start, end, wantStart, wantEnd;
        bool changed;
    };
    const Case cases[] = {
        { 10, 30, 10, 30, true },   // inside
        { -5, 15, 0, 20, true },    // before the start: moved, length kept
        { 90, 120, 70, 100, true }, // past the end: moved back, length kept
        { -50, 200, 0, 100, true }, // longer than the whole range
        { 50, 40, 50, 50, true },   // reversed: empty at its start
        { 0, 1, 0, 1, false },      // the initial range again
    };
    for (const auto& c : cases)
    {
        // A new bar for each case, since the result tells whether the constrained range differs
        // from the one before, here the initial 0..1.
        QMXScrollBar bar (true);
        bar.setRangeLimits (0, 100);
        EXPECT_EQ (bar.setCurrentRange (c.start, c.end), c.changed) << c.start << ".." << c.end;
        EXPECT_DOUBLE_EQ (bar.getVisibleStart(), c.wantStart) << c.start << ".." << c.end;
        EXPECT_DOUBLE_EQ (bar.getVisibleEnd(), c.wantEnd) << c.start << ".." << c.end;
    }

    QMXScrollBar bar (false);
    bar.setRangeLimits (0, 100);
    bar.setCurrentRange (60, 90);
    bar.setRangeLimits (0, 50); // shrinking the limits pulls the range in
    // The length of 30 is kept and the range ends at the new limit: 50 - 30 = 20.
    EXPECT_DOUBLE_EQ (bar.getVisibleStart(), 20);
    EXPECT_DOUBLE_EQ (bar.getVisibleEnd(), 50);
    bar.setRangeLimits (10, 5); // an end below the start is the start
    EXPECT_DOUBLE_EQ (bar.getTotalEnd(), 10);
}

TEST_F (Scroll, ClickingBesideTheThumbPagesOnceAndClamps)
{
    QMXScrollBar bar (true);
    bar.setBounds (0, 0, 8, 200);
    bar.setRangeLimits (0, 1000);
    bar.setCurrentRange (300, 400);
    int moves = 0;
    struct Counter : QMXSignals::Trackable
    {
        int* n;
        void onMove() { ++*n; }
    } counter;
    counter.n = &moves;
    bar.moved.connect (&counter, &Counter::onMove);

    // y = 1 lies before the thumb, which begins around pixel 60 (300 of 1000 on 200 pixels). The
    // range goes back by its own length: 300 - 100 = 200.
    bar.mouseDown (mouseEvent (bar, { 4.0f, 1.0f }));
    EXPECT_DOUBLE_EQ (bar.getVisibleStart(), 200);
    EXPECT_EQ (moves, 1);
    bar.setCurrentRange (50, 150);
    bar.mouseDown (mouseEvent (bar, { 4.0f, 1.0f }));
    // A full page back would give -50..50; the range stops at the limit with its length of 100
    // kept.
    EXPECT_DOUBLE_EQ (bar.getVisibleStart(), 0);
    EXPECT_DOUBLE_EQ (bar.getVisibleEnd(), 100);

    // on the thumb nothing moves
    const int onThumb = bar.getThumbStart() + bar.getThumbSize() / 2;
    bar.mouseDown (mouseEvent (bar, { 4.0f, static_cast<float> (onThumb) }));
    EXPECT_DOUBLE_EQ (bar.getVisibleStart(), 0);
    // below it one page forward
    bar.mouseDown (mouseEvent (bar, { 4.0f, 199.0f }));
    EXPECT_DOUBLE_EQ (bar.getVisibleStart(), 100);
}

TEST_F (Scroll, ThumbKeepsItsMinimumAndAShortBarHasNone)
{
    QMXScrollBar bar (true);
    bar.setBounds (0, 0, 8, 200);
    bar.setRangeLimits (0, 100000);
    bar.setCurrentRange (0, 10);
    EXPECT_EQ (bar.getThumbSize(), 16); // 2 x thickness, not the 0 pixels of the proportion
    bar.setCurrentRange (99990, 100000);
    // The thumb is longer than its proportion, so its travel has to fit the 184 pixels left over.
    // At the end of the range it still meets the end of the bar.
    EXPECT_EQ (bar.getThumbStart() + bar.getThumbSize(), 200);

    // 47 pixels: under 2 x 8 + 32; no thumb area, and the thumb is 0 (never -1) and centred
    bar.setBounds (0, 0, 8, 47);
    EXPECT_EQ (bar.getThumbAreaSize(), 0);
    // 47 / 2 is 23 in whole numbers, the middle where both the empty area and the empty thumb sit.
    EXPECT_EQ (bar.getThumbAreaStart(), 23);
    EXPECT_EQ (bar.getThumbSize(), 0);
    EXPECT_EQ (bar.getThumbStart(), 23);
    // The painter is given its bounds through the scaffold, which the test fills in by hand.
    bar.getScaffold()->mBounds = { 0, 0, 8, 47 };
    auto surface = kyr::canvas::QMXSurface::make (8, 47);
    bar.getPainter()->paint (surface->getCanvas());
    for (int y = 0; y < 47; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ (surface->getPixel (x, y), 0u);

    // 48 = 2 x 8 + 32 is the shortest bar with a thumb; the limit itself counts as long enough.
    bar.setBounds (0, 0, 8, 48);
    EXPECT_EQ (bar.getThumbAreaSize(), 48);
    EXPECT_EQ (bar.getThumbSize(), 16);
}

TEST_F (Scroll, BarShowsOnlyWhenWantedAndPartOfTheRangeIsHidden)
{
    QMXScrollBar bar (false);
    bar.setBounds (0, 0, 200, 8);
    bar.setRangeLimits (0, 100);
    bar.setCurrentRange (0, 100);
    bar.setVisible (true);
    // setVisible (true) only records the wish. The bar stays hidden while the whole range is
    // visible, and the shorter range below shows it without a second call.
    EXPECT_FALSE (bar.isVisible());
    bar.setCurrentRange (0, 50);
    EXPECT_TRUE (bar.isVisible());
    bar.setVisible (false);
    EXPECT_FALSE (bar.isVisible());
}

TEST_F (Scroll, ASmallViewportShowsNoBar)
{
    // 8 pixels, the thickness of a bar, in one direction is enough to hide both bars, although the
    // content overflows both ways.
    for (const auto size : { juce::Point<int> (8, 100), juce::Point<int> (100, 8) })
    {
        QMXViewport view;
        view.setSize (size.x, size.y);
        view.setViewedComponent (content (500, 500));
        EXPECT_FALSE (view.getVerticalBar().isVisible());
        EXPECT_FALSE (view.getHorizontalBar().isVisible());
    }
    QMXViewport view;
    view.setSize (100, 100);
    view.setViewedComponent (content (500, 500));
    EXPECT_TRUE (view.getVerticalBar().isVisible());
    EXPECT_TRUE (view.getHorizontalBar().isVisible());
    // Each bar takes 8 of the 100 pixels. The vertical one ends at 92 as well, which leaves the
    // corner free.
    EXPECT_EQ (view.getContentHolder().getBounds(), juce::Rectangle<int> (0, 0, 92, 92));
    EXPECT_EQ (view.getVerticalBar().getBounds(), juce::Rectangle<int> (92, 0, 8, 92));
}

TEST_F (Scroll, ContentThatFitsSnapsBackToZero)
{
    QMXViewport view;
    view.setSize (100, 100);
    auto c = content (60, 500);
    view.setViewedComponent (c);
    // The content is moved directly, not through the viewport, which notices the move and corrects
    // it before the call returns.
    c->setTopLeftPosition (-30, -40);
    // horizontally it fits: back to 0; vertically it is scrolled to 40
    EXPECT_EQ (c->getX(), 0);
    EXPECT_EQ (c->getY(), -40);
    EXPECT_FALSE (view.getHorizontalBar().isVisible());
    EXPECT_TRUE (view.getVerticalBar().isVisible());
    EXPECT_EQ (view.getVisibleArea()[1], 40);
    // Takes a scroll offset and returns a content position. With no horizontal bar all 100 pixels
    // of height count, so the content stops at 100 - 500 = -400.
    EXPECT_EQ (view.clampViewPosition ({ 0, 10000 }), juce::Point<int> (0, 100 - 500));
}

TEST_F (Scroll, ATinyWheelMoveScrollsOneStep)
{
    QMXViewport view;
    view.setSize (100, 100);
    // 92 is what the vertical bar leaves of the width, so the content just fits and needs no
    // horizontal bar.
    auto c = content (92, 1000);
    view.setViewedComponent (c);
    auto& bar = view.getVerticalBar();
    // However small the delta, the bar moves by a whole step, 16 pixels here. A negative delta
    // scrolls onwards, so y falls.
    bar.mouseWheelMove (mouseEvent (bar, { 4.0f, 4.0f }), wheel (0.0f, -0.001f));
    EXPECT_EQ (c->getY(), -16);

    // the viewport's own wheel: 224 pixels per unit, at least 1
    view.mouseWheelMove (mouseEvent (view, { 4.0f, 4.0f }), wheel (0.0f, -0.1f));
    // 0.1 x 224 = 22.4, taken as 22 whole pixels.
    EXPECT_EQ (c->getY(), -16 - 22);
    view.mouseWheelMove (mouseEvent (view, { 4.0f, 4.0f }), wheel (0.0f, -0.0001f));
    // 0.0001 x 224 is about 0.02 and would round to no movement at all, hence the minimum of 1.
    EXPECT_EQ (c->getY(), -16 - 22 - 1);
    // with Ctrl held the viewport leaves the wheel alone
    view.mouseWheelMove (mouseEvent (view, { 4.0f, 4.0f }, juce::ModifierKeys::ctrlModifier), wheel (0.0f, -0.1f));
    EXPECT_EQ (c->getY(), -39);
}

TEST_F (Scroll, HoverLightensTheThumb)
{
    // Each colour channel goes a fifth of the way to 255 and the alpha is kept: 0x00 gives 51 =
    // 0x33, 0x80 gives 128 + 127 / 5 = 153 = 0x99, and 0x40 gives 64 + 191 / 5 = 102 = 0x66.
    EXPECT_EQ (QMXScrollBar::Painter::hoverColour (0x80000000u), 0x80333333u);
    EXPECT_EQ (QMXScrollBar::Painter::hoverColour (0xffff8040u), 0xffff9966u);
}
