/*
 * Turns a path into a dashed or a jittered copy of itself. The factories reject parameters that
 * the effects could not work with and return null; the effect objects they build rely on those
 * checks and do not repeat them. Filtering measures the source contour by contour, estimates how
 * many pieces will result and gives up beyond a limit, then writes to the destination path. Both
 * effects work in distances along a contour, and neither changes its own state while filtering, so
 * equal input gives equal output.
 */
#include "platform/canvas/QMXPathEffect.h"

#include "platform/canvas/QMXPathMeasure.h"

#include <algorithm>
#include <cmath>

namespace kyr::canvas
{
std::shared_ptr<const QMXPathEffect> QMXPathEffect::makeDash (std::span<const float> intervals, float phase)
{
    // Intervals come in pairs: even indices are drawn, odd ones are gaps, so an odd count has no
    // meaning here.
    if (intervals.size() < 2 || intervals.size() > maxDashIntervals || intervals.size() % 2 != 0
        || ! std::isfinite (phase))
        return nullptr;
    double sum = 0.0;
    for (const float v : intervals)
    {
        if (! std::isfinite (v) || v < 0.0f)
            return nullptr;
        sum += v;
    }
    // Single zeros are allowed, but an all-zero pattern would never advance the walk along the
    // contour and would make the phase's fmod NaN.
    if (! (sum > 0.0))
        return nullptr;
    return std::make_shared<QMXDashPathEffect> (std::vector<float> (intervals.begin(), intervals.end()), phase);
}

std::shared_ptr<const QMXPathEffect> QMXPathEffect::makeDiscrete (float segmentLength, float deviation,
                                                                  std::uint32_t seed)
{
    // The deviation may be zero or negative; a negative one only mirrors the offsets.
    if (! std::isfinite (segmentLength) || ! (segmentLength > 0.0f) || ! std::isfinite (deviation))
        return nullptr;
    return std::make_shared<QMXDiscretePathEffect> (segmentLength, deviation, seed);
}

QMXDashPathEffect::QMXDashPathEffect (std::vector<float> intervals, float phase) : mIntervals (std::move (intervals))
{
    for (const float v : mIntervals)
        mSum += v;
    // fmod keeps the sign of the phase, so a negative one is shifted up by a full pattern: with a
    // sum of 10, -3 becomes 7.
    mPhase = std::fmod (static_cast<double> (phase), mSum);
    if (mPhase < 0.0)
        mPhase += mSum;
}

bool QMXDashPathEffect::filterPath (QMXPath& dst, const QMXPath& src, float resScale) const
{
    // This empties dst before src is measured, so the two must be different objects. It also means
    // that a false return leaves dst empty.
    dst.reset();
    const QMXPathMeasure measure (src, false, resScale, QMXPathMeasure::drawingTolerance);
    const auto count = mIntervals.size();

    // refuse before cutting anything when the dash pattern would make too many pieces
    double expected = 0.0;
    for (int c = 0; c < measure.getContourCount(); ++c)
        expected += (measure.getLength (c) / mSum + 1.0) * static_cast<double> (count / 2);
    // Written as a negated <= so that a NaN estimate is refused too.
    if (! (expected <= static_cast<double> (maxPieces)))
        return false;

    struct Piece
    {
        double start, stop;
    };
    std::vector<Piece> pieces;
    for (int c = 0; c < measure.getContourCount(); ++c)
    {
        const double length = measure.getLength (c);
        // find where the phase falls in the pattern
        std::size_t index = 0;
        double into = mPhase;
        // With intervals {6, 4} and phase 8, the 6 is used up, leaving 2 inside the gap; the
        // contour then starts with the remaining 2 of gap and its first dash runs from 2 to 8.
        // Using >= also steps over zero-length intervals.
        while (into >= mIntervals[index])
        {
            into -= mIntervals[index];
            index = (index + 1) % count;
        }
        pieces.clear();
        double d = 0.0;
        double remaining = mIntervals[index] - into;
        while (d < length)
        {
            const double stop = std::min (d + remaining, length);
            if (index % 2 == 0 && stop > d)
                pieces.push_back ({ d, stop });
            d += remaining;
            index = (index + 1) % count;
            remaining = mIntervals[index];
        }
        if (pieces.empty())
            continue;

        // on a closed contour a dash running over the start point is one piece, not two
        std::size_t first = 0;
        // The size check matters: a single dash covering the whole contour is both front and back
        // and would be added twice.
        if (measure.isClosed (c) && pieces.size() > 1 && pieces.front().start <= 0.0 && pieces.back().stop >= length)
        {
            measure.getSegment (c, static_cast<float> (pieces.back().start), static_cast<float> (length), dst, true);
            // Passing false continues the piece just added, so the tail must go first. On a closed
            // length of 10 with {4, 2}, 6 to 10 is followed by 0 to 4.
            measure.getSegment (c, 0.0f, static_cast<float> (pieces.front().stop), dst, false);
            pieces.pop_back();
            first = 1;
        }
        for (std::size_t i = first; i < pieces.size(); ++i)
            measure.getSegment (c, static_cast<float> (pieces[i].start), static_cast<float> (pieces[i].stop), dst, true);
    }
    // reset() leaves the fill type alone, so it has to be copied explicitly.
    dst.setFillType (src.getFillType());
    return true;
}

QMXDiscretePathEffect::QMXDiscretePathEffect (float segmentLength, float deviation, std::uint32_t seed)
    : mSegmentLength (segmentLength), mDeviation (deviation), mSeed (seed)
{
}

namespace
{
// splitmix64: a small, well-mixed generator whose sequence depends only on the seed
class SeededRandom
{
public:
    // The 64-bit addition keeps the state nonzero for seed 0 and does not wrap for the largest
    // seed.
    explicit SeededRandom (std::uint32_t seed) : mState (0x9E3779B97F4A7C15ull * (seed + 1ull)) {}

    // uniform in [-1, 1)
    float nextSigned() noexcept
    {
        std::uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 24 bits give 0 to 16777215, which a float can hold exactly after scaling: 0 maps
        // to -1, 8388608 to 0, and the largest stays just below 1.
        return static_cast<float> (static_cast<double> (z >> 40) / 8388608.0 - 1.0);
    }

private:
    std::uint64_t mState;
};
} // namespace

bool QMXDiscretePathEffect::filterPath (QMXPath& dst, const QMXPath& src, float resScale) const
{
    dst.reset();
    const QMXPathMeasure measure (src, false, resScale, QMXPathMeasure::drawingTolerance);

    double expected = 0.0;
    for (int c = 0; c < measure.getContourCount(); ++c)
        expected += std::ceil (measure.getLength (c) / mSegmentLength);
    if (! (expected <= static_cast<double> (maxPieces)))
        return false;

    // One generator serves all contours, so a change in the joint count of one shifts the offsets
    // of those after it.
    SeededRandom random (mSeed);
    for (int c = 0; c < measure.getContourCount(); ++c)
    {
        const double length = measure.getLength (c);
        // Rounding up and then dividing evenly avoids a short last piece: length 25 with segments
        // of 10 gives 3 pieces of about 8.33. At least one piece keeps the division valid for zero
        // length.
        const auto pieces = std::max (1, static_cast<int> (std::ceil (length / mSegmentLength)));
        const double step = length / pieces;
        const bool closed = measure.isClosed (c);
        // a closed contour's last joint is its first one
        const int joints = closed ? pieces : pieces + 1;
        for (int i = 0; i < joints; ++i)
        {
            QMXPoint p, tangent;
            measure.getPosTan (c, static_cast<float> (step * i), &p, &tangent);
            const float offset = random.nextSigned() * mDeviation;
            // Moves the joint sideways, along the tangent turned by a quarter: tangent (1, 0) with
            // offset 2 adds (0, 2).
            p = { p.x - tangent.y * offset, p.y + tangent.x * offset };
            if (i == 0)
                dst.moveTo (p.x, p.y);
            else
                dst.lineTo (p.x, p.y);
        }
        if (closed)
            dst.close();
    }
    dst.setFillType (src.getFillType());
    return true;
}
} // namespace kyr::canvas
