// The sketch host drawn through OpenGL: the editor's share of the render callback (audio facts, meter
// dispatch, the pane offset, the state hand-over, the sliding children into a target drawn at the
// offset, then the sketch itself) into the Xvfb window, checked at chosen pixels.

#include "RenderHost.h"
#include "SketchHostFrame.h"

#include "gui/core/QMXRenderTarget.h"
#include "tests/sketchhost/HostFixture.h"
#include "visuals/SkiaCanvasWithBackingTexture.h"

#include <gtest/gtest.h>

namespace
{
using namespace glharness;
using sketchhost::test::element;
using Pixel = std::array<std::uint8_t, 4>;

// A child that fills its element with one colour and puts its focus ring 3 units outside it.
struct ColourChild : KYRSketch
{
    ColourChild (const QMXGuiElementInfo& e, std::uint32_t argb) : KYRSketch (e, false, true)
    {
        defineSkiaDrawLayer (0, [argb] (QMXCanvas* canvas) { canvas->clear (argb); });
    }
    void update (float) override { ++frames; }
    // a press on the child takes the focus
    bool mouseEvent (int kind, const juce::MouseEvent&, std::vector<ParameterEdit>&) override { return kind == 2; }
    FocusBounds getFocusBounds() override
    {
        const auto& b = mElement->bounds;
        return { mId, 0xffffffffu, -3.0f, -3.0f, b.width + 6.0f, b.height + 6.0f, 0.0f };
    }
    int frames = 0;
};

// the basic page (red), a disabled child (white, dimmed) and a child of the sliding page (green)
constexpr int basicId = 1, dimmedId = 2, slidingId = 3;
constexpr QMXRect4 basicBounds { 20, 20, 80, 60 };
constexpr QMXRect4 dimmedBounds { 140, 20, 80, 60 };
constexpr QMXRect4 slidingBounds { 850, 200, 60, 40 };

struct GLSketch : QMXSketchAbstract
{
    GLSketch (const QMXSketchVisualParams& v, std::deque<QMXGuiElementInfo>& elements) : QMXSketchAbstract (v)
    {
        elements.push_back (element (basicId, basicBounds));
        elements.push_back (element (dimmedId, dimmedBounds));
        elements.push_back (element (slidingId, slidingBounds, 4, true));
        const std::uint32_t colours[] = { 0xffff0000u, 0xffffffffu, 0xff00ff00u };
        for (std::size_t i = 0; i < elements.size(); ++i)
            addChildSketch (std::make_shared<ColourChild> (elements[i], colours[i]));
        mChildren[1]->setDisabled (true);
    }
    ColourChild& child (int id)
    {
        for (auto& c : mChildren)
            if (c->mId == id)
                return static_cast<ColourChild&> (*c);
        throw std::out_of_range ("no child");
    }
};

class SketchHostGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        onMessageThread ([this] {
            host = std::make_unique<Host>();
            sketchHost = std::make_unique<QMXSketchPublic> (processor, true, [] (const QMXSketchVisualParams& v, const QMSketchAudioParams&, MeterMessaging*) {
                auto sketch = std::make_unique<GLSketch> (v, elementsStore());
                return std::unique_ptr<QMXSketchAbstract> (std::move (sketch));
            });
            sketchHost->setBounds (0, 0, W, H);
            sketchHost->setWantsKeyboardFocus (true);
            host->editor.addAndMakeVisible (*sketchHost);
            host->overlay.toFront (false);
            window.setBounds (0, 0, W, H);
            window.addAndMakeVisible (host->editor);
            window.addToDesktop (0);
            window.setVisible (true);
            window.toFront (true);
        });
    }
    void TearDown() override
    {
        tearDownSketchHost (host, sketchHost, window, target);
    }

    static std::deque<QMXGuiElementInfo>& elementsStore()
    {
        // the elements outlive every sketch built over them
        static std::deque<std::deque<QMXGuiElementInfo>> store;
        return store.emplace_back();
    }

    GLSketch& sketch() { return static_cast<GLSketch&> (*sketchHost->mSketch); }

    // One render callback: the editor's tick, then the framework's pass with the host's share, in the
    // editor's order.
    void frame() { renderEditorFrame (*host, *sketchHost, sketchhost::test::facts(), messaging, target, paneOffset); }

    Pixel pixel (int x, int y)
    {
        Pixel p {};
        onGLThread ([&] (auto&) { p = readPixelTopDown (x, y); });
        return p;
    }

    sketchhost::test::ParameterProcessor processor;
    std::unique_ptr<Host> host;
    std::unique_ptr<QMXSketchPublic> sketchHost;
    juce::Component window;
    std::shared_ptr<MeterMessaging> messaging = std::make_shared<MeterMessaging> (4, 4);
    std::shared_ptr<QMXRenderTarget> target; // render thread
    float paneOffset = 0.0f;
};

TEST_F (SketchHostGL, ChildrenDrawAtTheirElementsDimmedAndSliding)
{
    onMessageThread ([this] { sketchHost->setAdvancedPaneOpen (true); });
    paneOffset = -364.0f;
    for (int i = 0; i < 3; ++i)
        frame();
    ASSERT_NE (sketchHost->mSketch, nullptr);
    // frames are counted, not timed: one update per prepared frame
    EXPECT_EQ (sketch().child (basicId).frames, 3);

    EXPECT_EQ (pixel (60, 50), (Pixel { 255, 0, 0, 255 }));
    // the window's background around the children
    const auto background = pixel (10, 50);
    EXPECT_LT (background[0], 0x80);
    // white at 40 % over the background
    const auto dim = pixel (180, 50);
    const int expected = background[0] + (255 - background[0]) * 2 / 5;
    EXPECT_NEAR (dim[0], expected, 2);
    EXPECT_NEAR (dim[2], expected, 2);
    // the sliding child sits at its element moved by the offset: 850 - 364 = 486
    EXPECT_EQ (pixel (486 + 30, 220), (Pixel { 0, 255, 0, 255 }));
    EXPECT_EQ (pixel (850 - 182 + 30, 220), background);
    ASSERT_TRUE (onGLThread ([] (auto&) { saveFramebufferPng ("host.png"); }));

    paneOffset = -182.0f;
    frame();
    EXPECT_EQ (pixel (850 - 182 + 30, 220), (Pixel { 0, 255, 0, 255 }));
    EXPECT_EQ (pixel (486 + 30, 220), background);
}

TEST_F (SketchHostGL, TheRingSurroundsTheFocusedChild)
{
    onMessageThread ([this] {
        sketchHost->grabKeyboardFocus();
        sketchHost->setFocusedControl (basicId);
    });
    frame();
    onMessageThread ([this] {
        const auto press = kyr::menus::test::mouseEvent (*sketchHost, { 60.0f, 50.0f });
        sketchHost->mouseDown (press);
        sketchHost->mouseUp (press);
    });
    for (int i = 0; i < 4; ++i)
        frame();
    ASSERT_TRUE (sketchHost->mHasFocus.load());
    EXPECT_EQ (sketch().mFocusChild.load(), 0);
    EXPECT_NE (host->overlay.getFocusedRing(), nullptr);
    // the ring's dashed stroke runs a few pixels above a child's top edge: the most lit pixels of one
    // row there, over the child's width
    const auto ringAbove = [this] (const QMXRect4& b) {
        int most = 0;
        for (int y = static_cast<int> (b.y) - 9; y < static_cast<int> (b.y); ++y)
        {
            int lit = 0;
            for (int x = static_cast<int> (b.x); x < static_cast<int> (b.x + b.width); x += 2)
            {
                const auto p = pixel (x, y);
                lit += p[0] > 0x80 && p[1] > 0x80 ? 1 : 0;
            }
            most = std::max (most, lit);
        }
        return most;
    };
    // and a few pixels right of its right edge, over its height
    const auto ringRight = [this] (const QMXRect4& b) {
        int most = 0;
        for (int x = static_cast<int> (b.x + b.width); x < static_cast<int> (b.x + b.width) + 9; ++x)
        {
            int lit = 0;
            for (int y = static_cast<int> (b.y); y < static_cast<int> (b.y + b.height); y += 2)
            {
                const auto p = pixel (x, y);
                lit += p[0] > 0x80 && p[1] > 0x80 ? 1 : 0;
            }
            most = std::max (most, lit);
        }
        return most;
    };
    EXPECT_GT (ringAbove (basicBounds), 10);
    EXPECT_GT (ringRight (basicBounds), 7);
    EXPECT_EQ (ringAbove (dimmedBounds), 0);
    EXPECT_EQ (pixel (60, 50), (Pixel { 255, 0, 0, 255 }));
    ASSERT_TRUE (onGLThread ([] (auto&) { saveFramebufferPng ("host-ring.png"); }));
    EXPECT_EQ (pixel (60, 50), (Pixel { 255, 0, 0, 255 }));
}

TEST_F (SketchHostGL, TexturesDoubleAtUIScaleTwo)
{
    frame();
    ASSERT_NE (sketchHost->mSketch, nullptr);
    const auto& canvas = *sketch().child (basicId).mBackingCanvas;
    EXPECT_EQ (canvas.getTextureWidth(), 80);
    EXPECT_EQ (canvas.getTextureHeight(), 60);

    sketch().mFrameScale.store (2.0f);
    sketchHost->mRefreshSketch = 1;
    frame();
    const auto& scaled = *sketch().child (basicId).mBackingCanvas;
    EXPECT_EQ (scaled.getTextureWidth(), 160);
    EXPECT_EQ (scaled.getTextureHeight(), 120);
}
} // namespace
