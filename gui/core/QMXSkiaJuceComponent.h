#pragma once
// Components that JUCE paints itself: juce::QMXSkiaJuceComponent keeps an image and a drawing surface
// over its pixels; juce::QMXTempJuceSkiaComponent draws into them with the canvas inside JUCE's paint,
// so its pixels appear even when OpenGL is unusable.

#include "platform/canvas/QMXSurface.h"
#include "signals/QMXSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace juce
{
class QMXSkiaJuceComponent : public Component
{
public:
    // the surface and the image go before the component
    ~QMXSkiaJuceComponent() override;

    std::unique_ptr<kyr::canvas::QMXSurface> surface;
    float pixelScale = 1.0f;
    Image image;
    std::array<int, 2> imageForSize {};
};

class QMXTempJuceSkiaComponent : public QMXSkiaJuceComponent
{
public:
    void mouseDown (const MouseEvent& event) override;
    void enablementChanged() override;
    // draws paintSkia into the kept image (made again when the size or pixel scale changes) and shows it
    void paint (Graphics& g) override;

    // the drawing of derived classes, in component units
    virtual void paintSkia (kyr::canvas::QMXCanvas* canvas);
    virtual void clearHoverState() {}
    virtual bool updateAnimations (bool force);

    QMXSignals::Signal<void()> onEnablementChanged;
};
} // namespace juce
