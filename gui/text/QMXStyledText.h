#pragma once
// A row of differently styled lines (a value followed by its unit mark), placed as one box in a
// rectangle. Built on the message thread; drawn on the render thread only while it is marked ready.

#include "gui/text/QMXTextLine.h"

#include <atomic>
#include <vector>

class QMXStyledText
{
public:
    // appends a line shaped where the previous one ended
    void addSegment (std::string_view utf8, const QMXTextStyle& style);
    // union of the segments' bounds as (x, y, width, height)
    kyr::canvas::QMXRect bounds() const;
    // scale, then place the union box: placement 1 left edge at rect.left, 2 right edge at rect.right,
    // else centred; always centred vertically
    kyr::canvas::QMXMatrix transformFor (const kyr::canvas::QMXRect& rect, float scale) const;
    // does nothing until marked ready; an alpha below 1 draws all segments through one layer
    void draw (kyr::canvas::QMXCanvas& canvas, const kyr::canvas::QMXRect& rect, float scale) const;

    void setReady (bool ready) noexcept { mReady.store (ready, std::memory_order_release); }
    bool isReady() const noexcept { return mReady.load (std::memory_order_acquire); }
    void setAlpha (float alpha) noexcept { mAlpha = alpha; }
    void setPlacement (int placement) noexcept { mPlacement = placement; }
    float advance() const noexcept { return mAdvance; }
    const std::vector<QMXTextLine>& segments() const noexcept { return mSegments; }

private:
    kyr::canvas::QMXRect unionBox() const;

    std::atomic<bool> mReady { false };
    float mAlpha = 1.0f;
    std::vector<QMXTextLine> mSegments;
    float mAdvance = 0.0f;
    int mPlacement = 0;
};
