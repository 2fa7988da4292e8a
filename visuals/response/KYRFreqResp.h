#pragma once
// KYRFreqResp: one response curve of a frequency-response display. The product sketch evaluates the
// section's response at this curve's frequencies and hands the levels in; the curve maps them onto the
// display's decibel axis, smooths them with a short triangular kernel and strokes them as a polyline.
// Render thread only.

#include "vector/KYRArray.h"
#include "vector/KYRChecked.h"
#include "vector/KYRRange.h"
#include "visuals/KYRSketch.h"
#include "visuals/QMXColourPacking.h"

#include <cstdint>

class KYRFreqResp : public KYRSketch
{
public:
    // pointsPerPixel sets the point count (|ppp| x width + 1) and the smoothing; 0 or below smooths nothing.
    KYRFreqResp (int id, KYRRange<float> frequencyRange, float pointsPerPixel);
    ~KYRFreqResp() override;

    // decibels holds mNumPoints levels, index-aligned with mFrequencies. Allocates only the path.
    void setResponse (const float* decibels);

    // the colour the curve is stroked with in the current appearance, as ARGB
    std::uint32_t strokeColour() const noexcept;

    // invalid until the first response
    KYRChecked<kyr::canvas::QMXPath> mCurve;
    std::uint32_t mNumPoints;
    QMXColourRGBA mNormalColour;
    QMXColourRGBA mDarkColour;
    KYRRange<float> mDecibelRange { -12.0f, 12.0f };
    float mStrokeWidth = 2.0f;
    KYRArray<float> mXPositions;
    // evaluation points of the response in Hz
    KYRArray<float> mFrequencies;
    KYRArray<float> mPadded;
    KYRArray<float> mPathX;
    // pixel y of the last response
    KYRArray<float> mYValues;
    // scratch the product sketch fills from mYValues (heights above the bottom edge)
    KYRArray<float> mHeights;
    std::uint32_t mPathPointCount = 0;
    KYRArray<float> mKernel;
    std::uint32_t mTaps = 1;
    // 1: no smoothing
    std::uint32_t mHalfWidth = 1;

private:
    void paintCurve (QMXCanvas* canvas);
};
