#pragma once
// Spectrum records of the analysis blocks: two equally sized multichannel buffers holding either
// real and imaginary parts (Cartesian) or magnitudes and phases (Polar). Users read the buffers
// directly.

#include "dsp/KYRAudioBuffer.h"

#include <cstdint>

namespace KYRSpectrum
{
template <typename T>
class Base
{
public:
    // Both buffers numChannels x numBins, zeroed.
    Base (unsigned numChannels, unsigned numBins)
        : mNumChannels (numChannels), mNumBins (numBins), mFirst (numChannels, numBins), mSecond (numChannels, numBins)
    {
    }
    virtual ~Base() = default;

    uint32_t mNumChannels;
    uint32_t mNumBins;
    KYRAudioBuffer<T> mFirst;  // real parts (Cartesian) or magnitudes (Polar)
    KYRAudioBuffer<T> mSecond; // imaginary parts (Cartesian) or phases (Polar)
};

template <typename T>
class Cartesian : public Base<T>
{
public:
    using Base<T>::Base;
};

template <typename T>
class Polar : public Base<T>
{
public:
    using Base<T>::Base;
};
} // namespace KYRSpectrum
