#pragma once
// KYRVSButterworth: a Butterworth filter whose order is a real number. Two crossfading biquad
// cascades run the integer orders just below and above the requested one and their outputs are mixed
// by the fractional part, so the slope can be swept continuously without clicks: design changes go
// through the cascades' own coefficient crossfades and the mix weight glides over 150 ms.

#include "dsp/KYRBiquad.h"
#include "dsp/KYREasingFloat.h"
#include "dsp/KYRResetter.h"
#include "vector/KYRArray.h"

#include <cstdint>
#include <memory>

template <typename T>
class KYRVSButterworth : public KYRResettable
{
    static_assert (std::is_same_v<T, double>, "the variable-order Butterworth filter runs in double precision");

public:
    KYRVSButterworth (unsigned numChannels, unsigned maxOrder, unsigned maxBlockSize, double sampleRate,
                      std::shared_ptr<KYRResetter> resetter = {});

    // order >= 0; orders at or above maxOrder give the maxOrder design.
    void setParameters (double freq, double order, double gainDb);

    // Filters one channel in place. Channel 0 must come first in every block: it advances the mix.
    void process (T* channelData, unsigned channel, unsigned n);
    // Filters channels 0 .. channels-1 in place, as process on each in turn does: the first two in
    // one pass of the cascade engine.
    void processChannels (T* const* channels, unsigned numChannels, unsigned n);

    // Clears both cascades (state and pending crossfades); the mix weight stays.
    void reset() override;

    // The design a cascade holds, so that an unchanged design is not handed to it again (which would
    // restart its coefficient crossfade from silence).
    struct Design
    {
        double freq = 0.0;
        double gainDb = 0.0;
        unsigned order = 0;
        KYRBiquadType type = kKYRBiquadButterworthLowPass;
        bool valid = false;

        bool operator== (const Design&) const = default;
    };

    std::unique_ptr<KYRBiquadM<T>> mFilters[2]; // A, B; the odd one of the two orders sits in B
    KYRArray<T> mWork;
    KYRArray<T> mWorkSecond; // channel 1's copy when two channels run together
    std::unique_ptr<KYREasingFloat<T>> mRamp; // weight of A
    uint32_t mMaxOrder;
    KYRBiquadType mType = kKYRBiquadButterworthHighPass; // unless the owner sets another
    Design mDesigns[2];

private:
    void design (unsigned which, double freq, double gainDb, unsigned order);
    void processFirstPair (T* x0, T* x1, unsigned n);
};

extern template class KYRVSButterworth<double>;
