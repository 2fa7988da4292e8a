// The render tree in a real GL context: a minimal editor whose tick collects the nodes and commits a
// frame record, and a render pass that runs the framework's share the way the editor does.

#include "GLHarness.h"
#include "RenderHost.h"

#include "gui/core/KYRDataMover.h"
#include "gui/core/QMXFocusRingParent.h"
#include "gui/core/QMXGPUContext.h"
#include "gui/core/QMXRenderPass.h"
#include "gui/core/QMXTexture.h"
#include "platform/canvas/QMXPaint.h"
#include "tests/support/SilentAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace juce::gl;
using glharness::onGLThread;
using glharness::onMessageThread;
using glharness::readPixelTopDown;

namespace
{
using glharness::H;
using glharness::Host;
using glharness::W;

// fills the component's whole area with one colour and counts its paints
struct FillPainter : juce::QMXSkiaComponent::PainterBase
{
    explicit FillPainter (std::uint32_t c) : colour (c) {}
    void paint (kyr::canvas::QMXCanvas* canvas) override
    {
        // Counted before the throw, so paints includes failed attempts as well as finished ones.
        ++paints;
        // Thrown before anything is drawn, so a failing paint adds no pixels of its own to the
        // canvas.
        if (throws.load())
            throw std::runtime_error ("painter failed");
        kyr::canvas::QMXPaint paint (colour);
        paint.setAntiAlias (true);
        canvas->drawRect ({ 0.0f, 0.0f, width, height }, paint);
    }
    // Packed as 0xAARRGGBB: 0xff2060c0 reads back as the pixel 0x20, 0x60, 0xc0, 0xff.
    std::uint32_t colour;
    // Plain floats, written by Box::resized on the message thread and read in paint. This relies
    // on a resize and a render pass not overlapping, which holds while the tests run their steps
    // one after another.
    float width = 0.0f, height = 0.0f;
    std::atomic<int> paints { 0 };
    std::atomic<bool> throws { false };
};

// Keeps its own pointer to the painter it hands to the component, so a test can read the paint
// count or switch on throwing while the component is in the tree.
struct Box : juce::QMXComponent
{
    explicit Box (std::uint32_t colour) : painter (std::make_shared<FillPainter> (colour)) { setPainter (painter); }
    // The size stays in component units. At scale 2 a box 60 wide still fills 60 units here,
    // although its texture is 121 pixels wide.
    void resized() override
    {
        painter->width = static_cast<float> (getWidth());
        painter->height = static_cast<float> (getHeight());
    }
    std::shared_ptr<FillPainter> painter;
};

// Wanting keyboard focus is what lets grabKeyboardFocus succeed. Without it the tick would find no
// focused component to give to the overlay.
struct RingBox : Box, juce::QMXFocusRing
{
    RingBox() : Box (0xff2060c0), QMXFocusRing (1) { setWantsKeyboardFocus (true); }
};

// a host made and destroyed on the message thread, its GL objects released on the render thread
struct RenderTree : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE (onMessageThread ([this] { host = std::make_unique<Host>(); })); }
    void TearDown() override
    {
        // The GPU objects go first, on the render thread, while the host that owns them still
        // exists. The components follow on the message thread, before the editor they may be
        // children of; addAndMakeVisible by reference leaves ownership with the owned list.
        host->releaseGPU();
        ASSERT_TRUE (onMessageThread ([this] {
            owned.clear();
            host.reset();
        }));
    }

    // a component made (and later destroyed) on the message thread
    template <typename T, typename... Args>
    T& make (Args... args)
    {
        T* made = nullptr;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only
        // in a void function. The same holds in pixel.
        EXPECT_TRUE (onMessageThread ([&] {
            made = new T (args...);
            owned.emplace_back (made);
        }));
        return *made;
    }

    // A failed ASSERT in here leaves only this helper; the test that called it carries on with its
    // next line.
    template <typename Step>
    void onMessage (Step step)
    {
        ASSERT_TRUE (onMessageThread (step));
    }

    // Reads what the last pass left in the framebuffer, without drawing again. y counts from the
    // top, so component positions can be used directly at scale 1.
    std::array<std::uint8_t, 4> pixel (int x, int y)
    {
        std::array<std::uint8_t, 4> p {};
        EXPECT_TRUE (onGLThread ([&] (auto&) { p = readPixelTopDown (x, y); }));
        return p;
    }

    // The scaffold refers to its texture weakly, so this gives null when no texture is alive. The
    // pointer returned keeps the texture alive, so a replacement cannot reuse its address and
    // comparing old with new is meaningful.
    std::shared_ptr<QMXTexture> textureOf (juce::QMXSkiaComponent& c) { return c.getScaffold()->mTexture.lock(); }

    std::unique_ptr<Host> host;
    std::vector<std::unique_ptr<juce::Component>> owned;
};

using Pixel = std::array<std::uint8_t, 4>;
// The colour a completed pass leaves where no node covers the window.
constexpr Pixel background { 0x33, 0x33, 0x33, 0xff };

TEST_F (RenderTree, AFractionalNodeIsDrawnAtTheWholePixelWithItsContentShifted)
{
    auto& shifter = make<juce::Component>();
    auto& box = make<Box> (0xffff0000);
    onMessage ([&] {
        shifter.setBounds (0, 0, W, H);
        shifter.setTransform (juce::AffineTransform::translation (0.4f, 0.0f));
        box.setBounds (10, 10, 20, 20);
        shifter.addAndMakeVisible (box);
        host->editor.addAndMakeVisible (shifter);
    });
    host->frame();
    EXPECT_EQ (host->gpuState.load(), QMXRenderPass::gpuWorking);

    const auto texture = textureOf (box);
    ASSERT_NE (texture, nullptr);
    EXPECT_FLOAT_EQ (texture->x, 10.0f);
    EXPECT_FLOAT_EQ (texture->y, 10.0f);
    EXPECT_EQ (texture->width, 21); // ceil (20 · 1 + 1): one spare pixel for the shift
    EXPECT_EQ (texture->height, 21);
    EXPECT_NEAR (box.getScaffold()->mSubpixelOffset.get()[0], 0.4f, 1e-5f);

    // columns 10 and 30 are covered 60 % and 40 %: the red edge moved by 0.4 pixel
    const auto left = pixel (10, 20);
    const auto right = pixel (30, 20);
    // With 0x33 = 51 and 0xff = 255, the left column should read 51 + 0.6 · 204 = 173.4 and the
    // right one 51 + 0.4 · 204 = 132.6.
    EXPECT_NEAR (left[0], 0x33 + 0.6 * (0xff - 0x33), 4);
    EXPECT_NEAR (right[0], 0x33 + 0.4 * (0xff - 0x33), 4);
    EXPECT_EQ (pixel (20, 20), (Pixel { 0xff, 0, 0, 0xff }));
    EXPECT_EQ (pixel (31, 20), background);
    // There is no vertical shift, so the box covers rows 10 to 29 and the spare texture row at 30
    // has to stay clear.
    EXPECT_EQ (pixel (20, 30), background);
}

TEST_F (RenderTree, ADraggedNodeMovesItsTextureAndIsRepaintedOnTheThirdStillPass)
{
    auto& box = make<Box> (0xff00ff00);
    onMessage ([&] {
        box.setBounds (20, 20, 10, 10);
        host->editor.addAndMakeVisible (box);
    });
    host->frame();
    const auto texture = textureOf (box);
    ASSERT_NE (texture, nullptr);
    EXPECT_EQ (box.painter->paints.load(), 1);

    // Each step is a new place, so the count of still passes starts only after the move to 80.
    for (int x : { 40, 60, 80 })
    {
        onMessage ([&] { box.setTopLeftPosition (x, 20); });
        host->frame();
        EXPECT_FLOAT_EQ (texture->x, static_cast<float> (x));
        EXPECT_EQ (pixel (x + 5, 25), (Pixel { 0, 0xff, 0, 0xff }));
    }
    EXPECT_EQ (box.painter->paints.load(), 1); // moves only move the texture
    host->frame();
    host->frame();
    EXPECT_EQ (box.painter->paints.load(), 1);
    host->frame(); // the third still pass
    EXPECT_EQ (box.painter->paints.load(), 2);
    // One more still pass shows that settling repaints once, not on every pass from then on.
    host->frame();
    EXPECT_EQ (box.painter->paints.load(), 2);
    // The settling repaint goes into the existing texture instead of making a new one.
    EXPECT_EQ (textureOf (box), texture);
}

TEST_F (RenderTree, ADragToAFractionalPlaceSettlesOnAWholePixel)
{
    auto& shifter = make<juce::Component>();
    auto& box = make<Box> (0xff00ff00);
    onMessage ([&] {
        shifter.setBounds (0, 0, W, H);
        box.setBounds (20, 20, 10, 10);
        shifter.addAndMakeVisible (box);
        host->editor.addAndMakeVisible (shifter);
    });
    host->frame();
    // The parent moves, not the box, so the box has to notice a change that reaches it only
    // through its parent's transform: 20 + 5.7 = 25.7.
    onMessage ([&] { shifter.setTransform (juce::AffineTransform::translation (5.7f, 0.0f)); });
    host->frame();
    const auto texture = textureOf (box);
    EXPECT_NEAR (texture->x, 25.7f, 1e-4f); // the old pixels, shown at once at the exact new place
    // The frame above counted as a move, so three still passes are needed. The third repaints,
    // splitting 25.7 into the whole pixel 25 and a content shift of 0.7.
    for (int i = 0; i < 3; ++i)
        host->frame();
    EXPECT_FLOAT_EQ (texture->x, 25.0f);
    EXPECT_NEAR (box.getScaffold()->mSubpixelOffset.get()[0], 0.7f, 1e-4f);
}

TEST_F (RenderTree, HalfAlphaCompositesThroughARenderTargetAndFullAlphaRemovesIt)
{
    auto& box = make<Box> (0xffffffff);
    onMessage ([&] {
        box.setBounds (40, 40, 30, 30);
        box.setAlpha (0.5f);
        host->editor.addAndMakeVisible (box);
    });
    host->frame();
    // Held through the rest of the test, so the stale flag can still be read after the node has
    // dropped the target.
    auto target = box.getScaffold()->mRenderTarget.lock();
    ASSERT_NE (target, nullptr);
    const auto blended = pixel (55, 55);
    // white at about 50 % over 0x333333 (JUCE keeps the alpha as a byte: 127/255)
    EXPECT_NEAR (blended[0], 0.5 * 0xff + 0.5 * 0x33, 3);
    EXPECT_EQ (blended[0], blended[1]);
    EXPECT_EQ (blended[0], blended[2]);
    EXPECT_EQ (pixel (35, 55), background);

    // nothing changed: the cached composite is drawn again, the same
    host->frame();
    EXPECT_EQ (pixel (55, 55), blended);
    EXPECT_EQ (box.getScaffold()->mRenderTarget.lock(), target);

    onMessage ([&] { box.setAlpha (1.0f); });
    host->frame();
    EXPECT_EQ (box.getScaffold()->mRenderTarget.lock(), nullptr);
    EXPECT_EQ (target->stale.load(), 1);
    EXPECT_EQ (pixel (55, 55), (Pixel { 0xff, 0xff, 0xff, 0xff }));
}

TEST_F (RenderTree, AScaleChangeRecreatesEveryTexture)
{
    auto& outer = make<Box> (0xff0000ff);
    auto& inner = make<Box> (0xffff00ff);
    onMessage ([&] {
        outer.setBounds (10, 10, 60, 40);
        inner.setBounds (5, 5, 10, 10);
        outer.addAndMakeVisible (inner);
        host->editor.addAndMakeVisible (outer);
    });
    host->frame();
    const auto outerBefore = textureOf (outer);
    const auto innerBefore = textureOf (inner);
    ASSERT_NE (outerBefore, nullptr);
    ASSERT_NE (innerBefore, nullptr);
    host->frame();
    EXPECT_EQ (textureOf (outer), outerBefore);

    // Set between frames, since pass reads it on the render thread and copies it to the GPU
    // context at its start.
    host->scale = 2.0f;
    host->frame();
    const auto outerAfter = textureOf (outer);
    const auto innerAfter = textureOf (inner);
    ASSERT_NE (outerAfter, nullptr);
    EXPECT_NE (outerAfter, outerBefore);
    EXPECT_NE (innerAfter, innerBefore);
    // 60 · 2 + 1 = 121 for the outer box and 10 · 2 + 1 = 21 for the inner: the spare pixel is
    // added after scaling.
    EXPECT_EQ (outerAfter->width, 121);
    EXPECT_EQ (innerAfter->width, 21);
    EXPECT_EQ (outerBefore->stale.load(), 1);
    // One paint at each scale; the unchanged frame in between added none.
    EXPECT_EQ (outer.painter->paints.load(), 2);
    EXPECT_EQ (inner.painter->paints.load(), 2);
    // the inner box now covers window pixels 30..49
    EXPECT_EQ (pixel (31, 31), (Pixel { 0xff, 0, 0xff, 0xff }));
    // The outer box starts at window pixel 20 and the inner one at 30, so 25 shows the outer box
    // alone.
    EXPECT_EQ (pixel (25, 25), (Pixel { 0, 0, 0xff, 0xff }));
}

TEST_F (RenderTree, TheRingIsDrawnAroundTheFocusedComponent)
{
    auto& control = make<RingBox>();
    auto& holder = make<Box> (0x00000000); // a transparent Skia parent
    auto& window = make<juce::Component>();
    onMessage ([&] {
        control.setBounds (100, 80, 60, 30);
        control.setRingShape (0, 0, 60, 30, 0, 0xffffffff);
        holder.setBounds (0, 0, W, H);
        holder.addAndMakeVisible (control);
        host->editor.addAndMakeVisible (holder);
        host->showIn (window);
        // Comes after showIn, because JUCE gives keyboard focus only to a component that is
        // showing on the desktop.
        control.grabKeyboardFocus();
    });
    // The tick takes the ring's target from JUCE's real focus. Checking it here separates a window
    // that did not get focus from a ring that was not drawn.
    ASSERT_TRUE (onMessageThread ([&] { ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), &control); }));
    host->frame();
    host->frame(); // the ring data reaches the painter in one pass and is painted in the next
    // The control's bounds grown by 8 on each side: 100 - 8 = 92, 80 - 8 = 72, 60 + 16 = 76 and 30
    // + 16 = 46.
    EXPECT_EQ (host->overlay.getBounds(), juce::Rectangle<int> (92, 72, 76, 46));
    // 1 marks the focused component, 2 a parent that contains it, and 0 a component outside that
    // chain.
    EXPECT_EQ (control.getScaffold()->mFocusState, 1u);
    EXPECT_EQ (holder.getScaffold()->mFocusState, 2u);
    EXPECT_EQ (host->overlay.getScaffold()->mFocusState, 0u);

    // the stroke runs 3 units outside the control; dashes leave gaps, so count the lit pixels
    int lit = 0;
    // Row 77 is 3 above the control's top edge at 80. The background's red of 0x33 is below the
    // threshold, so only the white stroke counts as lit.
    for (int x = 100; x < 160; ++x)
        lit += pixel (x, 77)[0] > 0x80 ? 1 : 0;
    // The range rejects both a missing ring and a solid line, which would light all 60 columns.
    EXPECT_GT (lit, 15);
    EXPECT_LT (lit, 60);
    EXPECT_EQ (pixel (130, 95), (Pixel { 0x20, 0x60, 0xc0, 0xff })); // the control itself
    EXPECT_EQ (pixel (130, 60), background);
    ASSERT_TRUE (onGLThread ([] (auto&) { glharness::saveFramebufferPng ("gl_focus_ring.png"); }));

    // focus elsewhere: the ring goes
    onMessage ([&] {
        // The editor is not its own parent, so isParentOf is false for it and the tick passes null
        // to updateFocusRing, which takes the ring away.
        host->editor.setWantsKeyboardFocus (true);
        host->editor.grabKeyboardFocus();
    });
    host->frame();
    host->frame();
    lit = 0;
    for (int x = 100; x < 160; ++x)
        lit += pixel (x, 77)[0] > 0x80 ? 1 : 0;
    EXPECT_EQ (lit, 0);
    // Undoes showIn while window and editor both still exist, and on the message thread as JUCE
    // requires.
    onMessage ([&] {
        window.removeFromDesktop();
        window.removeChildComponent (&host->editor);
    });
}

TEST_F (RenderTree, AnUnusableVersionGivesStateOneAndNothingDrawn)
{
    auto& box = make<Box> (0xffffffff);
    onMessage ([&] {
        box.setBounds (0, 0, 50, 50);
        host->editor.addAndMakeVisible (box);
    });
    // Black differs from both the background grey and the white box, so finding it afterwards
    // proves the pass returned before touching the framebuffer.
    ASSERT_TRUE (onGLThread ([] (auto&) {
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glClearColor (0, 0, 0, 1);
        glClear (GL_COLOR_BUFFER_BIT);
    }));
    host->versionSeam = "3.1 Mesa 22.3.6";
    host->frame();
    EXPECT_EQ (host->gpuState.load(), QMXRenderPass::gpuUnusable);
    EXPECT_EQ (pixel (10, 10), (Pixel { 0, 0, 0, 0xff }));
    EXPECT_EQ (box.painter->paints.load(), 0);

    // The unusable state is not final: pass reads the GL facts again until the state is
    // gpuWorking, so the next frame recovers with the same host.
    host->versionSeam = nullptr;
    host->frame();
    EXPECT_EQ (host->gpuState.load(), QMXRenderPass::gpuWorking);
    EXPECT_EQ (pixel (10, 10), (Pixel { 0xff, 0xff, 0xff, 0xff }));
}

TEST_F (RenderTree, AThrowingPainterLeavesItsNodeBlankAndThePassCompletes)
{
    auto& bad = make<Box> (0xffffffff);
    auto& good = make<Box> (0xff00ff00);
    bad.painter->throws.store (true);
    // The failing box is added first, so the good one also shows that drawing goes on after the
    // exception.
    onMessage ([&] {
        bad.setBounds (0, 0, 40, 40);
        good.setBounds (50, 0, 40, 40);
        host->editor.addAndMakeVisible (bad);
        host->editor.addAndMakeVisible (good);
    });
    host->frame();
    EXPECT_EQ (host->gpuState.load(), QMXRenderPass::gpuWorking);
    EXPECT_EQ (pixel (20, 20), background);
    EXPECT_EQ (pixel (70, 20), (Pixel { 0, 0xff, 0, 0xff }));

    // it is tried again on the next pass
    bad.painter->throws.store (false);
    // frame, unlike frames, marks nothing for repaint, so this second attempt comes from the
    // failed node itself.
    host->frame();
    EXPECT_EQ (pixel (20, 20), (Pixel { 0xff, 0xff, 0xff, 0xff }));
}

TEST_F (RenderTree, TheRepaintRuleWaitsForFourMillisecondsAfterAPass)
{
    host->frame();
    // Taken as a baseline because the first frame ran on the real clock and may have counted a
    // request of its own.
    const int before = host->repaintRequests;
    // the rig's clock is held, so a loaded machine cannot stretch the time between the pass and a tick
    const std::int64_t start = QMXRenderPass::nowNs();
    // The pass below stores this held time as its start. Ticks do not change it, so both later
    // ticks are measured from the same pass.
    host->heldNowNs.store (start);
    ASSERT_TRUE (onGLThread ([this] (auto& context) { host->pass (context); }));
    // a tick right after a pass only publishes
    host->heldNowNs.store (start + 3'999'000);
    ASSERT_TRUE (onMessageThread ([this] { host->tick(); }));
    EXPECT_EQ (host->repaintRequests, before);
    // The previous tick was at 3.999 ms, just under the limit; this one is at 6 ms, past it.
    host->heldNowNs.store (start + 6'000'000);
    ASSERT_TRUE (onMessageThread ([this] { host->tick(); }));
    EXPECT_EQ (host->repaintRequests, before + 1);
    // 0 hands now() back to the steady clock.
    host->heldNowNs.store (0);
}

TEST_F (RenderTree, NestedTranslucentTreeScreenshot)
{
    auto& back = make<Box> (0xff3070d0);
    auto& middle = make<Box> (0xffe0e0e0);
    auto& front = make<Box> (0xffd04040);
    auto& corner = make<Box> (0xff40c040);
    onMessage ([&] {
        back.setBounds (20, 20, 200, 160);
        middle.setBounds (30, 30, 140, 100);
        front.setBounds (40, 40, 60, 40);
        corner.setBounds (120, 60, 40, 40);
        middle.setAlpha (0.6f);
        front.setAlpha (0.5f);
        host->editor.addAndMakeVisible (back);
        back.addAndMakeVisible (middle);
        middle.addAndMakeVisible (front);
        middle.addAndMakeVisible (corner);
    });
    host->frame();
    // Both translucent boxes need a target of their own, one nested in the other.
    ASSERT_NE (middle.getScaffold()->mRenderTarget.lock(), nullptr);
    ASSERT_NE (front.getScaffold()->mRenderTarget.lock(), nullptr);
    // the opaque corner inside the 60 % middle: 0.6 · green + 0.4 · blue back
    const auto c = pixel (20 + 30 + 130, 20 + 30 + 70);
    // Green: 0.6 · 192 + 0.4 · 112 = 160. Blue, below: 0.6 · 64 + 0.4 · 208 = 121.6. The grey of
    // the middle box does not enter, since the opaque corner hides it before the group is blended.
    EXPECT_NEAR (c[1], 0.6 * 0xc0 + 0.4 * 0x70, 4);
    EXPECT_NEAR (c[2], 0.6 * 0x40 + 0.4 * 0xd0, 4);
    ASSERT_TRUE (onGLThread ([] (auto&) { glharness::saveFramebufferPng ("gl_nested_translucent_tree.png"); }));
    glharness::saveScreenshot ("gl_nested_translucent_tree_screen.png");
}
} // namespace
