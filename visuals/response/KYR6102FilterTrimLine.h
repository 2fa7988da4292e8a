#pragma once
// KYR6102FilterTrimLine: the trim level of a filter section drawn across its response display, joined
// by an elbow to the trim control's value at the display's right edge. Shown while the trim is not
// 0 dB or while the trim control has keyboard focus. Render thread only.

#include "visuals/KYRSketch.h"

#include <cstdint>

class KYR6102FilterTrimLine : public KYRSketch
{
public:
    KYR6102FilterTrimLine (int id, unsigned parameterIndex);
    ~KYR6102FilterTrimLine() override;

    // the display's decibel axis runs from -R to +R; a change repaints
    void setDecibelRange (float decibelRange);
    // the trim's plain value in dB; force repaints an unchanged value (a focus change shows or hides it)
    void setValue (float plainDecibels, bool force);

    std::uint32_t mParameterIndex;
    float mDecibelRange = 1.0f;
    float mValue = 0.0f;

private:
    void paintLine (QMXCanvas* canvas);
};
