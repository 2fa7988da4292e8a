/*
 * Converts the sample rate of multichannel float audio call by call, computing in T. setup takes a
 * design and prepares one of four routes: pass-through, integer down, integer up or a fractional
 * ratio L / M. Outside pass-through, processSrc appends the input to the ring mSourceCirc, and the
 * route's method computes as many outputs as the fill allows, then discards the input no later
 * output needs. What stays in the ring is the filter history for the next call, and reset replaces
 * it with priming samples. setKernels, if used, comes before setup, and setup before any
 * processing.
 */
#include "dsp/KYRSRC.h"

#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <type_traits>

// Only the pointer is kept, so the table must outlive this object. After setup a change would not
// match the stored data: buildPhaseTaps lays out mPhaseTaps for the table's width, and
// mPolyphaseFFT has been handed the table.
template <typename T>
void KYRSRC<T>::setKernels (const KYRSRCKernelTable<T>& kernels)
{
    if (mSetupSuccess)
        throw std::runtime_error ("KYRSRC: choose the kernels before setup");
    mKernels = &kernels;
}

// Works once per object and reports failure by throwing; the return value is 0. Apart from the
// pass-through case, maxSourceLength fixes the buffer sizes and processSrc refuses longer input.
template <typename T>
int KYRSRC<T>::setup (double sourceRate, const unsigned& maxSourceLength, double destRate, unsigned numChannels)
{
    mNumChannels = numChannels;
    if (mSetupSuccess)
        throw std::runtime_error ("KYRSRC: can't call setup twice");

    mDesign = designSRC (mProfile, sourceRate, maxSourceLength, destRate);
    if (mKernels == nullptr)
        mKernels = &kyrSRCKernels<T>();
    // Pass-through needs no taps, ring or stages, so none exist in this mode and later code must
    // test the mode before touching them.
    if (mDesign.mode == KYRSRCDesign::passThrough)
    {
        mSetupSuccess = true;
        return 0;
    }

    const unsigned n = mDesign.numTaps;
    mTaps = KYRArray<T> (n);
    for (unsigned i = 0; i < n; ++i)
        mTaps.data[i] = T (mDesign.taps[i]);
    // The filter now lives in mTaps; from here on mDesign.numTaps is the only record of its length
    // in the design.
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
    if (mDesign.mode == KYRSRCDesign::down && ! mDesign.fractional)
    {
        // phase r of the decimator meets every f-th sample from r on: tap k is h[k x f + r]
        const unsigned f = mDesign.factor;
        // This is n / f rounded up. With n = 7 and f = 3, k is 3: phase 0 takes h[0], h[3], h[6],
        // phase 1 takes h[1], h[4] and phase 2 takes h[2], h[5]; the last place of phases 1 and 2
        // is padding.
        const unsigned k = (n - 1) / f + 1;
        KYRArray<T> phases (k * f);
        for (unsigned r = 0; r < f; ++r)
            for (unsigned i = 0; i < k && i * f + r < n; ++i)
                phases.data[r * k + i] = mTaps.data[i * f + r];
        mPhaseLength = k;
        // Long phases get the FFT, short ones with a small factor the row kernel. In the remaining
        // case nothing is built here and processDown correlates with mTaps directly, as it also
        // does when the FFT does not pay for a short call.
        if (k >= kLongPhaseLength)
            mPolyphaseFFT = std::make_unique<KYRPolyphaseFFT<T>> (phases.data, f, k, mDesign.destCapacity, *mKernels);
        else if (f <= kRowDecimatorMaxFactor)
        {
            mPhaseTaps = phases;
            mPhaseStreams = KYRArray<T> (f * (mDesign.destCapacity + k));
        }
    }

    mInPos = mOutPos = 0;
    // The flag must be set before reset, which otherwise returns 1 without priming the ring.
    mSetupSuccess = true;
    reset (T (0));
    return 0;
}

// Sets mUpsampleStep, mPhaseLength and the layout of mPhaseTaps together; upsample reads all
// three. Needs mTaps, mKernels and mSourceStage in place.
template <typename T>
void KYRSRC<T>::buildPhaseTaps()
{
    // Output m x F + r of the zero-stuffed filter meets input sample m + k through tap k x F - r,
    // so phase r's k-th tap is g(r, k) = h[k x F - r] (zero where that index leaves the filter).
    const unsigned f = mDesign.factor;
    const unsigned n = mDesign.numTaps;
    // One more than the largest index any phase can reach. With n = 7 and f = 2, k is 4: phase 0
    // is h[0], h[2], h[4], h[6] and phase 1 is 0, h[1], h[3], h[5].
    const unsigned k = (n + f - 2) / f + 1;
    const auto phaseTap = [&] (unsigned r, int64_t i) {
        // Signed, because phases above 0 reach index -r at i = 0, which has to read as a zero tap.
        const int64_t j = i * f - r;
        return (i >= 0 && i < int64_t (k) && j >= 0 && j < int64_t (n)) ? mTaps.data[j] : T (0);
    };

    // Short phases go to the row kernel, which needs whole vectors of outputs per input step: a
    // factor that is a multiple of the vector width, or a divisor of it (step p inputs at once).
    const unsigned w = mKernels->width;
    // With a width of 8, a factor of 16 gives step 1, a factor of 2 gives step 4, and a factor of
    // 3 gives 0, which means no row kernel.
    const unsigned step = f % w == 0 ? 1 : (w % f == 0 ? w / f : 0);
    mUpsampleStep = (step != 0 && k < kLongPhaseLength) ? step : 0;
    if (mUpsampleStep != 0)
    {
        // row i, entry q x F + r: phase r's tap i - q, for input position q of the step
        mPhaseLength = k + mUpsampleStep - 1;
        const unsigned width = f * mUpsampleStep;
        mPhaseTaps = KYRArray<T> (mPhaseLength * width);
        for (unsigned i = 0; i < mPhaseLength; ++i)
            for (unsigned q = 0; q < mUpsampleStep; ++q)
                for (unsigned r = 0; r < f; ++r)
                    mPhaseTaps.data[i * width + q * f + r] = phaseTap (r, int64_t (i) - q);
        return;
    }

    // long phases: one correlation per phase, its outputs spread to every F-th place
    mPhaseLength = k;
    mPhaseTaps = KYRArray<T> (k * f);
    for (unsigned r = 0; r < f; ++r)
        for (unsigned i = 0; i < k; ++i)
            mPhaseTaps.data[r * k + i] = phaseTap (r, i);
    // Two channels, because upsample correlates channels in pairs before spreading the results.
    mPhaseOut = KYRAudioBuffer<T> (2, mSourceStage.getNumSamples());
    mPolyphaseFFT = std::make_unique<KYRPolyphaseFFT<T>> (mPhaseTaps.data, f, k, mSourceStage.getNumSamples(), *mKernels);
}

// Returns 1 before setup and 0 otherwise. Filling the ring to the priming length makes the first
// up-sampling call yield factor outputs for each input sample, like every later one.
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

// Integer down-sampling only: its last window can end one place past the newest sample. The write
// index moves with every write, so this has to follow each one. The slot is not part of the fill,
// and the next write takes it over.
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
        // Windows are read as one contiguous run that may cross the end of the ring, so the copy
        // one capacity further on must be zero as well.
        ch[w] = T (0);
        ch[w + cap] = T (0);
    }
}

// Must stay false for double: the silence test in processUp is compiled for float only, and
// without it every block would count as silent.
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
    // Pass-through has no mSourceStage to measure against, so the design's own limit applies.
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

    const T* const* input = sourceFor (src, sourceLength);

    if (mDesign.mode == KYRSRCDesign::down && ! mDesign.fractional)
    {
        // Down-sampling leaves a remainder that varies from call to call, so free space is checked
        // here before writing.
        if (sourceLength > mSourceCirc->getCapacity() - mSourceCirc->getFill())
            throw std::runtime_error ("KYRSRC: processSrc(), mSourceCirc not enough free space");
        mSourceCirc->write (input, sourceLength);
        zeroSlotAfterNewest();
        T* const* out = destinationFor (dst);
        processDown (out, destLength);
        // destinationFor returns either dst's own pointers or the stage's, so this comparison
        // tells whether the result still has to be copied.
        if (out == mDestStage.getArrayOfWritePointers())
            dst.copyFrom (mDestStage, *destLength);
        return 0;
    }

    // the ring cannot overflow: every call consumes it back down to the priming length
    mSourceCirc->write (input, sourceLength);
    if (! mDesign.fractional)
    {
        processUp (input, sourceLength, dst, destinationFor (dst), destLength);
        return 0;
    }
    processFractional (destLength);
    dst.copyFrom (mDestStage, *destLength);
    return 0;
}

// Float input with enough channels is used in place. Anything else goes through mSourceStage, and
// the returned pointers then hold only until the next call refills it.
template <typename T>
const T* const* KYRSRC<T>::sourceFor (const KYRAudioBuffer<float>& src, unsigned sourceLength) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        if (src.getNumChannels() >= mNumChannels)
            return src.getArrayOfReadPointers();
    mSourceStage.copyFrom (src, sourceLength);
    return mSourceStage.getArrayOfReadPointers();
}

// Asks for room for the whole stage, not just this call's output, because the row kernel in
// upsample works in whole steps and may write past the last wanted sample.
template <typename T>
T* const* KYRSRC<T>::destinationFor (KYRAudioBuffer<float>& dst) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        if (dst.getNumChannels() == mNumChannels && dst.getNumSamples() >= mDestStage.getNumSamples())
            return dst.getArrayOfWritePointers();
    return mDestStage.getArrayOfWritePointers();
}

// Each output moves the window f samples on. With n = 7, f = 3 and fill = 13, count is 2: the
// windows cover ring places 4 to 10 and 7 to 13, place 13 being the zeroed slot. Six samples are
// then discarded and 7 stay as history. A fill of 14 gives the same count and carries one sample
// over.
template <typename T>
void KYRSRC<T>::processDown (T* const* dest, unsigned* destLength)
{
    const unsigned f = mDesign.factor;
    const unsigned n = mDesign.numTaps;
    const unsigned fill = mSourceCirc->getFill();
    // Signed, so a fill below the filter length gives no output instead of a huge unsigned count.
    const int64_t out = (int64_t (fill) - int64_t (n)) / int64_t (f);
    if (out <= 0)
    {
        *destLength = 0;
        return;
    }
    const unsigned count = unsigned (out);
    const unsigned r = mSourceCirc->getReadIndex();
    if (mPolyphaseFFT != nullptr && mPolyphaseFFT->pays (count))
    {
        // the windows span (count - 1) x f + n samples, the last one being the zeroed slot
        for (unsigned c = 0; c < mNumChannels; ++c)
            mPolyphaseFFT->downsample (mSourceCirc->getChannel (c) + r + f + 1, (count - 1) * f + n, dest[c], count);
    }
    else if (mPhaseStreams.count != 0)
    {
        for (unsigned c = 0; c < mNumChannels; ++c)
            mKernels->decimateRows (mPhaseTaps.data, f, mPhaseLength, mSourceCirc->getChannel (c) + r + f + 1,
                                         (count - 1) * f + n, mPhaseStreams.data, dest[c], count);
    }
    else
    {
        // pairs of channels share each load of the taps
        unsigned c = 0;
        for (; c + 1 < mNumChannels; c += 2)
            vKYR_simd()->vCorrelateStrided2 (mSourceCirc->getChannel (c) + r + f + 1,
                                             mSourceCirc->getChannel (c + 1) + r + f + 1, f, mTaps.data, n,
                                             dest[c], dest[c + 1], count);
        for (; c < mNumChannels; ++c)
            vKYR_simd()->vCorrelateStrided (mSourceCirc->getChannel (c) + r + f + 1, f, mTaps.data, n, dest[c],
                                            count);
    }
    *destLength = count;
    mSourceCirc->discard (std::min (f * count, fill));
}

// Everything above the priming length is turned into output, f samples for each input, and the
// same number of inputs is discarded, so the ring returns to the priming length.
template <typename T>
void KYRSRC<T>::processUp (const T* const* input, unsigned sourceLength, KYRAudioBuffer<float>& dst, T* const* dest,
                           unsigned* destLength)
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
                silent = vKYR_vIsZero (input[c], sourceLength);
        // Counts the silent samples at the end of the input so far; one non-silent block sets it
        // back to 0.
        mSilentCount = silent ? mSilentCount + sourceLength : 0;
        // The output is zero only when the history is silent too. With a priming of 40 and blocks
        // of 64, the first silent block after sound counts 64 against a fill of 104 and is
        // filtered; the second counts 128 and is skipped.
        if (silent && mSilentCount >= fill)
        {
            skip = true;
            // Long silence would make the count grow without end. The capacity is never below the
            // fill, so the capped value still passes the test.
            mSilentCount = std::min (mSilentCount, mSourceCirc->getCapacity());
            // Zeros go straight to dst, bypassing the stage, so the loop must respect a dst with
            // fewer channels.
            const unsigned nc = std::min (mNumChannels, dst.getNumChannels());
            for (unsigned c = 0; c < nc; ++c)
                vKYR_simd()->vZero (dst.getWritePointer (c), out);
        }
    }

    if (! skip)
    {
        upsample (out / f, dest);
        if (dest == mDestStage.getArrayOfWritePointers())
            dst.copyFrom (mDestStage, out);
    }

    *destLength = out;
    // Runs for skipped blocks as well; otherwise the silent input would pile up in the ring.
    mSourceCirc->discard (std::min (out / f, fill));
}

template <typename T>
void KYRSRC<T>::upsample (unsigned inputs, T* const* dest) noexcept
{
    // Every window lies inside the ring: the last one ends at input inputs - 1 + phase length - 1
    // (with a step of p inputs, at most p - 1 further), below the fill of priming + inputs, and
    // the destination stage has room for the step's extra outputs.
    const unsigned f = mDesign.factor;
    const unsigned r = mSourceCirc->getReadIndex();
    const T* taps = mPhaseTaps.data;
    if (mUpsampleStep != 0)
    {
        // Rounds up to whole steps: 10 inputs with a step of 4 take 3 blocks, which write the
        // outputs of 12 inputs.
        const unsigned blocks = (inputs + mUpsampleStep - 1) / mUpsampleStep;
        for (unsigned c = 0; c < mNumChannels; ++c)
            mKernels->upsampleRows (taps, f * mUpsampleStep, mPhaseLength, mSourceCirc->getChannel (c) + r,
                                         mUpsampleStep, dest[c], blocks);
        return;
    }

    // The pointer is set here, since buildPhaseTaps creates the FFT whenever mUpsampleStep is 0.
    // The step test above therefore has to come first.
    if (mPolyphaseFFT->pays (inputs))
    {
        for (unsigned c = 0; c < mNumChannels; ++c)
            mPolyphaseFFT->upsample (mSourceCirc->getChannel (c) + r, dest[c], inputs);
        return;
    }

    T* out0 = mPhaseOut.getWritePointer (0);
    T* out1 = mPhaseOut.getWritePointer (1);
    for (unsigned c = 0; c < mNumChannels; c += 2)
    {
        // With an odd number of channels the last one runs alone and out1 is left unused.
        const bool pair = c + 1 < mNumChannels;
        for (unsigned p = 0; p < f; ++p)
        {
            const T* g = taps + size_t (p) * mPhaseLength;
            if (pair)
                vKYR_simd()->vCorrelateStrided2 (mSourceCirc->getChannel (c) + r, mSourceCirc->getChannel (c + 1) + r, 1, g,
                                                 mPhaseLength, out0, out1, inputs);
            else
                vKYR_simd()->vCorrelateStrided (mSourceCirc->getChannel (c) + r, 1, g, mPhaseLength, out0, inputs);
            vKYR_vCopyStrided (out0, 1, dest[c] + p, f, inputs);
            if (pair)
                vKYR_vCopyStrided (out1, 1, dest[c + 1] + p, f, inputs);
        }
    }
}

// Output o sits at o x M on a grid where input a sits at a x L. mInPos is the absolute index of
// the ring's oldest sample and mOutPos that of the next output. An output is computed while o x M
// + n stays below L x (mInPos + fill). With L = 3, M = 2, n = 12, fill = 10 and both positions 0,
// num is 18 and count 9: output 8 reaches 28, below 30, while output 9 would reach 30.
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

    // Outputs L apart use the same taps, because their inputs lie exactly M samples apart. Each
    // tap set is therefore gathered once and used for every L-th output.
    for (int64_t phase = 0; phase < l && phase < count; ++phase)
    {
        const int64_t first = int64_t (mOutPos) + phase;
        // a0 is the first input at or after the output's position and b the distance to it, which
        // is also the first tap index. For output 1 in the example, a0 is 1 and b is 3 - 2 = 1, so
        // the taps are h[1], h[4] and so on.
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
                // a is an absolute input index, so mInPos is subtracted to get a place in the
                // ring; y is indexed from this call's first output in the same way.
                vKYR_simd()->vDot (ring + (a - int64_t (mInPos)), mPolyScratch.data, &y[o - int64_t (mOutPos)], k);
            }
        }
    }

    mOutPos += uint64_t (count);
    // The first input that the next output needs; all before it can go. In the example mOutPos is
    // now 9, e is (18 + 2) / 3 = 6, and 4 of the 10 samples stay.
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

// T sets the precision of the filtering only; the buffers passed to processSrc are float in both
// versions.
template class KYRSRC<float>;
template class KYRSRC<double>;
