#pragma once
// QMXRenderTarget: a framebuffer with a colour texture for compositing a translucent subtree, or
// (framebuffer 0, not owned) the window's default framebuffer.

#include "gui/core/QMXGPUReleasable.h"
#include "gui/core/QMXTexture.h"

#include <memory>

class QMXRenderTarget : public QMXGPUReleasable
{
public:
    // generates a framebuffer of its own
    QMXRenderTarget (float x, float y, float width, float height);
    // a target that stands for the default framebuffer, which it never deletes
    static std::shared_ptr<QMXRenderTarget> forDefaultFramebuffer (float x, float y, float width, float height);

    // attaches a new colour texture of the target's size; false when the framebuffer is incomplete
    bool create();
    void releaseGPUResources() override;

    std::uint32_t framebuffer = 0;
    std::uint8_t ownsFramebuffer = 0;
    float x, y;
    float width, height;
    std::shared_ptr<QMXTexture> colour;

private:
    struct DefaultTag {};
    QMXRenderTarget (DefaultTag, float x, float y, float width, float height);
};
