#pragma once
// QMXAtomicPair: two floats shared between threads as one 64-bit word, so that a reader never sees
// one half of an old pair together with one half of a new one.

#include <atomic>
#include <bit>
#include <cstdint>
#include <type_traits>

// A parameter's value handed to its followers, with the normalised value it had before.
struct QMXLinkState
{
    float value = 0.0f;
    float previous = 0.0f;
};

// A conversion result together with the input it was computed from.
struct QMXConversion
{
    float input = 0.0f;
    float output = 0.0f;
};

template <typename Pair>
    requires (sizeof (Pair) == sizeof (std::uint64_t) && std::is_trivially_copyable_v<Pair>)
class QMXAtomicPair
{
public:
    explicit QMXAtomicPair (Pair initial = {}) noexcept : mBits (std::bit_cast<std::uint64_t> (initial)) {}

    QMXAtomicPair (const QMXAtomicPair&) = delete;
    QMXAtomicPair& operator= (const QMXAtomicPair&) = delete;

    Pair load() const noexcept { return std::bit_cast<Pair> (mBits.load()); }

    // Replaces the pair in one exchange and returns the one it replaced.
    Pair exchange (Pair replacement) noexcept
    {
        return std::bit_cast<Pair> (mBits.exchange (std::bit_cast<std::uint64_t> (replacement)));
    }

private:
    std::atomic<std::uint64_t> mBits;
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
};
