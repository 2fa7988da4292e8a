#pragma once
// AnalogTapeI: the tape model of the reel and cassette modes (0..6). After the dynamic pre-stage, the
// measured response and the modulation noise, it drives the signal into the mode's measured transfer
// curve at a bias point, on a record-equalised copy, and mixes the limited and high-passed residual
// back in as a wet difference; output trim and a drive divisor keep the level in line with the drive.

#include "dsp/KYR6125SatOversampling.h"
#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRBiquad.h"
#include "dsp/KYREasingFloat.h"
#include "dsp/KYRFAMEQ.h"
#include "dsp/KYRGainComputer.h"
#include "dsp/KYRVSButterworth.h"
#include "effect/KYR6102BiasStage.h"
#include "effect/tape/KYR6102AnalogTapeBase.h"
#include "effect/tape/KYR6102SharedProcessData.h"
#include "vector/KYRArray.h"

#include <cstdint>
#include <memory>

namespace KYR6102AnalogTape
{
class AnalogTapeI : public AnalogTapeBase
{
public:
    // oversampled: the curve runs in the oversampler (the HQ graph).
    AnalogTapeI (const KYRAudioSetupM& setup, bool oversampled);

    void process (KYRAudioBuffer<double>& buffer, unsigned numSamples, SharedProcessData& shared);
    // Record equaliser from the mode row's bands; the row's output trim and divisor exponent.
    void setMode (int mode);
    // Curve output := residual of the saturation input; buffer (the dry signal) is delayed by the
    // oversampler's latency when the curve is oversampled.
    void applyCurve (KYRAudioBuffer<double>& buffer, unsigned numSamples);
    // Saturation path back to rest: bias fades in again, limiter at unity, converters and response cleared.
    void clearState();
    // Clears the oversampler's latency delay.
    void reset() override;
    // Record equaliser and both high-passes back to rest (the graph's reset; a bypass keeps them so
    // the dry signal runs on without a step).
    void clearFilters();

    // Samples by which the output follows the input (the oversampler's latency, or 0).
    unsigned getLatency() const noexcept;
    int getMode() const noexcept { return mMode; }

    // Read by the tests and the benchmarks.
    const KYRArray<double>& getResponse() const noexcept { return mResponse; }
    const KYRArray<double>& getBinFrequencies() const noexcept { return mBinFrequencies; }
    const KYREasingFloat<double>& getDrive() const noexcept { return mDrive; }
    const KYREasingFloat<double>& getWetGain() const noexcept { return mWetGain; }
    const KYREasingFloat<double>& getWetAmount() const noexcept { return mWetAmount; }
    const KYREasingFloat<double>& getPreCurveGain() const noexcept { return mPreCurveGain; }
    const KYRVSButterworth<double>& getDryHighPass() const noexcept { return *mDryHighPass; }
    // The drive divisor of the last block's last sample.
    double getDivisor() const noexcept { return mLastDivisor; }

    // +4.4 dB: the limiter's threshold on the driven signal plus its wet residual.
    static constexpr double kLimiterThreshold = 1.659586907437561;
    static constexpr double kMaxDriveDb = 11.835466977964996;

private:
    void updateResponse();
    void updateGains();
    void computeDivisor (unsigned n);
    void updateResidualAtBias (unsigned n);
    void applyTrim (double* x, unsigned n) const;

    int32_t mMode = 0;
    const double* mCurve = nullptr;
    uint8_t mWasActive = 0;
    uint32_t mNumBins = 0;
    uint8_t mBinsSet = 0;
    KYRArray<double> mBinFrequencies;
    KYRArray<double> mResponse;
    KYRFAMEQ<float, double> mEqualiser;
    KYRArray<double> mDivisor;
    bool mDivisorRamping = false;
    double mLastDivisor = 1.0;
    KYREasingFloat<double> mDrive;
    KYREasingFloat<double> mWetGain;
    KYREasingFloat<double> mWetAmount;
    KYRArray<double> mWork;
    KYREasingFloat<double> mMix;
    double mOutputTrimBase = 1.0;
    double mDivisorExponentBase = 1.0;
    KYREasingFloat<double> mPreCurveGain;
    KYRAudioBuffer<double> mSaturationInput;
    KYRAudioBuffer<double> mCurveOutput;
    KYRAudioBuffer<double> mSaturationCopy;
    KYRAudioBuffer<double> mMeterWork;
    KYRAudioBuffer<float> mUpsampled;
    KYRAudioBuffer<float> mBaseRate;
    KYRArray<float> mFloatCurve;
    KYRBiquadM<double> mRecordEq;
    std::unique_ptr<KYRVSButterworth<double>> mWetHighPass;
    std::unique_ptr<KYRVSButterworth<double>> mDryHighPass;
    std::unique_ptr<KYR6125DSP::SatOversampling<float>> mOversampling;
    KYRGainComputer<double> mLimiter;
    KYR6102BiasStage mBias;
    KYRArray<double> mResidualAtBias;
    KYRArray<double> mBiasOffset;
    uint8_t mBiasCurveChanging = 0;
    double mLastResidual = 0.0;
};
} // namespace KYR6102AnalogTape
