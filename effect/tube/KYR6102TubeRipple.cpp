/*
 * Builds a gain curve around 1 for each block and multiplies it into the channels. setRipple turns
 * the amount into a fade target and a low-pass corner, and processRipple runs oscillator,
 * quadratic, filter and fade in that order. Phase and filter state carry over between blocks, so
 * the curve stays continuous.
 */
#include "effect/tube/KYR6102TubeRipple.h"

#include "dsp/KYRBiquadDesigner.h"
#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>

KYR6102TubeRipple::KYR6102TubeRipple (unsigned maxBlockSize, double sampleRate)
    : mSampleRate (sampleRate),
      mFilter (3, maxBlockSize, sampleRate, true),
      mWork (maxBlockSize),
      mAmount (maxBlockSize, sampleRate)
{
    mAmount.mMinimum = 0.0;
    mAmount.mMaximum = 1.0;
    kyrSetFadeTime (mAmount, 150.0);
    setRipple (0.0, false);
}

void KYR6102TubeRipple::setRipple (double x, bool twoStage)
{
    // y serves as both depth and corner in Hz. Depth reaches 1 once y is 0.75, near x = 0.003;
    // beyond that only the rising corner lets more ripple through, up to about 1880 Hz at x = 1.
    const double X = 100.0 * x;
    const double y = 1.636913902115515e-5 * X * X * X * X + 2.426764552749261 * X;
    mAmount.setTarget (std::clamp (y / 0.75, 0.0, 1.0));

    double corner = std::max (0.75, y);
    const double stages = twoStage ? 1.0 : 0.0;
    if (mCornerSet != 0 && mStagesSet != 0 && corner == mLastCorner && stages == mLastTwoStage)
        return;
    mLastCorner = corner;
    mLastTwoStage = stages;
    mCornerSet = mStagesSet = 1;

    mFilter.clearSections();
    auto& design = mFilter.getDesignBuffer();
    unsigned count = 0;
    if (twoStage)
    {
        corner = std::sqrt (120.0 * corner);
        count = designBiquadSections (design, mSampleRate, corner, 0.0, 0.7071067811865476, 2.0,
                                      kKYRBiquadButterworthLowPass, false);
    }
    else
    {
        count = designBiquadSections (design, mSampleRate, corner, 0.0, 0.7071067811865476, 1.0,
                                      kKYRBiquadButterworthLowPass, false);
    }
    mFilter.addSections (design, count);
    count = designBiquadSections (design, mSampleRate, std::max (960.0, corner), 0.0, 0.7071067811865476, 2.0,
                                  kKYRBiquadButterworthLowPass, false);
    mFilter.addSections (design, count);
}

void KYR6102TubeRipple::processRipple (KYRAudioBuffer<double>& buffer, unsigned n)
{
    mAmount.advance (n);
    // A fade-out keeps processing until its ramp ends; only then is the filter cleared, once, so
    // the next start carries no old state.
    if (mAmount.mCurrent == 0.0 && ! mAmount.isRamping())
    {
        if (mActive != 0)
        {
            mFilter.reset();
            mActive = 0;
        }
        return;
    }
    mActive = 1;

    // phase in cycles, continued from the last sample of the previous block
    double* m = mWork.data;
    const double increment = mMainsHz / mSampleRate;
    double phase = mPhase;
    for (unsigned i = 0; i < n; ++i)
    {
        phase += increment;
        phase -= std::floor (phase);
        m[i] = phase;
    }
    mPhase = phase;

    for (unsigned i = 0; i < n; ++i)
        m[i] = 6.283185307179586 * m[i];
    vKYR_vSin (m, m, n);
    for (unsigned i = 0; i < n; ++i)
    {
        const double s = std::fabs (m[i]);
        // This runs from -1 at s = 0 to about 0.344 at s = 1 and averages zero over a cycle, so
        // heavy smoothing leaves the gain near 1 and the level unchanged.
        m[i] = (-1.056118862289115 * s + 2.4002701415661702) * s - 1.0;
    }

    mFilter.process (m, n);
    mAmount.applyGain (m, n);
    vKYR_vAddScalar (m, 1.0, m, n);
    for (unsigned c = 0; c < buffer.getNumChannels(); ++c)
        vKYR_simd()->vMulInPlace (m, buffer.getWritePointer (c), n);
}

void KYR6102TubeRipple::reset()
{
    mPhase = 0.0;
    mFilter.reset();
    mActive = 0;
}
