#include "platform/AlignedMemory.h"

#include <cstdlib>

namespace kyr::platform
{
void* alignedAllocate (std::size_t bytes)
{
    // aligned_alloc wants a size that is a multiple of the alignment, and may return null for 0
    const std::size_t rounded = bytes == 0 ? memoryAlignment
                                           : (bytes + memoryAlignment - 1) / memoryAlignment * memoryAlignment;
    if (rounded < bytes)
        throw std::bad_alloc();
    void* block = std::aligned_alloc (memoryAlignment, rounded);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void alignedRelease (void* block) noexcept
{
    std::free (block);
}
} // namespace kyr::platform
