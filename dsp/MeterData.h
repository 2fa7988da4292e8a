#pragma once
// MeterData and its payloads: what one entry of a meter stream carries from the audio thread to the
// displays. All payload memory is allocated when a display subscribes; producers only copy into it.

#include "dsp/KYRAudioBuffer.h"

#include <algorithm>
#include <cstdint>
#include <memory>

// Tags the payload type of a ring so the producer can check it without RTTI.
enum class MeterPayloadKind : uint8_t
{
    dataArray,
    audioBuffer
};

class MeterData
{
public:
    virtual ~MeterData() = default;
};

namespace SharedMeterTypes
{
template <typename T>
class DataArray : public MeterData
{
public:
    static constexpr MeterPayloadKind kind = MeterPayloadKind::dataArray;

    explicit DataArray (unsigned numValues) : capacity (numValues), values (std::make_unique<T[]> (numValues)) {}

    // Copies up to capacity values; returns the number stored.
    unsigned assign (const T* source, unsigned numValues) noexcept
    {
        count = std::min (numValues, capacity);
        std::copy_n (source, count, values.get());
        return count;
    }

    bool hasShape (unsigned numValues) const noexcept { return capacity == numValues; }

    uint32_t capacity;
    std::unique_ptr<T[]> values;
    uint32_t count = 0;
};

template <typename T>
class KYRAudioBufferMeter : public MeterData
{
public:
    static constexpr MeterPayloadKind kind = MeterPayloadKind::audioBuffer;

    KYRAudioBufferMeter (unsigned numChannels, unsigned blockSize)
        : copy (std::make_unique<KYRAudioBuffer<T>> (numChannels, blockSize))
    {
    }

    // Copies the first n samples of source (clamped to the block size given at subscription) with the
    // buffer copy rule; returns the number stored per channel.
    unsigned assign (const KYRAudioBuffer<T>& source, unsigned n) noexcept
    {
        numSamples = std::min (n, copy->getNumSamples());
        copy->copyFrom (source, numSamples);
        return numSamples;
    }

    bool hasShape (unsigned numChannels, unsigned blockSize) const noexcept
    {
        return copy->getNumChannels() == numChannels && copy->getNumSamples() == blockSize;
    }

    std::unique_ptr<KYRAudioBuffer<T>> copy;
    uint32_t numSamples = 0;
};
} // namespace SharedMeterTypes
