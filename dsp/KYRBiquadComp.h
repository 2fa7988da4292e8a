#pragma once
// KYRBiquadComp<double>: a short minimum-phase FIR (1.2 ms rounded up to a power of two) that moves one
// magnitude curve towards another: the owner evaluates the filter it runs (mActual) and the same design
// at a higher reference rate (mReference) on the grid, calls update, and the next process crossfades
// from the old FIR to the new one. The correction fades out towards 0 Hz, is held constant above
// min(0.92 x Nyquist, 21 kHz), is capped at +24 dB and keeps unit gain at 0 Hz.

#include "dsp/KYRAudioBase.h"
#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRBiquadResponse.h"
#include "dsp/KYRDirectConvolver.h"
#include "dsp/KYREasingFloat.h"
#include "dsp/KYRMinPhaseConverter.h"
#include "vector/KYRArray.h"
#include "vector/KYRChecked.h"

#include <cstdint>
#include <memory>
#include <type_traits>

template <typename T>
class KYRBiquadComp : public KYRAudioBaseM
{
    static_assert (std::is_same_v<T, double>, "the compensation filter runs in double");

public:
    KYRBiquadComp (const KYRAudioSetupM& setup, double referenceRate);
    ~KYRBiquadComp() override;

    // Computes the FIR that takes actual to reference (both N magnitudes on the grid); it is switched in
    // at the next process. actual is raised to -80 dB in place. A later update before that replaces it.
    void update (double* actual, const double* reference);

    // Filters n <= maxBlockSize samples in place.
    void process (KYRAudioBuffer<double>& buffer, unsigned n) noexcept;

    // Ends a running crossfade on the new FIR and forgets the past input. A pending FIR stays pending and
    // is switched in at the next process without a crossfade.
    void reset() override;

    // N: the FIR length and the number of grid points.
    unsigned getLength() const noexcept { return mLength; }
    // f_k = k x sampleRate / (2N), k < N
    double getGridFrequency (unsigned k) const noexcept { return k * mSampleRate / (2.0 * mLength); }
    double getReferenceRate() const noexcept { return mReferenceRate; }
    // First grid index above the hold limit; invalid when the limit lies outside the grid.
    KYRChecked<uint32_t> getLimitIndex() const noexcept { return mLimitIndex; }
    // The FIR the next switch will load (meaningful while a non-flat update is pending).
    const double* getPendingTaps() const noexcept { return mPendingTaps.data; }
    bool isPending() const noexcept { return mPending; }
    bool isCrossfading() const noexcept { return mCrossfading; }
    bool isFlat() const noexcept { return mFlat; }
    // The FIR that runs (taps, identity flag and effective length).
    const KYRImpulseResponse<double>& getActiveImpulse() const noexcept { return mConvolver.mImpulse; }

    // Owners evaluate their designs into the curves with these responses (on the grid, one section).
    std::unique_ptr<KYRBiquadResponse> mResponse;
    std::unique_ptr<KYRBiquadResponse> mReferenceResponse;
    KYRArray<double> mActual;
    KYRArray<double> mActualScratch;
    KYRArray<double> mReference;
    KYRArray<double> mReferenceScratch;
    // Crossfade position 0 .. 1; owners may set its range and step.
    KYREasingFloat<double> mRamp;

private:
    void finishSwitch() noexcept;

    double mReferenceRate;
    uint32_t mLength;
    KYRChecked<uint32_t> mLimitIndex;
    KYRArray<double> mImpulse;
    KYRArray<double> mPendingTaps;
    KYRArray<double> mDeviation;
    KYRArray<double> mWindow;
    KYRArray<double> mLowWeight;
    double mWindowSum = 0.0;
    KYRMinPhaseConverter mConverter;
    bool mPending = false;
    bool mCrossfading = false;
    bool mFlat = false;
    KYRDirectConvolver<double> mConvolver;
    KYRDirectConvolver<double> mNextConvolver;
    KYRAudioBuffer<double> mOldOutput;
    KYRAudioBuffer<double> mNewOutput;
};

extern template class KYRBiquadComp<double>;
