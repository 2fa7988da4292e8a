#pragma once
// Lengths of a path's contours and pieces cut from them. Curves are flattened to a polyline that stays
// within a tolerance in device pixels (resScale = device pixels per path unit): 0.01 by default, so that
// lengths are good to ~1e-3; path effects use 0.1, which is finer than the eye and strokes much faster.

#include "platform/canvas/QMXPath.h"

#include <vector>

namespace kyr::canvas
{
class QMXPathMeasure
{
public:
    // forceClosed measures every contour as if closed; otherwise the closing segment counts only for
    // contours that end with a close verb. Contours of zero length are skipped.
    static constexpr float measuringTolerance = 0.01f;
    static constexpr float drawingTolerance = 0.1f;

    explicit QMXPathMeasure (const QMXPath& path, bool forceClosed = false, float resScale = 1.0f,
                             float deviceTolerance = measuringTolerance);

    int getContourCount() const noexcept { return static_cast<int> (mContours.size()); }
    float getLength (int contour) const noexcept;
    float getTotalLength() const noexcept;
    bool isClosed (int contour) const noexcept;

    // position and unit tangent at a distance along the contour (clamped to its ends)
    bool getPosTan (int contour, float distance, QMXPoint* position, QMXPoint* tangent) const noexcept;
    // appends the piece between two distances; with startWithMove false it continues dst's contour
    void getSegment (int contour, float startDistance, float stopDistance, QMXPath& dst, bool startWithMove) const;

    // flattening tolerance in path units for a given device scale
    static float toleranceFor (float resScale, float deviceTolerance = measuringTolerance) noexcept;

private:
    struct Contour
    {
        std::vector<QMXPoint> points;
        std::vector<float> distances; // running length at each point, first 0
        bool closed = false;
    };
    QMXPoint pointAt (const Contour& c, float distance, std::size_t* segment) const noexcept;

    std::vector<Contour> mContours;
};
} // namespace kyr::canvas
