#pragma once
// KYRArray<T>: owning fixed-length heap array aligned to the kernel object's vector alignment, so the
// kernels can take their aligned path on it. Sample buffers, coefficients, filter states and FFT work
// areas of the DSP library all live in one. Fields are public: callers read count and data directly.
//
// Sized construction zero-fills. Arrays are resized by assigning a freshly built array: a different
// length reallocates, the same length copies into the existing storage (no allocation). There are
// deliberately no move operations, so assigning a temporary of equal length keeps the storage.

#include "vector/KYRSIMD.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace kyr_detail
{
struct KYRBadAllocation : std::bad_alloc
{
    const char* what() const noexcept override { return "bad allocation"; }
};

// Aligned storage for bytes bytes at the kernel object's alignment; throws on failure.
inline void* allocateAligned (std::size_t bytes)
{
    void* p = nullptr;
    if (posix_memalign (&p, vKYR_simd()->alignment(), bytes) != 0 || p == nullptr)
        throw KYRBadAllocation();
    return p;
}
} // namespace kyr_detail

template <typename T>
struct KYRArray
{
    static_assert (std::is_trivially_copyable_v<T>, "KYRArray copies its elements bytewise");

    uint32_t count = 0;
    T* data = nullptr;

    KYRArray() = default;

    explicit KYRArray (unsigned n)
    {
        if (n == 0)
            return;
        data = static_cast<T*> (kyr_detail::allocateAligned (bytesFor (n)));
        std::memset (static_cast<void*> (data), 0, bytesFor (n));
        count = n;
    }

    KYRArray (const KYRArray& other)
    {
        if (other.count == 0)
            return;
        data = static_cast<T*> (kyr_detail::allocateAligned (bytesFor (other.count)));
        std::memcpy (static_cast<void*> (data), other.data, bytesFor (other.count));
        count = other.count;
    }

    KYRArray& operator= (const KYRArray& other)
    {
        if (this == &other)
            return *this;
        if (count != other.count)
        {
            count = 0;
            if (reallocate (other.count) == 0)
                std::memcpy (static_cast<void*> (data), other.data, bytesFor (count));
        }
        else if (count != 0)
        {
            std::memcpy (static_cast<void*> (data), other.data, bytesFor (count));
        }
        return *this;
    }

    // Exchanges the storage of two arrays without copying, for the owners' move operations. No
    // move constructor or move assignment: assigning a fresh temporary of the same length must
    // overwrite the existing storage in place (callers keep pointers into it).
    void swap (KYRArray& other) noexcept
    {
        std::swap (count, other.count);
        std::swap (data, other.data);
    }

    ~KYRArray()
    {
        release();
    }

    // Releases the storage and allocates newCount uninitialised elements. Returns 1 (array left
    // empty) for newCount 0, else 0. If the allocation throws, the array is already empty, so the
    // old block is never released a second time.
    int reallocate (unsigned newCount)
    {
        release();
        count = 0;
        if (newCount == 0)
            return 1;
        data = static_cast<T*> (kyr_detail::allocateAligned (bytesFor (newCount)));
        count = newCount;
        return 0;
    }

    void fill (T value) requires (std::is_same_v<T, float> || std::is_same_v<T, double>)
    {
        vKYR_simd()->vFill (data, value, count);
    }

    T& at (unsigned index)
    {
        checkIndex (index);
        return data[index];
    }

    const T& at (unsigned index) const
    {
        checkIndex (index);
        return data[index];
    }

private:
    static std::size_t bytesFor (unsigned n) { return static_cast<std::size_t> (n) * sizeof (T); }

    void checkIndex (unsigned index) const
    {
        if (index >= count)
            throw std::out_of_range ("KYRArray::at() : index is out of range");
    }

    void release() noexcept
    {
        if (data != nullptr)
            std::free (data);
        data = nullptr;
    }
};
