/*
 * Convolves by overlap-add. A call is cut into pieces of at most 128 samples; a piece enters the
 * input ring, advances the tail still owed for the last full block and then, once 128 samples are
 * waiting, has them transformed into the newest spectrum slot. The head's share comes from the
 * direct FIR or from headPass, and the tail's share is read from the tail ring and added. tailStep
 * and headPass share the accumulators, mTimeWork and mBlockOut, so a pending tail must be finished
 * before headPass runs. It must also be finished before transformInputBlock moves the newest slot.
 */
#include "dsp/KYRPartitionedConvolver.h"

#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cstring>

namespace
{
void zeroChannels (KYRAudioBuffer<float>& buffer) noexcept
{
    for (unsigned c = 0; c < buffer.getNumChannels(); ++c)
        vKYR_simd()->vZero (buffer.getWritePointer (c), buffer.getNumSamples());
}
} // namespace

// For 1000 taps P is 1127 / 128 = 8, which gives 6 spectrum slots, one for each of the tail
// partitions 2 to 7. Short responses still get 3 slots, because a head catch-up reads ages 1 and
// 2. Members are initialised in the header's declaration order, so the counts must stay declared
// ahead of the buffers sized from them, and mForwardFft ahead of mInverseFft.
KYRPartitionedConvolver::KYRPartitionedConvolver (unsigned numChannels, unsigned irLength)
    : mNumChannels (numChannels),
      mNumPartitions ((irLength + kPartitionSize - 1) / kPartitionSize),
      mStoredPartitions (std::max (mNumPartitions, 2u)),
      mHead (numChannels, kPartitionSize, kHeadLength),
      mBlockTime (kFftSize),
      mPartitionRe (mStoredPartitions * kPartitionSize),
      mPartitionIm (mStoredPartitions * kPartitionSize),
      mAccRe (numChannels, kPartitionSize),
      mAccIm (numChannels, kPartitionSize),
      mTailOverlap (numChannels, kPartitionSize),
      mHeadOverlap (numChannels, kPartitionSize),
      mBlockOut (numChannels, kFftSize),
      mTimeWork (kFftSize),
      mForwardFft (std::make_unique<vKYR_FFT::Fwd_RtoC<float>> (kFftSize)),
      mInverseFft (std::make_unique<vKYR_FFT::Inv_CtoR<float>> (*mForwardFft)), // one engine, both directions
      mSlots (std::max (mNumPartitions, 5u) - 2),
      mSpectrumStore (2 * numChannels, mSlots * kPartitionSize),
      mInputRing (numChannels, kFftSize, false),
      mTailRing (numChannels, kFftSize, false),
      mSilence (kPartitionSize),
      mPieceIn (numChannels, nullptr),
      mPieceOut (numChannels, nullptr),
      mRingRead (numChannels, nullptr)
{
    clearSpectra();
    // The first tail result belongs to the third output block, so two partitions of silence fill
    // the ring for the first two.
    mTailRing.writeConstant (0.0f, kFftSize);
}

// Partitions are stored last first: with 8 stored, partition 0 begins at float 896 and partition 7
// at 0. A rising partition index thus moves down in memory, as a rising spectrum age does, and
// both can be walked with kBack.
const float* KYRPartitionedConvolver::partitionRe (unsigned i) const noexcept
{
    return mPartitionRe.data + (mStoredPartitions - 1 - i) * kPartitionSize;
}

const float* KYRPartitionedConvolver::partitionIm (unsigned i) const noexcept
{
    return mPartitionIm.data + (mStoredPartitions - 1 - i) * kPartitionSize;
}

// Adding mSlots before subtracting keeps the unsigned value from passing below zero: with 6 slots
// and the newest in slot 1, age 3 gives (1 + 6 - 3) % 6 = 4.
unsigned KYRPartitionedConvolver::slotOf (unsigned age) const noexcept
{
    return (mNewestSlot + mSlots - age % mSlots) % mSlots;
}

const float* KYRPartitionedConvolver::spectrumRe (unsigned c, unsigned age) const noexcept
{
    return mSpectrumStore.getReadPointer (2 * c) + slotOf (age) * kPartitionSize;
}

const float* KYRPartitionedConvolver::spectrumIm (unsigned c, unsigned age) const noexcept
{
    return mSpectrumStore.getReadPointer (2 * c + 1) + slotOf (age) * kPartitionSize;
}

// Zeroed slots count as silent past blocks, so it does not matter which slot is called the newest
// afterwards.
void KYRPartitionedConvolver::clearSpectra() noexcept
{
    zeroChannels (mSpectrumStore);
    mNewestSlot = 0;
}

void KYRPartitionedConvolver::clearAccumulators() noexcept
{
    zeroChannels (mAccRe);
    zeroChannels (mAccIm);
}

// Taps 0 to 255 go to the direct FIR and also into H_0 and H_1, so either route can produce the
// head. A response that ends inside the last stored partition needs zeros after it, since each
// partition reads 128 values.
void KYRPartitionedConvolver::loadImpulse (const float* taps)
{
    beginImpulseLoad (taps);
    loadPartitions (taps, 0, mStoredPartitions);
}

void KYRPartitionedConvolver::beginImpulseLoad (const float* taps) noexcept
{
    mIdentity = false;
    mHead.mImpulse.setTaps (taps);
}

// The range is clipped to the stored partitions: with 8 stored, first 6 and count 4 load
// partitions 6 and 7.
void KYRPartitionedConvolver::loadPartitions (const float* taps, unsigned first, unsigned count) noexcept
{
    // partition i: spectrum of taps [128 i, 128 i + 128) zero-padded to 256
    const unsigned end = std::min (first + count, unsigned (mStoredPartitions));
    mBlockTime.fill (0.0f); // processing leaves input in the padding half
    for (unsigned i = first; i < end; ++i)
    {
        std::memcpy (mBlockTime.data, taps + i * kPartitionSize, sizeof (float) * kPartitionSize);
        const unsigned slot = (mStoredPartitions - 1 - i) * kPartitionSize;
        // The transform packs the Nyquist value into im[0], so the 129 bins fit into 128 floats of
        // re and 128 of im.
        mForwardFft->process (mBlockTime.data, mPartitionRe.data + slot, mPartitionIm.data + slot);
    }
    std::memset (mBlockTime.data, 0, sizeof (float) * kPartitionSize);
}

// mHeadCatchUp can keep its value: over cleared spectra a catch-up pass gives a zero overlap,
// which is what a fresh start needs.
void KYRPartitionedConvolver::reset() noexcept
{
    clearSpectra();
    mHead.clearHistory();
    mInputRing.clear();
    mTailRing.clear();
    mTailRing.writeConstant (0.0f, kFftSize);
    zeroChannels (mTailOverlap);
    zeroChannels (mHeadOverlap);
    // a tail accumulation cut short must not leak into the next one
    clearAccumulators();
    mTailPartitionsDone = 0;
    mTailPending = false;
}

void KYRPartitionedConvolver::process (const KYRAudioBuffer<float>& in, KYRAudioBuffer<float>& out,
                                       unsigned n) noexcept
{
    if (n == 0 || in.getNumChannels() == 0)
        return;

    if (mIdentity)
    {
        const unsigned numIn = in.getNumChannels();
        // A mono input is copied to each output channel; otherwise output channels without an
        // input channel are left as they are.
        for (unsigned c = 0; c < out.getNumChannels(); ++c)
        {
            if (numIn != 1 && c >= numIn)
                break;
            const float* src = in.getReadPointer (numIn == 1 ? 0 : c);
            float* dst = out.getWritePointer (c);
            if (src != dst)
                std::memmove (dst, src, sizeof (float) * n);
        }
        return;
    }

    // A short call stays in one piece even where it crosses a partition boundary: with 100 samples
    // waiting, 100 more make 200, one block is transformed and 72 stay in the ring.
    if (n <= kPartitionSize)
    {
        processPiece (in, out, 0, n);
        return;
    }

    // longer calls go in pieces that end on partition boundaries
    unsigned offset = 0;
    // With 50 samples waiting, a call of 300 is cut into 78, 128 and 94. After the first cut the
    // pieces start on partition boundaries, so the full ones can take the spectral route.
    while (offset < n)
    {
        const unsigned fill = mInputRing.getFill();
        const unsigned remaining = n - offset;
        const unsigned m = remaining + fill < kPartitionSize ? remaining : kPartitionSize - fill;
        processPiece (in, out, offset, m);
        offset += m;
    }
}

void KYRPartitionedConvolver::processPiece (const KYRAudioBuffer<float>& in, KYRAudioBuffer<float>& out,
                                            unsigned offset, unsigned m) noexcept
{
    auto* simd = vKYR_simd();
    const unsigned numIn = in.getNumChannels();
    for (unsigned c = 0; c < mNumChannels; ++c)
    {
        if (numIn == 1)
            mPieceIn[c] = in.getReadPointer (0) + offset;
        else if (c < numIn)
            mPieceIn[c] = in.getReadPointer (c) + offset;
        else
            mPieceIn[c] = mSilence.data;
    }
    const unsigned numOut = std::min (mNumChannels, out.getNumChannels());
    for (unsigned c = 0; c < numOut; ++c)
        mPieceOut[c] = out.getWritePointer (c) + offset;

    // The input is stored before anything is written to out, since both may be the same buffer.
    mInputRing.write (mPieceIn.data(), m);

    // Both tests together mean that the ring was empty before this piece; a 128-sample piece that
    // starts inside a partition goes through the direct FIR instead.
    if (m == kPartitionSize && mInputRing.getFill() == kPartitionSize)
    {
        // the host's block is one whole partition: the head runs through the spectra as well
        tailStep();
        transformInputBlock();
        // Pieces that went through the direct FIR did not update mHeadOverlap, so the first
        // spectral block after them rebuilds the previous block's overlap before it is added.
        if (mHeadCatchUp)
            headPass (true);
        headPass (false);
        mHeadCatchUp = false;
        // The direct FIR needs this input as history in case the next piece goes through it. It is
        // handed over before the output loop, which may overwrite the same buffer.
        mHead.pushInput (mPieceIn.data(), mNumChannels, m);
        for (unsigned c = 0; c < numOut; ++c)
        {
            const float* tail = mTailRing.getChannel (c) + mTailRing.getReadIndex();
            simd->vAdd (mBlockOut.getReadPointer (c), tail, mPieceOut[c], m);
        }
    }
    else
    {
        tailStep();
        // A fill of 128 is past the halfway mark in tailStep, so the call above has completed any
        // pending tail before the newest slot moves on.
        if (mInputRing.getFill() >= kPartitionSize)
            transformInputBlock();
        mHeadCatchUp = true;
        mHead.process (mPieceIn.data(), mNumChannels, mPieceOut.data(), numOut, m);
        for (unsigned c = 0; c < numOut; ++c)
        {
            const float* tail = mTailRing.getChannel (c) + mTailRing.getReadIndex();
            simd->vAddInPlace (tail, mPieceOut[c], m);
        }
    }
    mTailRing.discard (m);
}

void KYRPartitionedConvolver::transformInputBlock() noexcept
{
    // the newest spectrum takes the slot of the oldest
    mNewestSlot = (mNewestSlot + 1) % mSlots;
    for (unsigned c = 0; c < mNumChannels; ++c)
    {
        // Just the first half is overwritten. The second half has to stay zero, so that 128
        // samples convolved with 128 taps (255 values) fit the 256-point transform without
        // wrapping round.
        std::memcpy (mBlockTime.data, mInputRing.getChannel (c) + mInputRing.getReadIndex(),
                     sizeof (float) * kPartitionSize);
        mForwardFft->process (mBlockTime.data, mSpectrumStore.getWritePointer (2 * c) + mNewestSlot * kPartitionSize,
                              mSpectrumStore.getWritePointer (2 * c + 1) + mNewestSlot * kPartitionSize);
    }
    mInputRing.discard (kPartitionSize);
    mTailPending = true;
    mTailPartitionsDone = 0;
}

// acc[c] += H_k x X_c(age + k - firstPartition) for `count` partitions from firstPartition on: each run
// walks the partitions and the spectra backwards through their stores, one partition (128 floats) per
// term, and is cut where the spectra wrap round their slots. Pairs of channels share the loads of H;
// a channel on its own (and the head, which takes every channel alone) forms the products with H as
// the first factor, which rounds differently.
template <typename Run>
void KYRPartitionedConvolver::inRuns (unsigned firstPartition, unsigned age, unsigned count, const Run& run) const noexcept
{
    // With 6 slots and the newest in slot 1, six terms from age 0 become two runs: slots 1 and 0,
    // then slots 5 down to 2.
    for (unsigned done = 0; done < count;)
    {
        // slots slotOf (age + done), one lower, ..., 0 lie back to back
        const unsigned length = std::min (count - done, slotOf (age + done) + 1);
        run (firstPartition + done, age + done, length);
        done += length;
    }
}

void KYRPartitionedConvolver::accumulateChannel (unsigned c, unsigned firstPartition, unsigned age,
                                                 unsigned count) noexcept
{
    inRuns (firstPartition, age, count, [&] (unsigned k, unsigned a, unsigned length) {
        vKYR_vComplexMulAccPackedRun (partitionRe (k), partitionIm (k), kBack, spectrumRe (c, a), spectrumIm (c, a), kBack,
                                      length, mAccRe.getWritePointer (c), mAccIm.getWritePointer (c), kPartitionSize);
    });
}

void KYRPartitionedConvolver::accumulate (unsigned firstPartition, unsigned age, unsigned count) noexcept
{
    unsigned c = 0;
    // Three channels run as the pair 0 and 1, with channel 2 left for the single-channel path
    // below.
    for (; c + 1 < mNumChannels; c += 2)
        inRuns (firstPartition, age, count, [&] (unsigned k, unsigned a, unsigned length) {
            vKYR_vComplexDualMulAccPackedRun (spectrumRe (c, a), spectrumIm (c, a), spectrumRe (c + 1, a),
                                              spectrumIm (c + 1, a), kBack, partitionRe (k), partitionIm (k), kBack,
                                              length, mAccRe.getWritePointer (c), mAccIm.getWritePointer (c),
                                              mAccRe.getWritePointer (c + 1), mAccIm.getWritePointer (c + 1),
                                              kPartitionSize);
        });
    if (c < mNumChannels)
        accumulateChannel (c, firstPartition, age, count);
}

// Works off the tail of the newest input block in two phases. The first call after a transform
// does all the multiplications; further calls skip them and wait until the inverse transform is
// due.
void KYRPartitionedConvolver::tailStep() noexcept
{
    if (! mTailPending)
        return;

    // partitions k >= 2 meet the spectrum k - 2 blocks older than the newest: their sum is the tail of
    // the output block two blocks after the newest input block
    const unsigned numTail = mNumPartitions > 2 ? mNumPartitions - 2 : 0;
    if (mTailPartitionsDone == 0)
        clearAccumulators();
    // For P = 8 the first call covers partitions 2 to 7 with ages 0 to 5; a second call would
    // start at 8 and adds nothing.
    const unsigned first = 2 + mTailPartitionsDone;
    if (first < mNumPartitions)
        accumulate (first, first - 2, mNumPartitions - first);
    mTailPartitionsDone = numTail;

    // the inverse transform waits until more than half of the next block has arrived
    if (mInputRing.getFill() <= kPartitionSize / 2)
        return;

    auto* simd = vKYR_simd();
    for (unsigned c = 0; c < mNumChannels; ++c)
    {
        mInverseFft->process (mAccRe.getReadPointer (c), mAccIm.getReadPointer (c), mTimeWork.data);
        float* overlap = mTailOverlap.getWritePointer (c);
        float* blockOut = mBlockOut.getWritePointer (c);
        simd->vAdd (mTimeWork.data, overlap, blockOut, kPartitionSize);
        std::memcpy (overlap, mTimeWork.data + kPartitionSize, sizeof (float) * kPartitionSize);
        mRingRead[c] = blockOut;
    }
    // A block is written even when P is 2 or less and it holds only zeros, because each piece
    // takes its samples out of this ring regardless.
    mTailRing.write (mRingRead.data(), kPartitionSize);
    clearAccumulators();
    mTailPending = false;
}

// H_0 x X_newest + H_1 x X_second-newest for this block, or one block earlier when catching up (which only
// renews the overlap that the next block adds).
void KYRPartitionedConvolver::headPass (bool previousBlock) noexcept
{
    auto* simd = vKYR_simd();
    const unsigned age = previousBlock ? 1 : 0;
    clearAccumulators();
    for (unsigned c = 0; c < mNumChannels; ++c)
    {
        // Two partitions cover the head's 256 taps: they meet ages 0 and 1 for the current block,
        // ages 1 and 2 for a catch-up.
        accumulateChannel (c, 0, age, 2);
        float* accRe = mAccRe.getWritePointer (c);
        float* accIm = mAccIm.getWritePointer (c);
        mInverseFft->process (accRe, accIm, mTimeWork.data);
        float* overlap = mHeadOverlap.getWritePointer (c);
        // A catch-up produces no output, since the direct FIR has already delivered the head of
        // that block.
        if (! previousBlock)
            simd->vAdd (mTimeWork.data, overlap, mBlockOut.getWritePointer (c), kPartitionSize);
        // The second half of the result reaches into the next block. Saving it must follow the
        // addition above, which still needs the old overlap.
        std::memcpy (overlap, mTimeWork.data + kPartitionSize, sizeof (float) * kPartitionSize);
    }
    clearAccumulators();
}
