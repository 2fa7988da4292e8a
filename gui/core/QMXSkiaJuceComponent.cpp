/*
 * Paints through an image kept between paints: paint remakes image and surface when the size or
 * pixel scale changes, clears the pixels, lets paintSkia draw, then shows the image through JUCE's
 * Graphics. The surface draws into the image's pixels, so it is dropped before the image wherever
 * both go.
 */
#include "gui/core/QMXSkiaJuceComponent.h"

#include "gui/core/QMXComponent.h"
#include "gui/core/QMXDrawWithSkia.h"

#include <cmath>

namespace juce
{
QMXSkiaJuceComponent::~QMXSkiaJuceComponent()
{
    surface.reset();
    image = Image();
}

void QMXTempJuceSkiaComponent::mouseDown (const MouseEvent& event) { QMXComponentBehaviour::forwardMouseDown (*this, event); }

void QMXTempJuceSkiaComponent::enablementChanged() { QMXComponentBehaviour::applyEnablement (*this, onEnablementChanged); }

void QMXTempJuceSkiaComponent::paintSkia (kyr::canvas::QMXCanvas*) {}

bool QMXTempJuceSkiaComponent::updateAnimations (bool) { return false; }

void QMXTempJuceSkiaComponent::paint (Graphics& g)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int width = getWidth();
    const int height = getHeight();
    if (width != imageForSize[0] || height != imageForSize[1] || ! image.isValid() || s != pixelScale)
    {
        imageForSize = { width, height };
        surface.reset();
        image = Image();
        if (width <= 0 || height <= 0)
        {
            pixelScale = 1.0f;
            return;
        }
        pixelScale = s;
        // Rounding up keeps the last partial pixel: 101 units at scale 1.5 give 151.5, so 152
        // pixels.
        image = QMXSkiaImage::makeImage (static_cast<int> (std::ceil (static_cast<float> (width) * s)),
                                         static_cast<int> (std::ceil (static_cast<float> (height) * s)), false);
        surface = QMXSkiaImage::makeSurface (image);
        if (surface != nullptr)
            surface->getCanvas()->scale (s, s);
    }

    auto* canvas = surface != nullptr ? surface->getCanvas() : nullptr;
    if (canvas == nullptr)
        return;
    const int saveCount = canvas->save();
    // With src, colour 0 replaces the old pixels; blended over them it would leave the last frame
    // visible.
    canvas->drawColor (0, kyr::canvas::QMXBlendMode::src);
    paintSkia (canvas);
    // Undoes transforms and clips that paintSkia left behind, so the scale set once at creation
    // still holds for the next paint.
    canvas->restoreToCount (saveCount);
    QMXSkiaImage::show (g, image, 0.0f, 0.0f, pixelScale);
}
} // namespace juce
