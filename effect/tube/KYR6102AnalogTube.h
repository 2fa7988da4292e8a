#pragma once
// KYR6102AnalogTube: the tube saturation stage of the effect graph. Nine tube models, each an
// equaliser pair around a table waveshaper with a bias stage and a level-dependent analyser, or the
// 12AX7 path; the shaped difference is added to the dry input, so amount 0 leaves the signal as it
// is. Tube hiss is added before the model and mains ripple modulates its output. Mode changes fade
// out and in; switching the stage on or off crossfades against the dry signal.

#include "dsp/KYR6125SatOversampling.h"
#include "dsp/KYRAudioBase.h"
#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRBiquad.h"
#include "dsp/KYRCrossfaders.h"
#include "dsp/KYREasingFloat.h"
#include "dsp/KYRFAMEQ.h"
#include "dsp/KYRNoiseGenerator.h"
#include "effect/KYR6102BiasStage.h"
#include "effect/KYR6102MeterCapture.h"
#include "effect/KYRChangeTrackedMap.h"
#include "effect/tube/KYR6102Tube12AX7.h"
#include "effect/tube/KYR6102TubeAnalyser.h"
#include "effect/tube/KYR6102TubeOversampledShaper.h"
#include "effect/tube/KYR6102TubeRipple.h"
#include "vector/KYRArray.h"

#include <cstdint>
#include <memory>
#include <vector>

class KYR6102AnalogTube : public KYRAudioBaseM
{
public:
    enum class TubeMode : int32_t
    {
        k5751Lo = 0,
        k5751Med = 1,
        k5751Hi = 2,
        k6L6Lo = 3,
        k6L6Med = 4,
        k6L6Hi = 5,
        kEL34Hi = 6,
        kEL34Lo = 7,
        k12AX7 = 8,
    };

    // Keys of the parameter map.
    enum Key : int
    {
        kAmount = 0,     // 0..2
        kNoiseDb = 1,    // hiss level in dB, -inf for none
        kMode = 2,       // internal mode 0..8
        kBias = 3,       // 0..1
        kMix = 4,        // 0..1
        kRipple = 5,     // 0..1
        kRippleTwoStage = 6,
        kMainsHz = 7,    // 50 or 60
    };

    // compensation: the graph's output gain compensation ramp (may be null); the hiss divides by it.
    KYR6102AnalogTube (unsigned maxBlockSize, double sampleRate, unsigned numChannels,
                       std::shared_ptr<KYRResetter> resetter, uint32_t seed, bool oversampled,
                       std::shared_ptr<KYREasingFloat<double>> compensation);
    KYR6102AnalogTube (const KYR6102AnalogTube&) = delete;
    KYR6102AnalogTube& operator= (const KYR6102AnalogTube&) = delete;

    // One block in place, n <= the maximum block size; capture records the stage's gain change.
    void process (KYRAudioBuffer<double>& buffer, KYR6102MeterCapture& capture, unsigned n);
    // Back to rest: detectors, bias fades, filters, converters, ripple and the hiss filter.
    void reset() override;
    // The oversampler's latency delay back to silence. reset keeps it, so that a stage switching off
    // goes on delaying the signal it already holds without a gap; nothing without an oversampler.
    void clearLatencyDelay() noexcept
    {
        if (mShaper)
            mShaper->clearDelay();
    }

    // The next block reseeds the hiss with the seed.
    void requestReseed() noexcept { mReseed = 1; }
    void setSeed (uint32_t seed) noexcept { mSeed = seed; }

    // Samples of delay of the stage, the same whether it is on or off.
    int getLatency() const noexcept { return mShaper ? mShaper->getLatency() : 0; }

    KYRChangeTrackedMap<float> mParameters;

    TubeMode getMode() const noexcept { return mModeSwitch.mCurrentKey; }
    bool isOn() const noexcept { return mOnOff.mCurrentKey; }
    bool isFading() const noexcept { return mOnOff.mFading; }
    double getOutputScale() const noexcept { return mOutputScale; }
    KYR6125DSP::THD& getThd() noexcept { return mThd; }
    const KYREasingFloat<double>& getNoiseLevel() const noexcept { return mNoiseLevel; }
    const KYR6102TubeRipple& getRipple() const noexcept { return mRipple; }
    const KYRCrossfaded<double>& getOnOff() const noexcept { return mOnOff; }
    const KYRFaded<double, TubeMode>& getModeSwitch() const noexcept { return mModeSwitch; }
    bool isBiasChainActive() const noexcept { return mBiasChainActive; }

private:
    // The processing path back to rest (reset without the hiss filter): what the stage does once it
    // has faded out, while a hiss that is still fading goes on through its filter.
    void restProcessing();
    void setupMode (TubeMode mode);
    void setupStrength (bool ramped);
    void setResponse (double scale);
    void processNoise (KYRAudioBuffer<double>& x, unsigned n);
    void processMain (KYRAudioBuffer<double>& x, KYR6102MeterCapture& capture, unsigned n);
    void computeBiasOffsets (unsigned n);
    void shapePlain (unsigned n);
    void shapeOversampled (KYR6102TubeOversampledShaper& shaper, KYRAudioBuffer<double>& io, unsigned n);
    bool hasSecondTable() const noexcept { return mTable2 != nullptr; }

    uint32_t mSeed;
    KYRFaded<double, TubeMode> mModeSwitch;
    bool mModeConfigured = false;
    const double* mTable1 = nullptr;
    const double* mTable2 = nullptr;
    std::vector<float> mTable1Float;
    std::vector<float> mTable2Float;
    KYRFAMEQ<float, double> mResponseEq;
    KYRArray<double> mBinFrequencies;
    KYRArray<double> mBinDb;
    const double* mResponseTable = nullptr;
    KYREasingFloat<double> mLevel;
    KYREasingFloat<double> mAmount;
    KYREasingFloat<double> mMakeUp;
    KYREasingFloat<double> mPreGain;
    KYRAudioBuffer<double> mDry;
    // channels [0, C): table-1 inputs and outputs; [C, 2C): table 2's
    KYRAudioBuffer<double> mShape;
    // the analyser's second and third curves of each channel, kept while the shaper runs
    KYRAudioBuffer<double> mCurve2;
    KYRAudioBuffer<double> mCurve3;
    KYRBiquadM<double> mPreEq;
    KYRBiquadM<double> mPostEq;
    KYRBiquadM<double> mHighPass;
    KYR6125DSP::THD mThd;
    std::unique_ptr<KYR6102TubeOversampledShaper> mShaper;
    // the bias offsets' own converters (the main path's and the 12AX7's), when oversampled
    std::unique_ptr<KYR6102TubeOversampledShaper> mBiasShaper;
    std::shared_ptr<KYREasingFloat<double>> mCompensation;
    KYR6102TubeAnalyser mAnalyser;
    KYR6102BiasStage mBias;
    KYRCrossfaded<double> mOnOff;
    KYRNoiseGenerator mNoise;
    KYRAudioBuffer<double> mNoiseBuffer;
    KYREasingFloat<double> mNoiseLevel;
    KYRBiquadM<double> mNoiseFilter;
    uint8_t mReseed = 1;
    KYR6102Tube12AX7 m12AX7;
    KYR6102TubeRipple mRipple;
    double mOutputScale = 1.0;
    double mModeF = 0.0;
    double mModeC = 0.0;
    double mStrengthAmount = 0.0;
    bool mProcessed = false;

    // the bias alone through the same chain: what subtracting leaves silence exactly
    KYRBiquadM<double> mBiasPreEq;
    // channel 0: the table-1 offset, channel 1: the table-2 offset; oversampled like the audio
    KYRAudioBuffer<double> mOffsets;
    bool mBiasChainActive = true;
    double mLastOffset1 = 0.0;
    double mLastOffset2 = 0.0;
};
