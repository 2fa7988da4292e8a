/*
 * Checks what a control's painter computes and draws, without opening a window. Some tests build a
 * painter directly, stage values through its dataMover, and then paint onto an off-screen surface
 * or query the painter's own functions and fields. The others go through a DragControl, whose
 * mouse, typing and text handlers stage the same data for the painter it owns. Each write handle
 * sits in its own braces, so it is gone before the data is painted or read.
 */
#include "ControlFixture.h"

#include "gui/controls/QMXControlPainter.h"
#include "platform/canvas/QMXSurface.h"

#include <gtest/gtest.h>

using namespace controltest;
using juce::QMXControl;
using Painter = juce::QMXControl::Painter;

namespace
{
// Indexes the record table and the ParameterOwner alike, so a painter and a control built with it
// describe the same parameter.
constexpr int tubeAmount = 2;

// fills the whole control opaque white, so the layer's opacity shows in the pixels
class FillingPainter : public Painter
{
public:
    using Painter::Painter;
    void paintControl (kyr::canvas::QMXCanvas* canvas, const Data&) override
    {
        canvas->drawRect ({ 0.0f, 0.0f, 400.0f, 400.0f }, kyr::canvas::QMXPaint (0xffffffffu));
    }
};

struct Painters : ::testing::Test
{
    // Declared before owner so that JUCE is up before the parameters are created and shuts down
    // after they are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    ParameterOwner owner;

    // Makes a new surface for each call, so alpha from an earlier paint cannot add to this one.
    // The pixel's top eight bits are its alpha: 0xffffffff >> 24 is 255.
    std::uint8_t alphaAfterPaint (Painter& painter, int x, int y)
    {
        auto surface = kyr::canvas::QMXSurface::make (300, 300);
        painter.paint (surface->getCanvas());
        return static_cast<std::uint8_t> (surface->getPixel (x, y) >> 24);
    }
};
} // namespace

TEST_F (Painters, InactiveDrawsAt40PercentAndTheTapFlashHalvesIt)
{
    FillingPainter painter (nullptr, Painter::animatorCount, QMXControlRecords::shared (tubeAmount), 0.5f);
    EXPECT_EQ (alphaAfterPaint (painter, 150, 40), 255);
    {
        auto w = painter.dataMover.write();
        w->inactive = 1.0f;
    }
    // Inactive at 1.0 leaves 40 percent: 0.4 x 255 = 102, with one step allowed for rounding.
    EXPECT_NEAR (alphaAfterPaint (painter, 150, 40), 102, 1);
    EXPECT_FLOAT_EQ (painter.layerOpacity (painter.dataMover.getStaged()), 0.4f);

    // the flash dips to half at a quarter of its run (sin (sqrt (0.25) x pi) = 1)
    auto& flash = painter.animators[Painter::tapFlash];
    flash.running.store (1);
    flash.progress.store (0.25f);
    // The two factors multiply: 0.4 for inactive times 0.5 at the bottom of the dip gives 0.2. At
    // progress 1 the sine is back at 0, so 0.4 remains even though running is still set.
    EXPECT_FLOAT_EQ (painter.layerOpacity (painter.dataMover.getStaged()), 0.2f);
    flash.progress.store (1.0f);
    EXPECT_FLOAT_EQ (painter.layerOpacity (painter.dataMover.getStaged()), 0.4f);
}

TEST_F (Painters, LockFrameIsWhiteOnABrightAccentAndGreyOtherwise)
{
    EXPECT_EQ (Painter::lockFrameColour (QMXColour3::fromArgb (0xffffffff)), 0x73ffffffu);
    // Lightness is the mean of the largest and smallest channel, (1.0 + 0.6) / 2 = 0.8, so the
    // limit itself counts as bright. The next colour has (210 + 45) / 2 / 255 = 0.5 and gets grey.
    EXPECT_EQ (Painter::lockFrameColour ({ 1.0f, 0.6f, 1.0f }), 0x73ffffffu); // lightness exactly 0.8
    EXPECT_EQ (Painter::lockFrameColour (QMXColour3::fromArgb (0xffd22d72)), 0x73808080u);

    // drawn only when lockable and locked, along the edges of the control
    Painter painter (nullptr, Painter::animatorCount, QMXControlRecords::shared (0), 1.0f);
    auto surface = kyr::canvas::QMXSurface::make (60, 60);
    {
        auto w = painter.dataMover.write();
        w->locked = 1;
    }
    painter.paint (surface->getCanvas());
    EXPECT_FALSE (painter.lockFrameBuilt);
    {
        // Sets lockable alone. The frame then appears because locked is still 1 from the previous
        // write, so a write must start from the values staged before it.
        auto w = painter.dataMover.write();
        w->lockable = 1;
    }
    painter.paint (surface->getCanvas());
    EXPECT_TRUE (painter.lockFrameBuilt);
    EXPECT_FALSE (painter.lockFrame.isEmpty());
    const auto b = painter.lockFrame.getBounds();
    EXPECT_FLOAT_EQ (b.left, 0.0f);
    EXPECT_FLOAT_EQ (b.right, 52.0f); // the master switch is 52 x 52
}

TEST_F (Painters, ASketchFramesOnlyTheFirstParameterOfItsElement)
{
    // the ladder filter display lists 27 first
    EXPECT_FALSE (Painter::buildLockFrame (QMXControlRecords::at (27)).isEmpty());
    EXPECT_TRUE (Painter::buildLockFrame (QMXControlRecords::at (25)).isEmpty());
    // A copy, so the shared record keeps its element. An unknown element must throw rather than
    // give the empty frame that a later parameter gets.
    auto missing = QMXControlRecords::at (27);
    missing.sketchElement = 99;
    EXPECT_THROW (Painter::buildLockFrame (missing), std::out_of_range);
}

TEST_F (Painters, AThemeChangeRebuildsTheDrawingListsOnce)
{
    Painter painter (nullptr, Painter::animatorCount, QMXControlRecords::shared (tubeAmount), 0.5f);
    Painter::Data data;
    data.theme = 0;
    EXPECT_TRUE (painter.updateLabels (data));
    EXPECT_FALSE (painter.updateLabels (data));
    data.theme = 1;
    EXPECT_TRUE (painter.updateLabels (data));
    EXPECT_FALSE (painter.updateLabels (data));
    EXPECT_FALSE (painter.updateLabels (data));
    // Five calls so far but two builds: one for the first theme and one for the change.
    EXPECT_EQ (painter.labelBuilds, 2);
    data.hoverMarkers = 0;
    EXPECT_TRUE (painter.updateLabels (data));
}

TEST_F (Painters, WithHoverMarkersOffEnteringChangesNothing)
{
    const auto& r = QMXControlRecords::at (tubeAmount);
    DragControl c (owner[tubeAmount], tubeAmount, QMXControl::optionsFor (QMXControl::ControlClass::slider, r));
    auto& painter = *c.getPainter();
    c.setLanguage ({ 0, 0, 0 });
    c.updateAnimations (true);
    // Cleared after the animation pass, so a nonzero value later could come from mouseEnter alone.
    c.needsRepaint.store (0);
    c.mouseEnter (mouseEvent (c, {}, juce::ModifierKeys()));
    EXPECT_EQ (painter.dataMover.getStaged().hovered, 0);
    EXPECT_EQ (painter.animators[Painter::hoverMarkers].running.load(), 0);
    EXPECT_EQ (c.needsRepaint.load(), 0);

    c.setLanguage ({ 0, 0, 1 });
    c.mouseEnter (mouseEvent (c, {}, juce::ModifierKeys()));
    EXPECT_EQ (painter.dataMover.getStaged().hovered, 1);
    EXPECT_EQ (painter.animators[Painter::hoverMarkers].running.load(), 1);
    // the brackets fade in from nothing over the hover animator
    auto surface = kyr::canvas::QMXSurface::make (300, 80);
    painter.paint (surface->getCanvas());
    EXPECT_GT (painter.hoverAlpha, 0.0f);
    EXPECT_LT (painter.hoverAlpha, 1.0f);
}

TEST_F (Painters, ValueTextIsHandedOverWithACaretWhileTyping)
{
    const auto& r = QMXControlRecords::at (tubeAmount);
    DragControl c (owner[tubeAmount], tubeAmount, QMXControl::optionsFor (QMXControl::ControlClass::slider, r));
    auto& painter = *c.getPainter();
    c.updateValueText();
    const auto* data = &painter.takeData();
    ASSERT_NE (data->text, nullptr);
    ASSERT_FALSE (data->text->a.segments().empty());
    EXPECT_EQ (data->text->a.segments()[0].text(), "100");

    c.handleTypedCharacter ('4');
    c.updateValueText();
    data = &painter.takeData();
    const auto& typed = data->text->a.segments();
    ASSERT_GE (typed.size(), 2u);
    EXPECT_EQ (typed.front().text(), "4");
    EXPECT_EQ (typed.back().text(), "|");
    EXPECT_EQ (typed.back().style().colour >> 24, 0xffu); // the caret starts visible

    // the caret blinks: 33 rebuilds visible, then hidden, one cycle every 66 rebuilds
    int hidden = 0;
    // Covers one whole cycle, so about half the rebuilds are hidden whatever the phase at the
    // start. A hidden caret stays as the last segment with alpha 0.
    for (int i = 0; i < 66; ++i)
    {
        c.updateValueText();
        hidden += (painter.takeData().text->a.segments().back().style().colour >> 24) == 0 ? 1 : 0;
    }
    EXPECT_NEAR (hidden, 33, 1);
}
