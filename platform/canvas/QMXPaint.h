#pragma once
// How a shape is drawn: colour or shader, fill or stroke, blend mode and optional effects.

#include "platform/canvas/QMXImageFilter.h"
#include "platform/canvas/QMXMaskFilter.h"
#include "platform/canvas/QMXPathEffect.h"
#include "platform/canvas/QMXShader.h"

#include <cstdint>
#include <memory>

namespace kyr::canvas
{
enum class QMXPaintStyle
{
    fill,
    stroke // width 0 is a hairline: one device pixel wide under any matrix
};

enum class QMXStrokeCap
{
    butt,
    round,
    square
};

enum class QMXStrokeJoin
{
    miter,
    round,
    bevel
};

enum class QMXBlendMode
{
    srcOver,
    src,
    clear
};

class QMXPaint
{
public:
    QMXPaint() = default;
    explicit QMXPaint (std::uint32_t argb) : mColour (argb) {}

    void setColour (std::uint32_t argb) noexcept { mColour = argb; }
    std::uint32_t getColour() const noexcept { return mColour; }
    void setAlpha (std::uint8_t alpha) noexcept { mColour = (mColour & 0x00FFFFFFu) | (std::uint32_t { alpha } << 24); }
    std::uint8_t getAlpha() const noexcept { return static_cast<std::uint8_t> (mColour >> 24); }

    void setAntiAlias (bool on) noexcept { mAntiAlias = on; }
    bool isAntiAlias() const noexcept { return mAntiAlias; }

    void setStyle (QMXPaintStyle style) noexcept { mStyle = style; }
    QMXPaintStyle getStyle() const noexcept { return mStyle; }
    // ignores a width that is not finite or is negative
    void setStrokeWidth (float width) noexcept;
    float getStrokeWidth() const noexcept { return mStrokeWidth; }
    // ignores a limit that is not finite or is below 1
    void setStrokeMiter (float limit) noexcept;
    float getStrokeMiter() const noexcept { return mStrokeMiter; }
    void setStrokeCap (QMXStrokeCap cap) noexcept { mCap = cap; }
    QMXStrokeCap getStrokeCap() const noexcept { return mCap; }
    void setStrokeJoin (QMXStrokeJoin join) noexcept { mJoin = join; }
    QMXStrokeJoin getStrokeJoin() const noexcept { return mJoin; }

    void setBlendMode (QMXBlendMode mode) noexcept { mBlendMode = mode; }
    QMXBlendMode getBlendMode() const noexcept { return mBlendMode; }

    // A shader replaces the colour's RGB; the colour's alpha still scales it.
    void setShader (std::shared_ptr<const QMXShader> shader) noexcept { mShader = std::move (shader); }
    const QMXShader* getShader() const noexcept { return mShader.get(); }
    void setPathEffect (std::shared_ptr<const QMXPathEffect> effect) noexcept { mPathEffect = std::move (effect); }
    const QMXPathEffect* getPathEffect() const noexcept { return mPathEffect.get(); }
    void setMaskFilter (std::shared_ptr<const QMXMaskFilter> filter) noexcept { mMaskFilter = std::move (filter); }
    const QMXMaskFilter* getMaskFilter() const noexcept { return mMaskFilter.get(); }
    // used only by layers (QMXCanvas::saveLayer)
    void setImageFilter (std::shared_ptr<const QMXImageFilter> filter) noexcept { mImageFilter = std::move (filter); }
    const std::shared_ptr<const QMXImageFilter>& getImageFilter() const noexcept { return mImageFilter; }

private:
    std::uint32_t mColour = 0xFF000000u;
    bool mAntiAlias = false;
    QMXPaintStyle mStyle = QMXPaintStyle::fill;
    float mStrokeWidth = 0.0f;
    float mStrokeMiter = 4.0f;
    QMXStrokeCap mCap = QMXStrokeCap::butt;
    QMXStrokeJoin mJoin = QMXStrokeJoin::miter;
    QMXBlendMode mBlendMode = QMXBlendMode::srcOver;
    std::shared_ptr<const QMXShader> mShader;
    std::shared_ptr<const QMXPathEffect> mPathEffect;
    std::shared_ptr<const QMXMaskFilter> mMaskFilter;
    std::shared_ptr<const QMXImageFilter> mImageFilter;
};
} // namespace kyr::canvas
