#pragma once
// KYRSRC<T>: block-wise multichannel sample-rate conversion with a linear-phase Kaiser-windowed
// sinc low-pass. Equal rates pass through; integer factors run the filter split into its phases
// (up-sampling never multiplies the stuffed zeros, down-sampling computes only the kept outputs),
// short phases through row kernels (SSE2, or AVX2 with FMA where the processor has them), long ones through an FFT filter bank at the lower rate;
// other ratios run a polyphase L/M filter. Input waits in a ring primed with silence so the first
// block already yields output. T is the precision of the filter and its buffers; audio in and out
// is float.

#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRCircBufferM.h"
#include "dsp/KYRKaiserWindow.h"
#include "dsp/KYRPolyphaseFFT.h"
#include "dsp/KYRSRCKernels.h"
#include "dsp/KYRSRCDesign.h"
#include "vector/KYRArray.h"

#include <cstdint>
#include <memory>

template <typename T>
class KYRSRC
{
public:
    explicit KYRSRC (KYRSRCProfile profile = KYRSRCProfile::host) : mProfile (profile) {}
    KYRSRC (const KYRSRC&) = delete;
    KYRSRC& operator= (const KYRSRC&) = delete;

    // Chooses the inner loops' instruction set (tests run each one); setup otherwise takes the
    // processor's widest (kyrSRCKernels). Throws "KYRSRC: choose the kernels before setup" after setup.
    void setKernels (const KYRSRCKernelTable<T>& kernels);
    const KYRSRCKernelTable<T>& getKernels() const noexcept { return *mKernels; }

    // Prepares the converter once. Throws "KYRSRC: can't call setup twice", "KYRSRC: source Sr
    // is out of bounds", "KYRSRC: dest Sr is out of bounds" or, for rate pairs whose filter would
    // be unreasonably long, "KYRSRC: conversion needs too many taps". Returns 0.
    int setup (double sourceRate, const unsigned& maxSourceLength, double destRate, unsigned numChannels);

    // Consumes sourceLength samples of every channel of src and writes *destLength samples of
    // every channel of dst (channels pair by index; a one-channel src feeds every channel).
    int processSrc (const KYRAudioBuffer<float>& src, unsigned sourceLength, KYRAudioBuffer<float>& dst,
                    unsigned* destLength);

    // Primes the ring again with P copies of value. Returns 1 when setup has not run.
    int reset (T value);

    // Group delay of the filter in output samples.
    double getLatency() const noexcept { return mSetupSuccess ? mDesign.latency : 0.0; }

    unsigned getMaxDestLength() const noexcept { return mDesign.maxDestLength; }
    unsigned getDestCapacity() const noexcept { return mDesign.destCapacity; }
    unsigned getNumTaps() const noexcept { return mDesign.numTaps; }
    unsigned getPriming() const noexcept { return mDesign.priming; }
    const KYRSRCDesign& getDesign() const noexcept { return mDesign; }
    const KYRArray<T>& getTaps() const noexcept { return mTaps; }

private:
    void processDown (T* const* out, unsigned* destLength);
    void processUp (const T* const* input, unsigned sourceLength, KYRAudioBuffer<float>& dst, T* const* dest,
                    unsigned* destLength);
    void processFractional (unsigned* destLength);
    void buildPhaseTaps();
    void upsample (unsigned inputs, T* const* out) noexcept;
    // Where a call's input is read and its output written: the caller's float buffers themselves when
    // their channels match (and, for the output, their length covers the stage's), else the stages.
    const T* const* sourceFor (const KYRAudioBuffer<float>& src, unsigned sourceLength) noexcept;
    T* const* destinationFor (KYRAudioBuffer<float>& dst) noexcept;

    // Phases shorter than this run the row kernel (up) or the kernel library's strided
    // correlation (down); longer ones the FFT filter bank when a call is long enough to pay for
    // its transforms, else the kernel library's correlation.
    static constexpr unsigned kLongPhaseLength = 64;
    // Short down-sampling phases run the row kernel up to this factor; above it, a phase's
    // gathering costs more than it saves against the kernel library's strided correlation.
    static constexpr unsigned kRowDecimatorMaxFactor = 4;
    void zeroSlotAfterNewest() noexcept;
    bool silenceSkipping() const noexcept;

    KYRSRCProfile mProfile;
    const KYRSRCKernelTable<T>* mKernels = nullptr;
    unsigned mNumChannels = 0;
    bool mSetupSuccess = false;
    KYRSRCDesign mDesign;
    KYRArray<T> mTaps;
    KYRAudioBuffer<T> mSourceStage;
    std::unique_ptr<KYRCircBufferM<T>> mSourceCirc;
    KYRAudioBuffer<T> mDestStage;
    KYRArray<T> mPolyScratch;
    // integer up-sampling: the taps split into phases, in rows for the row kernel (mUpsampleStep
    // input positions per row, 0 when it is not used) or phase after phase, with a scratch pair of
    // channels for the phase-wise correlation
    KYRArray<T> mPhaseTaps;
    unsigned mPhaseLength = 0;
    unsigned mUpsampleStep = 0;
    KYRAudioBuffer<T> mPhaseOut;
    KYRArray<T> mPhaseStreams;   // short-phase down-sampling: each phase's input gathered
    std::unique_ptr<KYRPolyphaseFFT<T>> mPolyphaseFFT;
    uint64_t mInPos = 0;
    uint64_t mOutPos = 0;
    uint32_t mSilentCount = 0;
};

extern template class KYRSRC<float>;
extern template class KYRSRC<double>;
