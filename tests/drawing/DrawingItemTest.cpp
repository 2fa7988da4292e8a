/*
 * Draws single items and lists onto small surfaces and reads pixels back to check shadow, clip,
 * stroke, blur, gradient and list alpha. Coordinates are chosen so that each pixel answers one
 * question, such as lying inside the shape but outside the clip. Colours are packed with alpha in
 * the top byte, followed by red, green and blue.
 */
#include "DrawingTestSupport.h"

#include "platform/canvas/QMXSurface.h"

#include <gtest/gtest.h>

using namespace kyr::canvas;

namespace
{
// For 0xFFFF0000 this gives 255; the shift drops the three colour bytes.
int alphaAt (const QMXSurface& surface, int x, int y)
{
    return static_cast<int> (surface.getPixel (x, y) >> 24);
}

int redAt (const QMXSurface& surface, int x, int y)
{
    return static_cast<int> ((surface.getPixel (x, y) >> 16) & 0xFF);
}

QMXPath rect (float x0, float y0, float x1, float y1)
{
    QMXPath path;
    path.addRect ({ x0, y0, x1, y1 });
    return path;
}
} // namespace

TEST (DrawingItem, ShadowIsClippedAndBlurredWhileTheStrokeIsNot)
{
    auto surface = QMXSurface::make (100, 100);
    QMXDrawingItem item;
    item.mPath = rect (20, 20, 60, 60);
    item.mShadow = juce::DropShadow (juce::Colour (0xFF000000u), 4, {});
    item.mShadowClip = { 0, 0, 40, 100 };
    item.mHasStroke = true;
    item.mStrokeColour = 0xFFFF0000u;
    // Centred on the edge, the stroke covers one pixel to each side: 59 to 61 on the right and 19
    // to 21 at the top. So x = 62 and y = 18 are clear of it, and what is found there can only be
    // shadow.
    item.mStrokeWidth = 2.0f;
    item.draw (*surface->getCanvas());

    EXPECT_GT (alphaAt (*surface, 30, 40), 200);          // the blurred shape, inside the clip
    // 1.5 px beyond the edge a blur of sigma 0.57735 * 2 + 0.5 leaves about 18 % (46 of 255); twice the
    // sigma would leave 30 %
    EXPECT_NEAR (alphaAt (*surface, 30, 18), 46, 8);
    EXPECT_GT (alphaAt (*surface, 30, 16), 0);
    // This point is inside the rectangle, so the zero also shows that an item with no fill set
    // paints nothing there but its shadow.
    EXPECT_EQ (alphaAt (*surface, 50, 40), 0);            // right of the clip: no shadow
    EXPECT_EQ (alphaAt (*surface, 62, 40), 0);
    EXPECT_EQ (alphaAt (*surface, 50, 10), 0);
    EXPECT_GT (redAt (*surface, 60, 40), 200);            // the stroke, outside the clip
    EXPECT_GT (redAt (*surface, 50, 20), 200);
}

TEST (DrawingItem, GradientWithBlurDrawsSharp)
{
    // Both gradient stops are the same opaque red, so alpha can only vary through softened edges.
    // If the blur of 12 were applied, it would thin the pixel at x = 11 and spill over to x = 8,
    // outside the square from 10 to 30. Verb 5 closes the path and takes no point, hence four
    // points for five verbs.
    const auto list = juce::QMDrawingData::parseDrawing (drawingtest::Json::parse (R"([{
        "default": {"fill": ["g", [[4294901760, [0, 0]], [4294901760, [40, 0]]]]}, "blur": [12],
        "sk_pts": [[10, 10], [30, 10], [30, 30], [10, 30]], "sk_verbs": [0, 1, 1, 1, 5]}])"), "default", {});
    auto surface = QMXSurface::make (40, 40);
    list.draw (*surface->getCanvas());
    EXPECT_EQ (alphaAt (*surface, 20, 20), 255);
    EXPECT_EQ (alphaAt (*surface, 11, 20), 255);
    EXPECT_EQ (alphaAt (*surface, 8, 20), 0);
}

TEST (DrawingList, AlphaIsAppliedOnceThroughOneLayer)
{
    QMXDrawingList list;
    list.mItems.push_back (QMXDrawingItem::fromPath (rect (0, 0, 30, 20), 0xFFFF0000u));
    list.mItems.push_back (QMXDrawingItem::fromPath (rect (10, 0, 40, 20), 0xFFFF0000u));
    list.mAlpha = 0.5f;
    auto surface = QMXSurface::make (40, 20);
    list.draw (*surface->getCanvas());
    EXPECT_EQ (alphaAt (*surface, 5, 10), 128);
    EXPECT_EQ (alphaAt (*surface, 20, 10), 128); // overlap: item by item it would be 192
    EXPECT_EQ (alphaAt (*surface, 35, 10), 128);
    // A canvas starts with a save count of 1; a higher number would mean that the layer was not
    // restored.
    EXPECT_EQ (surface->getCanvas()->getSaveCount(), 1);
}

TEST (DrawingItem, MadeFromAPathInCode)
{
    const auto item = QMXDrawingItem::fromPath (rect (2, 3, 12, 8), 0xFF00FF00u);
    EXPECT_EQ (item.mFillColour, 0xFF00FF00u);
    // The rectangle is given by its edges, but the bounds hold position and size: 12 - 2 = 10 wide
    // and 8 - 3 = 5 high.
    EXPECT_EQ (item.mBounds, (std::array<float, 4> { 2, 3, 10, 5 }));
    auto surface = QMXSurface::make (16, 16);
    item.draw (*surface->getCanvas());
    EXPECT_EQ (surface->getPixel (5, 5), 0xFF00FF00u);
    EXPECT_EQ (surface->getPixel (5, 10), 0u);
}
