#pragma once
// KYRNoiseGenerator: blocks of white noise for the effect graph, one block per channel,
// reproducible from a seed. A bank of per-sample states advances by a congruential step each
// block, and one fresh Mersenne-Twister value per channel and block lands at a rotating position.
// With pairing on every output sample is the mean of two states: a triangular distribution.
// Owners set mScale and mGain directly, then set mSilent when either is 0.

#include "dsp/KYRAudioBuffer.h"
#include "vector/KYRArray.h"
#include "vector/KYRRandom.h"

#include <cstdint>

class KYRNoiseGenerator
{
public:
    // Both arrays zeroed, then seed (33333): generators built alike produce the same noise.
    explicit KYRNoiseGenerator (unsigned maxBlockSize);

    KYRNoiseGenerator (const KYRNoiseGenerator&) = delete;
    KYRNoiseGenerator& operator= (const KYRNoiseGenerator&) = delete;

    // Restarts the random source from s, refills every state from it and puts the fresh-value
    // position back to 0.
    void seed (unsigned s);

    // n samples of noise into every channel of out, 1 <= n <= mMaxBlockSize. Each channel sees the
    // states one step further on than the channel before. Silent: every channel is zeroed over its
    // whole stride and the states stay as they are.
    void process (KYRAudioBuffer<double>& out, unsigned n) noexcept;

    uint32_t mMaxBlockSize;
    uint32_t mPairs = 1;
    KYRRandom mRandom;
    uint32_t mValuesPerSample;
    double mScale = 9.313225754828403e-10; // 2^-30 + 2^-60: maps the state range to about +-1
    double mGain = 1.0;
    bool mSilent;
    uint32_t mPosition = 0;
    KYRArray<double> mWork;
    KYRArray<double> mStates; // real numbers in [0, 2147483647)

private:
    double freshState();
};
