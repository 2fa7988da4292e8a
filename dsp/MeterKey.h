#pragma once
// MeterKey: address of one meter stream of the meter transport (meter id, sub id), with its hash.

#include <cstddef>
#include <cstdint>
#include <functional>

struct MeterKey
{
    uint32_t meterId = 0;
    uint32_t subId = 0;

    bool operator== (const MeterKey&) const = default;
};

// 64-bit FNV-1a over the four little-endian bytes of x.
constexpr uint64_t meterKeyFnv1a (uint32_t x) noexcept
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 4; ++i)
    {
        h ^= (x >> (8 * i)) & 0xffu;
        h *= 0x100000001b3ull;
    }
    return h;
}

template <>
struct std::hash<MeterKey>
{
    // XOR of the two field hashes: (0, 0) hashes to 0 and (a, b) like (b, a).
    size_t operator() (const MeterKey& key) const noexcept
    {
        return static_cast<size_t> (meterKeyFnv1a (key.meterId) ^ meterKeyFnv1a (key.subId));
    }
};
