/*
 * Copies, compares and fills in the focus ring description shared between threads. Writers change
 * it inside modify and readers take a copy, both under the lock of the shared object, after which
 * the copy can be used without locking.
 */
#include "gui/core/QMXFocusRing.h"

#include <mutex>

namespace juce
{
QMXFocusRing::Data::Data (const Data& other) noexcept : ringId (-1)
{
    const std::lock_guard<KYRSpinLock> guard (other.mLock);
    assignFields (other);
}

QMXFocusRing::Data& QMXFocusRing::Data::operator= (const Data& other) noexcept
{
    if (this != &other)
    {
        // Only the source is locked, which is why the target has to be private to the caller.
        const std::lock_guard<KYRSpinLock> guard (other.mLock);
        assignFields (other);
    }
    return *this;
}

// The caller holds the lock of other. The lock itself is not copied, as each object keeps its own;
// a new field has to be added both here and in sameAs.
void QMXFocusRing::Data::assignFields (const Data& other) noexcept
{
    ringId = other.ringId;
    colour = other.colour;
    dashLength = other.dashLength;
    gapLength = other.gapLength;
    outset = other.outset;
    hasShape = other.hasShape;
    x = other.x;
    y = other.y;
    cornerRadius = other.cornerRadius;
    width = other.width;
    height = other.height;
    strokeWidth = other.strokeWidth;
    shape = other.shape;
    transform = other.transform;
}

bool QMXFocusRing::Data::sameAs (const Data& other) const noexcept
{
    const auto affine = [] (const std::array<float, 6>& t) { return AffineTransform (t[0], t[1], t[2], t[3], t[4], t[5]); };
    return ringId == other.ringId && colour == other.colour && dashLength == other.dashLength && gapLength == other.gapLength
        && outset == other.outset && hasShape == other.hasShape && x == other.x && y == other.y && cornerRadius == other.cornerRadius
        && width == other.width && height == other.height && strokeWidth == other.strokeWidth && shape == other.shape
        && affine (transform) == affine (other.transform);
}

QMXFocusRing::QMXFocusRing (int ringId) : ringData (std::make_shared<Data> (ringId)) {}

void QMXFocusRing::setRingShape (float x, float y, float w, float h, float cornerRadius, std::uint32_t argb)
{
    // All fields change under one lock, so a copy cannot mix old and new geometry. The lambda must
    // not copy d: that would take the same lock again and spin forever.
    ringData->modify ([=] (Data& d) {
        d.x = x;
        // Moves the two-line shape up by one, which pairs with the extra 2 that ringPath adds to
        // the lower line.
        d.y = d.shape == Data::shapeTwoLines ? y - 1.0f : y;
        d.width = w;
        d.height = h;
        d.cornerRadius = cornerRadius;
        // Stored as red, green, blue, alpha: 0xffd22d72 becomes about 0.82, 0.18, 0.45, 1.
        d.colour = { static_cast<float> ((argb >> 16) & 0xff) / 255.0f, static_cast<float> ((argb >> 8) & 0xff) / 255.0f,
                     static_cast<float> (argb & 0xff) / 255.0f, static_cast<float> (argb >> 24) / 255.0f };
        d.hasShape = 1;
    });
}
} // namespace juce
