/*
 * Allocates and frees a zeroed, aligned block of 4 bytes per pixel.
 */
#include "visuals/KYRPixelBuffer.h"

#include "vector/KYRArray.h"

#include <cstdlib>
#include <cstring>

KYRPixelBuffer::KYRPixelBuffer (int width, int height)
{
    const auto bytes = static_cast<std::size_t> (width) * static_cast<std::size_t> (height) * 4u;
    data = static_cast<std::uint8_t*> (kyr_detail::allocateAligned (bytes == 0 ? 4u : bytes));
    std::memset (data, 0, bytes);
    size = static_cast<std::uint32_t> (bytes);
}

void KYRPixelBuffer::release() noexcept
{
    // Nulling the pointer makes a repeated release harmless, since free ignores null.
    std::free (data);
    data = nullptr;
    size = 0;
}
