#pragma once
// QMXGPUReleasable: a GPU object whose GL names are deleted on the render thread, later than its owner
// drops it: the owner only marks it stale, the GPU context releases stale objects after a pass.

#include <atomic>
#include <cstdint>
#include <memory>

class QMXGPUReleasable
{
public:
    virtual ~QMXGPUReleasable() = default;
    // deletes the GL names; the GL context must be current
    virtual void releaseGPUResources() = 0;

    std::atomic<std::uint8_t> stale { 0 };
};
