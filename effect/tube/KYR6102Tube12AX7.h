#pragma once
// KYR6102Tube12AX7: the 12AX7 model of the tube stage. The doubled input, scaled by the drive, runs
// through a triode transfer table in two bands (what the pre-equaliser keeps, and 18 dB down what it
// removes); the difference to the driven input, less the DC that the bias alone would produce, is
// blended in by the mix.

#include "dsp/KYR6125SatOversampling.h"
#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRBiquad.h"
#include "dsp/KYREasingFloat.h"
#include "effect/KYR6102BiasStage.h"
#include "effect/KYR6102MeterCapture.h"
#include "vector/KYRArray.h"

#include <vector>

class KYR6102TubeOversampledShaper;

class KYR6102Tube12AX7
{
public:
    // The part that the pre-equaliser removes runs through the table this much quieter.
    static constexpr double kResidualScale = 0.12589254117941667;

    // shaper: the stage's oversampled shaper, biasShaper a two-channel one for the bias offset (both
    // null in a graph at the plain rate).
    KYR6102Tube12AX7 (unsigned maxBlockSize, double sampleRate, unsigned numChannels, KYR6125DSP::THD& thd,
                      KYR6102TubeOversampledShaper* shaper, KYR6102TubeOversampledShaper* biasShaper);
    KYR6102Tube12AX7 (const KYR6102Tube12AX7&) = delete;
    KYR6102Tube12AX7& operator= (const KYR6102Tube12AX7&) = delete;

    // Amount P (0..2) and mix a: drive (P/2)^2, mix a, output level falling with P.
    void setStrength (double amount, double mix, bool ramped);
    // Time left on the drive ramp.
    double getRemainingDriveMs() const noexcept;

    void setBias (double bias) { mBias.setBias (bias); }
    // Bias cleared (fading in again), filters at rest.
    void reset();

    // dry receives x as it enters the mix (delayed like the shaped signal when oversampled).
    void process (KYRAudioBuffer<double>& x, KYRAudioBuffer<double>& dry, KYR6102MeterCapture& capture, unsigned n);

    const KYREasingFloat<double>& getDrive() const noexcept { return mDrive; }
    const KYREasingFloat<double>& getLevel() const noexcept { return mLevel; }
    bool isOffsetActive() const noexcept { return mOffsetActive; }

private:
    void computeBiasOffset (unsigned n);
    void lookup (const double* in, double* out, unsigned n) const noexcept;
    void lookupOversampled (KYR6102TubeOversampledShaper& shaper, KYRAudioBuffer<double>& io, unsigned n) const noexcept;

    double mSampleRate;
    unsigned mNumChannels;
    KYREasingFloat<double> mDrive;
    KYREasingFloat<double> mMix;
    KYREasingFloat<double> mLevel;
    // channels [0, C): W, the band the pre-equaliser keeps; [C, 2C): R, the band it removes
    KYRAudioBuffer<double> mBands;
    KYRAudioBuffer<double> mInput;  // A
    KYRAudioBuffer<double> mDriven; // B
    KYRBiquadM<double> mPreEq;
    KYRBiquadM<double> mHighPass;
    KYR6102BiasStage mBias;
    KYRBiquadM<double> mOffsetFilter;
    // channel 0: the offset (E, then the result), channel 1: the removed band's offset
    KYRAudioBuffer<double> mOffset;
    bool mOffsetActive = true;
    double mLastOffset = 0.0;
    KYR6125DSP::THD& mThd;
    KYR6102TubeOversampledShaper* mShaper;
    KYR6102TubeOversampledShaper* mBiasShaper;
    const std::vector<double>& mTable;
    std::vector<float> mTableFloat;
};
