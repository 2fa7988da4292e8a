#pragma once
// Cache-line aligned heap blocks for the transform and filter engines of this folder. Allocation
// failure throws std::bad_alloc; nothing here is meant to run on the audio thread.

#include <cstddef>
#include <cstring>
#include <new>

namespace kyr::platform
{
inline constexpr std::size_t memoryAlignment = 64;

// Returns a block of at least `bytes` bytes aligned to memoryAlignment (a valid block even for 0).
void* alignedAllocate (std::size_t bytes);
void alignedRelease (void* block) noexcept;

// Owning, zero-filled, fixed-size aligned array. Not copyable; movable.
template <typename T>
class AlignedBlock
{
public:
    AlignedBlock() noexcept = default;
    explicit AlignedBlock (std::size_t count)
        : mData (static_cast<T*> (alignedAllocate (count * sizeof (T)))), mCount (count)
    {
        std::memset (static_cast<void*> (mData), 0, count * sizeof (T));
    }
    ~AlignedBlock() { alignedRelease (mData); }

    AlignedBlock (AlignedBlock&& other) noexcept : mData (other.mData), mCount (other.mCount)
    {
        other.mData = nullptr;
        other.mCount = 0;
    }
    AlignedBlock& operator= (AlignedBlock&& other) noexcept
    {
        if (this != &other)
        {
            alignedRelease (mData);
            mData = other.mData;
            mCount = other.mCount;
            other.mData = nullptr;
            other.mCount = 0;
        }
        return *this;
    }
    AlignedBlock (const AlignedBlock&) = delete;
    AlignedBlock& operator= (const AlignedBlock&) = delete;

    T* data() noexcept { return mData; }
    const T* data() const noexcept { return mData; }
    std::size_t size() const noexcept { return mCount; }
    T& operator[] (std::size_t i) noexcept { return mData[i]; }
    const T& operator[] (std::size_t i) const noexcept { return mData[i]; }

private:
    T* mData = nullptr;
    std::size_t mCount = 0;
};
} // namespace kyr::platform
