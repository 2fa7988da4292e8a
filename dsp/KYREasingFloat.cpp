/*
 * Moves a value smoothly to each new target along a cubic, then passes it through an ordered chain
 * of transforms and links to other such values. setTarget plans the ramp, advance evaluates one
 * block of it into mValues, and updateOutput applies the chain; the gain, power, add and crossfade
 * methods then read that block. mCurrent is the value before the chain and mOutput the one after
 * it. A linked object must be advanced by the same block size before the object that reads it,
 * because the link takes the other's mValues and mOutput as they stand.
 */
#include "dsp/KYREasingFloat.h"

#include "dsp/KYRDspMath.h"
#include "platform/VectorMath.h"
#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
template <typename T>
struct Constants;

template <>
struct Constants<double>
{
    static constexpr double dbToLog = kKYRDbToNeper;
    static constexpr double third = 0.3333333333333333;
    static constexpr double halfPi = 1.5707963267948966;
};

template <>
struct Constants<float>
{
    static constexpr float dbToLog = float (kKYRDbToNeper);
    static constexpr float third = 0.33333334f;
    static constexpr float halfPi = 1.5707964f;
};

// Sample counts from ceil() results; NaN and negative give 0, huge values saturate.
template <typename T>
uint32_t toCount (T v)
{
    if (! (v > T (0)))
        return 0;
    // As a float the limit rounds up to 2^32, so anything below it still fits in 32 bits. The test
    // has to come before the cast, which is undefined for values out of range.
    if (v >= T (std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return (uint32_t) v;
}

template <typename T>
void copyIfDifferent (const T* src, T* dst, unsigned n)
{
    if (src != dst)
        std::memmove (dst, src, n * sizeof (T));
}
} // namespace

// The step is the mean change allowed per sample. At 48000 Hz it is 10 / 48000, so a change of 1
// takes 4800 samples, or 100 ms. updateOutput (1) gives mValues a valid first element before any
// advance.
template <typename T>
KYREasingFloat<T>::KYREasingFloat (const KYRAudioSetup& setup)
    : KYRAudioBase (setup), mValues (setup.maxBlockSize), mStep (T (10.0 / setup.sampleRate))
{
    updateOutput (1);
}

template <typename T>
KYREasingFloat<T>::KYREasingFloat (unsigned maxBlockSize, double sampleRate)
    : KYREasingFloat (KYRAudioSetup (maxBlockSize, sampleRate))
{
}

template <typename T>
KYREasingFloat<T>::KYREasingFloat (unsigned maxBlockSize, const double* sampleRate,
                                   std::shared_ptr<KYRResetter> resetter)
    : KYREasingFloat (KYRAudioSetup (maxBlockSize, sampleRate != nullptr ? *sampleRate : 44100.0, std::move (resetter)))
{
}

template <typename T>
void KYREasingFloat<T>::reset()
{
    // The flag makes setTarget jump instead of ramp. It stays set until the next advance, so
    // several targets set before that block all take effect at once.
    mImmediate = true;
}

template <typename T>
void KYREasingFloat<T>::jumpTo (T x)
{
    if (x != mCurrent)
        mChanged = true;
    mPrevious = mOutput = mCurrent = mTarget = x;
    mRamping = false;
    // Only one element is filled here, and mCacheCount records that, so the next advance with a
    // longer block fills the rest.
    updateOutput (1);
    mOvershootMinimum = KYRChecked<T>();
    mOvershootMaximum = KYRChecked<T>();
}

template <typename T>
void KYREasingFloat<T>::setTarget (T x)
{
    if (mImmediate || mStep == std::numeric_limits<T>::infinity())
    {
        jumpTo (x);
        return;
    }

    // A ramp redirected while it moves may keep its old slope for a while, but never passes the
    // farther of its old and new targets.
    mOvershootMinimum = KYRChecked<T>();
    mOvershootMaximum = KYRChecked<T>();
    if (mRamping)
    {
        // The old slope still points at the old target. Falling from 1 to 0 and redirected at 0.5
        // to 0.8, the value may dip first, but not below min (0, 0.8) = 0.
        if (mCurrent > mTarget)
            mOvershootMinimum = std::min (mTarget, x);
        else if (mTarget > mCurrent)
            mOvershootMaximum = std::max (mTarget, x);
    }

    // There is no distance to cover, and startRamp would divide 0 by 0 when working out its
    // length.
    if (x == mCurrent)
    {
        mRamping = false;
        return;
    }

    // Short moves get at least a quarter of the time a full-range move takes: with a range of 1 at
    // 48000 Hz, about 1200 samples.
    startRamp (x, toCount (std::ceil (mRange / mStep * T (0.25))));
}

template <typename T>
void KYREasingFloat<T>::startRamp (T x, unsigned minLength)
{
    mTarget = x;
    mChanged = true;

    T e = T (1);
    if (mRamping && mLength != 0 && mPosition < mLength)
        e = T (mPosition) / T (mLength);

    // the slope is carried over in the old ramp's normalised time, not rescaled to the new length
    const T* c = mCoefficients;
    // This is the derivative of the old cubic at e, and it must be taken before the coefficients
    // are overwritten below. A ramp that has already reached its end gives e = 1 and starts the
    // new one from rest.
    const T s = (mRamping && e != T (1)) ? (T (3) * c[0] * e + T (2) * c[1]) * e + c[2] : T (0);

    const T d = x - mCurrent;
    const T limited = std::clamp (d, -mStep, mStep);
    // Both signs give a positive count: d = -1 with a step of 0.25 is limited to -0.25 and yields
    // 4 samples. A distance within one step yields 1, so mLength is never 0 here and can be
    // divided by.
    const uint32_t rateLength = toCount (std::ceil (d / limited));

    mPosition = 0;
    mLength = std::max (minLength, rateLength);

    const T v = mCurrent;
    // The cubic runs over t from 0 to 1, highest power first. It starts at v with slope s and
    // arrives at x with slope 0. From 0 to 1 at rest it is 3t^2 - 2t^3, which passes 0.5 at t =
    // 0.5.
    mCoefficients[3] = v;
    mCoefficients[2] = s;
    mCoefficients[1] = T (3) * (x - v) - T (2) * s;
    mCoefficients[0] = T (2) * (v - x) + s;
    mRamping = true;
}

// Computes the next n samples. n must be at least 1 and fit mValues, since the block's last
// element is read back as the new current value.
template <typename T>
void KYREasingFloat<T>::advance (unsigned n)
{
    if (! mRamping)
    {
        mPrevious = mCurrent;
    }
    else if (mPosition >= mLength)
    {
        // the ramp ended in an earlier block
        mPrevious = mCurrent;
        // The flag is dropped one block late on purpose: in the block where the ramp ends, mValues
        // still varies, and isRamping must tell the apply methods to read it sample by sample.
        mRamping = false;
    }
    else
    {
        mCacheValid = false;
        T* values = mValues.data;
        const bool ends = mLength <= mPosition + n;
        const unsigned rampSamples = ends ? mLength - mPosition : n;
        // Time starts one step in, because mCurrent was already the previous block's last sample.
        // With mLength = 8, mPosition = 6 and n = 4, the times are 7/8 and 1, and the fill below
        // adds 1, 1.
        vKYR_vRamp (T (mPosition + 1) / T (mLength), T (1) / T (mLength), values, rampSamples);
        if (ends)
        {
            vKYR_vFill (values + rampSamples, T (1), n - rampSamples);
            mPosition = mLength;
        }
        else
        {
            mPosition += n;
        }

        vKYR_simd()->vPoly (values, mCoefficients, 4, values, n);
        clampArray (values, n);

        mPrevious = mCurrent;
        if (ends)
        {
            // the last sample is the target itself, not the cubic's rounding of it
            mCurrent = mTarget;
            clampValue (mCurrent);
            values[n - 1] = mCurrent;
        }
        else
        {
            mCurrent = values[n - 1];
        }
        // mPrevious is the sample just before mCurrent, also taken before the chain. In a block of
        // one sample that is the old mCurrent, saved above.
        if (n > 1)
            mPrevious = values[n - 2];
        clampValue (mPrevious);
    }

    // The chain starts again from the untransformed value in each block; starting from the last
    // mOutput would apply the transforms twice.
    mOutput = mCurrent;
    updateOutput (n);
    mImmediate = false;
}

// Tells whether mValues varies within the block. A settled object still counts as ramping while
// anything it links to moves, at any depth.
template <typename T>
bool KYREasingFloat<T>::isRamping() const
{
    if (mRamping)
        return true;
    for (const Link& link : mLinks)
        if (link.other->isRamping())
            return true;
    return false;
}

template <typename T>
void KYREasingFloat<T>::addTransform (int code)
{
    mTransforms.push_back (code);
    // Transforms and links live in separate lists, and mOperations keeps their common order by
    // kind (0 or 1) and index. The memo is dropped because it was computed with the shorter chain.
    mOperations.push_back ({ 0, (int32_t) mTransforms.size() - 1 });
    mMemoValid = false;
}

template <typename T>
void KYREasingFloat<T>::addLink (int op, KYREasingFloat* other)
{
    if (other == nullptr)
        return;
    // A link back to an object that already links here is ignored, since isRamping would call
    // itself between the two without end. Longer chains of links must not form a loop either.
    for (const Link& link : other->mLinks)
        if (link.other == this)
            return;
    mLinks.push_back ({ op, other });
    mOperations.push_back ({ 1, (int32_t) mLinks.size() - 1 });
    mMemoValid = false;
}

template <typename T>
void KYREasingFloat<T>::updateOutput (unsigned n)
{
    T* values = mValues.data;
    bool arrayMode = mRamping;
    if (! arrayMode && isRamping())
    {
        // settled itself, but a linked ramp moves: the result varies per sample
        arrayMode = true;
        // The chain works in place on the array, so the constant input has to be spread over the
        // block first.
        vKYR_vFill (values, mOutput, n);
        mCacheValid = false;
    }

    // A settled ramp gives the same output for the same input and linked outputs: the transforms (an
    // exp, a pow) run again only when one of them changed.
    const bool memoised = ! arrayMode && ! mOperations.empty() && mLinks.size() <= kMemoLinks;
    if (memoised)
    {
        // Linked outputs are compared as well as the input, because a linked object can jump to a
        // new value without ever ramping.
        bool same = mMemoValid && sameBits (mOutput, mMemoInput);
        for (size_t k = 0; same && k < mLinks.size(); ++k)
            same = sameBits (mLinks[k].other->mOutput, mMemoLinks[k]);
        if (same)
        {
            mOutput = mMemoOutput;
        }
        else
        {
            mMemoInput = mOutput;
            for (size_t k = 0; k < mLinks.size(); ++k)
                mMemoLinks[k] = mLinks[k].other->mOutput;
            applyScalarOperations();
            mMemoOutput = mOutput;
            mMemoValid = true;
        }
    }

    // Reached in array mode, or when there are too many links to memoise. An array link reads n
    // elements of the other's mValues, which is why a settled object fills its array too.
    for (const Operation& op : mOperations)
    {
        if (memoised)
            break;
        if (op.kind == 0)
        {
            const int32_t code = mTransforms[(size_t) op.index];
            if (arrayMode)
                transformArray (code, values, n);
            else
                mOutput = transformScalar (code, mOutput);
        }
        else if (op.kind == 1)
        {
            const Link& link = mLinks[(size_t) op.index];
            if (arrayMode)
                linkArray (link.op, values, link.other->mValues.data, n);
            else
                mOutput = linkScalar (link.op, mOutput, link.other->mOutput);
        }
    }

    if (arrayMode)
    {
        mCacheValid = false;
        mOutput = values[n - 1];
        return;
    }

    // A constant block is reused if it is long enough: after a fill of 64, a block of 32 returns
    // here but one of 128 fills again.
    if (mCacheValid && mCacheValue == mOutput && mCacheCount >= n)
        return;
    vKYR_vFill (values, mOutput, n);
    mCacheValue = mOutput;
    mCacheCount = n;
    mCacheValid = true;
}

template <typename T>
void KYREasingFloat<T>::applyScalarOperations()
{
    for (const Operation& op : mOperations)
    {
        if (op.kind == 0)
            mOutput = transformScalar (mTransforms[(size_t) op.index], mOutput);
        else if (op.kind == 1)
        {
            const Link& link = mLinks[(size_t) op.index];
            mOutput = linkScalar (link.op, mOutput, link.other->mOutput);
        }
    }
}

// Comparing bits lets a NaN match itself, so it does not force a recalculation, and tells 0 from
// -0, which give opposite infinities as divisors.
template <typename T>
bool KYREasingFloat<T>::sameBits (T a, T b) noexcept
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

template <typename T>
T KYREasingFloat<T>::transformScalar (int32_t code, T x)
{
    switch (code)
    {
        // For example, -20 dB becomes exp (-2.302585) = 0.1.
        case kDecibelsToGain: return std::exp (x * Constants<T>::dbToLog);
        case kExp: return std::exp (x);
        case kAbs: return std::abs (x);
        case kSquare: return x * x;
        case kSqrt: return std::sqrt (x);
        case kCubeRoot: return std::pow (x, Constants<T>::third);
        case kFourthRoot: return std::pow (x, T (0.25));
        case kOneMinus: return T (1) - x;
        case kLn: return std::log (x);
        default: return x;
    }
}

template <typename T>
void KYREasingFloat<T>::transformArray (int32_t code, T* v, unsigned n)
{
    switch (code)
    {
        case kDecibelsToGain: vKYR_vDbToAmp (v, v, n); break;
        case kExp: vKYR_simd()->vExp (v, v, n); break;
        case kAbs: vKYR_simd()->vAbs (v, v, n); break;
        case kSquare: vKYR_simd()->vSquareInPlace (v, n); break;
        case kSqrt: kyr::platform::squareRoot (v, v, n); break;
        // exp(ln(x) e): a negative x gives NaN, as in the scalar form
        case kCubeRoot: vKYR_vPow (v, Constants<T>::third, v, n); break;
        case kFourthRoot: vKYR_vPow (v, T (0.25), v, n); break;
        case kOneMinus: vKYR_vOneMinus (v, v, n); break;
        case kLn: vKYR_simd()->vLn (v, v, n); break;
        default: break;
    }
}

template <typename T>
T KYREasingFloat<T>::linkScalar (int32_t op, T x, T y)
{
    switch (op)
    {
        case kMultiply: return x * y;
        case kDivide: return x / y;
        // With x = 2 and y = 3, kPower gives 2^3 = 8 and kPowerOfOther gives 3^2 = 9.
        case kPower: return std::pow (x, y);
        case kPowerOfOther: return std::pow (y, x);
        default: return x;
    }
}

template <typename T>
void KYREasingFloat<T>::linkArray (int32_t op, T* v, const T* y, unsigned n)
{
    switch (op)
    {
        case kMultiply: vKYR_simd()->vMulInPlace (y, v, n); break;
        case kDivide: vKYR_simd()->vDiv (v, y, v, n); break;
        case kPower:
            for (unsigned i = 0; i < n; ++i)
                v[i] = std::pow (v[i], y[i]);
            break;
        case kPowerOfOther:
            for (unsigned i = 0; i < n; ++i)
                v[i] = std::pow (y[i], v[i]);
            break;
        default: break;
    }
}

// A fixed minimum takes precedence over the temporary overshoot limit. When neither is set, bound
// is left unassigned, so callers must check the result first. upperBound mirrors this.
template <typename T>
bool KYREasingFloat<T>::lowerBound (T& bound) const
{
    if (mMinimum.isValid())
        bound = mMinimum.get();
    else if (mOvershootMinimum.isValid())
        bound = mOvershootMinimum.get();
    else
        return false;
    return true;
}

template <typename T>
bool KYREasingFloat<T>::upperBound (T& bound) const
{
    if (mMaximum.isValid())
        bound = mMaximum.get();
    else if (mOvershootMaximum.isValid())
        bound = mOvershootMaximum.get();
    else
        return false;
    return true;
}

template <typename T>
void KYREasingFloat<T>::clampValue (T& v) const
{
    // written so that a NaN value becomes the bound
    T bound;
    if (lowerBound (bound))
        v = v > bound ? v : bound;
    if (upperBound (bound))
        v = v < bound ? v : bound;
}

template <typename T>
void KYREasingFloat<T>::clampArray (T* values, unsigned n) const
{
    if (mMinimum.isValid() && mMaximum.isValid())
    {
        vKYR_vClip (values, mMinimum.get(), mMaximum.get(), values, n);
        return;
    }
    T bound;
    if (lowerBound (bound))
        vKYR_vLowerBound (values, bound, values, n);
    if (upperBound (bound))
        vKYR_vUpperBound (values, bound, values, n);
}

template <typename T>
void KYREasingFloat<T>::applyGain (T* data, unsigned n) const
{
    // While ramping, n must not exceed the block last advanced, as mValues holds no newer samples
    // beyond it. Otherwise all elements are equal and the first stands for the block.
    if (isRamping())
    {
        vKYR_simd()->vMulInPlace (mValues.data, data, n);
        return;
    }
    const T c = mValues.data[0];
    if (c != T (1))
        vKYR_vMulScalar (data, c, data, n);
}

template <typename T>
void KYREasingFloat<T>::applyGain (KYRAudioBuffer<T>& buffer, unsigned n) const
{
    for (unsigned ch = 0; ch < buffer.getNumChannels(); ++ch)
        applyGain (buffer.getWritePointer (ch), n);
}

// Divides by the value as it is, so it must not reach zero.
template <typename T>
void KYREasingFloat<T>::applyInverseGain (KYRAudioBuffer<T>& buffer, unsigned n) const
{
    const bool ramping = isRamping();
    const T c = mValues.data[0];
    for (unsigned ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        T* data = buffer.getWritePointer (ch);
        if (ramping)
            vKYR_simd()->vDiv (data, mValues.data, data, n);
        else if (c != T (1))
            vKYR_vDivScalar (data, c, data, n);
    }
}

template <typename T>
void KYREasingFloat<T>::applyPower (T* data, unsigned n) const
{
    if (isRamping())
    {
        vKYR_vLowerBound (data, T (0), data, n);
        for (unsigned i = 0; i < n; ++i)
            data[i] = std::pow (data[i], mValues.data[i]);
        return;
    }
    const T c = mValues.data[0];
    // Zero is handled apart because vKYR_vPow works through a logarithm: a sample of 0 would give
    // -infinity * 0, which is NaN, not 1.
    if (c == T (0))
    {
        vKYR_vFill (data, T (1), n);
        return;
    }
    // Negative samples have no real power for a fractional exponent, so they are raised to 0. This
    // also happens when the exponent is 1 and the power itself is skipped.
    vKYR_vLowerBound (data, T (0), data, n);
    if (c != T (1))
        vKYR_vPow (data, c, data, n);
}

template <typename T>
void KYREasingFloat<T>::addTo (T* data, unsigned n) const
{
    if (isRamping())
    {
        vKYR_simd()->vAddInPlace (mValues.data, data, n);
        return;
    }
    const T c = mValues.data[0];
    if (c != T (0))
        vKYR_vAddScalar (data, c, data, n);
}

template <typename T>
void KYREasingFloat<T>::crossfade (const T* a, const T* b, T* out, unsigned n) const
{
    if (isRamping())
    {
        vKYR_simd()->vCrossfade (a, b, mValues.data, out, n);
        return;
    }
    // The value is the share of a: 1 gives a alone and 0 gives b alone.
    const T c = mValues.data[0];
    if (c == T (0))
        copyIfDifferent (b, out, n);
    else if (c == T (1))
        copyIfDifferent (a, out, n);
    else
        vKYR_vMix (a, b, c, out, n);
}

template <typename T>
void KYREasingFloat<T>::crossfadeEqualPower (T* scratch, const T* a, const T* b, T* out, unsigned n) const
{
    const T halfPi = Constants<T>::halfPi;
    if (! isRamping())
    {
        const T c = mValues.data[0];
        if (c == T (0) && b != out)
            copyIfDifferent (b, out, n);
        else if (c == T (1) && a != out)
            copyIfDifferent (a, out, n);
        else
            vKYR_vWeightedSum (a, std::sin (c * halfPi), b, std::cos (c * halfPi), out, n);
        return;
    }

    KYRSIMD* simd = vKYR_simd();
    vKYR_vMulScalar (mValues.data, halfPi, scratch, n);
    if (a == out)
    {
        // out holds a: weight it before b's term needs out as the accumulator
        kyr::platform::sine (scratch, scratch, n);
        simd->vMul (scratch, a, out, n);
        // The sine has overwritten the angles in scratch, so they are derived again from mValues
        // before the cosine.
        vKYR_vMulScalar (mValues.data, halfPi, scratch, n);
        kyr::platform::cosine (scratch, scratch, n);
        simd->vMulAdd (b, scratch, out, out, n);
    }
    else if (b == out)
    {
        kyr::platform::cosine (scratch, scratch, n);
        simd->vMul (scratch, b, out, n);
        vKYR_vMulScalar (mValues.data, halfPi, scratch, n);
        kyr::platform::sine (scratch, scratch, n);
        simd->vMulAdd (a, scratch, out, out, n);
    }
    else
    {
        // out is free to overwrite here, so it holds the cosines until the final sum and no second
        // scratch array is needed.
        kyr::platform::sineCosine (scratch, scratch, out, n);
        simd->vMulAddMul (scratch, a, out, b, out, n);
    }
}

template <typename T>
void KYREasingFloat<T>::crossfadeEqualPowerBuffers (T* scratch, const KYRAudioBuffer<T>& a, const KYRAudioBuffer<T>& b,
                                                    KYRAudioBuffer<T>& out, unsigned n) const
{
    // a sets the channel count, so b and out need at least as many. scratch can be shared because
    // each channel rebuilds it.
    for (unsigned ch = 0; ch < a.getNumChannels(); ++ch)
        crossfadeEqualPower (scratch, a.getReadPointer (ch), b.getReadPointer (ch), out.getWritePointer (ch), n);
}

template class KYREasingFloat<float>;
template class KYREasingFloat<double>;
