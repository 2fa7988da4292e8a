/*
 * Checks the slider, and the range control made of two sliders: what clicks, drags, Ctrl drags,
 * typing and arrow keys do to the parameters, and where the thumbs end up. The expected figures
 * follow from track length, value range and step, so a record with another track needs other
 * figures. Values have to be published and animations settled before any geometry is read; the
 * helpers do this. The range tests add what the two halves share, such as the band between them,
 * the mouse and the focus.
 */
#include "SliderFixture.h"

#include "gui/sliders/QMXIndexedControl.h"
#include "gui/sliders/QMXNumberControl.h"
#include "gui/sliders/QMXRangeControl.h"
#include "gui/sliders/QMXSlider.h"
#include "gui/sliders/QMXToggle.h"

#include <cmath>
#include <numbers>

using namespace slidertest;
using juce::QMXSlider;

namespace
{
constexpr int drive = 1;       // vertical, -100..100, click zones on its scale
constexpr int tubeMode = 3;    // kind 13
constexpr int tubeBias = 4;    // horizontal, style 10, 0..100 step 1
constexpr int tubeNoise = 5;   // the same, as the upper end of a test range
constexpr int filterFreqLow = 25;
constexpr int advPage = 43;
constexpr int inputGain = 60;

std::vector<juce::Rectangle<float>> segmentsOf (const QMXControlRecord& r)
{
    std::vector<juce::Rectangle<float>> out;
    for (const auto& s : r.segments)
        out.push_back ({ s.x, s.y, s.width, s.height });
    return out;
}

struct Sliders : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    ParameterOwner owner;

    std::unique_ptr<QMXSlider> make (int index)
    {
        const auto& r = QMXControlRecords::at (static_cast<unsigned> (index));
        auto s = std::make_unique<QMXSlider> (owner[index], static_cast<unsigned> (index), 0, r.thumbSize);
        s->setBounds (0, 0, static_cast<int> (r.bounds.width), static_cast<int> (r.bounds.height));
        settle (*s);
        return s;
    }

    // Takes an adjusted record in place of the table's own, so a test can choose the track and
    // bounds. The index still picks the parameter, and with it the range and step.
    std::unique_ptr<QMXSlider> make (const QMXControlRecord& r)
    {
        auto s = std::make_unique<QMXSlider> (owner[r.index], r, 0, r.thumbSize, QMXControlRecords::all());
        s->setBounds (0, 0, static_cast<int> (r.bounds.width), static_cast<int> (r.bounds.height));
        settle (*s);
        return s;
    }

    void set (QMXSlider& s, float plain)
    {
        owner.setPlain (s.getRecord().index, plain);
        publishAndSettle (s);
    }

    // the thumb's centre in the slider's coordinates
    static juce::Point<float> thumbCentre (const QMXSlider& s)
    {
        // The thumb's rectangle is not yet in the slider's coordinates: on a vertical slider its x
        // is centred on 0. The transform brings it to where it is drawn, which is where a mouse
        // event has to aim.
        return s.getThumb().getCentre().transformedBy (
            QMXSlider::thumbTransform (s.getThumb(), static_cast<float> (s.getHeight()), s.getGeometry(), true));
    }

    void click (QMXSlider& s, juce::Point<float> at, int mods = 0)
    {
        s.mouseDown (mouseEvent (s, at, leftButton (mods)));
        s.mouseUp (mouseEvent (s, at, leftButton (mods)));
        publishAndSettle (s);
    }
};
} // namespace

// --- options of every class ---------------------------------------------------------------------------

TEST_F (Sliders, EachClassPassesItsRowOfOptions)
{
    // Each row builds its control when its turn comes, so one exists at a time. The two slider
    // rows differ in the first number alone, 1 against 3 for the logarithmic frequency. Tapping is
    // off in all five classes, and then no tap state is allocated.
    struct Row
    {
        const char* what;
        std::function<std::unique_ptr<juce::QMXControl>()> make;
        juce::QMXControl::Options expected;
    };
    const auto advSegments = segmentsOf (recordOf (advPage));
    const Row rows[] = {
        { "slider", [&] { return std::make_unique<QMXSlider> (owner[drive], drive, 0, 45); }, { 1, 0, 1, 0, 0, 0, 0 } },
        { "slider on a logarithmic frequency",
          [&] { return std::make_unique<QMXSlider> (owner[filterFreqLow], filterFreqLow, 0, 14); }, { 3, 0, 1, 0, 0, 0, 0 } },
        { "number control", [&] { return std::make_unique<juce::QMXNumberControl> (owner[inputGain], inputGain); }, { 1, 0, 1, 0, 0, 0, 0 } },
        { "toggle", [&] { return std::make_unique<juce::QMXToggle> (owner[advPage], advPage, advSegments); }, { 2, 0, 1, 0, 1, 0, 0 } },
        { "indexed control", [&] { return std::make_unique<juce::QMXIndexedControl> (owner[tubeMode], tubeMode); }, { 2, 1, 0, 1, 1, 0, 0 } },
    };
    for (const auto& row : rows)
    {
        const auto control = row.make();
        const auto& o = control->options;
        EXPECT_EQ (o.entryMode, row.expected.entryMode) << row.what;
        EXPECT_EQ (o.wrapAround, row.expected.wrapAround) << row.what;
        EXPECT_EQ (o.gestureOnPress, row.expected.gestureOnPress) << row.what;
        EXPECT_EQ (o.invertWheel, row.expected.invertWheel) << row.what;
        EXPECT_EQ (o.ignoreKeyRepeat, row.expected.ignoreKeyRepeat) << row.what;
        EXPECT_EQ (o.tapEnabled, 0) << row.what;
        EXPECT_EQ (control->tapState, nullptr) << row.what;
    }
}

// --- slider input -------------------------------------------------------------------------------------

TEST_F (Sliders, AClickOnAScaleLabelSetsExactlyItsValueAndCtrlMovesTheThumbInstead)
{
    // The track runs from y 18 for +100 to y 243 for -100, or 200 units over 225 pixels. By
    // position, y 24 is 6 pixels below the top and gives 94.67, which rounds to 95: that is the
    // Ctrl result, while a plain click takes the label's 100. Likewise y 160 would be about -26 by
    // position, but the label gives -25.
    auto s = make (drive);
    struct Case
    {
        float y;
        int mods;
        float expected;
    };
    // x = 3 lies beside the thumb; y = 24 and 236 lie inside the zones of +100 and -100 but off their centres
    const Case cases[] = {
        { 24.0f, 0, 100.0f },   { 236.0f, 0, -100.0f },  { 74.25f, 0, 50.0f },
        { 160.0f, 0, -25.0f },  { 24.0f, juce::ModifierKeys::ctrlModifier, 95.0f },
        { 236.0f, juce::ModifierKeys::ctrlModifier, -94.0f },
    };
    for (const auto& c : cases)
    {
        set (*s, 0.0f);
        click (*s, { 3.0f, c.y }, c.mods);
        EXPECT_EQ (owner.plain (drive), c.expected) << "y " << c.y << " mods " << c.mods;
    }
}

// Value 10 puts the centre at y 119.25, so the grab at 125 lies over the thumb and a label zone at
// once, and the thumb must win. The offset of the grab is kept: 9 pixels up are 9 * 200 / 225 = 8
// units, from 10 to 18.
TEST_F (Sliders, GrabbingTheThumbOffCentreDoesNotJump)
{
    auto s = make (drive);
    set (*s, 10.0f);
    // grabbed 6 pixels below its centre, over the scale label of 0
    const auto centre = thumbCentre (*s);
    const juce::Point<float> grab (centre.x, std::floor (centre.y) + 6.0f);
    s->mouseDown (mouseEvent (*s, grab, leftButton()));
    EXPECT_EQ (owner.plain (drive), 10.0f);
    // 9 pixels up of a 225-pixel track over a range of 200
    s->mouseDrag (mouseEvent (*s, grab.translated (0.0f, -9.0f), leftButton(), 1, 0.0, true, grab));
    EXPECT_EQ (owner.plain (drive), 18.0f);
    s->mouseUp (mouseEvent (*s, grab.translated (0.0f, -9.0f), leftButton(), 1, 0.0, true, grab));
}

// The track has 14 pixels for 100 steps, so a pixel would normally skip about seven values; Ctrl
// holds it to one. The last move goes back from 5 to 3 and gives 53, so the distance counts from
// the press and is not summed up.
TEST_F (Sliders, CtrlDragOnANarrowTrackMovesOneStepPerPixel)
{
    auto r = recordOf (tubeBias);
    r.valueArea = { 40.0f, 0.0f, 14.0f, 31.0f };
    auto s = make (r);
    set (*s, 50.0f);
    const auto start = thumbCentre (*s);
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    s->mouseDown (mouseEvent (*s, start, leftButton (ctrl)));
    float expected = 50.0f;
    for (const float dx : { 1.0f, 2.0f, 5.0f, 3.0f })
    {
        s->mouseDrag (mouseEvent (*s, start.translated (dx, 0.0f), leftButton (ctrl), 1, 0.0, true, start));
        expected = 50.0f + dx;
        EXPECT_EQ (owner.plain (tubeBias), expected) << dx;
    }
    s->mouseUp (mouseEvent (*s, start, leftButton (ctrl), 1, 0.0, true, start));
}

// With 8 pixels per step, 3 pixels are too few for a step and 16 pixels make two, from 50 to 52.
TEST_F (Sliders, CtrlDragOnAWideTrackNeedsTwiceTheStepWidthPerStep)
{
    auto r = recordOf (tubeBias);
    r.valueArea = { 20.0f, 0.0f, 400.0f, 31.0f }; // 4 pixels per step: 8 pixels per step with Ctrl
    r.bounds.width = 440.0f;
    auto s = make (r);
    set (*s, 50.0f);
    const auto start = thumbCentre (*s);
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    s->mouseDown (mouseEvent (*s, start, leftButton (ctrl)));
    s->mouseDrag (mouseEvent (*s, start.translated (3.0f, 0.0f), leftButton (ctrl), 1, 0.0, true, start));
    EXPECT_EQ (owner.plain (tubeBias), 50.0f);
    s->mouseDrag (mouseEvent (*s, start.translated (16.0f, 0.0f), leftButton (ctrl), 1, 0.0, true, start));
    EXPECT_EQ (owner.plain (tubeBias), 52.0f);
    s->mouseUp (mouseEvent (*s, start, leftButton (ctrl), 1, 0.0, true, start));
}

// The small thumb normally shows no text. While something is typed it grows to the text plus a
// margin, with a least height of 19, and shows it; cancelling brings back the 14 by 14 thumb. The
// growth is animated, so both changes are settled before anything is measured.
TEST_F (Sliders, TypingWidensASmallThumbToItsTextAndEscapeRestoresIt)
{
    auto s = make (tubeBias);
    const auto& r = s->getRecord();
    ASSERT_EQ (r.controlStyle, 10);
    EXPECT_EQ (s->getThumb().getWidth(), 14.0f);

    EXPECT_TRUE (s->handleTypedCharacter ('1'));
    EXPECT_TRUE (s->handleTypedCharacter ('2'));
    settle (*s);
    const auto text = s->getTextBounds();
    ASSERT_GT (text.getWidth(), 0.0f);
    EXPECT_FLOAT_EQ (s->getThumb().getWidth(), text.getWidth() + std::max (r.cornerRadius + 2.0f, 6.0f));
    EXPECT_FLOAT_EQ (s->getThumb().getHeight(), std::max (text.getHeight() + 6.0f, 19.0f));
    EXPECT_GE (s->getThumb().getHeight(), 19.0f);
    EXPECT_EQ (s->getSliderPainter().showText.load(), 1);

    s->cancelTypedEntry(); // what Escape does before handing the focus back
    settle (*s);
    EXPECT_EQ (s->getThumb().getWidth(), 14.0f);
    EXPECT_EQ (s->getThumb().getHeight(), 14.0f);
    EXPECT_EQ (s->getSliderPainter().showText.load(), 0);
}

// The two records differ in drag direction and track alone. The horizontal track starts 5 pixels
// from the edge but the thumb needs 7 + 2, so its centre moves in by 4, from 5 to 9, and at the
// maximum from 85 to 81. The vertical thumb stays centred on the track's end at 85.
TEST_F (Sliders, OnlyHorizontalSmallSlidersKeepTheThumbInsideTheControl)
{
    auto horizontal = recordOf (tubeBias);
    horizontal.valueArea = { 5.0f, 0.0f, 80.0f, 31.0f };
    horizontal.bounds.width = 90.0f;
    auto vertical = horizontal;
    vertical.horizontalDrag = 0;
    vertical.valueArea = { 0.0f, 5.0f, 31.0f, 80.0f };

    auto h = make (horizontal);
    auto v = make (vertical);
    set (*h, 0.0f);
    set (*v, 0.0f);
    // at the minimum the horizontal thumb (half width 7 + ring 2 against 5 pixels of room) moves in by 4
    EXPECT_FLOAT_EQ (h->getThumb().getX(), 5.0f - 7.0f + 4.0f);
    EXPECT_FLOAT_EQ (v->getThumb().getX(), -7.0f);
    EXPECT_FLOAT_EQ (v->getThumb().getY(), 85.0f - 7.0f);
    set (*h, 100.0f);
    EXPECT_FLOAT_EQ (h->getThumb().getX(), 85.0f - 7.0f - 4.0f);
}

// Calls the static transform with a geometry filled in by hand, so no slider or settling is
// involved. Two points are compared because the centre alone cannot show a rotation: the small and
// the plain horizontal thumb both land at (27, 35), but the plain one's corner is turned about it.
TEST_F (Sliders, ThumbTransformPlacesTheThumbByLayoutAndStyle)
{
    auto r = recordOf (tubeBias);
    r.valueArea = { 10.0f, 20.0f, 100.0f, 30.0f }; // centre (60, 35)
    const juce::Rectangle<float> thumb (20.0f, -7.0f, 14.0f, 14.0f); // centre (27, 0)
    struct Case
    {
        const char* what;
        int layout;
        int style;
        int horizontalDrag;
        bool withOffset;
        juce::Point<float> expectedCentre; // where the thumb's centre lands
        juce::Point<float> expectedCorner; // where its top-left corner lands
    };
    const float a = 44.0f * std::numbers::pi_v<float> / 180.0f;
    // the corner (20, -7) turned by -44 degrees about (27, 0), then moved down by 35
    const juce::Point<float> turned (27.0f + (-7.0f) * std::cos (a) + (-7.0f) * std::sin (a),
                                     35.0f - (-7.0f) * std::sin (a) + (-7.0f) * std::cos (a));
    // The thumb's distance from the track's centre as a share of half the track: 33 / 50 = 0.66.
    // In the upper half this shifts the thumb towards the centre by 0.66 * 7 * 0.33, about 1.5
    // pixels; without the offset x stays at 27.
    const float d = (60.0f - 27.0f) / 50.0f;
    const Case cases[] = {
        { "label bar", 0, 11, 1, true, { 27.0f + 7.0f, 0.0f }, { 27.0f, -7.0f } },
        { "small, horizontal", 0, 10, 1, true, { 27.0f, 35.0f }, { 20.0f, 28.0f } },
        { "plain, horizontal (turned 44 degrees)", 0, 0, 1, true, { 27.0f, 35.0f }, turned },
        { "vertical", 0, 0, 0, true, { 27.0f + 60.0f, 0.0f }, { 80.0f, -7.0f } },
        { "upper half", 2, 10, 1, true, { 27.0f + d * 14.0f * 0.5f * 0.33f, 5.5f + 5.0f + 14.0f / 12.0f },
          { 20.0f + d * 14.0f * 0.5f * 0.33f, -7.0f + 5.5f + 5.0f + 14.0f / 12.0f } },
        { "lower half without offset", 1, 10, 1, false, { 27.0f, 40.0f - 5.5f - 5.0f - 14.0f / 12.0f },
          { 20.0f, -7.0f + 40.0f - 5.5f - 5.0f - 14.0f / 12.0f } },
        { "lower half, plain thumb", 1, 0, 1, false, { 27.0f, 40.0f - 5.5f - 5.0f - 14.0f / 4.0f },
          { 20.0f, -7.0f + 40.0f - 5.5f - 5.0f - 14.0f / 4.0f } },
    };
    for (const auto& c : cases)
    {
        r.controlStyle = c.style;
        r.horizontalDrag = static_cast<std::uint8_t> (c.horizontalDrag);
        QMXSlider::Geometry g;
        // The geometry points at the shared record, so style and direction are set before it is
        // used, anew for each case.
        g.record = &r;
        g.layout = c.layout;
        g.thumbWidth = 14.0f;
        g.thumbHeight = 14.0f;
        g.track = { 10.0f, 20.0f, 100.0f, 30.0f };
        g.labelGap = c.layout != 0 ? 11.0f : 0.0f;
        const auto t = QMXSlider::thumbTransform (thumb, 40.0f, g, c.withOffset);
        const auto centre = thumb.getCentre().transformedBy (t);
        const auto corner = thumb.getTopLeft().transformedBy (t);
        EXPECT_NEAR (centre.x, c.expectedCentre.x, 1e-4f) << c.what;
        EXPECT_NEAR (centre.y, c.expectedCentre.y, 1e-4f) << c.what;
        EXPECT_NEAR (corner.x, c.expectedCorner.x, 1e-4f) << c.what;
        EXPECT_NEAR (corner.y, c.expectedCorner.y, 1e-4f) << c.what;
    }
}

// No mouse is involved: the thumb moves because the tick reports the new value. The value +100
// belongs at the track's top end, y 18.
TEST_F (Sliders, TheThumbFollowsAnAutomatedValue)
{
    auto s = make (drive);
    const float before = thumbCentre (*s).y;
    owner.setPlain (drive, 100.0f);
    publishAndSettle (*s);
    EXPECT_FLOAT_EQ (thumbCentre (*s).y, 18.0f);
    EXPECT_LT (thumbCentre (*s).y, before);
}

// --- range control ------------------------------------------------------------------------------------

namespace
{
struct Ranges : Sliders
{
    // Both records get the same track and bounds, since the two sliders share one track, and each
    // names the other as its partner. The track's centre line at y 40 is where the 80 pixels of
    // height are divided between the halves.
    std::unique_ptr<juce::QMXRangeControl> makeRange()
    {
        auto low = recordOf (tubeBias);
        auto high = recordOf (tubeNoise);
        for (auto* r : { &low, &high })
        {
            r->valueArea = { 10.0f, 30.0f, 200.0f, 20.0f };
            r->bounds = { 0.0f, 0.0f, 220.0f, 80.0f };
        }
        low.rangePartner = { tubeNoise, 0 };
        high.rangePartner = { tubeBias, 1 };
        auto range = std::make_unique<juce::QMXRangeControl> (owner[tubeBias], low, owner[tubeNoise], high, QMXControlRecords::all());
        range->setBounds (0, 0, 220, 80);
        return range;
    }

    // Both sliders are settled before the range is updated, because the band between the thumbs
    // depends on both positions.
    void setBoth (juce::QMXRangeControl& range, float low, float high)
    {
        owner.setPlain (tubeBias, low);
        owner.setPlain (tubeNoise, high);
        publishAndSettle (range.getLower());
        publishAndSettle (range.getUpper());
        range.updateAnimations (true);
    }
};
} // namespace

// Values 20 and 80 lie 120 pixels apart on the 200-pixel track, so the ring is wider than 100, and
// it is 11 high like the label gap. With the lower end at 80 and the upper at 20 nothing lies
// between them: the band's width is not positive and the ring has no shape.
TEST_F (Ranges, CrossedThumbsHideTheRing)
{
    auto range = makeRange();
    EXPECT_EQ (range->getLower().getBounds(), juce::Rectangle<int> (0, 0, 220, 40));
    EXPECT_EQ (range->getUpper().getBounds(), juce::Rectangle<int> (0, 40, 220, 40));

    setBoth (*range, 20.0f, 80.0f);
    {
        const juce::QMXFocusRing::Data ring (*range->ringData);
        EXPECT_EQ (ring.hasShape, 1);
        EXPECT_GT (ring.width, 100.0f);
        EXPECT_FLOAT_EQ (ring.height, 11.0f);
    }
    setBoth (*range, 80.0f, 20.0f);
    const juce::QMXFocusRing::Data crossed (*range->ringData);
    EXPECT_EQ (crossed.hasShape, 0);
    const auto band = range->getRangePainter().dataMover.getStaged().band;
    EXPECT_LE (band.getWidth(), 0.0f);
}

// One key press moves the whole range by a step, 20 to 21 and 80 to 81, and opens a gesture on
// each parameter. The gestures stay open while the key is down and end with the key-up.
TEST_F (Ranges, AnArrowKeyMovesBothEndsEachInItsOwnKeyboardGesture)
{
    auto range = makeRange();
    setBoth (*range, 20.0f, 80.0f);
    owner.host.events.clear();
    auto right = keyEvent (juce::KeyPress::rightKey);
    EXPECT_TRUE (range->handleKeyDown (right));
    EXPECT_EQ (owner.plain (tubeBias), 21.0f);
    EXPECT_EQ (owner.plain (tubeNoise), 81.0f);
    EXPECT_EQ (gestureEvents (owner.host, HostEvent::begin, tubeBias), 1);
    EXPECT_EQ (gestureEvents (owner.host, HostEvent::begin, tubeNoise), 1);
    EXPECT_EQ (gestureEvents (owner.host, HostEvent::end, tubeBias), 0);

    range->handleKeyUp (right);
    EXPECT_EQ (gestureEvents (owner.host, HostEvent::end, tubeBias), 1);
    EXPECT_EQ (gestureEvents (owner.host, HostEvent::end, tubeNoise), 1);
}

// Only the upper parameter changes, yet the whole range control stops taking clicks, its children
// included. Storing the flag is not enough for the test: updateAvailability is the call that
// passes the change on.
TEST_F (Ranges, DisablingOneParameterMakesTheControlIgnoreTheMouse)
{
    auto range = makeRange();
    bool self = false, children = false;
    range->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_TRUE (children);

    owner[tubeNoise].available.store (false);
    range->getUpper().updateAvailability();
    range->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);

    owner[tubeNoise].available.store (true);
    range->getUpper().updateAvailability();
    range->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
}

// Going forward from the range leads to the upper slider. When that one is disabled the answer is
// null and not the lower slider.
TEST_F (Ranges, FocusTraversalFromTheRangeGoesToTheUpperSliderOnly)
{
    auto range = makeRange();
    juce::QMXRangeControl::QMXKeyboardFocusTraverser traverser (range->getLower(), range->getUpper());
    EXPECT_EQ (traverser.getNextComponent (range.get()), &range->getUpper());
    range->getUpper().setEnabled (false);
    EXPECT_EQ (traverser.getNextComponent (range.get()), nullptr);
}

// Positions are local to each slider. The gap of 11 around y 40 runs from 34.5 to 45.5, so the
// lower slider takes row 34 and not 35. The upper one starts at 40, so its part of the gap ends at
// 5.5: row 5 misses and row 6 hits.
TEST_F (Ranges, EachHalfTakesTheMouseOnItsOwnSideOfTheLabelGap)
{
    auto range = makeRange();
    auto& lower = range->getLower();
    auto& upper = range->getUpper();
    // the track's centre line is at 40 with a gap of 11 around it; the upper half starts at 40
    EXPECT_TRUE (lower.hitTest (10, 10));
    EXPECT_TRUE (lower.hitTest (10, 34));
    EXPECT_FALSE (lower.hitTest (10, 35));
    EXPECT_FALSE (upper.hitTest (10, 5));
    EXPECT_TRUE (upper.hitTest (10, 6));
    EXPECT_TRUE (upper.hitTest (10, 39));
}

// The range is called with the slider's own event, just as a mouse listener would be, so one right
// press passes through two handlers. A count of 2 would mean that both passed it on to the parent,
// and 0 that neither did.
TEST_F (Ranges, ARightPressOnASliderReachesTheEditorOnce)
{
    struct Editor : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        int presses = 0;
    } editor;
    auto range = makeRange();
    editor.addAndMakeVisible (*range);
    auto& lower = range->getLower();
    const juce::Point<float> at (30.0f, 10.0f);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, right, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &lower, &lower, now,
                              at, now, 1, false);
    // what JUCE does for a press on the slider: the slider first, then its mouse listeners
    lower.mouseDown (e);
    range->mouseDown (e);
    EXPECT_EQ (editor.presses, 1);
    editor.removeChildComponent (range.get());
}
