#pragma once
// KYRImpulseResponse<T>: the taps of an FIR of fixed length L with an identity flag, the time of the
// last change, and optional trimming of a negligible tail: the convolvers run only the first
// mEffectiveLength taps. Owners read and configure the fields directly (trimming is set up by the
// owner right after construction). Copy-assignment between responses of the same length never
// allocates, so an owner may hand taps from one response to another on the audio thread.

#include "vector/KYRArray.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T>
struct KYRImpulseResponse
{
    static_assert (std::is_same_v<T, float> || std::is_same_v<T, double>);

    // A unit impulse at tap 0, no trimming.
    explicit KYRImpulseResponse (unsigned length)
        : mLength (length), mTaps (length), mEffectiveLength (length)
    {
        if (mLength != 0)
            mTaps.data[0] = T (1);
        mTimestampMs = nowMs();
    }

    // A unit impulse at tap L / 2 when centred, else at tap 0.
    void setIdentity (bool centred = false)
    {
        mIdentity = true;
        mTimestampMs = nowMs();
        if (mLength == 0)
            return;
        std::memset (static_cast<void*> (mTaps.data), 0, sizeof (T) * mLength);
        mTaps.data[centred ? mLength / 2 : 0] = T (1);
        updateEffectiveLength();
    }

    // Copies L taps (none when they were written into mTaps in place).
    void setTaps (const T* taps)
    {
        mIdentity = false;
        mTimestampMs = nowMs();
        if (mLength != 0 && taps != mTaps.data)
            std::memcpy (static_cast<void*> (mTaps.data), taps, sizeof (T) * mLength);
        updateEffectiveLength();
    }

    // Without trimming all L taps run. With trimming the taps after the effective length sum (in
    // magnitude) to at most mTailThreshold; at least one tap always runs.
    void updateEffectiveLength()
    {
        if (! mTrimTail || mLength <= 1)
        {
            mEffectiveLength = mLength;
            mTailLength = 0;
            return;
        }
        double tail = 0.0;
        unsigned effective = 1;
        for (unsigned i = mLength - 1; i >= 1; --i)
        {
            tail += std::abs (static_cast<double> (mTaps.data[i]));
            if (tail > mTailThreshold)
            {
                effective = i + 1;
                break;
            }
        }
        mEffectiveLength = effective;
        mTailLength = mLength - effective;
    }

    static double nowMs()
    {
        using namespace std::chrono;
        return duration<double, std::milli> (steady_clock::now().time_since_epoch()).count();
    }

    uint32_t mLength;
    bool mIdentity = true;
    KYRArray<T> mTaps;
    double mTimestampMs = 0.0;
    uint32_t mEffectiveLength;
    uint32_t mTailLength = 0;
    double mTailThreshold = 0.0;
    bool mTrimTail = false;
};
