#pragma once
// Seeded uniform noise for the DSP tests: the same seed gives the same signal, so a failing case can be
// replayed exactly.

#include <cstddef>
#include <random>
#include <vector>

// n values drawn uniformly from [-scale, scale].
template <typename T>
std::vector<T> uniformNoise (std::size_t n, unsigned seed, T scale = T (1))
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<T> dist (-scale, scale);
    std::vector<T> v (n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}
