#include "dsp/KYRSRC.h"

#include "dsp/KYRSRCKernels.h"
#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>

template <typename T>
int KYRSRC<T>::setup (double sourceRate, const unsigned& maxSourceLength, double destRate, unsigned numChannels)
{
    mNumChannels = numChannels;
    if (mSetupSuccess)
        throw std::runtime_error ("KYRSRC: can't call setup twice");

    mDesign = designSRC (mProfile, sourceRate, maxSourceLength, destRate);
    if (mDesign.mode == KYRSRCDesign::passThrough)
    {
        mSetupSuccess = true;
        return 0;
    }

    const unsigned n = mDesign.numTaps;
    mTaps = KYRArray<T> (n);
    for (unsigned i = 0; i < n; ++i)
        mTaps.data[i] = T (mDesign.taps[i]);
    mDesign.taps.clear();
    mDesign.taps.shrink_to_fit();

    // A down-sampler carries up to factor - 1 samples from call to call and keeps one slot after
    // the newest sample at zero (its last window reaches that slot), so its ring has room for both.
    unsigned capacity = mDesign.priming + maxSourceLength;
    if (mDesign.mode == KYRSRCDesign::down && ! mDesign.fractional)
        capacity += mDesign.factor;

    mSourceStage = KYRAudioBuffer<T> (numChannels, maxSourceLength);
    mSourceCirc = std::make_unique<KYRCircBufferM<T>> (numChannels, capacity, false);
    mDestStage = KYRAudioBuffer<T> (numChannels, mDesign.destCapacity);
    mPolyScratch = KYRArray<T> (n);

    if (mDesign.mode == KYRSRCDesign::up && ! mDesign.fractional)
        buildPhaseTaps();

    mInPos = mOutPos = 0;
    mSetupSuccess = true;
    reset (T (0));
    return 0;
}

template <typename T>
void KYRSRC<T>::buildPhaseTaps()
{
    // Output m x F + r of the zero-stuffed filter meets input sample m + k through tap k x F - r,
    // so phase r's k-th tap is h[k x F - r] (zero where that index leaves the filter).
    const unsigned f = mDesign.factor;
    const unsigned n = mDesign.numTaps;
    mPhaseLength = (n + f - 2) / f + 1;
    mRowLayout = f % KYRSRCKernels::Simd<T>::width == 0;
    mPhaseTaps = KYRArray<T> (mPhaseLength * f);
    for (unsigned r = 0; r < f; ++r)
        for (unsigned k = 0; k < mPhaseLength; ++k)
        {
            const int64_t j = int64_t (k) * f - r;
            const T tap = (j >= 0 && j < int64_t (n)) ? mTaps.data[j] : T (0);
            mPhaseTaps.data[mRowLayout ? k * f + r : r * mPhaseLength + k] = tap;
        }
}

template <typename T>
int KYRSRC<T>::reset (T value)
{
    if (! mSetupSuccess)
        return 1;
    if (mDesign.mode == KYRSRCDesign::passThrough)
        return 0;
    mSourceCirc->clear();
    mSourceCirc->writeConstant (value, mDesign.priming);
    zeroSlotAfterNewest();
    mSilentCount = mDesign.priming;
    mInPos = mOutPos = 0;
    return 0;
}

template <typename T>
void KYRSRC<T>::zeroSlotAfterNewest() noexcept
{
    if (mDesign.mode != KYRSRCDesign::down || mDesign.fractional)
        return;
    const unsigned w = mSourceCirc->getWriteIndex();
    const unsigned cap = mSourceCirc->getCapacity();
    for (unsigned c = 0; c < mNumChannels; ++c)
    {
        T* ch = mSourceCirc->getWriteChannel (c);
        ch[w] = T (0);
        ch[w + cap] = T (0);
    }
}

template <typename T>
bool KYRSRC<T>::silenceSkipping() const noexcept
{
    return mProfile == KYRSRCProfile::host && std::is_same_v<T, float>;
}

template <typename T>
int KYRSRC<T>::processSrc (const KYRAudioBuffer<float>& src, unsigned sourceLength, KYRAudioBuffer<float>& dst,
                           unsigned* destLength)
{
    if (! mSetupSuccess)
        throw std::runtime_error ("KYRSRC: mSetupSuccess != true");
    if (sourceLength > mDesign.maxDestLength && mDesign.mode == KYRSRCDesign::passThrough)
        throw std::runtime_error ("KYRSRC: sourceLength is too big");
    if (mDesign.mode == KYRSRCDesign::passThrough)
    {
        *destLength = sourceLength;
        if (&dst != &src)
            dst.copyFrom (src, sourceLength);
        return 0;
    }
    if (sourceLength > mSourceStage.getNumSamples())
        throw std::runtime_error ("KYRSRC: sourceLength is too big");

    mSourceStage.copyFrom (src, sourceLength);

    if (mDesign.mode == KYRSRCDesign::down && ! mDesign.fractional)
    {
        if (sourceLength > mSourceCirc->getCapacity() - mSourceCirc->getFill())
            throw std::runtime_error ("KYRSRC: processSrc(), mSourceCirc not enough free space");
        mSourceCirc->write (mSourceStage.getArrayOfReadPointers(), sourceLength);
        zeroSlotAfterNewest();
        processDown (sourceLength, destLength);
    }
    else
    {
        // the ring cannot overflow: every call consumes it back down to the priming length
        mSourceCirc->write (mSourceStage.getArrayOfReadPointers(), sourceLength);
        if (mDesign.fractional)
            processFractional (destLength);
        else
        {
            processUp (sourceLength, dst, destLength);
            return 0;
        }
    }
    dst.copyFrom (mDestStage, *destLength);
    return 0;
}

template <typename T>
void KYRSRC<T>::processDown (unsigned, unsigned* destLength)
{
    const unsigned f = mDesign.factor;
    const unsigned n = mDesign.numTaps;
    const unsigned fill = mSourceCirc->getFill();
    const int64_t out = (int64_t (fill) - int64_t (n)) / int64_t (f);
    if (out <= 0)
    {
        *destLength = 0;
        return;
    }
    const unsigned count = unsigned (out);
    const unsigned r = mSourceCirc->getReadIndex();
    unsigned c = 0;
    // pairs of channels share each load of the taps
    for (; c + 1 < mNumChannels; c += 2)
    {
        const T* x[2] = { mSourceCirc->getChannel (c) + r + f + 1, mSourceCirc->getChannel (c + 1) + r + f + 1 };
        T* y[2] = { mDestStage.getWritePointer (c), mDestStage.getWritePointer (c + 1) };
        KYRSRCKernels::decimate<T, 2> (mTaps.data, n, x, f, y, count);
    }
    for (; c < mNumChannels; ++c)
    {
        const T* x[1] = { mSourceCirc->getChannel (c) + r + f + 1 };
        T* y[1] = { mDestStage.getWritePointer (c) };
        KYRSRCKernels::decimate<T, 1> (mTaps.data, n, x, f, y, count);
    }
    *destLength = count;
    mSourceCirc->discard (std::min (f * count, fill));
}

template <typename T>
void KYRSRC<T>::processUp (unsigned sourceLength, KYRAudioBuffer<float>& dst, unsigned* destLength)
{
    const unsigned f = mDesign.factor;
    const unsigned fill = mSourceCirc->getFill();
    const int64_t outSigned = (int64_t (fill) - int64_t (mDesign.priming)) * int64_t (f);
    if (outSigned <= 0)
    {
        *destLength = 0;
        return;
    }
    const unsigned out = unsigned (outSigned);

    bool skip = false;
    if (silenceSkipping())
    {
        bool silent = true;
        if constexpr (std::is_same_v<T, float>)
            for (unsigned c = 0; c < mNumChannels && silent; ++c)
                silent = vKYR_vIsZero (mSourceStage.getReadPointer (c), sourceLength);
        mSilentCount = silent ? mSilentCount + sourceLength : 0;
        if (silent && mSilentCount >= fill)
        {
            skip = true;
            mSilentCount = std::min (mSilentCount, mSourceCirc->getCapacity());
            const unsigned nc = std::min (mNumChannels, dst.getNumChannels());
            for (unsigned c = 0; c < nc; ++c)
                vKYR_simd()->vZero (dst.getWritePointer (c), out);
        }
    }

    if (! skip)
    {
        upsample (out / f);
        dst.copyFrom (mDestStage, out);
    }

    *destLength = out;
    mSourceCirc->discard (std::min (out / f, fill));
}

template <typename T>
void KYRSRC<T>::upsample (unsigned inputs) noexcept
{
    // every window lies inside the ring: the last one ends at input inputs - 1 + phase length - 1,
    // below the fill of priming + inputs
    const unsigned f = mDesign.factor;
    const unsigned r = mSourceCirc->getReadIndex();
    const T* taps = mPhaseTaps.data;
    if (mRowLayout)
    {
        for (unsigned c = 0; c < mNumChannels; ++c)
            KYRSRCKernels::upsampleRows (taps, f, mPhaseLength, mSourceCirc->getChannel (c) + r,
                                         mDestStage.getWritePointer (c), inputs);
        return;
    }
    unsigned c = 0;
    for (; c + 1 < mNumChannels; c += 2)
        upsamplePhases<2> (c, inputs);
    for (; c < mNumChannels; ++c)
        upsamplePhases<1> (c, inputs);
}

template <typename T>
template <unsigned C>
void KYRSRC<T>::upsamplePhases (unsigned firstChannel, unsigned inputs) noexcept
{
    const unsigned f = mDesign.factor;
    const unsigned r = mSourceCirc->getReadIndex();
    for (unsigned m = 0; m < inputs; ++m)
    {
        const T* x[C];
        T* y[C];
        for (unsigned c = 0; c < C; ++c)
        {
            x[c] = mSourceCirc->getChannel (firstChannel + c) + r + m;
            y[c] = mDestStage.getWritePointer (firstChannel + c) + size_t (m) * f;
        }
        for (unsigned p = 0; p < f; ++p)
        {
            T sums[C];
            KYRSRCKernels::dot<T, C> (mPhaseTaps.data + size_t (p) * mPhaseLength, x, mPhaseLength, sums);
            for (unsigned c = 0; c < C; ++c)
                y[c][p] = sums[c];
        }
    }
}

template <typename T>
void KYRSRC<T>::processFractional (unsigned* destLength)
{
    const int64_t l = mDesign.L, m = mDesign.M, n = mDesign.numTaps;
    const unsigned fill = mSourceCirc->getFill();
    const int64_t num = l * int64_t (fill) + l * int64_t (mInPos) - n - m * int64_t (mOutPos);
    if (num <= 0)
    {
        *destLength = 0;
        return;
    }
    const int64_t count = (num + m - 1) / m;
    const unsigned r = mSourceCirc->getReadIndex();

    for (int64_t phase = 0; phase < l && phase < count; ++phase)
    {
        const int64_t first = int64_t (mOutPos) + phase;
        const int64_t a0 = (first * m + l - 1) / l;
        const int64_t b = l * a0 - first * m;
        const unsigned k = unsigned ((n - b) / l);
        vKYR_vCopyStrided (mTaps.data + b, unsigned (l), mPolyScratch.data, 1, k);

        for (unsigned c = 0; c < mNumChannels; ++c)
        {
            const T* ring = mSourceCirc->getChannel (c) + r;
            T* y = mDestStage.getWritePointer (c);
            for (int64_t o = first; o < int64_t (mOutPos) + count; o += l)
            {
                const int64_t a = (o * m + l - 1) / l;
                vKYR_simd()->vDot (ring + (a - int64_t (mInPos)), mPolyScratch.data, &y[o - int64_t (mOutPos)], k);
            }
        }
    }

    mOutPos += uint64_t (count);
    const uint64_t e = (mOutPos * uint64_t (m) + uint64_t (l) - 1) / uint64_t (l);
    mSourceCirc->discard (unsigned (std::min<uint64_t> (e - mInPos, fill)));
    mInPos = e;

    // keep the counters small: drop whole seconds from both (they stay in step, so E stays exact)
    if (mOutPos > uint64_t (mDesign.destRate))
    {
        mInPos %= uint64_t (mDesign.sourceRate);
        mOutPos %= uint64_t (mDesign.destRate);
    }
    *destLength = unsigned (count);
}

template class KYRSRC<float>;
template class KYRSRC<double>;
