#pragma once
// juce::QMXFocusRingParent: the one overlay per editor that follows JUCE's keyboard focus, sits over the
// focused control and draws its ring as a moving dashed outline on the render thread.

#include "gui/core/KYRAtomicSharedPtr.h"
#include "gui/core/QMXComponent.h"
#include "gui/core/QMXFocusRing.h"

#include <optional>

namespace juce
{
class QMXFocusRingParent : public QMXComponent
{
public:
    // the overlay's margin around the focused component
    static constexpr int margin = 8;

    class Painter : public QMXSkiaComponent::PainterBase
    {
    public:
        explicit Painter (Scaffold* owner) : scaffold (owner) {}
        void paint (kyr::canvas::QMXCanvas* canvas) override;

        Scaffold* scaffold;
        float dashPhase = 0.0f;
        QMXFocusRing::Data ring;
    };

    QMXFocusRingParent();

    // message thread, every editor tick, with the focused component inside the editor or null
    void updateFocusRing (Component* focused);
    bool updateAnimations (bool force) override;
    // render thread, during the render pass: hands a changed description to the painter
    void setRing (const QMXFocusRing::Data& ring);

    std::shared_ptr<QMXFocusRing::Data> getFocusedRing() const { return focusedRing.load(); }

    // moves the dash phase one step and strokes the ring at the offset (render thread)
    static void drawRing (kyr::canvas::QMXCanvas& canvas, const QMXFocusRing::Data& ring, float& dashPhase, float ox, float oy);
    // the outline the ring is stroked along
    static kyr::canvas::QMXPath ringPath (const QMXFocusRing::Data& ring, float ox, float oy);
    // the factor that fits a whole number of dash periods into the length; none when the ring is drawn
    // solid because it is shorter than half a period
    static std::optional<float> dashScale (float length, float dash, float gap);

    std::uint8_t ringChanged = 0;
    KYRAtomicSharedPtr<QMXFocusRing::Data> focusedRing;
    QMXFocusRing::Data lastRing;
    std::shared_ptr<Painter> painter;

private:
    // the focused control's data the overlay last saw (message thread)
    std::shared_ptr<QMXFocusRing::Data> mPreviousRing;
};
} // namespace juce
