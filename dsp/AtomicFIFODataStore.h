#pragma once
// DataStore: the FIFO interface the meter transport drains on the render thread.
// AtomicFIFODataStore<T>: the lock-free single-producer single-consumer ring behind it, whose payloads
// are all built up front so the producer (audio thread) only fills existing slots.

#include "dsp/MeterData.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

class DataStore
{
public:
    explicit DataStore (MeterPayloadKind kind) : mKind (kind) {}
    virtual ~DataStore() = default;

    virtual bool isEmpty() const noexcept = 0;
    // Oldest entry; the ring must not be empty.
    virtual const MeterData* front() const noexcept = 0;
    // Drops the oldest entry; the ring must not be empty.
    virtual void pop() noexcept = 0;
    virtual uint32_t size() const noexcept = 0;

    MeterPayloadKind getKind() const noexcept { return mKind; }

private:
    const MeterPayloadKind mKind;
};

template <typename T>
class AtomicFIFODataStore : public DataStore
{
public:
    // depth slots (at least 2), each payload built from payloadArgs; holds at most capacity - 1 entries.
    template <typename... PayloadArgs>
    explicit AtomicFIFODataStore (unsigned depth, const PayloadArgs&... payloadArgs)
        : DataStore (T::kind), capacity (std::max (2u, depth))
    {
        slots.reserve (capacity);
        for (unsigned i = 0; i < capacity; ++i)
            slots.emplace_back (payloadArgs...);
    }

    bool isEmpty() const noexcept override
    {
        return writeIndex.load (std::memory_order_acquire) == readIndex.load (std::memory_order_relaxed);
    }

    const MeterData* front() const noexcept override { return &slots[readIndex.load (std::memory_order_relaxed)]; }

    void pop() noexcept override
    {
        readIndex.store (next (readIndex.load (std::memory_order_relaxed)), std::memory_order_release);
    }

    uint32_t size() const noexcept override
    {
        const uint32_t w = writeIndex.load (std::memory_order_acquire);
        const uint32_t r = readIndex.load (std::memory_order_relaxed);
        return r <= w ? w - r : w + capacity - r;
    }

    // Producer side: fills the next free slot in place and publishes it. Returns false (and calls
    // nothing) when the ring is full.
    template <typename Fill>
    bool push (Fill&& fill) noexcept
    {
        const uint32_t w = writeIndex.load (std::memory_order_relaxed);
        const uint32_t nextWrite = next (w);
        if (nextWrite == readIndex.load (std::memory_order_acquire))
            return false;
        fill (slots[w]);
        writeIndex.store (nextWrite, std::memory_order_release);
        return true;
    }

    // Any slot's payload, for shape checks on the consumer side.
    const T& payload (unsigned slot) const noexcept { return slots[slot]; }

    const uint32_t capacity;

private:
    uint32_t next (uint32_t i) const noexcept { return i + 1 == capacity ? 0 : i + 1; }

    std::atomic<uint32_t> readIndex { 0 };
    std::atomic<uint32_t> writeIndex { 0 };
    std::vector<T> slots;
};
