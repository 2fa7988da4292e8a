#pragma once
// KYRFreqRespBackground: the grid of a frequency-response display: frequency labels with decade lines,
// the decibel scale at the right edge with its ticks and labels, and the dashed 0 dB line. The scale
// lights up (eased over half a second) while the pointer is over the band controls' scale strip.
// Render thread only.

#include "gui/core/QMXAnimator.h"
#include "vector/KYRRange.h"
#include "visuals/KYRSketch.h"

#include <cstdint>
#include <string_view>

class KYRFreqRespBackground : public KYRSketch
{
public:
    KYRFreqRespBackground (int id, KYRRange<float> frequencyRange);
    ~KYRFreqRespBackground() override;

    // D: the scale runs from -D to +D; a change repaints. A range of 0 (or below) draws no scale.
    void setDecibelRange (float decibelRange);
    // a change starts the highlight animation
    void setActive (bool active);
    // repaints every frame while the highlight animates
    void update (float dt) override;

    // One line in the numbers font: x by alignment (0 left, 2 right, else centred) from the measured
    // width, baseline at the rectangle's vertical centre plus half the cap height.
    static void drawLabel (QMXCanvas* canvas, const kyr::canvas::QMXRect& rect, std::string_view utf8, float size,
                           std::uint32_t colour, int alignment);

    // the step between scale levels for a range of D dB: 6, 3 or 1.5
    static float scaleStep (float decibelRange) noexcept;

    QMXAnimator& animator() noexcept { return mAnimator[0]; }

    KYRRange<float> mFrequencyRange;
    float mDecibelRange = 0.0f;
    std::uint8_t mActive = 0;
    // 0..1, eased towards mActive
    float mHighlightLevel = 0.0f;
    QMXAnimatorSet mAnimator { 1 };

private:
    void paintGrid (QMXCanvas* canvas);
    void advanceHighlight() noexcept;
};
