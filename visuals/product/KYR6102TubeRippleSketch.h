#pragma once
// KYR6102TubeRippleSketch: two periods of the tube stage's full-wave rectified mains ripple, shaped and
// smoothed the way the ripple amount (57) and the ripple filter switch (59) set it. It is not fed by
// meter data: the product sketch recomputes it when one of the two parameters changes.

#include "vector/KYRArray.h"
#include "visuals/KYRSketch.h"

#include <cstdint>
#include <vector>

class KYR6102TubeRippleSketch : public KYRSketch
{
public:
    KYR6102TubeRippleSketch();

    // amount 0..1 (parameter 57 × 0.01); secondOrder: parameter 59 on
    void setRipple (float amount, bool secondOrder);

    std::uint32_t mNumPoints;
    // points per second: the view spans 1/30 s
    float mDisplayRate;
    float mCorner = 1.0f;
    bool mSecondOrder = false;
    float mDepth = 1.0f;
    KYRArray<float> mPhases;
    KYRArray<float> mX;
    KYRArray<float> mRaw;
    KYRArray<float> mSmoothed;

private:
    void draw (QMXCanvas* canvas);

    std::vector<kyr::canvas::QMXPoint> mPolyline;
};
