#pragma once
// KYR6102BiasStage: the tube and tape models' bias. It adds a DC offset between the asymmetry pair's
// negative and positive values, and provides the gain (+3 dB x bias^2 at full amount) that the model
// applies to its output. Both fade in over 250 ms whenever the owner clears the stage, so a restart
// never steps the offset in.

#include "dsp/KYREasingFloat.h"
#include "vector/KYRArray.h"

#include <cstdint>

class KYR6102BiasStage
{
public:
    KYR6102BiasStage (unsigned maxBlockSize, double sampleRate);
    KYR6102BiasStage (const KYR6102BiasStage&) = delete;
    KYR6102BiasStage& operator= (const KYR6102BiasStage&) = delete;

    // Bias target in [0, 1] (clamped by the ramp).
    void setBias (double bias) { mBiasRamp.setTarget (bias); }
    // Offset at bias 0 and at bias 1.
    void setAsymmetry (double negative, double positive) noexcept;
    // The fade restarts from 0; the bias ramp keeps its value.
    void clear();

    // Advances the ramps by n samples and computes this block's gain and offset. amount is the
    // owner's amount ramp, already advanced for the block.
    void update (const KYREasingFloat<double>& amount, unsigned n);
    // x += lerp(negative, positive, bias) x fade.
    void addBias (double* x, unsigned n) const noexcept;
    // x *= the gain (the single value or the curve).
    void applyGain (double* x, unsigned n) const noexcept;

    bool isRamping() const noexcept { return mRamping; }
    double getGain() const noexcept { return mGain; }
    const double* getGainCurve() const noexcept { return mGainCurve.data; }
    double getOffset() const noexcept { return mOffset; }
    const double* getOffsetCurve() const noexcept { return mOffsetCurve.data; }

    // 10^(3/20): the gain at full bias and full amount.
    static constexpr double kFullBiasGain = 1.412537544622754;

private:
    KYREasingFloat<double> mBiasRamp;
    KYREasingFloat<double> mFadeRamp;
    KYRArray<double> mOffsetCurve;
    KYRArray<double> mExponents;
    double mNegative = 0.0;
    double mPositive = 1.0;
    KYRArray<double> mGainCurve;
    KYRArray<double> mWork;
    bool mRamping = false;
    double mGain = 1.0;
    double mOffset = 0.0;
};
