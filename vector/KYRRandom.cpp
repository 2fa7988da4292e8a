#include "vector/KYRRandom.h"

#include <array>

KYRRandom::KYRRandom()
{
    std::random_device device;
    std::array<uint32_t, 8> words {};
    for (auto& w : words)
        w = static_cast<uint32_t> (device());
    std::seed_seq sequence (words.begin(), words.end());
    mEngine.seed (sequence);
}

KYRRandom::KYRRandom (uint32_t seedValue) : mEngine (seedValue) {}

void KYRRandom::fill (double* dst, unsigned n, double lo, double hi)
{
    for (unsigned i = 0; i < n; ++i)
        dst[i] = uniform (lo, hi);
}

double KYRRandom::uniform (double lo, double hi)
{
    // Two draws give 64 bits; the low word comes first. The sum is rounded once to double, so u
    // reaches 1 only when it rounds up to 2^64.
    const double d0 = static_cast<double> (static_cast<uint32_t> (mEngine()));
    const double d1 = static_cast<double> (static_cast<uint32_t> (mEngine()));
    constexpr double two32 = 4294967296.0;
    constexpr double twoMinus64 = 1.0 / (two32 * two32);
    const double u = (d0 + d1 * two32) * twoMinus64;
    return u * (hi - lo) + lo;
}

void KYRRandom::seed (uint32_t value)
{
    mEngine.seed (value);
}
