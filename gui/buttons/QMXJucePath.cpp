/*
 * Copies a JUCE path element by element into a temporary contour, and appends that contour to the
 * result whenever a new sub-path starts or the walk ends.
 */
#include "gui/buttons/QMXJucePath.h"

namespace juce
{
kyr::canvas::QMXPath juceToQMXPath (const Path& path)
{
    using kyr::canvas::QMXPath;
    QMXPath result;
    QMXPath contour;
    // a sub-path joins the result only once it has content, so empty moves leave no stray contours
    const auto flush = [&] {
        if (! contour.isEmpty())
            result.addPath (contour);
        contour.reset();
    };

    for (Path::Iterator it (path); it.next();)
    {
        switch (it.elementType)
        {
            case Path::Iterator::startNewSubPath:
                // The finished contour has to leave before the move, or both sub-paths would be
                // added as one.
                flush();
                contour.moveTo (it.x1, it.y1);
                break;
            case Path::Iterator::lineTo:
                contour.lineTo (it.x1, it.y1);
                break;
            case Path::Iterator::quadraticTo:
                contour.quadTo (it.x1, it.y1, it.x2, it.y2);
                break;
            case Path::Iterator::cubicTo:
                contour.cubicTo (it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
                break;
            case Path::Iterator::closePath:
                // Closing does not flush; the contour waits for the next start or the end.
                contour.close();
                break;
        }
    }
    // No further start follows the last sub-path, so without this call it would be lost.
    flush();
    result.setFillType (path.isUsingNonZeroWinding() ? kyr::canvas::QMXFillType::winding
                                                     : kyr::canvas::QMXFillType::evenOdd);
    return result;
}
} // namespace juce
