/*
 * Follows the level of a signal and turns it into three gain curves. process smooths the clamped
 * magnitude with a fast attack and a slower release, converts it to dB, reads each curve at that
 * level and turns the results into linear gains.
 */
#include "effect/tube/KYR6102TubeAnalyser.h"

#include "effect/tube/KYR6102TubeLookup.h"
#include "vector/KYRSIMD.h"

#include <cmath>

namespace
{
// 1/20 of a step left after `seconds`
double followerCoefficient (double sampleRate, double seconds) { return std::exp (-std::log (20.0) / (sampleRate * seconds)); }
} // namespace

KYR6102TubeAnalyser::KYR6102TubeAnalyser (unsigned maxBlockSize, double sampleRate, unsigned numChannels)
    : mAttack (followerCoefficient (sampleRate, 0.00066)),
      mRelease (followerCoefficient (sampleRate, 0.02)),
      mStates (numChannels + 1, kHighestLevel),
      mLevelDb (maxBlockSize),
      mGains { KYRArray<double> (maxBlockSize), KYRArray<double> (maxBlockSize), KYRArray<double> (maxBlockSize) }
{
}

// Only the pointer is kept, so the curves must outlive their use here; with null, process returns
// at once and leaves the gains as they were.
void KYR6102TubeAnalyser::setCurves (const std::array<std::vector<double>, 3>* curves, double curve3OffsetDb)
{
    mCurves = curves;
    mCurve3OffsetDb = curve3OffsetDb;
}

void KYR6102TubeAnalyser::reset() noexcept
{
    for (double& s : mStates)
        s = kHighestLevel;
}

// mLevelDb and mGains are shared by the detectors, so each call that has curves overwrites the
// gains of the one before; only the follower state is kept per detector.
void KYR6102TubeAnalyser::process (const double* input, unsigned detector, unsigned n) noexcept
{
    if (mCurves == nullptr)
        return;

    double state = mStates[detector];
    double* level = mLevelDb.data;
    for (unsigned i = 0; i < n; ++i)
    {
        // fmax prefers a number to a NaN, so a NaN sample counts as kLowestLevel and cannot stick
        // in the state.
        const double x = std::fmin (std::fmax (std::fabs (input[i]), kLowestLevel), kHighestLevel);
        const double k = x > state ? mAttack : mRelease;
        state = x + (state - x) * k;
        level[i] = state;
    }
    mStates[detector] = state;

    vKYR_vAmpToDb (level, level, n);
    for (unsigned c = 0; c < 3; ++c)
    {
        double* g = mGains[c].data;
        KYR6102TubeLookup::analyser (level, (*mCurves)[c].data(), g, n);
        if (c == 2 && mCurve3OffsetDb != 0.0)
            vKYR_vAddScalar (g, mCurve3OffsetDb, g, n);
        vKYR_vDbToAmp (g, g, n);
    }
}
