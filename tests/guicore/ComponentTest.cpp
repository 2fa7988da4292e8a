/*
 * Checks how the component classes pass state through a JUCE component tree, and how canvas
 * drawing reaches a JUCE image. Enablement, repaint marks, layout and animation queries travel
 * from a parent down to its children, while clicks travel up. The drawing tests paint into an
 * image whose context is scaled by 2 and read single pixels on both sides of an expected edge, so
 * a wrong size or scale shows as a lit or empty pixel.
 */
#include "gui/core/QMXDrawWithSkia.h"
#include "gui/core/QMXMetaComponent.h"
#include "gui/core/QMXSkiaJuceComponent.h"
#include "platform/canvas/QMXPaint.h"

#include <gtest/gtest.h>

namespace
{
// Components need JUCE's GUI side initialised. As a fixture member it is set up before the test
// body and torn down after it, so it outlives the components made there.
struct Components : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};

// Records what it is asked and answers updateAnimations with a value the test sets. mouseDown
// counts first and then calls the base, which keeps the click travelling to the parent.
struct Counted : juce::QMXComponent
{
    bool updateAnimations (bool force) override
    {
        ++calls;
        lastForce = force;
        return running;
    }
    void mouseDown (const juce::MouseEvent& e) override
    {
        ++clicks;
        juce::QMXComponent::mouseDown (e);
    }
    int calls = 0;
    int clicks = 0;
    bool lastForce = true;
    bool running = false;
};

struct Listener : QMXSignals::Trackable
{
    void changed() { ++told; }
    int told = 0;
};

// Reads JUCE's two click flags, for the component and for its children, and expects them to agree,
// so one bool can stand for both.
bool intercepts (const juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    EXPECT_EQ (self, children);
    return self;
}

TEST_F (Components, ADisabledParentStopsItsChildrenTakingClicksAndEnablingRestoresThem)
{
    juce::QMXComponent parent;
    juce::QMXComponent child;
    parent.addAndMakeVisible (child);
    Listener listener;
    child.onEnablementChanged.connect (&listener, &Listener::changed);
    // A reference, so the later checks read the live counter and not a copy taken here.
    const int& told = listener.told;

    parent.setEnabled (false);
    EXPECT_FALSE (intercepts (parent));
    EXPECT_FALSE (intercepts (child));
    // Only the parent was switched, yet the child's signal must fire, and exactly once per change.
    EXPECT_EQ (told, 1);

    parent.setEnabled (true);
    EXPECT_TRUE (intercepts (parent));
    EXPECT_TRUE (intercepts (child));
    EXPECT_EQ (told, 2);

    // the JUCE-painted family follows the same rule
    juce::QMXTempJuceSkiaComponent painted;
    parent.addAndMakeVisible (painted);
    parent.setEnabled (false);
    EXPECT_FALSE (intercepts (painted));
    parent.setEnabled (true);
    EXPECT_TRUE (intercepts (painted));

    // a child disabled itself stays deaf under an enabled parent
    child.setEnabled (false);
    EXPECT_FALSE (intercepts (child));
    EXPECT_TRUE (intercepts (parent));
}

TEST_F (Components, AClickGoesToTheEnclosingComponent)
{
    Counted parent;
    juce::QMXComponent child;
    parent.addAndMakeVisible (child);
    juce::ModifierKeys none;
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent event (source, {}, none, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &child, &child, juce::Time(), {}, juce::Time(), 1, false);
    // The handler is called directly, without JUCE's event dispatch, so the parent's count can
    // only come from the child handing the click on.
    child.mouseDown (event);
    EXPECT_EQ (parent.clicks, 1);
    // the top component has nobody to tell
    parent.mouseDown (event);
    EXPECT_EQ (parent.clicks, 2);
}

TEST_F (Components, AHiddenMetaComponentAsksItsChildrenOnlyWhenForced)
{
    juce::QMXMetaComponent meta;
    auto a = std::make_shared<Counted>();
    auto b = std::make_shared<Counted>();
    meta.addChild (a, true);
    meta.addChild (b, false);
    EXPECT_TRUE (a->isVisible());
    EXPECT_FALSE (b->isVisible());
    ASSERT_EQ (meta.getNumChildComponents(), 2);
    EXPECT_EQ (meta.getChildComponent (1), b.get()); // the later one on top

    // The meta component was never put on the desktop, so it does not show even though nobody hid
    // it.
    ASSERT_FALSE (meta.isShowing());
    EXPECT_FALSE (meta.updateAnimations (false));
    EXPECT_EQ (a->calls + b->calls, 0);

    a->running = true;
    EXPECT_TRUE (meta.updateAnimations (true));
    // every child is asked, even after one said it runs, and without the force
    EXPECT_EQ (a->calls, 1);
    // Stopping at the first child that answers true would leave b at 0 calls and its animation
    // without a step.
    EXPECT_EQ (b->calls, 1);
    EXPECT_FALSE (a->lastForce);
    EXPECT_FALSE (b->lastForce);

    a->running = false;
    EXPECT_FALSE (meta.updateAnimations (true));
}

TEST_F (Components, MarkChildrenNeedRepaintReachesNestedMetasAndTheMetaItself)
{
    juce::QMXMetaComponent top;
    auto leaf = std::make_shared<juce::QMXComponent>();
    auto nested = std::make_shared<juce::QMXMetaComponent>();
    auto deepLeaf = std::make_shared<juce::QMXComponent>();
    top.addChild (leaf, true);
    top.addChild (nested, true);
    nested->addChild (deepLeaf, true);

    const std::vector<juce::QMXSkiaComponent*> all { &top, leaf.get(), nested.get(), deepLeaf.get() };
    // Cleared first, so that a 1 found later comes from the call under test and not from building
    // the tree.
    for (auto* c : all)
        c->getScaffold()->mNeedsRepaint.store (0);
    top.markChildrenNeedRepaint();
    for (auto* c : all)
        EXPECT_EQ (c->getScaffold()->mNeedsRepaint.load(), 1);
}

TEST_F (Components, ResizedLaysOutEveryChild)
{
    struct Laid : juce::QMXComponent
    {
        void resized() override { ++count; }
        int count = 0;
    };
    juce::QMXMetaComponent meta;
    auto a = std::make_shared<Laid>();
    auto b = std::make_shared<Laid>();
    meta.addChild (a, true);
    meta.addChild (b, false);
    // Adding children may already have laid them out, so counting restarts here. The hidden child
    // b must be reached as well.
    a->count = b->count = 0;
    meta.resized();
    EXPECT_EQ (a->count, 1);
    EXPECT_EQ (b->count, 1);
}

TEST_F (Components, OwnedChildrenLiveWhileSomebodyHoldsThem)
{
    std::weak_ptr<juce::QMXComponent> watch;
    auto kept = std::make_shared<juce::QMXComponent>();
    {
        juce::QMXMetaComponent meta;
        auto dropped = std::make_shared<juce::QMXComponent>();
        watch = dropped;
        // Moving the pointer in leaves the meta component as the only owner, while the test keeps
        // its own share of the other child. The end of the scope then destroys the first, and the
        // second survives without a parent.
        meta.addChild (std::move (dropped), true);
        meta.addChild (kept, true);
    }
    EXPECT_TRUE (watch.expired());
    EXPECT_EQ (kept->getParentComponent(), nullptr);
}

// a target image whose graphics context draws at two physical pixels per unit
struct ScaledTarget
{
    juce::Image image { juce::Image::ARGB, 64, 64, true };
    juce::Graphics g { image };
    ScaledTarget() { g.addTransform (juce::AffineTransform::scale (2.0f)); }
    juce::uint32 at (int x, int y) const { return image.getPixelAt (x, y).getARGB(); }
};

TEST_F (Components, DrawWithSkiaDrawsAtThePhysicalScale)
{
    ScaledTarget target;
    ASSERT_FLOAT_EQ (target.g.getInternalContext().getPhysicalPixelScaleFactor(), 2.0f);
    kyr::canvas::QMXRect deviceBounds;
    // The width of 10.5 units is rounded up to 11 and then doubled to 22 pixels; the height of 20
    // gives 40. The clip is read in device pixels, so the canvas scale does not change these
    // numbers.
    juce::drawWithSkia (target.g, { 0.0f, 0.0f, 10.5f, 20.0f }, [&deviceBounds] (kyr::canvas::QMXCanvas* canvas) {
        deviceBounds = canvas->getDeviceClipBounds();
        kyr::canvas::QMXPaint paint (0xffff0000);
        paint.setAntiAlias (false);
        canvas->drawRect ({ 0.0f, 0.0f, 100.0f, 100.0f }, paint); // the canvas is scaled by 2
    });
    EXPECT_EQ (deviceBounds, (kyr::canvas::QMXRect { 0, 0, 22, 40 }));
    // a 22 x 40 image shown at 11 x 20 units, which are 22 x 40 pixels of the target
    EXPECT_EQ (target.at (21, 39), 0xffff0000u);
    EXPECT_EQ (target.at (22, 20), 0u);
    EXPECT_EQ (target.at (10, 40), 0u);
}

TEST_F (Components, DrawWithSkiaThrowsForAnEmptyFunctionBeforeDrawing)
{
    ScaledTarget target;
    // nullptr becomes an empty std::function, and the call must fail before it leaves a mark on
    // the target.
    EXPECT_THROW (juce::drawWithSkia (target.g, { 0.0f, 0.0f, 10.0f, 10.0f }, nullptr), std::bad_function_call);
    EXPECT_EQ (target.at (0, 0), 0u);
    // an empty area draws nothing and never calls the function
    bool called = false;
    juce::drawWithSkia (target.g, { 5.0f, 5.0f, 0.0f, 10.0f }, [&called] (kyr::canvas::QMXCanvas*) { called = true; });
    EXPECT_FALSE (called);
}

// Fills 5 x 5 units without antialiasing, which gives hard edges: pixel 9 is the last one lit at
// scale 2, and pixel 4 at scale 1. paints tells whether the drawing code ran at all.
struct Painted : juce::QMXTempJuceSkiaComponent
{
    void paintSkia (kyr::canvas::QMXCanvas* canvas) override
    {
        ++paints;
        kyr::canvas::QMXPaint paint (0xff00ff00);
        paint.setAntiAlias (false);
        canvas->drawRect ({ 0.0f, 0.0f, 5.0f, 5.0f }, paint);
    }
    int paints = 0;
};

TEST_F (Components, AJucePaintedComponentKeepsItsImageUntilTheSizeOrScaleChanges)
{
    Painted component;
    component.setBounds (0, 0, 10, 8);
    ScaledTarget target;
    component.paint (target.g);
    ASSERT_TRUE (component.image.isValid());
    // The bounds of 10 x 8 units at scale 2 need 20 x 16 pixels.
    EXPECT_EQ (component.image.getWidth(), 20);
    EXPECT_EQ (component.image.getHeight(), 16);
    EXPECT_FLOAT_EQ (component.pixelScale, 2.0f);
    EXPECT_EQ (target.at (9, 9), 0xff00ff00u);
    EXPECT_EQ (target.at (10, 9), 0u);

    const auto* pixels = juce::Image::BitmapData (component.image, juce::Image::BitmapData::readOnly).data;
    component.paint (target.g);
    // An equal address shows that the pixel memory was reused, while paints = 2 shows that the
    // content was still drawn again.
    EXPECT_EQ (juce::Image::BitmapData (component.image, juce::Image::BitmapData::readOnly).data, pixels);
    EXPECT_EQ (component.paints, 2);

    juce::Image plain (juce::Image::ARGB, 32, 32, true);
    juce::Graphics unscaled (plain);
    // The same component in an unscaled context: the scale drops from 2 to 1, so the image must be
    // made again at 10 pixels wide.
    component.paint (unscaled);
    EXPECT_EQ (component.image.getWidth(), 10);
    EXPECT_EQ (plain.getPixelAt (4, 4).getARGB(), 0xff00ff00u);
    EXPECT_EQ (plain.getPixelAt (5, 4).getARGB(), 0u);

    component.setSize (0, 0);
    component.paint (unscaled);
    // With no area the image and the surface are released and the scale returns to 1. paintSkia is
    // not called, so paints stays at 3.
    EXPECT_FALSE (component.image.isValid());
    EXPECT_EQ (component.surface, nullptr);
    EXPECT_FLOAT_EQ (component.pixelScale, 1.0f);
    EXPECT_EQ (component.paints, 3);
}
} // namespace
