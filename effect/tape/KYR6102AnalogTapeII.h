#pragma once
// AnalogTapeII: the tape model of the eight-track modes. It turns the level of an emphasised copy of
// the signal into a gain through the eight-track transfer curve and applies it to the signal, framed
// by a low-shelf pair, a record emphasis/de-emphasis pair on the gain, the measured playback response
// and three high-passes.

#include "data/tape/KYRTapeData.h"
#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRBiquad.h"
#include "dsp/KYREasingFloat.h"
#include "dsp/KYRFAMEQ.h"
#include "dsp/KYRVSButterworth.h"
#include "effect/tape/KYR6102AnalogTapeBase.h"
#include "effect/tape/KYR6102SharedProcessData.h"
#include "vector/KYRArray.h"

#include <cstdint>
#include <memory>

namespace KYR6102AnalogTape
{
class AnalogTapeII : public AnalogTapeBase
{
public:
    // Compensation of the bias point's gain and the bias offset itself, both ramped.
    class Bias : public KYRAudioBase
    {
    public:
        explicit Bias (const KYRAudioSetup& setup);
        ~Bias() override = default;
        void reset() override {}

        KYREasingFloat<double> mCompensation;
        KYREasingFloat<double> mOffset;
    };

    explicit AnalogTapeII (const KYRAudioSetupM& setup);

    void process (KYRAudioBuffer<double>& buffer, unsigned numSamples, SharedProcessData& shared);
    // Nothing: a switch into this model happens at silence and keeps the filters running.
    void reset() override {}
    // Every filter and the response equaliser back to rest (the stage's reset).
    void clearFilters();

    // The gain of the curve for an emphasised, scaled and biased level u: f(sqrt u) / u clamped to
    // [1e-12, 1]; at u = 0 it is the low-level limit, 1.
    static double curveGain (double u) noexcept;

    const Bias& getBias() const noexcept { return mBias; }
    const KYREasingFloat<double>& getExponent() const noexcept { return mExponent; }
    const KYRArray<double>& getResponse() const noexcept { return mResponse; }
    const KYRVSButterworth<double>& getInputHighPass() const noexcept { return *mHighPass[0]; }

    // The curve's emphasis scale (-12 dB) and the trim that centres the gain at the bias point.
    static constexpr double kLevelScale = 0.251188643150958;
    static constexpr double kTrim = 1.0013650786609025;
    static constexpr double kGainFloor = 1.0000000000000024e-12;

private:
    void setModeFilters (int mode);
    void updateResponse (int mode);
    void updateBias (int mode);

    const double* mResponseTable = nullptr;
    KYREasingFloat<double> mExponent;
    uint32_t mNumBins = 0;
    uint8_t mBinsSet = 0;
    KYRArray<double> mBinFrequencies;
    KYRArray<double> mResponse;
    KYRFAMEQ<float, double> mEqualiser;
    KYRAudioBuffer<double> mEmphasised;
    KYRAudioBuffer<double> mCurveWork;
    KYRAudioBuffer<double> mGain;
    KYRAudioBuffer<double> mMeterWork;
    KYRBiquadM<double> mLowShelfIn;
    KYRBiquadM<double> mLowShelfOut;
    KYRBiquadM<double> mEmphasis;
    KYRBiquadM<double> mDeEmphasis;
    std::unique_ptr<KYRVSButterworth<double>> mHighPass[3]; // input, output one, output two
    Bias mBias;
};

} // namespace KYR6102AnalogTape
