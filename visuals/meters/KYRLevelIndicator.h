#pragma once
// KYRLevelIndicator: a small triangular marker on the edge of a control's track at the position of a
// value reduced (maximum, mean or minimum) over the last 1.5 s, in windows of 0.125 s. Fed by a meter
// (value and sample count) or directly by its owner. Render thread only.

#include "dsp/MeterData.h"
#include "dsp/QMSketchAudioParams.h"
#include "visuals/KYRSketch.h"
#include "platform/canvas/QMXMaskFilter.h"
#include "visuals/QMXColourPacking.h"

#include <cstdint>
#include <memory>
#include <vector>

class KYRLevelIndicator : public KYRSketch
{
public:
    static constexpr double windowSeconds = 0.125;
    static constexpr unsigned historyLength = 12;

    // Throws std::runtime_error "KYRChecked: value not valid" when the element has no parameter.
    KYRLevelIndicator (int id, const QMSketchAudioParams& params, float initialValue);

    // Feeds one value that covers seconds of audio; returns the reduced value. An infinite value hides
    // the marker and changes nothing else; NaN values are ignored, and so are zero-duration values in
    // mode 1 (their weight would be 0 / 0).
    float addValue (float value, float seconds);

    // Meter callback for a SharedMeterTypes::DataArray<float> (std::bad_cast otherwise): values[0] the
    // value, values[1] the number of samples it covers.
    void onMeterData (const MeterData& data);

    void update (float seconds) override;
    void reset() override;

    // Layer 0's draw operation.
    void draw (QMXCanvas* canvas);

    QMSketchAudioParams mAudioParams;
    float mInitialValue;
    bool mDrawnOnce = false;
    float mMarkerSize = 12.0f;
    QMXColourRGBA mMarkerColour { 128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f };
    // 0: on the track's right edge pointing left (vertical) / any edge but 3 at the bottom (horizontal);
    // other values: at the canvas's left edge (vertical); 3: at the canvas's top edge (horizontal)
    std::int32_t mEdge = 1;
    bool mVertical = true;
    std::int32_t mMode = 0;   // 0 maximum, 1 mean, 2 minimum
    bool mDimmedMarker = false;
    bool mShown = true;
    std::vector<float> mHistory;
    float mAccumulator;
    double mElapsed = 0.0;
    float mValue;
    float mTargetPosition;
    float mPosition;
    float mBaseOpacity = 1.0f;
    float mOpacity = 0.0f;
    float mVisibleFactor = 1.0f;   // 0 while the input is infinite
    float mRelease = 250.0f;       // ms

private:
    unsigned parameterIndex() const;
    float accumulatorStart() const noexcept;
    float positionOf (float value) const;

    // false until the current window takes its first value
    bool mWindowOpen = false;
    // the soft outline's blur, made once
    std::shared_ptr<const kyr::canvas::QMXMaskFilter> mOutlineBlur;
};
