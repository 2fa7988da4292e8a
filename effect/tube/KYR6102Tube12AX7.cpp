/*
 * Runs the audio through a triode transfer table in two bands and adds the result to an input that
 * fades out as the drive rises. setStrength sets the targets of the drive, mix and level ramps;
 * process advances them, updates the bias from the drive and works out what the bias alone makes
 * of silence. That offset takes the same filter, scaling and table as the audio, and is subtracted
 * from it after the shaping.
 */
#include "effect/tube/KYR6102Tube12AX7.h"

#include "data/tube/KYRTubeModelData.h"
#include "dsp/KYRBiquadDesigner.h"
#include "effect/tube/KYR6102TubeLookup.h"
#include "effect/tube/KYR6102TubeOffset.h"
#include "effect/tube/KYR6102TubeOversampledShaper.h"
#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>

namespace
{
// drive and mix: a full 0-to-1 change in 150 ms
constexpr double kRampMs = 150.0;

void designPreEq (KYRBiquadM<double>& eq)
{
    eq.clearSections();
    eq.addFilter (175.0, -12.0, 0.5, 2.0, kKYRBiquadLowShelf);
    eq.addFilter (4000.0, -15.0, 0.5, 2.0, kKYRBiquadHighShelf);
}

void jumpOrRamp (KYREasingFloat<double>& ramp, double target, bool ramped)
{
    if (ramped)
        ramp.setTarget (target);
    else
        ramp.jumpTo (target);
}

// False only for a ramp at rest on exactly 1, where applying the gain would change nothing.
bool movesOrScales (const KYREasingFloat<double>& ramp) { return ramp.isRamping() || ramp.mOutput != 1.0; }
} // namespace

// thd is held by reference and both shapers by plain pointer, so they must outlive this object.
// Give both shapers or neither: the float table that lookupOversampled reads is filled only when
// shaper is set.
KYR6102Tube12AX7::KYR6102Tube12AX7 (unsigned maxBlockSize, double sampleRate, unsigned numChannels,
                                    KYR6125DSP::THD& thd, KYR6102TubeOversampledShaper* shaper,
                                    KYR6102TubeOversampledShaper* biasShaper)
    : mSampleRate (sampleRate),
      mNumChannels (numChannels),
      mDrive (maxBlockSize, sampleRate),
      mMix (maxBlockSize, sampleRate),
      mLevel (maxBlockSize, sampleRate),
      mBands (2 * numChannels, maxBlockSize),
      mInput (numChannels, maxBlockSize),
      mDriven (numChannels, maxBlockSize),
      mPreEq (numChannels, 2, maxBlockSize, sampleRate, false),
      mHighPass (numChannels, 2, maxBlockSize, sampleRate, false),
      mBias (maxBlockSize, sampleRate),
      mOffsetFilter (1, 2, maxBlockSize, sampleRate, false),
      mOffset (2, maxBlockSize),
      mThd (thd),
      mShaper (shaper),
      mBiasShaper (biasShaper),
      mTable (KYRTubeModelData::get().tube12AX7)
{
    for (auto* ramp : { &mDrive, &mMix, &mLevel })
        kyrSetFadeTime (*ramp, kRampMs);
    mDrive.mMinimum = mMix.mMinimum = 0.0;
    mDrive.mMaximum = mMix.mMaximum = 1.0;
    mLevel.jumpTo (1.0);
    mMix.jumpTo (1.0);
    mBias.setAsymmetry (0.0, 1.0);
    designPreEq (mPreEq);
    designPreEq (mOffsetFilter);
    mHighPass.setFilter (10.0, 0.0, 0.7071067811865476, 2.0, kKYRBiquadLinkwitzRileyHighPass);
    if (mShaper != nullptr)
        mTableFloat.assign (mTable.begin(), mTable.end());
}

void KYR6102Tube12AX7::setStrength (double amount, double mix, bool ramped)
{
    // With a mix of 0 the amount counts as 0, so the drive goes to 0 and the level to 1. Otherwise
    // an amount of 1 gives a drive of 0.25 and an amount of 2 gives 1.
    const double p = mix == 0.0 ? 0.0 : amount;
    const double drive = 0.5 * p;
    jumpOrRamp (mDrive, drive * drive, ramped);
    jumpOrRamp (mMix, mix, ramped);
    // Both branches give about 0.811 (-1.82 dB) at p = 1, so the level has no step there. Above it
    // the level falls by 2.72 dB per unit, to about -4.53 dB or 0.593 at p = 2.
    const double level = p <= 1.0 ? std::pow (0.8112862481693178, p)
                                  : std::pow (10.0, (-1.81651771068573 - (p - 1.0) * 2.7183691263198853) / 20.0);
    jumpOrRamp (mLevel, level, ramped);
}

double KYR6102Tube12AX7::getRemainingDriveMs() const noexcept
{
    if (! mDrive.mRamping || mDrive.mPosition >= mDrive.mLength)
        return 0.0;
    return double (mDrive.mLength - mDrive.mPosition) * 1000.0 / mSampleRate;
}

void KYR6102Tube12AX7::reset()
{
    mBias.clear();
    mPreEq.reset();
    mHighPass.reset();
    mOffsetFilter.reset();
    if (mBiasShaper != nullptr)
        mBiasShaper->reset();
    // The cleared bias and filters make mLastOffset stale, so the next block has to compute the
    // offset again.
    mOffsetActive = true;
}

void KYR6102Tube12AX7::lookup (const double* in, double* out, unsigned n) const noexcept
{
    KYR6102TubeLookup::tube12AX7 (in, mTable.data(), out, n);
}

void KYR6102Tube12AX7::lookupOversampled (KYR6102TubeOversampledShaper& shaper, KYRAudioBuffer<double>& io,
                                          unsigned n) const noexcept
{
    const float* table = mTableFloat.data();
    shaper.process (io, n, [table] (unsigned, float* data, unsigned count)
                    { KYR6102TubeLookup::tube12AX7 (data, table, data, count); });
}

// What the path makes of silence with the bias alone, computed by the same operations as the audio so
// that subtracting it leaves silence exactly.
void KYR6102Tube12AX7::computeBiasOffset (unsigned n)
{
    // Once the bias stands still and the offset has settled, mLastOffset stands for the whole
    // block and the filter and table work is skipped.
    const bool moving = mBias.isRamping();
    if (! moving && ! mOffsetActive)
        return;
    mOffsetActive = true;

    double* o = mOffset.getWritePointer (1);
    double* e = mOffset.getWritePointer (0);
    vKYR_vFill (o, 0.0, n);
    mBias.addBias (o, n);
    std::copy (o, o + n, e);
    mOffsetFilter.getChannel (0).process (e, n);
    vKYR_simd()->vSubScale (o, e, kResidualScale, o, n);
    if (mBiasShaper != nullptr)
    {
        // through converters of its own, so that their gain reaches the offset as it reaches the audio
        lookupOversampled (*mBiasShaper, mOffset, n);
    }
    else
    {
        lookup (e, e, n);
        lookup (o, o, n);
    }
    // Undoes kResidualScale after the table, so the removed band returns at its own level but has
    // used a smaller part of the curve.
    vKYR_vDivScalar (o, kResidualScale, o, n);
    vKYR_simd()->vAddInPlace (o, e, n);
    o = e;

    if (! moving && KYR6102TubeOffset::settled (mLastOffset, o[n - 1], n))
        mOffsetActive = false;
    mLastOffset = o[n - 1];
}

void KYR6102Tube12AX7::process (KYRAudioBuffer<double>& x, KYRAudioBuffer<double>& dry, KYR6102MeterCapture& capture,
                                unsigned n)
{
    mDrive.advance (n);
    mMix.advance (n);
    mLevel.advance (n);
    mBias.update (mDrive, n);
    // Read before computeBiasOffset, which may clear mOffsetActive in the very block whose curve
    // it has just computed; that block must still subtract the curve.
    const bool offsetCurve = mBias.isRamping() || mOffsetActive;
    computeBiasOffset (n);

    const unsigned channels = mNumChannels;
    for (unsigned c = 0; c < channels; ++c)
    {
        double* w = mBands.getWritePointer (c);
        double* r = mBands.getWritePointer (channels + c);
        vKYR_vMulScalar (x.getReadPointer (c), 2.0, w, n);
        std::copy (w, w + n, mInput.getWritePointer (c));
        mDrive.applyGain (w, n);
        std::copy (w, w + n, mDriven.getWritePointer (c));
        mBias.addBias (w, n);
        std::copy (w, w + n, r);
        mPreEq.getChannel (c).process (w, n);
        vKYR_simd()->vSubScale (r, w, kResidualScale, r, n);
    }

    if (mShaper != nullptr)
    {
        lookupOversampled (*mShaper, mBands, n);
        // the input copies are taken again from x as delayed by the shaper's latency
        mShaper->delay (x, n);
        // Without this the difference taken below would set delayed output against undelayed
        // input.
        for (unsigned c = 0; c < channels; ++c)
        {
            double* a = mInput.getWritePointer (c);
            vKYR_vMulScalar (x.getReadPointer (c), 2.0, a, n);
            std::copy (a, a + n, mDriven.getWritePointer (c));
            mDrive.applyGain (mDriven.getWritePointer (c), n);
        }
    }
    else
    {
        for (unsigned c = 0; c < 2 * channels; ++c)
            lookup (mBands.getReadPointer (c), mBands.getWritePointer (c), n);
    }

    // Copied after the delay and before x is changed, so that a mix of 0 gives back the input in
    // time with the shaped signal.
    dry.copyFrom (x, n);

    const bool mixMoves = movesOrScales (mMix);
    for (unsigned c = 0; c < channels; ++c)
    {
        double* xc = x.getWritePointer (c);
        double* w = mBands.getWritePointer (c);
        double* r = mBands.getWritePointer (channels + c);
        double* b = mDriven.getWritePointer (c);

        // At a drive of 0.25 three quarters of the input stay; at 1 none does, and only the shaped
        // signal is left.
        vKYR_vMulOneMinus (xc, mDrive.mValues.data, xc, n);
        // the same operations as the bias offset's, so that silence stays exact
        vKYR_vDivScalar (r, kResidualScale, r, n);
        vKYR_simd()->vAddInPlace (r, w, n);
        KYR6102TubeOffset::subtract (w, offsetCurve, mOffset.getReadPointer (0), mLastOffset, n);
        // b becomes shaped minus driven, which only mThd and the capture use; w, the whole shaped
        // signal, goes on to the output.
        vKYR_simd()->vSub (w, b, b, n);
        mBias.applyGain (w, n);
        mBias.applyGain (b, n);
        if (mixMoves)
            mMix.applyGain (b, n);
        mThd.feed (b, c, n);
        // Removes DC that varies with the signal, which an offset computed from silence cannot
        // cover.
        mHighPass.getChannel (c).process (w, n);
        vKYR_simd()->vAddInPlace (w, xc, n);
        if (capture.isEnabled())
        {
            // b is overwritten with input plus difference, so mThd has to be fed first. The
            // captured ratio leaves out mLevel, which is applied later and to xc alone.
            const double* a = mInput.getReadPointer (c);
            vKYR_simd()->vAddInPlace (a, b, n);
            capture.captureRatio (b, a, n, c);
        }
        if (movesOrScales (mLevel))
            mLevel.applyGain (xc, n);
        if (mixMoves)
        {
            // x := dry + M (x - dry)
            const double* d = dry.getReadPointer (c);
            vKYR_simd()->vSub (xc, d, xc, n);
            mMix.applyGain (xc, n);
            vKYR_simd()->vAddInPlace (d, xc, n);
        }
    }
}
