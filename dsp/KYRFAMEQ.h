#pragma once
// KYRFAMEQ<float, double>: an equaliser defined by an arbitrary magnitude response. A response in dB per
// FFT bin (or at arbitrary frequencies, interpolated onto the bins) becomes a Kaiser-windowed
// minimum-phase FIR of fftSize taps (or, optionally, a centred linear-phase one with a latency of
// fftSize / 2), run on float audio by a partitioned (or, up to 256 taps, direct) convolver. A new
// response is loaded into a second engine and the two are crossfaded (75 ms by default), so response
// changes never click; responses that arrive during a crossfade are merged and the latest one follows.
//
// Turning a response into taps (two FFTs and a transcendental pass of fftSize points, then the
// partition spectra of the incoming engine) is spread over the audio: a bounded slice of it every
// kRebuildSliceSamples samples, counted from the block that took the response up, and the crossfade
// starts at the sample where the new engine is complete, inside a block if need be. Slices fall on the
// same samples whatever the host's block size, so the output does not depend on it. The slices do the
// arithmetic of a one-shot conversion, so the taps are the same. Before the first process after setup,
// and in reset, the whole conversion runs at once.
//
// setup runs on the message or a work thread; everything else runs on the audio thread (responses may
// be set between blocks there) and allocates nothing.

#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRCircBufferM.h"
#include "dsp/KYRDirectConvolver.h"
#include "dsp/KYREasingFloat.h"
#include "dsp/KYRImpulseResponse.h"
#include "dsp/KYRMinPhaseConverter.h"
#include "dsp/KYRPartitionedConvolver.h"
#include "vector/KYRArray.h"

#include <cstdint>
#include <memory>
#include <type_traits>

template <typename ResponseType>
class KYRFAMEQBase
{
public:
    virtual void setup (unsigned maxBlockSize, double sampleRate, unsigned numChannels, unsigned fftSize,
                        bool linearPhase, double windowScale) = 0;
    virtual ~KYRFAMEQBase() = default;
    virtual void reset() = 0;
    virtual void setSmoothingTimeMs (double ms) = 0;
    virtual unsigned getNumBins() const = 0;
    virtual void getBinFrequencies (ResponseType* out) const = 0;
    virtual void setResponse (const ResponseType* dbPerBin) = 0;
    virtual void setResponse (ResponseType* freqs, const ResponseType* db, unsigned n) = 0;
    virtual void processDoubleBuffer (KYRAudioBuffer<double>& buffer, unsigned n) = 0;
    virtual bool processFloatBuffer (KYRAudioBuffer<float>& buffer, unsigned n) = 0;
};

template <typename SampleType, typename ResponseType>
class KYRFAMEQ : public KYRFAMEQBase<ResponseType>
{
    static_assert (std::is_same_v<SampleType, float> && std::is_same_v<ResponseType, double>,
                   "the equaliser runs float audio with double responses");

public:
    KYRFAMEQ() = default;
    ~KYRFAMEQ() override;

    // fftSize: a power of two, the FIR length. windowScale widens the Kaiser window's beta
    // (windowScale x 61440 / fftSize, halved in linear-phase mode). May be called again to rebuild.
    void setup (unsigned maxBlockSize, double sampleRate, unsigned numChannels, unsigned fftSize,
                bool linearPhase, double windowScale) override;

    // Loads taps that are ready at once (no crossfade) and forgets the past input.
    void reset() override;

    // Length of a crossfade; 0 makes switches complete within one block.
    void setSmoothingTimeMs (double ms) override;

    unsigned getNumBins() const override { return mNumBins; }
    // out[k] = k x sampleRate / fftSize, k < numBins
    void getBinFrequencies (double* out) const override;

    // numBins values in dB. The next process starts turning it into taps, unless a crossfade or a
    // conversion is running: then it waits, and a later response replaces it. Before the first process
    // after setup it is converted at once.
    void setResponse (const double* dbPerBin) override;

    // n points (ascending frequencies) interpolated in log frequency onto the bins and held beyond the
    // ends; freqs is clipped to [1, sampleRate / 2] in place.
    void setResponse (double* freqs, const double* db, unsigned n) override;

    void processDoubleBuffer (KYRAudioBuffer<double>& buffer, unsigned n) override;

    // Filters in place; false means the buffer holds its input unchanged (minimum phase, flat response).
    bool processFloatBuffer (KYRAudioBuffer<float>& buffer, unsigned n) override;

    bool isLinearPhase() const noexcept { return mLinearPhase; }
    bool isSwitching() const noexcept { return mSwitching; }
    bool isResponsePending() const noexcept { return mResponsePending; }
    // A response is being turned into taps and loaded into the incoming engine.
    bool isRebuilding() const noexcept { return mRebuild != Rebuild::Idle; }

    // Work of one rebuild slice, in the cost units of KYRMinPhaseConverter (about a nanosecond each);
    // 0 converts a response within one block.
    void setRebuildBudget (double units) noexcept { mRebuildBudget = units; }
    static constexpr double kDefaultRebuildBudget = 150000.0;
    // Samples of audio between two rebuild slices.
    static constexpr unsigned kRebuildSliceSamples = 512;
    unsigned getFftSize() const noexcept { return mFftSize; }
    // The taps of the latest response (windowed, float).
    const KYRImpulseResponse<float>* getImpulse() const noexcept { return mImpulse.get(); }

private:
    enum class Rebuild : uint8_t
    {
        Idle,
        Converting, // the converter runs in slices
        Loading     // the incoming partitioned engine takes the partition spectra in slices
    };

    void startRebuild();
    // Advances a running rebuild by about `budget` units (infinity: to the end); true once it is done.
    bool advanceRebuild (double budget) noexcept;
    void tapsDone();
    void beginSwitch (bool crossfade);
    bool process (KYRAudioBuffer<float>& buffer, unsigned n);
    // n samples of one stretch of a block, with the engines as beginSwitch left them.
    bool processRun (KYRAudioBuffer<float>& buffer, unsigned n);
    void runEngine (bool engineA, KYRAudioBuffer<float>& buffer, unsigned n);
    void loadEngine (bool engineA);

    uint32_t mNumChannels = 0;
    double mSampleRate = 0.0;
    KYRArray<float> mGainNew;
    std::unique_ptr<KYREasingFloat<float>> mRamp;
    std::unique_ptr<KYRAudioBuffer<float>> mOldPath;
    KYRAudioBuffer<float> mFloatBuffer;
    std::unique_ptr<KYRPartitionedConvolver> mPartitioned[2];
    std::unique_ptr<KYRDirectConvolver<float>> mDirect[2];
    std::unique_ptr<KYRImpulseResponse<float>> mImpulse;
    bool mResponsePending = false;
    bool mTapsReady = false;
    bool mSwitching = false;
    bool mActiveIsA = true;
    bool mLinearPhase = false;
    bool mFirstProcess = true;
    bool mUseDirect = false;
    bool mLoadedIdentity = true;
    uint32_t mSwitchTail = 0;
    double mChangeTime = 0.0;
    KYRArray<double> mTapsWork;
    KYRArray<double> mResponse;
    std::shared_ptr<const KYRArray<double>> mWindow; // read-only, shared by equalisers of one length and shape
    uint32_t mFftSize = 0;
    uint32_t mNumBins = 0;
    std::unique_ptr<KYRMinPhaseConverter> mConverter;
    KYRArray<float> mGainOld;
    std::unique_ptr<KYRCircBufferM<float>> mRampDelay;
    Rebuild mRebuild = Rebuild::Idle;
    uint32_t mPartitionsLoaded = 0;
    bool mEnginePreloaded = false; // the inactive engine already holds mImpulse
    double mRebuildBudget = kDefaultRebuildBudget;
    uint32_t mSliceCountdown = 0; // samples until a running rebuild's next slice
    KYRAudioBuffer<float> mRunView; // a stretch of the caller's block, when a slice falls inside it
};

extern template class KYRFAMEQ<float, double>;
