#pragma once
// KYRPixelBuffer: the memory of a raster surface, aligned to the active vector kernel's alignment so
// the blending and upload loops take their aligned paths. Owns its bytes; movable, not copyable.

#include <cstdint>
#include <utility>

struct KYRPixelBuffer
{
    KYRPixelBuffer() noexcept = default;
    // width · height · 4 zeroed bytes; throws std::bad_alloc
    KYRPixelBuffer (int width, int height);
    ~KYRPixelBuffer() { release(); }

    KYRPixelBuffer (KYRPixelBuffer&& other) noexcept
        : size (std::exchange (other.size, 0u)), data (std::exchange (other.data, nullptr)) {}
    KYRPixelBuffer& operator= (KYRPixelBuffer&& other) noexcept
    {
        if (this != &other)
        {
            release();
            size = std::exchange (other.size, 0u);
            data = std::exchange (other.data, nullptr);
        }
        return *this;
    }
    KYRPixelBuffer (const KYRPixelBuffer&) = delete;
    KYRPixelBuffer& operator= (const KYRPixelBuffer&) = delete;

    void release() noexcept;

    // size in bytes
    std::uint32_t size = 0;
    std::uint8_t* data = nullptr;
};
