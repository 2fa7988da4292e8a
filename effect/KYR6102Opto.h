#pragma once
// KYR6102Opto: the effect graph's opto compressor/limiter. An amount above 1 also drives the detector
// (up to +18 dB) and a makeup follows the drive; a dry/wet mix blends with the undriven input. In the
// HQ graph the detector runs near 705.6 kHz through an oversampler, and every block passes the
// oversampler's latency delay so the section's latency never changes. A detect-only pass leaves the
// whole gain (drive included) in mGain for the graph to divide back out after the saturation stages.

#include "dsp/KYR6125SatOversampling.h"
#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRDelay.h"
#include "dsp/KYREasingFloat.h"
#include "dsp/KYRGainComputer.h"
#include "dsp/KYRResetter.h"
#include "effect/KYR6102MeterCapture.h"
#include "vector/KYRArray.h"

#include <array>
#include <cstdint>
#include <memory>

class KYR6102Opto
{
public:
    // gainDelaySamples: latency of the stages between the detect-only pass and the graph's division.
    KYR6102Opto (unsigned maxBlockSize, double sampleRate, unsigned numChannels,
                 std::shared_ptr<KYRResetter> resetter, bool oversampled, unsigned gainDelaySamples);
    KYR6102Opto (const KYR6102Opto&) = delete;
    KYR6102Opto& operator= (const KYR6102Opto&) = delete;

    // Replaces the gain delay (construction time only: it allocates) with one of `samples` samples, full
    // of unity gain; 0 removes it.
    void setGainDelay (unsigned samples);
    unsigned getGainDelay() const noexcept { return mGainDelaySamples; }

    // true: "COMP" time constants and makeup; false: "LIMIT".
    void setCompressorMode (bool compressor);
    // 0..2; above 1 the excess drives the detector.
    void setAmount (double amount);
    void setMix (double mix) { mMix.setTarget (mix); }

    // The opto's share of the graph's gain compensation for a drive of driveDb, ramped over timeMs.
    void setDriveLink (double driveDb, double reference, double timeMs);
    // Level change in dB that the compensation settles at for these settings.
    double estimateGainChangeDb (double driveDb, double reference) const;

    // In place, n <= maxBlockSize. Either capture may be null.
    void process (KYRAudioBuffer<double>& buffer, KYR6102MeterCapture* vuCapture,
                  KYR6102MeterCapture* optoCapture, unsigned n, bool detectOnly);
    // Detector, converters and gain delay back to unity; active cleared.
    void reset();
    // The HQ graph's audio latency delay back to silence. reset keeps it: on deactivation the signal
    // it holds must still come out.
    void clearLatencyDelay() noexcept
    {
        if (mOversampling)
            mOversampling->mLatencyDelay.clear();
    }

    bool isOversampled() const noexcept { return mOversampling != nullptr; }
    // Samples of delay the section adds (the same whether it processes or not).
    int getLatency() const noexcept { return mOversampling ? mOversampling->mOversampler.latency : 0; }
    bool isCompressorMode() const noexcept { return mModeFlag != 0.0; }
    double getAmount() const noexcept { return mAmountValue; }
    const KYRGainComputer<double>* getGainComputer() const noexcept { return mComputer.get(); }
    const KYRGainComputer<float>* getOversampledGainComputer() const noexcept { return mComputerHQ.get(); }
    const KYREasingFloat<double>& getMakeupExponent() const noexcept { return mMakeupExponent; }
    const KYREasingFloat<double>& getDrive() const noexcept { return mDrive; }
    // The effective drive (dB) the compensation follows, as set by setDriveLink.
    const KYREasingFloat<double>& getCompensationDrive() const noexcept { return mCompensationDrive; }

    // What the graph reads after the stages (only while mActive is set): the whole gain of a
    // detect-only pass, else the output gain it applies once more.
    uint32_t mNumChannels;
    uint8_t mActive = 0;
    KYRAudioBuffer<double> mGain;
    KYRAudioBuffer<double> mMixedGain;
    KYRArray<double> mOutputGain;

private:
    double compensationExponent (double driveDb, double reference) const;
    void detect (KYRAudioBuffer<double>& buffer, unsigned n);
    void detectOversampled (KYRAudioBuffer<double>& buffer, unsigned n);
    bool anyRampMoving() const;
    std::array<KYREasingFloat<double>*, 6> allRamps() noexcept;

    std::unique_ptr<KYRGainComputer<double>> mComputer;
    std::unique_ptr<KYRGainComputer<float>> mComputerHQ;
    KYRAudioBuffer<float> mFloatBlock;
    KYRAudioBuffer<float> mUpsampled;

    KYREasingFloat<double> mAmount;
    KYREasingFloat<double> mDrive;
    KYREasingFloat<double> mMakeupExponent;
    KYREasingFloat<double> mMix;
    KYREasingFloat<double> mCompensationDrive;
    KYREasingFloat<double> mCompensationExponent;

    double mModeFlag = 0.0;
    double mAmountValue = 0.0;
    double mSampleRate;

    unsigned mGainDelaySamples = 0;
    std::unique_ptr<KYRDelay<double>> mGainDelay;
    std::unique_ptr<KYR6125DSP::SatOversampling<float>> mOversampling;
};
