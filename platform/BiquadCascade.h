#pragma once
// Cascade of second-order IIR sections in transposed direct form II, the block filter engine under the
// kernel library's biquad wrappers. Each section has six taps {b0, b1, b2, a0, a1, a2} (divided by a0
// when a0 is not 1; a0 must not be 0) and a delay line {s1, s2}; per sample x:
//     y = b0 x + s1;   s1 = b1 x + s2 - a1 y;   s2 = b2 x - a2 y;   x = y (into the next section)
// filter() gives, bit for bit, the values of that recurrence run sample by sample (no fused
// multiply-add). The capacity is fixed at construction; configure(), the delay-line access and
// filter() never allocate, lock or throw. One thread at a time.

#include "platform/AlignedMemory.h"

namespace kyr::platform
{
template <typename T>
class BiquadCascade
{
public:
    // A cascade of up to `capacity` sections, with none active (filter() passes data through).
    explicit BiquadCascade (unsigned capacity);

    unsigned capacity() const noexcept { return mCapacity; }
    unsigned sections() const noexcept { return mSections; }

    // taps: 6 per section; delayLine: 2 per section {s1, s2}, or null for a zero delay line.
    // numSections above the capacity is cut to the capacity.
    void configure (const T* taps, unsigned numSections, const T* delayLine) noexcept;

    // The 2 x sections() values {s1, s2} of the active sections, in section order.
    void readDelayLine (T* dst) const noexcept;
    void writeDelayLine (const T* src) noexcept;

    // Runs the active sections over data[0..n-1] in place.
    void filter (T* data, unsigned n) noexcept;

    // a.filter (dataA, n) and b.filter (dataB, n) with the same values, the two in one pass when they
    // have as many sections (two signals, e.g. the channels of a stereo filter, cost about one).
    static void filterPair (BiquadCascade& a, T* dataA, BiquadCascade& b, T* dataB, unsigned n) noexcept;

private:
    unsigned mCapacity;
    unsigned mSections = 0;
    AlignedBlock<T> mTaps;  // 5 per section: b0, b1, b2, a1, a2 (already divided by a0)
    AlignedBlock<T> mDelay; // 2 per section: s1, s2
};

extern template class BiquadCascade<float>;
extern template class BiquadCascade<double>;
} // namespace kyr::platform
