// A blank control and a control that draws its value text, in a real window: hover markers, the
// keyboard focus ring and a typed entry with its caret, composited by the render pass.

#include "ControlFixture.h"
#include "GLHarness.h"
#include "RenderHost.h"

#include "gui/controls/QMXControlPainter.h"
#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

using glharness::onGLThread;
using glharness::onMessageThread;

namespace
{
// the base painter's drawing, then the value text centred in the value area
class TextPainter : public juce::QMXControl::Painter
{
public:
    using Painter::Painter;
    void paintControl (kyr::canvas::QMXCanvas* canvas, const Data& data) override
    {
        if (data.text == nullptr)
            return;
        const auto& v = record->valueArea;
        data.text->a.draw (*canvas, { v.x, v.y, v.x + v.width, v.y + v.height }, 1.0f);
    }
};

class TextControl : public controltest::DragControl
{
public:
    TextControl (juce::QMXAudioParameter& p, unsigned i)
        : DragControl (p, i, optionsFor (ControlClass::slider, QMXControlRecords::at (i)))
    {
        setPainterObject (std::make_shared<TextPainter> (this, Painter::animatorCount, QMXControlRecords::shared (i), 0.0f));
    }
    void updatePainterData() override
    {
        if (textDirty.exchange (0) != 0)
            updateValueText();
    }
};

using Pixel = std::array<std::uint8_t, 4>;

Pixel pixel (int x, int y)
{
    Pixel p {};
    EXPECT_TRUE (onGLThread ([&] (auto&) { p = glharness::readPixelTopDown (x, y); }));
    return p;
}
} // namespace

TEST (ControlsGL, BlankAndTypingControlsWithHoverMarkersFocusRingAndCaret)
{
    std::unique_ptr<glharness::Host> host;
    std::unique_ptr<controltest::ParameterOwner> owner;
    std::unique_ptr<juce::QMXBlankControl> blank;
    std::unique_ptr<TextControl> typing;
    juce::Component window;
    constexpr int masterMix = 57; // 127 x 31, percent

    ASSERT_TRUE (onMessageThread ([&] {
        host = std::make_unique<glharness::Host>();
        owner = std::make_unique<controltest::ParameterOwner>();
        blank = std::make_unique<juce::QMXBlankControl> ((*owner)[2], 2u);
        typing = std::make_unique<TextControl> ((*owner)[masterMix], static_cast<unsigned> (masterMix));
        blank->setBounds (20, 20, 258, 56);
        typing->setBounds (40, 130, 127, 31);
        typing->setRingShape (0, 0, 127, 31, 3, 0xffffffff);
        for (juce::QMXControl* c : { static_cast<juce::QMXControl*> (blank.get()), static_cast<juce::QMXControl*> (typing.get()) })
        {
            c->setLanguage ({ 0, 1, 1 });
            c->refresh();
            host->editor.addAndMakeVisible (*c);
        }
        host->overlay.toFront (false);
        window.setBounds (0, 0, glharness::W, glharness::H);
        window.addAndMakeVisible (host->editor);
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
        typing->grabKeyboardFocus();
    }));
    // the window takes the focus once X has shown it
    ASSERT_TRUE (testsupport::waitFor ([&] {
        bool focused = false;
        onMessageThread ([&] {
            typing->grabKeyboardFocus();
            focused = juce::Component::getCurrentlyFocusedComponent() == typing.get();
        });
        return focused;
    }, 5000, 20));
    ASSERT_TRUE (onMessageThread ([&] {
        typing->grabKeyboardFocus();
        ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), typing.get());
        // the real key path: JUCE's key listener, the held-key handler, then the control
        EXPECT_TRUE (typing->juce::QMXKeyHandler::keyPressed (juce::KeyPress ('4', 0, '4'), typing.get()));
        EXPECT_TRUE (typing->juce::QMXKeyHandler::keyPressed (juce::KeyPress ('2', 0, '2'), typing.get()));
        EXPECT_EQ (typing->typedText.text, "42");
        blank->mouseEnter (controltest::mouseEvent (*blank, { 10.0f, 10.0f }, juce::ModifierKeys()));
        typing->mouseEnter (controltest::mouseEvent (*typing, { 10.0f, 10.0f }, juce::ModifierKeys()));
    }));

    for (int i = 0; i < 12; ++i)
    {
        ASSERT_TRUE (onMessageThread ([&] {
            blank->updateAnimations (false);
            typing->updateAnimations (false);
        }));
        host->frame();
    }

    EXPECT_EQ (typing->getScaffold()->mFocusState, 1u);
    EXPECT_GT (blank->getPainter()->hoverAlpha, 0.0f);
    // the ring runs 3 units outside the typing control: some of its dashes are lit
    int lit = 0;
    for (int x = 40; x < 167; ++x)
        lit += pixel (x, 127)[0] > 0x80 ? 1 : 0;
    EXPECT_GT (lit, 15);
    // the typed text and its caret are drawn inside the value area
    const auto& data = typing->getPainter()->dataMover.getStaged();
    ASSERT_NE (data.text, nullptr);
    EXPECT_EQ (data.text->a.segments().front().text(), "42");
    EXPECT_EQ (data.text->a.segments().back().text(), "|");
    int textPixels = 0;
    for (int y = 130; y < 161; ++y)
        for (int x = 40; x < 167; ++x)
            textPixels += pixel (x, y)[0] > 0xc0 ? 1 : 0;
    EXPECT_GT (textPixels, 10);

    ASSERT_TRUE (onGLThread ([] (auto&) { glharness::saveFramebufferPng ("gl_controls.png"); }));
    glharness::saveScreenshot ("gl_controls_screen.png");

    // Return commits 42 % and the keyboard gesture closes
    ASSERT_TRUE (onMessageThread ([&] { typing->juce::QMXKeyHandler::keyPressed (juce::KeyPress (juce::KeyPress::returnKey), typing.get()); }));
    EXPECT_FLOAT_EQ (owner->plain (masterMix), 42.0f);
    EXPECT_FALSE ((*owner)[masterMix].isGestureActive());

    host->releaseGPU();
    ASSERT_TRUE (onMessageThread ([&] {
        window.removeFromDesktop();
        window.removeChildComponent (&host->editor);
        blank.reset();
        typing.reset();
        host.reset();
        owner.reset();
    }));
}
