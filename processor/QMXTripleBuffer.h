#pragma once
// QMXTripleBuffer: hands whole values from one writer thread to one reader thread without locks. The
// writer and the reader each own one of three slots; the third sits in the middle. A write fills the
// writer's slot and swaps it into the middle; a read swaps the middle out only when it holds a value the
// reader has not seen yet.
//
// The middle slot's index and the "fresh" mark share one atomic word, so a swap and its announcement
// are a single step: a reader can never take a middle slot whose announcement belongs to another write.

#include <array>
#include <atomic>
#include <cstdint>

template <typename T>
class QMXTripleBuffer
{
public:
    QMXTripleBuffer() = default;
    QMXTripleBuffer (const QMXTripleBuffer&) = delete;
    QMXTripleBuffer& operator= (const QMXTripleBuffer&) = delete;

    // Writer thread: publishes a copy of value, replacing any value the reader has not taken yet.
    void write (const T& value)
    {
        mSlots[mWriter] = value;
        const auto previous = mMiddle.exchange (mWriter | freshBit, std::memory_order_acq_rel);
        mWriter = previous & indexMask;
    }

    // Reader thread: the newest published value, or the one read last time when nothing new arrived;
    // nullptr until the first value arrives. The pointer stays valid until the next read.
    const T* read() noexcept
    {
        if ((mMiddle.load (std::memory_order_relaxed) & freshBit) != 0)
        {
            const auto previous = mMiddle.exchange (mReader, std::memory_order_acq_rel);
            mReader = previous & indexMask;
            mLastRead = &mSlots[mReader];
        }
        return mLastRead;
    }

private:
    static constexpr std::uint32_t indexMask = 3;
    static constexpr std::uint32_t freshBit = 4;

    std::array<T, 3> mSlots {};
    // Owned by the reader.
    std::uint32_t mReader = 2;
    // Owned by the writer.
    std::uint32_t mWriter = 0;
    std::atomic<std::uint32_t> mMiddle { 1 };
    const T* mLastRead = nullptr;
};
