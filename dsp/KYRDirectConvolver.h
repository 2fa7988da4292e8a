#pragma once
// KYRDirectConvolver<T>: runs a KYRImpulseResponse as a direct-form FIR with no latency on a
// multichannel buffer, keeping the last L input samples of every channel. Only the response's
// effective length is summed, so a trimmed tail costs nothing. The owner loads taps through mImpulse
// and forgets the past input with clearHistory (or copies another convolver's history into it).

#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRImpulseResponse.h"

#include <cstdint>

template <typename T>
class KYRDirectConvolver
{
public:
    // A unit impulse of the given length and silent history.
    KYRDirectConvolver (unsigned numChannels, unsigned maxBlockSize, unsigned length);

    // Filters n <= maxBlockSize samples; in and out may be the same buffer. A one-channel input feeds
    // every channel. The double form only copies while the response is the identity.
    void process (const KYRAudioBuffer<T>& in, KYRAudioBuffer<T>& out, unsigned n) noexcept;

    // The same on raw channel pointers (numIn input and numOut output channels).
    void process (const T* const* in, unsigned numIn, T* const* out, unsigned numOut, unsigned n) noexcept;

    // Takes n input samples into the history without filtering, as if they had been processed.
    void pushInput (const T* const* in, unsigned numIn, unsigned n) noexcept;

    // Forgets all past input: the next block is filtered as if silence had come before it.
    void clearHistory() noexcept;

    unsigned getNumChannels() const noexcept { return mNumChannels; }
    unsigned getMaxBlockSize() const noexcept { return mMaxBlockSize; }
    unsigned getLength() const noexcept { return mImpulse.mLength; }

    KYRImpulseResponse<T> mImpulse;
    // Per channel: the last L input samples at [0, L), the current block at [L, L + n).
    KYRAudioBuffer<T> mHistory;

private:
    void appendInput (const T* const* in, unsigned numIn, unsigned n) noexcept;
    void shiftHistory (unsigned n) noexcept;

    uint32_t mNumChannels;
    uint32_t mMaxBlockSize;
};

extern template class KYRDirectConvolver<float>;
extern template class KYRDirectConvolver<double>;
