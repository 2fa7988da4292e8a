#pragma once
// KYRLevelMeter: a bar (vertical or horizontal, optionally with rounded ends) or an arc beside a
// parameter control whose length follows the smoothed peak level of an audio meter, with a clip flash
// and an opacity fade. Render thread only; the fields are public settings the owner sets after
// construction.

#include "dsp/MeterData.h"
#include "visuals/KYRSketch.h"
#include "visuals/QMXColourPacking.h"

#include <cstdint>
#include <functional>

class KYRLevelMeter : public KYRSketch
{
public:
    // Every value selects the one colour set below.
    enum class ColorPreset : std::int32_t
    {
        standard = 0
    };

    // The element must carry a parameter (its control's track is where the bar goes).
    KYRLevelMeter (int id, ColorPreset preset);

    // Meter callback for a SharedMeterTypes::KYRAudioBufferMeter<float> (std::bad_cast otherwise): the
    // block's peak (in dB when mInDb), clamped to the scale. Non-finite samples count as 0. Returns the
    // message's sample count.
    unsigned onMeterData (const MeterData& data);

    void update (float seconds) override;
    void reset() override;

    void setMapping (std::function<float (float)> mapping);
    // the colour of the next draw, opacity applied
    QMXColourRGBA currentColour() const noexcept;

    // Layer 0's draw operation.
    void draw (QMXCanvas* canvas);

    float mScaleMinimum = 0.0f;
    float mScaleMaximum = 1.0f;
    bool mClampFraction = true;
    bool mClipFlash = true;
    bool mBallistics = true;
    bool mRawFraction = false;
    bool mInDb = true;
    std::int32_t mShape = 0;      // 0 vertical bar, 1 horizontal bar, 2 arc
    std::int32_t mInverted = 0;   // fill from the opposite end (gain reduction)
    std::int32_t mCapStyle = 0;   // 1 rounded ends
    float mThickness = 8.0f;
    float mOffsetX = 0.0f;        // to the right
    float mOffsetY = 0.0f;        // upwards
    float mTargetLevel = 0.0f;
    float mCurrentLevel = 0.0f;
    float mClipAmount = 0.0f;
    float mFraction = 0.0f;
    float mOpacityTarget = 1.0f;
    float mOpacity = 1.0f;
    QMXColourRGBA mLowColour { 0.0f, 0.0f, 0.0f, 0.5f };
    QMXColourRGBA mHighColour { 0.0f, 0.0f, 0.0f, 0.5f };
    QMXColourRGBA mClipColour { 1.0f, 0.0f, 0.0f, 0.5f };
    QMXColourRGBA mDarkLowColour { 1.0f, 1.0f, 1.0f, 0.5f };
    QMXColourRGBA mDarkHighColour { 1.0f, 1.0f, 1.0f, 0.5f };
    QMXColourRGBA mDarkClipColour { 1.0f, 0.5f, 0.5f, 0.6f };
    std::function<float (float)> mMapping;
    float mAttack = 10.0f;    // ms
    float mRelease = 250.0f;  // ms
};
