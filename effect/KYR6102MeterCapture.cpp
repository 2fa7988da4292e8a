/*
 * Keeps a running product of gain factors, per channel and sample, in mBuffer. prepare has to run
 * first in each block; captureRatio and multiplyChannels then multiply into what is there, so
 * several stages can add their share in either order. While the capture is disabled all three
 * return early and the buffer keeps its old contents.
 */
#include "effect/KYR6102MeterCapture.h"

#include "vector/KYRSIMD.h"
#include "vector/vKYR_Functions.h"

#include <algorithm>
#include <cmath>

namespace
{
// Below this both levels count as silence, so a silent block records no gain change.
constexpr float kFloor = 1.0000002e-6f;
} // namespace

KYR6102MeterCapture::KYR6102MeterCapture (unsigned maxBlockSize, unsigned numChannels)
    : mA (maxBlockSize), mB (maxBlockSize), mBuffer (numChannels, maxBlockSize)
{
}

void KYR6102MeterCapture::prepare (unsigned n) noexcept
{
    if (mEnabled == 0)
        return;
    for (unsigned c = 0; c < mBuffer.getNumChannels(); ++c)
        vKYR_vFill (mBuffer.getWritePointer (c), 1.0f, n);
}

void KYR6102MeterCapture::captureRatio (const double* out, const double* in, unsigned n, unsigned channel) noexcept
{
    if (mEnabled == 0 || channel >= mBuffer.getNumChannels())
        return;
    float* a = mA.data;
    float* b = mB.data;
    for (unsigned i = 0; i < n; ++i)
    {
        a[i] = std::max (std::fabs (static_cast<float> (out[i])), kFloor);
        // The shared floor keeps the divisor above zero: 0.5 out for 1.0 in records 0.5, and a
        // silent input is divided as 1.0000002e-6.
        b[i] = std::max (std::fabs (static_cast<float> (in[i])), kFloor);
    }
    float* dst = mBuffer.getWritePointer (channel);
    for (unsigned i = 0; i < n; ++i)
        dst[i] *= a[i] / b[i];
}

void KYR6102MeterCapture::multiplyChannels (const KYRAudioBuffer<double>& gain, unsigned n) noexcept
{
    const unsigned gainChannels = gain.getNumChannels();
    if (mEnabled == 0 || gainChannels == 0)
        return;
    for (unsigned c = 0; c < mBuffer.getNumChannels(); ++c)
    {
        // With a multichannel gain, meter channels beyond its count keep their value.
        if (gainChannels > 1 && c >= gainChannels)
            break;
        const double* g = gain.getReadPointer (gainChannels == 1 ? 0 : c);
        float* dst = mBuffer.getWritePointer (c);
        for (unsigned i = 0; i < n; ++i)
            dst[i] *= static_cast<float> (g[i]);
    }
}
