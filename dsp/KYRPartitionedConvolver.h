#pragma once
// KYRPartitionedConvolver: runs a long FIR on float audio with no latency, for any sequence of block
// sizes. Taps 0..255 run as a direct FIR (or, when the host's blocks line up with the 128-sample
// partitions, through their spectra); taps 256 and up run as uniformly partitioned FFT convolution
// (128-sample partitions, 256-point FFTs) whose results wait in a ring until they are due. The inverse
// transform of the tail waits until more than half of the next block has arrived, so small host
// blocks share the work. All memory is made in the constructor; process() allocates nothing.

#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRCircBufferM.h"
#include "dsp/KYRDirectConvolver.h"
#include "vector/KYRArray.h"
#include "vector/vKYR_FFT.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class KYRPartitionedConvolver
{
public:
    // A pass-through convolver for impulse responses of irLength taps.
    KYRPartitionedConvolver (unsigned numChannels, unsigned irLength);

    KYRPartitionedConvolver (const KYRPartitionedConvolver&) = delete;
    KYRPartitionedConvolver& operator= (const KYRPartitionedConvolver&) = delete;

    // taps holds max(256, P x 128) values. Meant for a freshly reset convolver. Clears mIdentity.
    void loadImpulse (const float* taps);

    // loadImpulse in pieces, for an owner that spreads the work over audio blocks while the convolver
    // is not processing: beginImpulseLoad, then loadPartitions over [0, getNumStoredPartitions()) in
    // any cuts. The result equals loadImpulse's.
    void beginImpulseLoad (const float* taps) noexcept;
    void loadPartitions (const float* taps, unsigned first, unsigned count) noexcept;
    unsigned getNumStoredPartitions() const noexcept { return mStoredPartitions; }

    // Any n; in and out may be the same buffer. A one-channel input feeds every channel.
    void process (const KYRAudioBuffer<float>& in, KYRAudioBuffer<float>& out, unsigned n) noexcept;

    // Forgets all past input; the impulse and mIdentity stay.
    void reset() noexcept;

    unsigned getNumChannels() const noexcept { return mNumChannels; }
    unsigned getNumPartitions() const noexcept { return mNumPartitions; }

    // Pass the input through unchanged; true until the first loadImpulse.
    bool mIdentity = true;

private:
    void processPiece (const KYRAudioBuffer<float>& in, KYRAudioBuffer<float>& out, unsigned offset,
                       unsigned m) noexcept;
    void transformInputBlock() noexcept;
    void tailStep() noexcept;
    void headPass (bool previousBlock) noexcept;
    void accumulate (unsigned firstPartition, unsigned age, unsigned count) noexcept;
    void accumulateChannel (unsigned c, unsigned firstPartition, unsigned age, unsigned count) noexcept;

    const float* partitionRe (unsigned i) const noexcept;
    const float* partitionIm (unsigned i) const noexcept;
    // re / im of the spectrum that is `age` blocks older than the newest one, for channel c
    const float* spectrumRe (unsigned c, unsigned age) const noexcept;
    const float* spectrumIm (unsigned c, unsigned age) const noexcept;
    unsigned slotOf (unsigned age) const noexcept;
    void clearSpectra() noexcept;
    // run (first partition, age, length) over the pieces of a run of partitions whose spectra lie back
    // to back in the store
    template <typename Run>
    void inRuns (unsigned firstPartition, unsigned age, unsigned count, const Run& run) const noexcept;
    void clearAccumulators() noexcept;

    static constexpr unsigned kFftSize = 256;
    static constexpr unsigned kPartitionSize = 128;
    static constexpr unsigned kHeadLength = 256;
    // from one partition (or spectrum) to the next one in its store
    static constexpr std::ptrdiff_t kBack = -std::ptrdiff_t (kPartitionSize);

    uint32_t mNumChannels;
    uint32_t mNumPartitions;      // P = ceil(irLength / 128)
    uint32_t mStoredPartitions;   // max(P, 2): the head always needs H_0 and H_1
    KYRDirectConvolver<float> mHead;
    KYRArray<float> mBlockTime;
    KYRArray<float> mPartitionRe;
    KYRArray<float> mPartitionIm;
    KYRAudioBuffer<float> mAccRe;
    KYRAudioBuffer<float> mAccIm;
    KYRAudioBuffer<float> mTailOverlap;
    KYRAudioBuffer<float> mHeadOverlap;
    bool mHeadCatchUp = false;
    KYRAudioBuffer<float> mBlockOut;
    bool mTailPending = false;
    uint32_t mTailPartitionsDone = 0;
    KYRArray<float> mTimeWork;
    std::unique_ptr<vKYR_FFT::Fwd_RtoC<float>> mForwardFft;
    std::unique_ptr<vKYR_FFT::Inv_CtoR<float>> mInverseFft;
    // The frequency-domain delay line: the newest input spectra of every channel, re in channel 2c and
    // im in channel 2c + 1 of the store, one 128-value slot per block, the newest at mNewestSlot and
    // older ones in the slots below it (wrapping round). The tail reaches back P - 3 blocks, the head 2.
    uint32_t mSlots;
    KYRAudioBuffer<float> mSpectrumStore;
    uint32_t mNewestSlot = 0;
    KYRCircBufferM<float> mInputRing;
    KYRCircBufferM<float> mTailRing;

    KYRArray<float> mSilence;          // input of channels the caller's buffer lacks
    std::vector<const float*> mPieceIn;
    std::vector<float*> mPieceOut;
    std::vector<const float*> mRingRead;
};
