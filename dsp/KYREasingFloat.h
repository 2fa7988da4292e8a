#pragma once
// KYREasingFloat: per-sample ramp of a float or double towards a target. A new target starts a cubic
// ease that leaves with the present slope and arrives with zero slope, limited to a maximum change per
// sample and lasting at least a quarter of a full-range move. Transforms and links to other ramps turn
// the ramp's own domain (dB, log frequency, ...) into the one its owner applies.

#include "dsp/KYRAudioBase.h"
#include "dsp/KYRAudioBuffer.h"
#include "vector/KYRArray.h"
#include "vector/KYRChecked.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

template <typename T>
class KYREasingFloat : public KYRAudioBase
{
public:
    enum Transform : int32_t
    {
        kDecibelsToGain = 0,
        kExp = 1,
        kAbs = 2,
        kSquare = 3,
        kSqrt = 4,
        kCubeRoot = 5,
        kFourthRoot = 6,
        kOneMinus = 7,
        kLn = 8,
    };

    enum LinkOp : int32_t
    {
        kMultiply = 0,
        kDivide = 1,
        kPower = 2,        // this ramp to the power of the other
        kPowerOfOther = 3, // the other ramp to the power of this one
    };

    struct Link
    {
        int32_t op;
        KYREasingFloat* other; // not owned; must outlive this ramp
    };

    struct Operation
    {
        int32_t kind; // 0: transform, 1: link
        int32_t index;
    };

    explicit KYREasingFloat (const KYRAudioSetup& setup);
    KYREasingFloat (unsigned maxBlockSize, double sampleRate);
    // A null sampleRate means 44100 Hz.
    KYREasingFloat (unsigned maxBlockSize, const double* sampleRate, std::shared_ptr<KYRResetter> resetter);

    KYREasingFloat (const KYREasingFloat&) = delete;
    KYREasingFloat& operator= (const KYREasingFloat&) = delete;

    // Until the next advance, every target is taken at once.
    void reset() override;

    void setTarget (T x);
    void advance (unsigned n);
    bool isRamping() const;

    void addTransform (int code);
    void addLink (int op, KYREasingFloat* other);

    // Puts the value at x at once (not ramping, overshoot bounds cleared, output recomputed) without
    // touching the immediate flag: what the owners do when a fade has ended or is restarted.
    void jumpTo (T x);

    // Applies the transforms and links to mOutput (or to mValues while anything ramps) for n samples.
    void updateOutput (unsigned n);

    void applyGain (KYRAudioBuffer<T>& buffer, unsigned n) const;
    void applyGain (T* data, unsigned n) const;
    void applyInverseGain (KYRAudioBuffer<T>& buffer, unsigned n) const;
    void applyPower (T* data, unsigned n) const;
    void addTo (T* data, unsigned n) const;
    // out = b + t (a - b): t = 0 gives b, t = 1 gives a. out may be a or b.
    void crossfade (const T* a, const T* b, T* out, unsigned n) const;
    // out = a sin(t pi/2) + b cos(t pi/2); scratch holds n elements of work space.
    void crossfadeEqualPower (T* scratch, const T* a, const T* b, T* out, unsigned n) const;
    void crossfadeEqualPowerBuffers (T* scratch, const KYRAudioBuffer<T>& a, const KYRAudioBuffer<T>& b,
                                     KYRAudioBuffer<T>& out, unsigned n) const;

    // Owners configure these after construction and read the results directly.
    KYRArray<T> mValues;
    T mCacheValue {};
    uint32_t mCacheCount = 0;
    bool mCacheValid = false;
    T mCurrent {};
    T mTarget {};
    bool mRamping = false;
    T mPrevious {};
    T mRange = T (1);
    T mStep;
    uint32_t mLength = 0;
    uint32_t mPosition = 0;
    T mCoefficients[4] {}; // t^3, t^2, t, constant
    bool mImmediate = false;
    bool mChanged = true;
    KYRChecked<T> mMinimum;
    KYRChecked<T> mMaximum;
    KYRChecked<T> mOvershootMinimum;
    KYRChecked<T> mOvershootMaximum;
    T mOutput {};
    std::vector<int32_t> mTransforms;
    std::vector<Link> mLinks;
    std::vector<Operation> mOperations;

private:
    // The last settled output and what it was computed from (the ramp's value and its links' outputs).
    static constexpr size_t kMemoLinks = 2;
    T mMemoInput {};
    T mMemoLinks[kMemoLinks] {};
    T mMemoOutput {};
    bool mMemoValid = false;

    void applyScalarOperations();
    static bool sameBits (T a, T b) noexcept;
    void startRamp (T target, unsigned minLength);
    void clampValue (T& v) const;
    void clampArray (T* values, unsigned n) const;
    bool lowerBound (T& bound) const;
    bool upperBound (T& bound) const;

    static T transformScalar (int32_t code, T x);
    static void transformArray (int32_t code, T* values, unsigned n);
    static T linkScalar (int32_t op, T x, T y);
    static void linkArray (int32_t op, T* values, const T* other, unsigned n);
};

extern template class KYREasingFloat<float>;
extern template class KYREasingFloat<double>;

// A full 0-to-1 move of the ramp lasts ms milliseconds; 0 ms makes every move a jump.
template <typename T>
void kyrSetFadeTime (KYREasingFloat<T>& ramp, double ms)
{
    ramp.mRange = T (1);
    ramp.mStep = ms == 0.0 ? std::numeric_limits<T>::infinity() : T (1000.0 / ms / ramp.getSampleRate());
}

