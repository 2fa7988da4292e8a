/*
 * Computes compressor gains in place: the level buffer that goes in comes back holding gains.
 * Linked channels are first folded into channel 0, which then runs alone and is copied back out;
 * otherwise each channel runs with its own state. A channel's levels pass through the optional
 * soft clip and then a one-pole recursion towards the target gain. The recursion state in mGain
 * carries over from block to block, so blocks must be processed in order.
 */
#include "dsp/KYRGainComputer.h"

#include "platform/VectorMath.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>

namespace
{
// Constants of the gain recursion, written once per precision so that the float instance computes
// its logarithm, time and exponential in single precision throughout.
template <typename T>
struct GainConstants;

template <>
struct GainConstants<double>
{
    static constexpr double attackDepth = 18.861169701161398;  // (20 / ln 10 / 2)^2
    static constexpr double releaseDepth = 8.382742089405065;  // (20 / ln 10 / 3)^2
    static constexpr double ln98Percent = -3.912023005428145; // ln (0.02)
};

template <>
struct GainConstants<float>
{
    static constexpr float attackDepth = 18.861168f;
    static constexpr float releaseDepth = 8.382742f;
    static constexpr float ln98Percent = -3.912024f;
};

// Half the width of the band around the target in which the gain stops moving.
constexpr double deadBand = 1e-6;
} // namespace

template <typename T>
KYRGainComputer<T>::KYRGainComputer (unsigned maxBlockSize, double sampleRate, unsigned numChannels)
    : mSampleRate (T (sampleRate)),
      mNumChannels (numChannels),
      mGain (numChannels, 1.0),
      mLevels (numChannels, maxBlockSize),
      mSoftClipWork (numChannels, maxBlockSize)
{
}

template <typename T>
void KYRGainComputer<T>::reset()
{
    for (auto& g : mGain)
        g = 1.0;
}

template <typename T>
void KYRGainComputer<T>::process (unsigned n)
{
    if (mNumChannels == 0 || n == 0)
        return;

    const unsigned processed = mLinkChannels ? 1u : mNumChannels;
    if (mLinkChannels)
    {
        // Channel 0 becomes the sample-by-sample maximum of all channels, so its own levels are
        // overwritten.
        T* first = mLevels.getWritePointer (0);
        for (unsigned c = 1; c < mNumChannels; ++c)
            kyr::platform::maximumEvery (first, mLevels.getReadPointer (c), first, n);
    }

    for (unsigned c = 0; c < processed; ++c)
    {
        T* levels = mLevels.getWritePointer (c);
        if (mSoftClipAmount > T (0))
            softClip (levels, mSoftClipWork.getWritePointer (c), n);
        runGain (levels, mGain[c], n);
    }

    if (mLinkChannels)
    {
        // The gain state is copied along with the gains, so every channel continues from the same
        // value if linking is switched off later.
        const T* first = mLevels.getReadPointer (0);
        for (unsigned c = 1; c < mNumChannels; ++c)
        {
            std::copy_n (first, n, mLevels.getWritePointer (c));
            mGain[c] = mGain[0];
        }
    }
}

template <typename T>
void KYRGainComputer<T>::softClip (T* levels, T* work, unsigned n) const
{
    const T k = mSoftClipScale, a = mSoftClipAmount;
    // K atan (level / K) stays below K pi / 2 and is close to the identity for small levels: K = 1
    // turns 0.1 into 0.0997 and 2 into 1.107.
    vKYR_vDivScalar (levels, k, work, n);
    vKYR_vAtan (work, work, n);
    vKYR_vMulScalar (work, k, work, n);
    vKYR_vMix (work, levels, a, levels, n);
}

template <typename T>
void KYRGainComputer<T>::runGain (T* levels, double& gain, unsigned n) const
{
    using C = GainConstants<T>;
    double g = gain;
    for (unsigned k = 0; k < n; ++k)
    {
        const T level = levels[k];
        // A level at or below the threshold, silence included, takes the unity branch, so a zero
        // level is never a divisor.
        const T target = mThreshold < level ? mThreshold / level : T (1);
        const double difference = double (target) - g;
        // Inside the dead band g is held, not snapped to the target, and the logarithm and
        // exponential are skipped.
        if (difference < -deadBand || difference > deadBand)
        {
            const T lnTarget = std::log (target);
            const T depth = lnTarget * lnTarget;
            // The depth term is the target's reduction in dB, halved (attack) or divided by 3
            // (release), then squared. With the default times, level 2 over threshold 1 is 6.02
            // dB, so the attack takes 13 ms / 10.06 + 0.25 ms = 1.54 ms. A release to unity has
            // depth 0 and takes the full release time plus its floor.
            const T tau = difference < 0.0 ? mAttackTime / (C::attackDepth * depth + T (1)) + mAttackFloor
                                           : mReleaseTime / (C::releaseDepth * depth + T (1)) + mReleaseFloor;
            // After tau seconds 2 % of the distance to the target is left.
            const T coefficient = std::exp (C::ln98Percent / (tau * mSampleRate));
            g = double (coefficient) * (g - double (target)) + double (target);
        }
        levels[k] = T (g);
    }
    gain = g;
}

// The member templates are defined only in this translation unit, so each precision in use needs
// its instantiation here.
template class KYRGainComputer<float>;
template class KYRGainComputer<double>;
