#pragma once
// KYRRealtimeCircBuffer: a fixed-capacity ring of values for the render thread, read as contiguous
// runs. KYRRealtimeCircBufferContiguous keeps every value twice (at i and i + capacity), so the newest
// n values, or the whole ring from the oldest value on, can be read as one array without wrapping.

#include "vector/KYRArray.h"

#include <algorithm>
#include <cstdint>

template <typename T>
class KYRRealtimeCircBuffer
{
public:
    explicit KYRRealtimeCircBuffer (unsigned capacity) : mCapacity (capacity), mStorageSize (2 * capacity), mStorage (2 * capacity) {}
    virtual ~KYRRealtimeCircBuffer() = default;

    // Zeroes the storage.
    virtual void clear() { std::fill_n (mStorage.data, mStorage.count, T {}); }
    // Appends n values; of more than the capacity only the newest capacity values are kept.
    virtual void write (const T* src, unsigned n) = 0;
    virtual void push (const T& value) = 0;
    // The value index places after the oldest one; capacity values from here on are contiguous.
    virtual T* at (unsigned index) = 0;
    // The start of the newest n values, which are contiguous.
    virtual T* newest (unsigned n) = 0;

    unsigned capacity() const noexcept { return mCapacity; }

protected:
    std::uint32_t mCapacity;
    std::uint32_t mStorageSize;
    KYRArray<T> mStorage;
};

template <typename T>
class KYRRealtimeCircBufferContiguous : public KYRRealtimeCircBuffer<T>
{
public:
    explicit KYRRealtimeCircBufferContiguous (unsigned capacity) : KYRRealtimeCircBuffer<T> (capacity)
    {
        clear();
    }

    void clear() override
    {
        KYRRealtimeCircBuffer<T>::clear();
        mWrite = this->mStorage.data;
        mMirror = mWrite + this->mCapacity;
    }

    void write (const T* src, unsigned n) override
    {
        const unsigned capacity = this->mCapacity;
        if (capacity == 0)
            return;
        // more than fits: only the newest capacity values would survive anyway
        if (n > capacity)
        {
            src += n - capacity;
            n = capacity;
        }
        unsigned position = static_cast<unsigned> (mWrite - this->mStorage.data);
        while (n > 0)
        {
            const unsigned run = std::min (n, capacity - position);
            std::copy_n (src, run, this->mStorage.data + position);
            std::copy_n (src, run, this->mStorage.data + position + capacity);
            src += run;
            n -= run;
            position = (position + run) % capacity;
        }
        mWrite = this->mStorage.data + position;
        mMirror = mWrite + capacity;
    }

    void push (const T& value) override
    {
        if (this->mCapacity == 0)
            return;
        *mWrite = value;
        *mMirror = value;
        ++mWrite;
        if (mWrite == this->mStorage.data + this->mCapacity)
            mWrite = this->mStorage.data;
        mMirror = mWrite + this->mCapacity;
    }

    T* at (unsigned index) override { return mWrite + index; }
    T* newest (unsigned n) override { return mMirror - n; }

private:
    T* mWrite = nullptr;
    T* mMirror = nullptr;
};
