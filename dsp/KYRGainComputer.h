#pragma once
// KYRGainComputer<T>: turns per-sample detector levels into per-sample gains for a compressor or
// limiter. Above the threshold the gain heads for threshold / level with attack and release times
// that shorten as the reduction deepens; an optional arctangent soft clip bounds the levels first,
// and linked channels let the loudest channel drive all of them.
//
// Use: write the levels (non-negative amplitudes) into mLevels, call process (n), read the gains
// back from the same channels. The owner sets the public settings directly.

#include "dsp/KYRAudioBuffer.h"

#include <cstdint>
#include <vector>

template <typename T>
class KYRGainComputer
{
public:
    KYRGainComputer (unsigned maxBlockSize, double sampleRate, unsigned numChannels);

    // n <= maxBlockSize. Overwrites the levels in mLevels with gains.
    void process (unsigned n);

    // Every channel back to unity gain at once.
    void reset();

    T mSampleRate;
    uint32_t mNumChannels;
    bool mLinkChannels = false;
    T mSoftClipAmount = T (0); // weight of the soft-clipped level; 0 turns the soft clip off
    std::vector<double> mGain;  // per-channel gain state
    T mThreshold = T (1);
    T mSoftClipScale = T (1); // K of K atan (level / K); must be positive while the soft clip is on
    KYRAudioBuffer<T> mLevels;
    KYRAudioBuffer<T> mSoftClipWork;
    T mAttackTime = T (0.013);
    T mAttackFloor = T (0.00025);
    T mReleaseTime = T (0.295);
    T mReleaseFloor = T (0.0025);

private:
    void softClip (T* levels, T* work, unsigned n) const;
    void runGain (T* levels, double& gain, unsigned n) const;
};

extern template class KYRGainComputer<float>;
extern template class KYRGainComputer<double>;
