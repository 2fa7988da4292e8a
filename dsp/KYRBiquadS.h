#pragma once
// KYRBiquadS: multichannel biquad cascade whose frequency, gain, Q and order glide. While any of them
// moves, the sections are redesigned sample by sample (or every mUpdateInterval samples) and run one
// sample at a time; once everything has settled the state moves to block cascades and the filter costs
// no more than a plain cascade. A fractional order runs the designs of the neighbouring integer orders
// in two banks and blends their outputs.

#include "dsp/KYRAudioBase.h"
#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRBiquadBank.h"
#include "dsp/KYRBiquadDesigner.h"
#include "dsp/KYREasingFloat.h"
#include "vector/KYRArray.h"

#include <cstdint>
#include <memory>
#include <vector>

template <typename T>
class KYRBiquadS;

template <>
class KYRBiquadS<double> : public KYRAudioBaseM
{
public:
    KYRBiquadS (const KYRAudioSetupM& setup, unsigned maxSections);
    KYRBiquadS (unsigned maxSections, unsigned numChannels, unsigned maxBlockSize, double sampleRate,
                std::shared_ptr<KYRResetter> resetter);

    KYRBiquadS (const KYRBiquadS&) = delete;
    KYRBiquadS& operator= (const KYRBiquadS&) = delete;

    // New targets for the ramps; a new type jumps to them and restarts the filter from silence.
    void setParameters (double freq, double gainDb, double q, double order, KYRBiquadType type);

    // Filters n samples of every channel in place (n <= maxBlockSize, at most numChannels channels).
    void process (KYRAudioBuffer<double>& buffer, unsigned n);

    // Clears all filter state; the next parameter changes jump.
    void reset() override;

    // Designs the banks for a (possibly fractional) order and sets mBlendWeight.
    void designFractional (double freq, double gainDb, double q, double order);
    // Designs one bank with mLastType unless its last design had the same parameters.
    void designBank (KYRBiquadBank& bank, double freq, double gainDb, double q, double order);

    // Owners set mUpdateInterval and read mActive; the rest is open for inspection.
    bool mActive = true;
    bool mFractional = true;
    uint32_t mUpdateInterval = 0;
    uint32_t mMaxSections;
    KYRArray<double> mOrders;
    KYRArray<double> mBlendWeights;
    double mBlendWeight = 1.0;
    KYRAudioBuffer<double> mSecondBuffer;
    KYREasingFloat<double> mFrequencyRamp;
    KYREasingFloat<double> mGainRamp;
    KYREasingFloat<double> mQRamp;
    KYREasingFloat<double> mOrderRamp;
    double mLastFrequency = 0.0;
    double mLastGain = 0.0;
    double mLastQ = 0.0;
    double mLastOrder = 0.0;
    KYRBiquadType mLastType = kKYRBiquadNone;
    KYRBiquadBank mBanks[2];
    std::vector<KYRBiquadSection> mSections;

private:
    void runSettled (KYRBiquadBank& bank, KYRAudioBuffer<double>& buffer, unsigned numChannels, unsigned n);
    void processMovingFractional (KYRAudioBuffer<double>& buffer, unsigned numChannels, unsigned n);
    void processMovingInteger (KYRAudioBuffer<double>& buffer, unsigned numChannels, unsigned n);
    void settle();
};
