#pragma once
// Points, rectangles and affine matrices of the drawing layer (single precision, y pointing down).

#include <cmath>
#include <span>

namespace kyr::canvas
{
struct QMXPoint
{
    float x = 0.0f;
    float y = 0.0f;

    bool isFinite() const noexcept { return std::isfinite (x) && std::isfinite (y); }
    friend bool operator== (const QMXPoint&, const QMXPoint&) = default;
};

// Left, top, right, bottom; a rect is empty when right <= left or bottom <= top.
struct QMXRect
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    static QMXRect makeXYWH (float x, float y, float w, float h) noexcept { return { x, y, x + w, y + h }; }
    float width() const noexcept { return right - left; }
    float height() const noexcept { return bottom - top; }
    bool isEmpty() const noexcept { return ! (right > left && bottom > top); }
    bool isFinite() const noexcept
    {
        return std::isfinite (left) && std::isfinite (top) && std::isfinite (right) && std::isfinite (bottom);
    }
    QMXRect outset (float dx, float dy) const noexcept { return { left - dx, top - dy, right + dx, bottom + dy }; }
    // smallest rect holding all points (empty rect for none)
    static QMXRect boundsOf (std::span<const QMXPoint> points) noexcept;
    friend bool operator== (const QMXRect&, const QMXRect&) = default;
};

// x' = scaleX·x + skewX·y + transX; y' = skewY·x + scaleY·y + transY.
struct QMXMatrix
{
    float scaleX = 1.0f, skewX = 0.0f, transX = 0.0f;
    float skewY = 0.0f, scaleY = 1.0f, transY = 0.0f;

    static QMXMatrix makeTranslate (float dx, float dy) noexcept { return { 1, 0, dx, 0, 1, dy }; }
    static QMXMatrix makeScale (float sx, float sy) noexcept { return { sx, 0, 0, 0, sy, 0 }; }
    // rotation by degrees (clockwise on screen) about (px, py)
    static QMXMatrix makeRotate (float degrees, float px = 0.0f, float py = 0.0f) noexcept;

    // this · other: other is applied first
    QMXMatrix concat (const QMXMatrix& other) const noexcept;
    QMXPoint mapPoint (QMXPoint p) const noexcept
    {
        return { scaleX * p.x + skewX * p.y + transX, skewY * p.x + scaleY * p.y + transY };
    }
    QMXPoint mapVector (float dx, float dy) const noexcept
    {
        return { scaleX * dx + skewX * dy, skewY * dx + scaleY * dy };
    }
    // bounds of the four mapped corners
    QMXRect mapRect (const QMXRect& r) const noexcept;
    // geometric mean of how much the matrix stretches the two axes (how a radius scales)
    float mapRadius (float radius) const noexcept;
    bool isFinite() const noexcept;
    bool isIdentity() const noexcept { return *this == QMXMatrix(); }
    friend bool operator== (const QMXMatrix&, const QMXMatrix&) = default;
};
} // namespace kyr::canvas
