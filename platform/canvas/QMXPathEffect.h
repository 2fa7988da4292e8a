#pragma once
// Path effects applied before a path is filled or stroked: dashing and seeded jitter ("discrete").
// Both take their numbers from data files, so the factories check them and return null when they
// are unusable; an effect that would make too many pieces leaves the path as it is.

#include "platform/canvas/QMXPath.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kyr::canvas
{
class QMXPathEffect
{
public:
    // the most dash or jitter pieces an effect makes of one path
    static constexpr std::size_t maxPieces = 100000;
    static constexpr std::size_t maxDashIntervals = 64;

    virtual ~QMXPathEffect() = default;

    // On/off lengths (even count 2..64, finite, >= 0, sum > 0) starting at a finite phase into them.
    static std::shared_ptr<const QMXPathEffect> makeDash (std::span<const float> intervals, float phase);
    // Chops the path into pieces of about segmentLength (finite, > 0) and moves each joint along the
    // path's normal by a seeded offset in [-deviation, deviation] (finite); the same seed, the same path.
    static std::shared_ptr<const QMXPathEffect> makeDiscrete (float segmentLength, float deviation,
                                                              std::uint32_t seed = 0);

    // Writes the effect's result into dst and returns true, or returns false (dst empty) when the effect
    // does not apply; resScale is device pixels per path unit, which sets how finely curves are followed.
    virtual bool filterPath (QMXPath& dst, const QMXPath& src, float resScale) const = 0;
};

class QMXDashPathEffect final : public QMXPathEffect
{
public:
    QMXDashPathEffect (std::vector<float> intervals, float phase);
    bool filterPath (QMXPath& dst, const QMXPath& src, float resScale) const override;

private:
    std::vector<float> mIntervals;
    double mSum = 0.0;
    double mPhase = 0.0; // in [0, mSum)
};

class QMXDiscretePathEffect final : public QMXPathEffect
{
public:
    QMXDiscretePathEffect (float segmentLength, float deviation, std::uint32_t seed);
    bool filterPath (QMXPath& dst, const QMXPath& src, float resScale) const override;

private:
    float mSegmentLength;
    float mDeviation;
    std::uint32_t mSeed;
};
} // namespace kyr::canvas
