#include "dsp/KYRNoiseGenerator.h"

#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <cmath>

namespace
{
constexpr double stateRange = 2147483647.0; // 2^31 - 1
constexpr double stepMultiplier = 2147483629.0;
constexpr double stepIncrement = 2147483587.0;
constexpr double stateMidpoint = 1073741823.0;
const double reciprocalRange = 1.0 / stateRange;
} // namespace

KYRNoiseGenerator::KYRNoiseGenerator (unsigned maxBlockSize)
    : mMaxBlockSize (maxBlockSize),
      mRandom (33333u),
      mValuesPerSample (mPairs != 0 ? 2u : 1u),
      mSilent (mGain == 0.0),
      mWork (mValuesPerSample * maxBlockSize),
      mStates (mValuesPerSample * maxBlockSize)
{
    seed (33333u);
}

double KYRNoiseGenerator::freshState()
{
    // u from two 32-bit draws, low word first
    return mRandom.uniform (0.0, stateRange);
}

void KYRNoiseGenerator::seed (unsigned s)
{
    mRandom.seed (s);
    for (unsigned k = 0; k < mStates.count; ++k)
        mStates.data[k] = freshState();
    mPosition = 0;
}

void KYRNoiseGenerator::process (KYRAudioBuffer<double>& out, unsigned n) noexcept
{
    const unsigned channels = out.getNumChannels();
    if (mSilent)
    {
        for (unsigned c = 0; c < channels; ++c)
            vKYR_simd()->vZero (out.getWritePointer (c), out.getStride());
        return;
    }

    const unsigned total = mStates.count;
    const unsigned m = n * mValuesPerSample;
    double* states = mStates.data;
    double* work = mWork.data;
    for (unsigned c = 0; c < channels; ++c)
    {
        if (++mPosition >= total)
            mPosition = 0;
        states[mPosition] = freshState();

        // The step is not an exact integer recurrence (the products pass 2^53); the noise depends on
        // these operations in this order: multiply, add, then the remainder through the reciprocal
        // (x - trunc (x) of the state over the range, times the range). One pass over the states.
        for (unsigned k = 0; k < m; ++k)
        {
            const double stepped = states[k] * stepMultiplier + stepIncrement;
            const double ratio = stepped * reciprocalRange;
            const double state = (ratio - std::trunc (ratio)) * stateRange;
            states[k] = state;
            work[k] = state + -stateMidpoint;
        }

        double g = mScale * mGain;
        if (mPairs == 1)
        {
            g *= 0.5;
            vKYR_vAddStride2 (work, work + 1, work, n);
        }
        vKYR_simd()->vMulScalar (work, g, out.getWritePointer (c), n);
    }
}
