// The MIDI-learn glow: pink along the edge, nothing in the middle, a blur that scales with the canvas.
#include "editor/input/QMXLearnGlow.h"
#include "support/TextTestSupport.h"

#include <gtest/gtest.h>

using kyr::gui::test::channel;

namespace
{
// how far into the surface, from the left edge along the middle row, the glow shows
int glowDepth (const kyr::canvas::QMXSurface& surface)
{
    const int y = surface.height() / 2;
    int depth = 0;
    while (depth < surface.width() / 2 && (surface.getPixel (depth, y) >> 24) > 2)
        ++depth;
    return depth;
}

void expectPinkEdgeClearCentre (const kyr::canvas::QMXSurface& surface)
{
    const auto edge = surface.getPixel (1, surface.height() / 2);
    ASSERT_GT (channel (edge, 24), 40);
    // premultiplied: compare channels relative to each other
    EXPECT_GT (channel (edge, 16), channel (edge, 0));
    EXPECT_GT (channel (edge, 0), channel (edge, 8));
    EXPECT_LT (channel (edge, 8) * 6, channel (edge, 16));
    EXPECT_EQ (surface.getPixel (surface.width() / 2, surface.height() / 2), 0u);
}
} // namespace

TEST (LearnGlow, PinkEdgeClearCentreAtBothScales)
{
    auto plain = kyr::gui::test::makeSurface (200, 120);
    QMXLearnGlow::paint (*plain->getCanvas(), 200.0f, 120.0f);
    expectPinkEdgeClearCentre (*plain);

    auto doubled = kyr::gui::test::makeSurface (400, 240);
    doubled->getCanvas()->scale (2.0f, 2.0f);
    QMXLearnGlow::paint (*doubled->getCanvas(), 200.0f, 120.0f);
    expectPinkEdgeClearCentre (*doubled);

    // the blur is in design units: twice the scale, about twice the depth
    const int d1 = glowDepth (*plain);
    const int d2 = glowDepth (*doubled);
    EXPECT_GE (d1, 8);
    EXPECT_NEAR (static_cast<double> (d2) / d1, 2.0, 0.35) << d1 << " " << d2;
}
