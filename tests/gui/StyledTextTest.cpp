/*
 * Builds texts from segments in different styles, usually a number and its unit mark, and checks
 * how they join, where they land in a rectangle and how they draw at half alpha. Segments line up
 * along one baseline at y 0, and the union of their boxes is what gets scaled and placed.
 */
#include "gui/text/QMXStyledText.h"
#include "gui/text/QMXUnitGlyphs.h"
#include "support/TextTestSupport.h"

#include <gtest/gtest.h>

using namespace kyr::canvas;
using kyr::gui::test::inkedPixels;
using kyr::gui::test::makeSurface;

namespace
{
// Fill and outline share one opaque colour, so a pixel's alpha alone shows how the two were
// combined.
QMXTextStyle numberStyle (float outlineWidth = 0.0f)
{
    return QMXTextStyle (4, 40.0f, 0xff000000u, 1, 0xff000000u, outlineWidth);
}

QMXTextStyle unitStyle()
{
    return QMXTextStyle (3, 30.0f, 0xff000000u, 1, 0xff111111u, 0.0f);
}
} // namespace

TEST (StyledText, UnitMarkStartsAtTheNumbersAdvance)
{
    QMXStyledText text;
    text.addSegment ("1.2", numberStyle());
    text.addSegment (QMXUnitGlyphs::forUnit ("dB", 0), unitStyle());
    ASSERT_EQ (text.segments().size(), 2u);
    const auto& number = text.segments()[0].bounds();
    const auto& unit = text.segments()[1].bounds();
    EXPECT_FLOAT_EQ (number.left, 0.0f);
    // The mark begins exactly where the number's box ends, with no gap or overlap, so the total
    // advance is the plain sum of the widths.
    EXPECT_FLOAT_EQ (unit.left, number.right);
    EXPECT_FLOAT_EQ (text.advance(), number.width() + unit.width());
    const auto b = text.bounds();
    EXPECT_FLOAT_EQ (b.left, 0.0f);
    EXPECT_FLOAT_EQ (b.width(), text.advance());
    // y grows downwards from the baseline, so the top is negative. Ids 3 and 4 share a typeface,
    // so size 40 gives a larger cap height than the unit's 30.
    EXPECT_FLOAT_EQ (b.top, -numberStyle().getCapHeight()); // the larger cap height
}

TEST (StyledText, PlacementPutsTheUnionBoxInTheRectangle)
{
    const QMXRect rect { 10.0f, 20.0f, 300.0f, 80.0f };
    for (const int placement : { 0, 1, 2 })
        for (const float scale : { 1.0f, 0.5f })
        {
            QMXStyledText text;
            text.setPlacement (placement);
            text.addSegment ("1.2", numberStyle());
            text.addSegment (QMXUnitGlyphs::forUnit ("kHz", 1), unitStyle());
            const auto m = text.transformFor (rect, scale);
            const auto b = text.bounds();
            const auto topLeft = m.mapPoint ({ b.left, b.top });
            const auto bottomRight = m.mapPoint ({ b.right, b.bottom });
            SCOPED_TRACE (testing::Message() << placement << " " << scale);
            EXPECT_NEAR (bottomRight.x - topLeft.x, b.width() * scale, 1e-3f);
            // 1 aligns left, 2 aligns right and 0 centres. Centring is checked by sums: the edges
            // must add up to 10 + 300 = 310, a middle of 155.
            if (placement == 1)
                EXPECT_NEAR (topLeft.x, rect.left, 1e-3f);
            else if (placement == 2)
                EXPECT_NEAR (bottomRight.x, rect.right, 1e-3f);
            else
                EXPECT_NEAR (topLeft.x + bottomRight.x, rect.left + rect.right, 1e-3f);
            // Vertical centring holds for every placement and scale tried: the edges add up to 20
            // + 80 = 100.
            EXPECT_NEAR (topLeft.y + bottomRight.y, rect.top + rect.bottom, 1e-3f);
        }
}

TEST (StyledText, HalfAlphaDrawsThroughOneLayerAndNothingUntilReady)
{
    // the outline and the fill overlap inside the glyph: through one layer they stay at half alpha,
    // drawn one by one at half alpha they would reach three quarters
    QMXStyledText text;
    text.addSegment ("88", numberStyle (3.0f));
    text.setAlpha (0.5f);
    auto surface = makeSurface (200, 100);
    text.draw (*surface->getCanvas(), { 0, 0, 200, 100 }, 1.0f);
    EXPECT_EQ (inkedPixels (*surface), 0);

    text.setReady (true);
    text.draw (*surface->getCanvas(), { 0, 0, 200, 100 }, 1.0f);
    int maxAlpha = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            maxAlpha = std::max (maxAlpha, static_cast<int> (surface->getPixel (x, y) >> 24));
    // Half of 255 rounds to 128. Two separate half-alpha passes would reach 1 - 0.5 * 0.5 = 0.75,
    // about 191.
    EXPECT_NEAR (maxAlpha, 128, 1);
    // A count back at 1 shows that the layer opened for the alpha was closed again.
    EXPECT_EQ (surface->getCanvas()->getSaveCount(), 1);
}
