#pragma once
// KYRInterpolatorOS: the polynomial kernels of the fractional delay line, chosen by type (1 linear,
// 2 six-point 5th order or, at oversampling factor 2, the optimal-2x six-point kernel with its
// pre-filter, 3 eight-point 5th order, 4 eight-point Lagrange), with the block loop that runs the
// chosen kernel over a block of read positions.

#include "dsp/KYRBiquad.h"

#include <cstdint>
#include <memory>

class KYRInterpolator
{
public:
    virtual ~KYRInterpolator() = default;
};

class KYRInterpolatorOS : public KYRInterpolator
{
public:
    // (fractional position in [0, 1), pointer to the first of the kernel's points) -> value
    using Kernel = double (*) (double x, const double* y);
    // out[i] = kernel(frac(positions[i]), source + floor(positions[i]) + i - points before)
    using BlockLoop = void (*) (const double* source, const double* positions, double* out, unsigned n);

    // Chooses the kernel; for type 2 at factor 2 builds the pre-filter for numChannels channels.
    void configure (int type, unsigned numChannels, unsigned maxBlockSize, double sampleRate, int oversamplingFactor);

    // The kernels, exposed for their own tests.
    static double linear (double x, const double* y) noexcept;
    static double sixPoint (double x, const double* y) noexcept;
    static double optimal2x (double x, const double* y) noexcept;
    static double eightPoint (double x, const double* y) noexcept;
    static double lagrange8 (double x, const double* y) noexcept;

    // Samples the kernel reads beyond the ring's requested span, and its latency in samples.
    static unsigned extraRingSpace (int type) noexcept;
    static unsigned latency (int type) noexcept;

    int32_t mType = 0;
    uint32_t mPointsBefore = 0;
    int32_t mOversamplingFactor = 1;
    uint8_t mHasPreFilter = 0;
    std::unique_ptr<KYRBiquadM<double>> mPreFilter;
    Kernel mKernel = nullptr;
    BlockLoop mBlockLoop = nullptr;
};
