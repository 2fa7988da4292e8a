/*
 * Paints the title bar in layers, from a blurred shadow through an opaque bar to the title, with
 * the width and colours taken from the scaffold.
 */
#include "editor/browser/QMXPresetToolbar.h"

#include "gui/text/QMXTextLine.h"
#include "platform/canvas/QMXMaskFilter.h"

namespace juce
{
QMXPresetToolbar::QMXPresetToolbar()
{
    setInterceptsMouseClicks (false, false);
    mPainter = std::make_shared<Painter> (scaffold);
    setPainter (mPainter);
}

QMXPresetToolbar::Painter::Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold) : QMXScaffoldPainter (scaffold) {}

void QMXPresetToolbar::Painter::paint (kyr::canvas::QMXCanvas* canvas)
{
    const auto scaffold = lockScaffold();
    if (canvas == nullptr || scaffold == nullptr)
        return;
    using namespace kyr::canvas;
    const float w = static_cast<float> (scaffold->mBounds[2]);
    const float bar = static_cast<float> (barHeight);

    QMXPaint shadow (0xbf000000u);
    shadow.setMaskFilter (QMXMaskFilter::makeBlur (QMXBlurStyle::normal, QMXMaskFilter::radiusToSigma (5.0f)));
    // With a bar height of 24 the rectangle runs from y = 2 to 2 + 22 = 24, the bar's lower edge,
    // so only the blur shows beneath the bar.
    canvas->drawRect (QMXRect::makeXYWH (2.0f, 2.0f, w - 2.0f, bar - 2.0f), shadow);

    // The colour's own alpha is replaced by 255, otherwise the shadow could show through the bar.
    QMXPaint fill ((scaffold->getColour (0x3000009) & 0x00ffffffu) | 0xff000000u);
    canvas->drawRect (QMXRect::makeXYWH (0.0f, 0.0f, w, bar), fill);

    QMXTextLine::drawText (*canvas, QMXRect::makeXYWH (0.0f, 0.0f, w, bar), "Presets",
                           QMXTextStyle (2, 15.0f, scaffold->getColour (0x3000005), 1, 0xff111111u, 0.0f), 1);
}
} // namespace juce
