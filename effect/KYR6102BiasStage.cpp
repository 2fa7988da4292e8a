/*
 * Computes a bias-dependent DC offset and gain once per block, then lets the owner add and
 * multiply them into its signal. update() must run first, with the same n, because addBias() and
 * applyGain() only use the results it left behind. While a ramp moves, those results are
 * per-sample curves; once all of them rest, they are two plain numbers, and an offset of 0 or a
 * gain of 1 costs no pass over the samples.
 */
#include "effect/KYR6102BiasStage.h"

#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>

namespace
{
// A full 0-to-1 move of either ramp takes 250 ms.
constexpr double kRampMs = 250.0;

void configure (KYREasingFloat<double>& ramp)
{
    kyrSetFadeTime (ramp, kRampMs);
    ramp.mMinimum = 0.0;
    ramp.mMaximum = 1.0;
}
} // namespace

KYR6102BiasStage::KYR6102BiasStage (unsigned maxBlockSize, double sampleRate)
    : mBiasRamp (maxBlockSize, sampleRate),
      mFadeRamp (maxBlockSize, sampleRate),
      mOffsetCurve (maxBlockSize),
      mExponents (maxBlockSize),
      mGainCurve (maxBlockSize),
      mWork (maxBlockSize)
{
    configure (mBiasRamp);
    configure (mFadeRamp);
    mBiasRamp.jumpTo (0.0);
    clear();
}

void KYR6102BiasStage::setAsymmetry (double negative, double positive) noexcept
{
    mNegative = negative;
    mPositive = positive;
}

void KYR6102BiasStage::clear()
{
    mFadeRamp.jumpTo (0.0);
    mFadeRamp.setTarget (1.0);
}

void KYR6102BiasStage::update (const KYREasingFloat<double>& amount, unsigned n)
{
    // An empty block keeps the last results; the curve branch would otherwise read index n - 1
    // below zero.
    if (n == 0)
        return;
    mBiasRamp.advance (n);
    mFadeRamp.advance (n);

    const bool moving = mBiasRamp.isRamping() || amount.isRamping() || mFadeRamp.isRamping();
    const double span = mPositive - mNegative;
    if (! moving)
    {
        mRamping = false;
        const double bias = mBiasRamp.mOutput;
        // At rest the fade is 1, so it drops out of the exponent: bias 0.5 at full amount gives
        // 0.25, a quarter of the 3 dB.
        mGain = std::pow (kFullBiasGain, bias * bias * std::min (amount.mOutput, 1.0));
        mOffset = (mNegative + span * bias) * mFadeRamp.mOutput;
        return;
    }

    mRamping = true;
    const double* bias = mBiasRamp.mValues.data;
    const double* fade = mFadeRamp.mValues.data;
    const double* a = amount.mValues.data;
    double* faded = mWork.data;
    double* e = mExponents.data;
    double* offset = mOffsetCurve.data;
    for (unsigned i = 0; i < n; ++i)
    {
        faded[i] = bias[i] * fade[i];
        e[i] = faded[i] * faded[i] * std::min (a[i], 1.0);
        offset[i] = (mNegative + span * bias[i]) * fade[i];
    }
    vKYR_vPowBase (kFullBiasGain, e, mGainCurve.data, n);
    // The last sample stands for the block, so the single-value getters stay current during a
    // ramp.
    mGain = mGainCurve.data[n - 1];
    mOffset = offset[n - 1];
}

void KYR6102BiasStage::addBias (double* x, unsigned n) const noexcept
{
    if (mRamping)
    {
        vKYR_simd()->vAddInPlace (mOffsetCurve.data, x, n);
        return;
    }
    if (mOffset != 0.0)
        vKYR_vAddScalar (x, mOffset, x, n);
}

void KYR6102BiasStage::applyGain (double* x, unsigned n) const noexcept
{
    if (mRamping)
    {
        vKYR_simd()->vMulInPlace (mGainCurve.data, x, n);
        return;
    }
    if (mGain != 1.0)
        vKYR_vMulScalar (x, mGain, x, n);
}
