#pragma once
// KYRRandom: the DSP's pseudo-random source (noise, modulation, per-instance variation), a 32-bit
// Mersenne Twister behind the abstract KYRRandomGeneric so that owners can hold any source.

#include <cstdint>
#include <random>

class KYRRandomGeneric
{
public:
    virtual ~KYRRandomGeneric() = default;

    // dst[i] = uniform (lo, hi) for i = 0..n-1, in order.
    virtual void fill (double* dst, unsigned n, double lo, double hi) = 0;
    // A value in [lo, hi] from the next two 32-bit words of the stream.
    virtual double uniform (double lo, double hi) = 0;
    // Restarts the stream from a single 32-bit seed.
    virtual void seed (uint32_t value) = 0;
};

class KYRRandom : public KYRRandomGeneric
{
public:
    // Seeded from eight words of the system's random device: every instance gives its own stream.
    KYRRandom();
    // Reproducible stream (standard MT19937 single-value seeding).
    explicit KYRRandom (uint32_t seedValue);

    void fill (double* dst, unsigned n, double lo, double hi) override;
    double uniform (double lo, double hi) override;
    // The next raw 32-bit word of the stream (r * 2^-32 lies in [0, 1)).
    uint32_t draw() { return static_cast<uint32_t> (mEngine()); }
    void seed (uint32_t value) override;

private:
    std::mt19937 mEngine;
};
