#pragma once
// KYR6102TubeAnalyser: the level detector of the tube models. A fast-attack, slow-release follower of
// |x| (-48 to +6 dB) looks its smoothed level up in the mode's three curves and turns them into gains
// for the shaper input and the two shaper outputs, so the tube's character changes with the level.

#include "vector/KYRArray.h"

#include <array>
#include <vector>

class KYR6102TubeAnalyser
{
public:
    static constexpr double kLowestLevel = 0.0039810717055349725; // -48 dB
    static constexpr double kHighestLevel = 1.9952623149688793;   // +6 dB

    // One detector per channel and one more (index numChannels) for the bias-offset chain.
    KYR6102TubeAnalyser (unsigned maxBlockSize, double sampleRate, unsigned numChannels);

    // The mode's curve set (three dB curves over the input level in dB), or none; curve3OffsetDb
    // raises the third curve.
    void setCurves (const std::array<std::vector<double>, 3>* curves, double curve3OffsetDb);
    bool isActive() const noexcept { return mCurves != nullptr; }

    // Every detector back at +6 dB.
    void reset() noexcept;

    // Follows the level of input with detector `detector` and fills the three gain arrays; nothing
    // when no curve set is active.
    void process (const double* input, unsigned detector, unsigned n) noexcept;

    const double* gain (unsigned curve) const noexcept { return mGains[curve].data; }
    double getState (unsigned detector) const noexcept { return mStates[detector]; }
    double getAttack() const noexcept { return mAttack; }
    double getRelease() const noexcept { return mRelease; }

private:
    double mAttack;
    double mRelease;
    std::vector<double> mStates;
    const std::array<std::vector<double>, 3>* mCurves = nullptr;
    double mCurve3OffsetDb = 0.0;
    KYRArray<double> mLevelDb;
    std::array<KYRArray<double>, 3> mGains;
};
