#pragma once
// Small numeric helpers shared across the DSP library: the decibel-to-neper factors and the power of
// two that fits a size.

#include <bit>
#include <cstdint>

// A level in dB times kKYRDbToNeper is the natural logarithm of its amplitude ratio:
// gain = exp (dB * kKYRDbToNeper). kKYRNeperToDb is the inverse, 20 / ln (10).
inline constexpr double kKYRDbToNeper = 0.11512925464970228;
inline constexpr double kKYRNeperToDb = 8.685889638065037;

// The smallest power of two >= n (1 for 0); computed in 64 bits, so no size below 2^32 overflows.
inline constexpr std::uint64_t kyrPowerOfTwoAtLeast (std::uint64_t n) noexcept
{
    return std::bit_ceil (n);
}
