#include "platform/BiquadCascade.h"

#include <algorithm>
#include <cstring>

namespace kyr::platform
{
namespace
{
// One SSE register of lanes. Several sections of the cascade run side by side, one per lane, with
// lane j working on the sample that lane j - 1 finished one step before (a skewed pipeline): each
// step is then a handful of independent vector operations instead of a chain of dependent scalar ones.
template <typename T>
struct Lanes;

template <>
struct Lanes<double>
{
    typedef double V __attribute__ ((vector_size (16)));
    static constexpr int count = 2;
    // {a[1], b[0]}: b moves up one lane and a's last lane enters at the bottom
    static V shiftIn (V a, V b) { return __builtin_shufflevector (a, b, 1, 2); }
};

template <>
struct Lanes<float>
{
    typedef float V __attribute__ ((vector_size (16)));
    static constexpr int count = 4;
    static V shiftIn (V a, V b) { return __builtin_shufflevector (a, b, 3, 4, 5, 6); }
};

// The widest group of sections run as one pipeline; longer cascades run as several groups in turn.
constexpr unsigned maxGroup = 8;

template <typename T>
void runSection (T* data, unsigned n, const T* taps, T* delay) noexcept
{
    const T b0 = taps[0], b1 = taps[1], b2 = taps[2], a1 = taps[3], a2 = taps[4];
    T s1 = delay[0], s2 = delay[1];
    for (unsigned i = 0; i < n; ++i)
    {
        const T x = data[i];
        const T y = b0 * x + s1;
        s1 = b1 * x + s2 - a1 * y;
        s2 = b2 * x - a2 * y;
        data[i] = y;
    }
    delay[0] = s1;
    delay[1] = s2;
}

// M sections (2 <= M <= maxGroup) over n >= M samples. At step t lane j runs section j on sample t - j.
// The first and last M - 1 steps, where only some lanes have a sample, run section by section in
// scalar code; the in-place data array holds the values in flight between the lanes there.
template <typename T, unsigned M>
void runPipeline (T* data, unsigned n, const T* taps, T* delay) noexcept
{
    using V = typename Lanes<T>::V;
    constexpr unsigned L = Lanes<T>::count;
    constexpr unsigned NV = (M + L - 1) / L;
    constexpr unsigned outVector = (M - 1) / L, outLane = (M - 1) % L;

    // fill: section k runs samples 0 .. M-2-k, leaving data[j] = output of section M-2-j at sample j
    for (unsigned k = 0; k + 1 < M; ++k)
        runSection (data, M - 1 - k, taps + 5 * k, delay + 2 * k);

    V b0[NV], b1[NV], b2[NV], a1[NV], a2[NV], s1[NV], s2[NV], x[NV];
    for (unsigned v = 0; v < NV; ++v)
    {
        for (unsigned l = 0; l < L; ++l)
        {
            const unsigned j = v * L + l;
            const bool used = j < M; // unused lanes compute on zeros and are never read
            b0[v][l] = used ? taps[5 * j] : T (0);
            b1[v][l] = used ? taps[5 * j + 1] : T (0);
            b2[v][l] = used ? taps[5 * j + 2] : T (0);
            a1[v][l] = used ? taps[5 * j + 3] : T (0);
            a2[v][l] = used ? taps[5 * j + 4] : T (0);
            s1[v][l] = used ? delay[2 * j] : T (0);
            s2[v][l] = used ? delay[2 * j + 1] : T (0);
            x[v][l] = used ? data[M - 1 - j] : T (0);
        }
    }

    for (unsigned t = M - 1;;)
    {
        V y[NV];
#pragma GCC unroll 8
        for (unsigned v = 0; v < NV; ++v)
        {
            y[v] = b0[v] * x[v] + s1[v];
            s1[v] = b1[v] * x[v] + s2[v] - a1[v] * y[v];
            s2[v] = b2[v] * x[v] - a2[v] * y[v];
        }
        data[t - (M - 1)] = y[outVector][outLane];
        ++t;
        const T next = t < n ? data[t] : T (0);
        V in = V {} + next; // every lane; shiftIn takes the top one
#pragma GCC unroll 8
        for (unsigned v = 0; v < NV; ++v)
        {
            x[v] = Lanes<T>::shiftIn (in, y[v]);
            in = y[v];
        }
        if (t == n)
            break;
    }

    // drain: lane j's pending input (output of section j-1 at sample n-j) goes to data[n-j]
    for (unsigned j = 1; j < M; ++j)
        data[n - j] = x[j / L][j % L];
    for (unsigned j = 0; j < M; ++j)
    {
        delay[2 * j] = s1[j / L][j % L];
        delay[2 * j + 1] = s2[j / L][j % L];
    }
    for (unsigned k = 1; k < M; ++k)
        runSection (data + (n - k), k, taps + 5 * k, delay + 2 * k);
}

template <typename T>
void runGroup (T* data, unsigned n, unsigned m, const T* taps, T* delay) noexcept
{
    if (m == 1 || n < m)
    {
        for (unsigned k = 0; k < m; ++k)
            runSection (data, n, taps + 5 * k, delay + 2 * k);
        return;
    }
    switch (m)
    {
        case 2: runPipeline<T, 2> (data, n, taps, delay); break;
        case 3: runPipeline<T, 3> (data, n, taps, delay); break;
        case 4: runPipeline<T, 4> (data, n, taps, delay); break;
        case 5: runPipeline<T, 5> (data, n, taps, delay); break;
        case 6: runPipeline<T, 6> (data, n, taps, delay); break;
        case 7: runPipeline<T, 7> (data, n, taps, delay); break;
        default: runPipeline<T, 8> (data, n, taps, delay); break;
    }
}
static_assert (maxGroup == 8, "runGroup dispatches group sizes up to 8");
} // namespace

template <typename T>
BiquadCascade<T>::BiquadCascade (unsigned capacity)
    : mCapacity (capacity), mTaps (5 * std::size_t (capacity)), mDelay (2 * std::size_t (capacity))
{
}

template <typename T>
void BiquadCascade<T>::configure (const T* taps, unsigned numSections, const T* delayLine) noexcept
{
    mSections = std::min (numSections, mCapacity);
    for (unsigned k = 0; k < mSections; ++k)
    {
        const T* c = taps + 6 * k;
        T* d = mTaps.data() + 5 * k;
        const T a0 = c[3];
        if (a0 == T (1))
        {
            d[0] = c[0], d[1] = c[1], d[2] = c[2], d[3] = c[4], d[4] = c[5];
        }
        else
        {
            d[0] = c[0] / a0, d[1] = c[1] / a0, d[2] = c[2] / a0, d[3] = c[4] / a0, d[4] = c[5] / a0;
        }
    }
    if (delayLine != nullptr)
        writeDelayLine (delayLine);
    else
        std::fill_n (mDelay.data(), 2 * mSections, T (0));
}

template <typename T>
void BiquadCascade<T>::readDelayLine (T* dst) const noexcept
{
    std::copy_n (mDelay.data(), 2 * mSections, dst);
}

template <typename T>
void BiquadCascade<T>::writeDelayLine (const T* src) noexcept
{
    std::copy_n (src, 2 * mSections, mDelay.data());
}

template <typename T>
void BiquadCascade<T>::filter (T* data, unsigned n) noexcept
{
    if (mSections == 0 || n == 0)
        return;
    // split into near-equal groups of at most maxGroup sections, run one after the other
    const unsigned groups = (mSections + maxGroup - 1) / maxGroup;
    unsigned first = 0;
    for (unsigned g = 0; g < groups; ++g)
    {
        const unsigned m = (mSections - first) / (groups - g);
        runGroup (data, n, m, mTaps.data() + 5 * first, mDelay.data() + 2 * first);
        first += m;
    }
}

template class BiquadCascade<float>;
template class BiquadCascade<double>;
} // namespace kyr::platform
