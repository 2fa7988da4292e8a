/*
 * Paints single controls onto small off-screen surfaces and checks the alpha of chosen pixels, for
 * effects that the controls' values and geometry cannot show. A test adjusts a record, sets and
 * settles the control, and only then paints, because the painter draws the data staged by those
 * ticks.
 */
#include "SliderFixture.h"

#include "gui/sliders/QMXNumberControl.h"
#include "gui/sliders/QMXSlider.h"
#include "gui/sliders/QMXToggle.h"
#include "platform/canvas/QMXSurface.h"

#include <cmath>

using namespace slidertest;

namespace
{
constexpr int tubeBias = 4;
constexpr int tubeTapeOrder = 6;
constexpr int inputGain = 60;

struct ControlPixels : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    ParameterOwner owner;

    template <typename Control>
    void setAndSettle (Control& c, float plain)
    {
        const auto& r = c.getRecord();
        c.setBounds (0, 0, static_cast<int> (r.bounds.width), static_cast<int> (r.bounds.height));
        owner.setPlain (r.index, plain);
        publishAndSettle (c);
    }

    // Needs a settled control. The background matters to the result: on a transparent one the
    // alpha is the control's own, on an opaque one a lower alpha shows that something was erased.
    static std::unique_ptr<kyr::canvas::QMXSurface> paintControl (juce::QMXControl& c, int w, int h, std::uint32_t background)
    {
        auto surface = kyr::canvas::QMXSurface::make (w, h);
        auto* canvas = surface->getCanvas();
        canvas->clear (background);
        auto& painter = *c.getPainter();
        painter.paintControl (canvas, painter.takeData());
        return surface;
    }

    static int alphaAt (const kyr::canvas::QMXSurface& s, int x, int y) { return static_cast<int> (s.getPixel (x, y) >> 24); }
};
} // namespace

// Value 50 of 0..100 lies at y 60 on a track from 10 to 110, so the thumb of height 20 covers
// 50..70. The body is translucent: a shadow left beneath it would add up to more than 191.
TEST_F (ControlPixels, AFlatThumbBodyClearsTheShadowBeneathIt)
{
    auto r = recordOf (tubeBias);
    r.controlStyle = 1;
    r.horizontalDrag = 0;
    r.valueArea = { 10.0f, 10.0f, 20.0f, 100.0f };
    r.bounds = { 0.0f, 0.0f, 40.0f, 120.0f };
    juce::QMXSlider s (owner[tubeBias], r, 0, 30, QMXControlRecords::all());
    setAndSettle (s, 50.0f);
    // the thumb spans x 5..35 and y 50..70; (7, 52) lies inside its body, clear of its edge and text
    ASSERT_EQ (s.getThumb(), juce::Rectangle<float> (-15.0f, 50.0f, 30.0f, 20.0f));
    const auto surface = paintControl (s, 40, 120, 0);
    EXPECT_EQ (alphaAt (*surface, 7, 52), 191);
    EXPECT_EQ (alphaAt (*surface, 33, 68), 191);
    // outside the body only the faint shadow remains
    EXPECT_EQ (alphaAt (*surface, 20, 90), 0);
}

TEST_F (ControlPixels, TheSwitchPunchesItsOOutWhenOffAndStrokesItWhenOn)
{
    auto r = recordOf (tubeTapeOrder);
    r.controlKind = 7;
    r.controlStyle = 7;
    r.numberOfValues = 2.0f;
    r.bounds = { 0.0f, 0.0f, 40.0f, 20.0f };
    juce::QMXToggle t (owner[tubeTapeOrder], r, { { 0, 0, 20, 20 }, { 20, 0, 20, 20 } }, QMXControlRecords::all());

    // the "O" is a circle of radius 5.75 about (10, 10), stroked 0.75 wide
    const auto weakestOnRing = [] (const kyr::canvas::QMXSurface& s) {
        // Pixel centres within 0.3 of the radius lie inside the stroke's half width of 0.375. The
        // result is the minimum, so when off one punched pixel is enough, but when on the whole
        // ring has to be opaque.
        int weakest = 255;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (std::abs (std::hypot (x + 0.5f - 10.0f, y + 0.5f - 10.0f) - 5.75f) < 0.3f)
                    weakest = std::min (weakest, alphaAt (s, x, y));
        return weakest;
    };

    setAndSettle (t, 0.0f);
    const auto off = paintControl (t, 40, 20, 0xff203040u);
    EXPECT_LE (weakestOnRing (*off), 100);
    EXPECT_EQ (alphaAt (*off, 30, 2), 255); // the background beside it stays

    setAndSettle (t, 1.0f);
    const auto on = paintControl (t, 40, 20, 0xff203040u);
    EXPECT_EQ (weakestOnRing (*on), 255);
}

// At full level the fill has alpha 38 wherever it is drawn, so 0 just beside the text shows it was
// cut away there. The text's own ink must exceed 100, which the fill alone cannot reach.
TEST_F (ControlPixels, TheLevelFillLeavesTheTextsSurroundingsOut)
{
    auto r = recordOf (inputGain);
    r.controlStyle = 0;
    r.cornerRadius = 0.0f;
    r.valueArea = { 0.0f, 0.0f, 80.0f, 40.0f };
    r.bounds = { 0.0f, 0.0f, 80.0f, 40.0f };
    juce::QMXNumberControl c (owner[inputGain], r, QMXControlRecords::all());
    setAndSettle (c, 30.0f); // full level: the fill covers the whole box

    const auto& data = c.getPainter()->takeData();
    ASSERT_NE (data.text, nullptr);
    const auto& line = data.text->a;
    const auto area = kyr::canvas::QMXRect::makeXYWH (0.0f, 0.0f, 80.0f, 40.0f);
    // Worked out as a separate rectangle before paintControl takes the painter's data again.
    const auto placed = line.transformFor (area, 1.0f).mapRect (line.bounds());
    ASSERT_GT (placed.width(), 10.0f);

    const auto surface = paintControl (c, 80, 40, 0);
    const int midY = static_cast<int> ((placed.top + placed.bottom) / 2.0f);
    EXPECT_EQ (alphaAt (*surface, static_cast<int> (placed.left) - 3, midY), 0);
    EXPECT_EQ (alphaAt (*surface, static_cast<int> (placed.right) + 2, midY), 0);
    EXPECT_EQ (alphaAt (*surface, 2, 38), 38);
    EXPECT_EQ (alphaAt (*surface, 77, 20), 38);
    int ink = 0;
    for (int x = static_cast<int> (placed.left); x < static_cast<int> (placed.right); ++x)
        ink = std::max (ink, alphaAt (*surface, x, midY));
    EXPECT_GT (ink, 100);
}
