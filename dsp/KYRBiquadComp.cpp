/*
 * Builds and runs a short correcting FIR. update turns the ratio of two magnitude curves into a
 * limited deviation in decibels, converts it to taps and marks them pending. process loads them
 * into the second convolver once no crossfade is running and blends over from the first;
 * finishSwitch then moves the new taps into the first, which runs alone between switches. update
 * and process share the pending state without a lock, so they must not overlap.
 */
#include "dsp/KYRBiquadComp.h"

#include "dsp/KYRDspMath.h"
#include "dsp/KYRKaiserWindow.h"
#include "platform/VectorMath.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double kFloor = 0.00010000000000000015;     // -80 dB
constexpr double kFlatDb = 0.05;
constexpr double kMaxBoostDb = 24.0;
constexpr double kWindowBeta = 10.0;

// 1.2 ms rounded up to a power of two: 64 taps at 44.1/48 kHz, 128 at 88.2/96 kHz, 256 at 176.4/192 kHz
unsigned firLength (double sampleRate)
{
    // At 44.1 kHz, 1.2 ms is 52.92 samples, raised to 53 and then to 64.
    return unsigned (kyrPowerOfTwoAtLeast (std::uint64_t (std::ceil (1.2 * sampleRate / 1000.0))));
}

std::vector<double> grid (unsigned n, double sampleRate)
{
    std::vector<double> f (n);
    for (unsigned k = 0; k < n; ++k)
        f[k] = k * sampleRate / (2.0 * n);
    return f;
}

void configureTrimming (KYRImpulseResponse<double>& ir)
{
    ir.mTrimTail = true;
    ir.mTailThreshold = std::exp (0.0011512925464970227) - 1.0; // 0.01 dB
    ir.updateEffectiveLength();
}
} // namespace

template <typename T>
KYRBiquadComp<T>::KYRBiquadComp (const KYRAudioSetupM& setup, double referenceRate)
    : KYRAudioBaseM (setup),
      mRamp (setup.withoutResetter()),
      mReferenceRate (referenceRate),
      mLength (firLength (setup.sampleRate)),
      mImpulse (2 * mLength),
      mPendingTaps (mLength),
      mDeviation (mLength),
      mWindow (mLength),
      mLowWeight (mLength),
      mConverter (&setup.sampleRate, 2 * mLength, false),
      mConvolver (setup.numChannels, setup.maxBlockSize, mLength),
      mNextConvolver (setup.numChannels, setup.maxBlockSize, mLength),
      mOldOutput (setup.numChannels, setup.maxBlockSize),
      mNewOutput (setup.numChannels, setup.maxBlockSize)
{
    const unsigned n = mLength;
    const auto frequencies = grid (n, mSampleRate);
    // Both responses use the same grid in Hz and differ only in the rate they design for, so their
    // curves can be divided point by point.
    mResponse = std::make_unique<KYRBiquadResponse> (frequencies.data(), n, mSampleRate, 1);
    mReferenceResponse = std::make_unique<KYRBiquadResponse> (frequencies.data(), n, mReferenceRate, 1);
    mActual = KYRArray<double> (n);
    mActualScratch = KYRArray<double> (n);
    mReference = KYRArray<double> (n);
    mReferenceScratch = KYRArray<double> (n);

    kaiserWindow (mWindow.data, n, kWindowBeta, true);
    // Scaling the window to 1 at the first tap leaves that tap at full weight. The sum taken below
    // must be that of the scaled window, because update divides by it.
    vKYR_vMulScalar (mWindow.data, 1.0 / mWindow.data[0], mWindow.data, n);
    double mean = 0.0;
    vKYR_simd()->vMean (mWindow.data, &mean, n);
    mWindowSum = n * mean;

    // first-order high-pass weight with its corner at 2 % of the sample rate
    const double corner = 0.02 * mSampleRate;
    // The first grid point is 0 Hz, where corner / frequency would divide by zero, so its weight
    // is set directly. At 48 kHz the corner is 960 Hz and the next point, 375 Hz, gets about 0.36.
    mLowWeight.data[0] = 0.0;
    for (unsigned k = 1; k < n; ++k)
    {
        const double r = corner / frequencies[k];
        mLowWeight.data[k] = 1.0 / std::sqrt (1.0 + r * r);
    }

    // At 48 kHz the limit is 21000 Hz and the grid step 375 Hz; point 56 lies exactly on the
    // limit, so the index becomes 57. Requiring index > 0 lets update read the point before it.
    const double limit = std::min (0.92 * mSampleRate / 2.0, 21000.0);
    unsigned index = 0;
    while (index < n && frequencies[index] <= limit)
        ++index;
    if (index > 0 && index < n)
        mLimitIndex = KYRChecked<uint32_t> (index);

    configureTrimming (mConvolver.mImpulse);
    configureTrimming (mNextConvolver.mImpulse);
}

template <typename T>
KYRBiquadComp<T>::~KYRBiquadComp() = default;

template <typename T>
void KYRBiquadComp<T>::update (double* actual, const double* reference)
{
    const unsigned n = mLength;
    double* dev = mDeviation.data;
    // The floor keeps the divisor of the next step above zero and bounds the correction where the
    // running filter has a deep null.
    vKYR_vLowerBound (actual, kFloor, actual, n);

    kyr::platform::divide (reference, actual, dev, n);
    kyr::platform::naturalLog (dev, dev, n);
    vKYR_vMulScalar (dev, kKYRNeperToDb, dev, n);
    vKYR_simd()->vMulInPlace (mLowWeight.data, dev, n);

    if (mLimitIndex.isValid())
    {
        const unsigned index = mLimitIndex.valueOr (0);
        vKYR_vFill (dev + index, dev[index - 1], n - index);
    }

    // The flatness test sees the deviation after weighting and holding, but before the boost cap.
    double largest = 0.0;
    for (unsigned k = 0; k < n; ++k)
        largest = std::max (largest, std::abs (dev[k]));

    if (largest < kFlatDb)
    {
        mFlat = true;
    }
    else
    {
        vKYR_vUpperBound (dev, kMaxBoostDb, dev, n);
        vKYR_vClip (dev, -300.0, 300.0, mConverter.getInput(), n);
        mConverter.convert (mImpulse.data, true);

        // window the taps and add the constant (times the window) that brings the sum to exactly 1
        double v = 0.0;
        vKYR_simd()->vDot (mImpulse.data, mWindow.data, &v, n);
        // Each final tap is window x (tap + x), so the taps sum to v + x * mWindowSum, which is 1
        // for this x. That sum is the gain at 0 Hz.
        const double x = (1.0 - v) / mWindowSum;
        vKYR_vAddScalar (mImpulse.data, x, mPendingTaps.data, n);
        vKYR_simd()->vMulInPlace (mWindow.data, mPendingTaps.data, n);
        mFlat = false;
    }
    mPending = true;
}

template <typename T>
void KYRBiquadComp<T>::finishSwitch() noexcept
{
    // Only the taps are copied: the first convolver has filtered the same input throughout the
    // crossfade, so its own history is already current.
    mConvolver.mImpulse = mNextConvolver.mImpulse;
    mCrossfading = false;
}

template <typename T>
void KYRBiquadComp<T>::process (KYRAudioBuffer<double>& buffer, unsigned n) noexcept
{
    if (n == 0)
        return;

    // An update that arrives during a crossfade waits here, since the second convolver's taps are
    // still in use.
    if (mPending && ! mCrossfading)
    {
        mCrossfading = true;
        mRamp.jumpTo (0.0);
        mRamp.setTarget (1.0);
        // both FIRs start from the same past input
        mNextConvolver.mHistory = mConvolver.mHistory;
        if (mFlat)
            mNextConvolver.mImpulse.setIdentity();
        else
            mNextConvolver.mImpulse.setTaps (mPendingTaps.data);
        mPending = false;
    }

    mRamp.advance (n);

    // A ramp that has stopped by now needs no blend, so the new FIR takes over before this block
    // is filtered.
    if (mCrossfading && ! mRamp.isRamping())
        finishSwitch();

    if (! mCrossfading)
    {
        mConvolver.process (buffer, buffer, n);
        return;
    }

    // Both FIRs must read the buffer before the crossfade writes its result back into it.
    mConvolver.process (buffer, mOldOutput, n);
    mNextConvolver.process (buffer, mNewOutput, n);
    const unsigned numChannels = std::min (buffer.getNumChannels(), mNumChannels);
    for (unsigned c = 0; c < numChannels; ++c)
        vKYR_simd()->vCrossfade (mNewOutput.getReadPointer (c), mOldOutput.getReadPointer (c), mRamp.mValues.data,
                                 buffer.getWritePointer (c), n);
    if (mRamp.mOutput >= 1.0)
        finishSwitch();
}

template <typename T>
void KYRBiquadComp<T>::reset()
{
    // The switch is completed first so that the new taps survive; the histories are cleared
    // afterwards.
    if (mCrossfading)
        finishSwitch();
    mRamp.jumpTo (0.0);
    mRamp.reset();
    mConvolver.clearHistory();
    mNextConvolver.clearHistory();
}

template class KYRBiquadComp<double>;
