#pragma once
// KYR6102EmphasisSection: an equaliser before the saturation stages and its exact inverse after them.
// The saturators see a tilted, band-boosted signal; the clean part comes back flat while the
// distortion keeps the colour. Two band filters (low and high, each a resonant peak and a shelf) and a
// broadband tilt, whose pre and de responses are always rebuilt together from the same ramp value.

#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYREasingFloat.h"
#include "dsp/KYREmphasisFilter.h"
#include "dsp/KYRResetter.h"
#include "effect/KYRChangeTrackedMap.h"
#include "effect/filter/KYR6102TiltEQ.h"

#include <cstdint>
#include <memory>

class KYR6102EmphasisSection
{
public:
    // Keys of the parameter map.
    enum Key : int
    {
        kSlopeLow = 0,
        kFrequencyLow = 1, // Hz
        kResonanceLow = 2,
        kSlopeHigh = 3,
        kFrequencyHigh = 4, // Hz
        kResonanceHigh = 5,
        kTilt = 6, // dB
    };

    KYR6102EmphasisSection (unsigned maxBlockSize, double sampleRate, unsigned numChannels,
                            std::shared_ptr<KYRResetter> resetter);
    KYR6102EmphasisSection (const KYR6102EmphasisSection&) = delete;
    KYR6102EmphasisSection& operator= (const KYR6102EmphasisSection&) = delete;

    // Change-tracked set of an existing key; throws std::out_of_range for any other.
    void setKey (int key, double value) { mParameters.set (key, value); }

    // Pre-emphasis in place: band filters, then the tilt.
    void processPre (KYRAudioBuffer<double>& buffer, unsigned n);
    // De-emphasis in place: the inverse band passes, then the inverse tilt.
    void processDe (KYRAudioBuffer<double>& buffer, unsigned n);
    // After both passes of a block: the keys' change flags down.
    void clearChanges() noexcept { mParameters.clearChanges(); }
    void reset();

    int32_t getRebuildInterval() const noexcept { return mRebuildInterval; }
    const KYR6102TiltEQ& getPreTilt() const noexcept { return mPreTilt; }
    const KYR6102TiltEQ& getDeTilt() const noexcept { return mDeTilt; }
    const KYREasingFloat<double>& getTiltRamp() const noexcept { return mTiltRamp; }
    // The ramp value the tilt responses were last rebuilt from.
    double getBuiltTilt() const noexcept { return mBuiltTilt; }
    const KYRChangeTrackedMap<double>& getParameters() const noexcept { return mParameters; }

private:
    int32_t mRebuildInterval;
    KYRChangeTrackedMap<double> mParameters;
    KYR6102TiltEQ mPreTilt;
    KYR6102TiltEQ mDeTilt;
    KYREasingFloat<double> mTiltRamp;
    int32_t mRebuildCountdown = 0;
    double mBuiltTilt = 0.0;
    bool mBuilt = false;
    KYREmphasisFilter mLowBand;
    KYREmphasisFilter mHighBand;
};
