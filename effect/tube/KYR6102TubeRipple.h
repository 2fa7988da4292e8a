#pragma once
// KYR6102TubeRipple: mains ripple of the tube stage. A full-wave rectified mains sine, shaped by a
// quadratic and smoothed by a one- or two-stage low-pass, modulates the tube output's amplitude at
// twice the mains frequency; its depth follows the ripple amount over 150 ms.

#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRBiquad.h"
#include "dsp/KYREasingFloat.h"
#include "vector/KYRArray.h"

#include <cstdint>

class KYR6102TubeRipple
{
public:
    KYR6102TubeRipple (unsigned maxBlockSize, double sampleRate);
    KYR6102TubeRipple (const KYR6102TubeRipple&) = delete;
    KYR6102TubeRipple& operator= (const KYR6102TubeRipple&) = delete;

    // x: ripple amount 0..1 (already scaled by the tube amount and mix); twoStage: the "II Stage"
    // smoothing. An unchanged corner and stage count keep the running filter.
    void setRipple (double x, bool twoStage);
    void setMainsFrequency (double hz) noexcept { mMainsHz = hz; }

    // Multiplies every channel by the ripple gain curve; leaves the buffer alone at amount 0.
    void processRipple (KYRAudioBuffer<double>& buffer, unsigned n);

    // Phase 0, filter state cleared, inactive.
    void reset();

    bool isActive() const noexcept { return mActive != 0; }
    double getPhase() const noexcept { return mPhase; }
    double getCorner() const noexcept { return mLastCorner; }
    const KYRBiquad<double>& getFilter() const noexcept { return mFilter; }
    const KYREasingFloat<double>& getAmountRamp() const noexcept { return mAmount; }

private:
    double mSampleRate;
    double mPhase = 0.0;
    double mMainsHz = 60.0;
    KYRBiquad<double> mFilter;
    KYRArray<double> mWork;
    KYREasingFloat<double> mAmount;
    double mLastCorner = 0.0;
    double mLastTwoStage = 0.0;
    uint8_t mCornerSet = 0;
    uint8_t mStagesSet = 0;
    uint8_t mActive = 0;
};
