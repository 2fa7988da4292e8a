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
      mSpectrumWork (2, kFftSize),
      mForwardFft (std::make_unique<vKYR_FFT::Fwd_RtoC<float>> (kFftSize)),
      mInverseFft (std::make_unique<vKYR_FFT::Inv_CtoR<float>> (kFftSize)),
      mInputRing (numChannels, kFftSize, false),
      mTailRing (numChannels, kFftSize, false),
      mSilence (kPartitionSize),
      mPieceIn (numChannels, nullptr),
      mPieceOut (numChannels, nullptr),
      mRingRead (numChannels, nullptr)
{
    mSpectra.reserve (numChannels);
    for (unsigned c = 0; c < numChannels; ++c)
        mSpectra.push_back (
            std::make_unique<KYRCircBufferM<float>> (2, (mStoredPartitions + 1) * kPartitionSize, true));
    mTailRing.writeConstant (0.0f, kFftSize);
}

const float* KYRPartitionedConvolver::partitionRe (unsigned i) const noexcept
{
    return mPartitionRe.data + (mStoredPartitions - 1 - i) * kPartitionSize;
}

const float* KYRPartitionedConvolver::partitionIm (unsigned i) const noexcept
{
    return mPartitionIm.data + (mStoredPartitions - 1 - i) * kPartitionSize;
}

const float* KYRPartitionedConvolver::spectrumRe (unsigned c, unsigned age) const noexcept
{
    const auto& ring = *mSpectra[c];
    return ring.getChannel (0) + ring.getReadIndex() + (mStoredPartitions - age) * kPartitionSize;
}

const float* KYRPartitionedConvolver::spectrumIm (unsigned c, unsigned age) const noexcept
{
    const auto& ring = *mSpectra[c];
    return ring.getChannel (1) + ring.getReadIndex() + (mStoredPartitions - age) * kPartitionSize;
}

void KYRPartitionedConvolver::clearAccumulators() noexcept
{
    zeroChannels (mAccRe);
    zeroChannels (mAccIm);
}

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

void KYRPartitionedConvolver::loadPartitions (const float* taps, unsigned first, unsigned count) noexcept
{
    // partition i: spectrum of taps [128 i, 128 i + 128) zero-padded to 256
    const unsigned end = std::min (first + count, unsigned (mStoredPartitions));
    mBlockTime.fill (0.0f); // processing leaves input in the padding half
    for (unsigned i = first; i < end; ++i)
    {
        std::memcpy (mBlockTime.data, taps + i * kPartitionSize, sizeof (float) * kPartitionSize);
        const unsigned slot = (mStoredPartitions - 1 - i) * kPartitionSize;
        mForwardFft->process (mBlockTime.data, mPartitionRe.data + slot, mPartitionIm.data + slot);
    }
    std::memset (mBlockTime.data, 0, sizeof (float) * kPartitionSize);
}

void KYRPartitionedConvolver::reset() noexcept
{
    for (auto& ring : mSpectra)
        ring->clear();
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

    if (n <= kPartitionSize)
    {
        processPiece (in, out, 0, n);
        return;
    }

    // longer calls go in pieces that end on partition boundaries
    unsigned offset = 0;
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

    mInputRing.write (mPieceIn.data(), m);

    if (m == kPartitionSize && mInputRing.getFill() == kPartitionSize)
    {
        // the host's block is one whole partition: the head runs through the spectra as well
        tailStep();
        transformInputBlock();
        if (mHeadCatchUp)
            headPass (true);
        headPass (false);
        mHeadCatchUp = false;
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
    float* re = mSpectrumWork.getWritePointer (0);
    float* im = mSpectrumWork.getWritePointer (1);
    const float* spectrum[2] = { re, im };
    for (unsigned c = 0; c < mNumChannels; ++c)
    {
        std::memcpy (mBlockTime.data, mInputRing.getChannel (c) + mInputRing.getReadIndex(),
                     sizeof (float) * kPartitionSize);
        mForwardFft->process (mBlockTime.data, re, im);
        mSpectra[c]->write (spectrum, kPartitionSize);
    }
    mInputRing.discard (kPartitionSize);
    mTailPending = true;
    mTailPartitionsDone = 0;
}

void KYRPartitionedConvolver::tailStep() noexcept
{
    if (! mTailPending)
        return;

    // partitions k >= 2 meet the spectrum k - 2 blocks older than the newest: their sum is the tail of
    // the output block two blocks after the newest input block
    const unsigned numTail = mNumPartitions > 2 ? mNumPartitions - 2 : 0;
    if (mTailPartitionsDone == 0)
        clearAccumulators();
    for (unsigned k = 2 + mTailPartitionsDone; k < mNumPartitions; ++k)
    {
        const unsigned age = k - 2;
        unsigned c = 0;
        for (; c + 1 < mNumChannels; c += 2)
            vKYR_vComplexDualMulAccPacked (spectrumRe (c, age), spectrumIm (c, age), spectrumRe (c + 1, age),
                                           spectrumIm (c + 1, age), partitionRe (k), partitionIm (k),
                                           mAccRe.getWritePointer (c), mAccIm.getWritePointer (c),
                                           mAccRe.getWritePointer (c + 1), mAccIm.getWritePointer (c + 1),
                                           kPartitionSize);
        if (c < mNumChannels)
            vKYR_vComplexMulAccPacked (partitionRe (k), partitionIm (k), spectrumRe (c, age), spectrumIm (c, age),
                                       mAccRe.getWritePointer (c), mAccIm.getWritePointer (c), kPartitionSize);
    }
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
    for (unsigned c = 0; c < mNumChannels; ++c)
    {
        float* accRe = mAccRe.getWritePointer (c);
        float* accIm = mAccIm.getWritePointer (c);
        simd->vZero (accRe, kPartitionSize);
        simd->vZero (accIm, kPartitionSize);
        vKYR_vComplexMulAccPacked (partitionRe (0), partitionIm (0), spectrumRe (c, age), spectrumIm (c, age), accRe,
                                   accIm, kPartitionSize);
        vKYR_vComplexMulAccPacked (partitionRe (1), partitionIm (1), spectrumRe (c, age + 1),
                                   spectrumIm (c, age + 1), accRe, accIm, kPartitionSize);
        mInverseFft->process (accRe, accIm, mTimeWork.data);
        float* overlap = mHeadOverlap.getWritePointer (c);
        if (! previousBlock)
            simd->vAdd (mTimeWork.data, overlap, mBlockOut.getWritePointer (c), kPartitionSize);
        std::memcpy (overlap, mTimeWork.data + kPartitionSize, sizeof (float) * kPartitionSize);
    }
    clearAccumulators();
}
