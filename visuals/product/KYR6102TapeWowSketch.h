#pragma once
// KYR6102TapeWowSketch: the oscilloscope of the tape stage's wow LFO. The values the effect delivers
// per block (meter 13) go into a mirrored ring; each frame the newest part of the ring, from the last
// downward zero crossing on, is resampled onto the view's columns and drawn as a smooth trace over a
// dashed centre line, scaled to the recent peak.

#include "dsp/MeterData.h"
#include "platform/canvas/QMXPath.h"
#include "vector/KYRArray.h"
#include "visuals/KYRSketch.h"
#include "visuals/product/KYRRealtimeCircBuffer.h"
#include "visuals/response/KYRSmoothCurve.h"

#include <cstdint>
#include <vector>

class KYR6102TapeWowSketch : public KYRSketch
{
public:
    // Values delivered over 2.05 sweep lengths of 240 fit the ring.
    static constexpr unsigned ringCapacity = 720;
    static constexpr unsigned peakWindow = 240;
    // one sweep across the view
    static constexpr int sweepLength = 492;

    KYR6102TapeWowSketch();

    // Meter callback: a SharedMeterTypes::DataArray<float> (std::bad_cast for any other payload).
    void onMeterData (const MeterData& data);

    void update (float dt) override;
    void reset() override;

    std::uint32_t mNumPoints;
    float mLastValue = 0.0f;
    KYRArray<float> mX;
    KYRArray<float> mY;
    KYRArray<float> mValues;
    std::vector<kyr::canvas::QMXPoint> mPoints;
    KYRRealtimeCircBufferContiguous<float> mRing { ringCapacity };
    std::int32_t mSinceCrossing = 0;
    std::int32_t mSinceTrigger = 0;
    float mPeak = 0.5f;
    float mScale;
    std::uint32_t mTraceLength = 0;
    // Signed: the per-frame decrement must stop at 0, not wrap.
    std::int32_t mHoldBack = 0;
    kyr::canvas::QMXPath mTracePath;
    KYRSmoothCurveRows mCurveScratch;

private:
    void draw (QMXCanvas* canvas);
    void resample();
};
