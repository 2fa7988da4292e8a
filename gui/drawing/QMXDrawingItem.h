#pragma once
// QMXDrawingItem: one drawable object of the drawing document (an outline with its fill, stroke, shadow
// and effects); QMXDrawingList: the items of one section, drawn in order under one list alpha.
// Items are values; copies share their effect objects.

#include "platform/canvas/QMXCanvas.h"
#include "platform/canvas/QMXMaskFilter.h"
#include "platform/canvas/QMXPath.h"
#include "platform/canvas/QMXPathEffect.h"
#include "platform/canvas/QMXShader.h"
#include "vector/KYRChecked.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct QMXDrawingItem
{
    // An item that fills the path with a solid colour (outlines made in code, such as a title's).
    static QMXDrawingItem fromPath (kyr::canvas::QMXPath path, std::uint32_t fillArgb);

    // Shadow (clipped, blurred) or fill, then the stroke, which the shadow's clip never cuts.
    void draw (kyr::canvas::QMXCanvas& canvas) const;

    std::array<float, 4> mBounds {}; // x, y, width, height
    KYRChecked<juce::DropShadow> mShadow;
    std::array<int, 4> mShadowClip {}; // x, y, width, height
    kyr::canvas::QMXPath mPath;
    std::uint32_t mFillColour = 0; // ARGB, 0 is none
    float mStrokeWidth = 0.0f;
    std::uint32_t mStrokeColour = 0;
    bool mHasStroke = false;
    std::shared_ptr<const kyr::canvas::QMXShader> mShader;
    std::shared_ptr<const kyr::canvas::QMXPathEffect> mPathEffect;
    std::shared_ptr<const kyr::canvas::QMXMaskFilter> mMaskFilter;

private:
    void fillStep (kyr::canvas::QMXCanvas& canvas) const;
};

class QMXDrawingList
{
public:
    QMXDrawingList() = default;
    QMXDrawingList (QMXDrawingList&&) noexcept = default;
    QMXDrawingList& operator= (QMXDrawingList&&) noexcept = default;
    // lists are moved from their reader to their painter, never shared
    QMXDrawingList (const QMXDrawingList&) = delete;
    QMXDrawingList& operator= (const QMXDrawingList&) = delete;

    // Every item in order; at an alpha other than 1, through one layer of that alpha.
    void draw (kyr::canvas::QMXCanvas& canvas) const;

    std::vector<QMXDrawingItem> mItems;
    float mAlpha = 1.0f;
};
