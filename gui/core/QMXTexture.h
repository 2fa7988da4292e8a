#pragma once
// QMXTexture: a 2D RGBA8 texture that receives a component's CPU-painted pixels, with where and how
// the quad renderer draws it. Render thread only, except releaseShared.

#include "gui/core/QMXGPUReleasable.h"

#include <cstdint>
#include <memory>

class QMXTexture : public QMXGPUReleasable
{
public:
    // creates the GL texture (the GL context must be current)
    QMXTexture (int width, int height);

    // replaces the whole texture from Cairo ARGB32 pixels (bytes B, G, R, A, rows of width · 4 bytes)
    // and places the drawn quad at (x, y)
    void upload (const std::uint8_t* pixels, float x, float y);
    void releaseGPUResources() override;

    // marks the object stale for the render thread and forgets it; never calls GL
    template <typename R>
    static void releaseShared (std::weak_ptr<R>& object)
    {
        if (auto alive = object.lock())
            static_cast<QMXGPUReleasable&> (*alive).stale.exchange (1);
        object.reset();
    }

    std::uint32_t textureId = 0;
    float sourceX = 0.0f, sourceY = 0.0f;
    int width, height;
    float drawWidth, drawHeight;
    float x = 0.0f, y = 0.0f;
    std::uint8_t flipY = 0;
    float alpha = 1.0f;
};
