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

// One section over two signals in the same loop: two independent recurrences, each computed exactly
// as runSection computes it, that the processor overlaps.
template <typename T>
void runSectionPair (T* dataA, T* dataB, unsigned n, const T* tapsA, T* delayA, const T* tapsB, T* delayB) noexcept
{
    const T b0a = tapsA[0], b1a = tapsA[1], b2a = tapsA[2], a1a = tapsA[3], a2a = tapsA[4];
    const T b0b = tapsB[0], b1b = tapsB[1], b2b = tapsB[2], a1b = tapsB[3], a2b = tapsB[4];
    T s1a = delayA[0], s2a = delayA[1], s1b = delayB[0], s2b = delayB[1];
    for (unsigned i = 0; i < n; ++i)
    {
        const T xa = dataA[i], xb = dataB[i];
        const T ya = b0a * xa + s1a;
        const T yb = b0b * xb + s1b;
        s1a = b1a * xa + s2a - a1a * ya;
        s1b = b1b * xb + s2b - a1b * yb;
        s2a = b2a * xa - a2a * ya;
        s2b = b2b * xb - a2b * yb;
        dataA[i] = ya;
        dataB[i] = yb;
    }
    delayA[0] = s1a;
    delayA[1] = s2a;
    delayB[0] = s1b;
    delayB[1] = s2b;
}

// runPipeline over two signals (each with its own taps and delay line) in the same loop.
template <typename T, unsigned M>
void runPipelinePair (T* const (&data)[2], unsigned n, const T* const (&taps)[2], T* const (&delay)[2]) noexcept
{
    using V = typename Lanes<T>::V;
    constexpr unsigned L = Lanes<T>::count;
    constexpr unsigned NV = (M + L - 1) / L;
    constexpr unsigned outVector = (M - 1) / L, outLane = (M - 1) % L;

    for (unsigned p = 0; p < 2; ++p)
        for (unsigned k = 0; k + 1 < M; ++k)
            runSection (data[p], M - 1 - k, taps[p] + 5 * k, delay[p] + 2 * k);

    V b0[2][NV], b1[2][NV], b2[2][NV], a1[2][NV], a2[2][NV], s1[2][NV], s2[2][NV], x[2][NV];
    for (unsigned p = 0; p < 2; ++p)
        for (unsigned v = 0; v < NV; ++v)
            for (unsigned l = 0; l < L; ++l)
            {
                const unsigned j = v * L + l;
                const bool used = j < M;
                b0[p][v][l] = used ? taps[p][5 * j] : T (0);
                b1[p][v][l] = used ? taps[p][5 * j + 1] : T (0);
                b2[p][v][l] = used ? taps[p][5 * j + 2] : T (0);
                a1[p][v][l] = used ? taps[p][5 * j + 3] : T (0);
                a2[p][v][l] = used ? taps[p][5 * j + 4] : T (0);
                s1[p][v][l] = used ? delay[p][2 * j] : T (0);
                s2[p][v][l] = used ? delay[p][2 * j + 1] : T (0);
                x[p][v][l] = used ? data[p][M - 1 - j] : T (0);
            }

    for (unsigned t = M - 1;;)
    {
        V y[2][NV];
#pragma GCC unroll 2
        for (unsigned p = 0; p < 2; ++p)
#pragma GCC unroll 8
            for (unsigned v = 0; v < NV; ++v)
            {
                y[p][v] = b0[p][v] * x[p][v] + s1[p][v];
                s1[p][v] = b1[p][v] * x[p][v] + s2[p][v] - a1[p][v] * y[p][v];
                s2[p][v] = b2[p][v] * x[p][v] - a2[p][v] * y[p][v];
            }
        data[0][t - (M - 1)] = y[0][outVector][outLane];
        data[1][t - (M - 1)] = y[1][outVector][outLane];
        ++t;
#pragma GCC unroll 2
        for (unsigned p = 0; p < 2; ++p)
        {
            const T next = t < n ? data[p][t] : T (0);
            V in = V {} + next;
#pragma GCC unroll 8
            for (unsigned v = 0; v < NV; ++v)
            {
                x[p][v] = Lanes<T>::shiftIn (in, y[p][v]);
                in = y[p][v];
            }
        }
        if (t == n)
            break;
    }

    for (unsigned p = 0; p < 2; ++p)
    {
        for (unsigned j = 1; j < M; ++j)
            data[p][n - j] = x[p][j / L][j % L];
        for (unsigned j = 0; j < M; ++j)
        {
            delay[p][2 * j] = s1[p][j / L][j % L];
            delay[p][2 * j + 1] = s2[p][j / L][j % L];
        }
        for (unsigned k = 1; k < M; ++k)
            runSection (data[p] + (n - k), k, taps[p] + 5 * k, delay[p] + 2 * k);
    }
}

template <typename T>
void runGroupPair (T* const (&data)[2], unsigned n, unsigned m, const T* const (&taps)[2], T* const (&delay)[2]) noexcept
{
    if (m == 1)
    {
        runSectionPair (data[0], data[1], n, taps[0], delay[0], taps[1], delay[1]);
        return;
    }
    if (n < m)
    {
        for (unsigned p = 0; p < 2; ++p)
            for (unsigned k = 0; k < m; ++k)
                runSection (data[p], n, taps[p] + 5 * k, delay[p] + 2 * k);
        return;
    }
    switch (m)
    {
        case 2: runPipelinePair<T, 2> (data, n, taps, delay); break;
        case 3: runPipelinePair<T, 3> (data, n, taps, delay); break;
        case 4: runPipelinePair<T, 4> (data, n, taps, delay); break;
        case 5: runPipelinePair<T, 5> (data, n, taps, delay); break;
        case 6: runPipelinePair<T, 6> (data, n, taps, delay); break;
        case 7: runPipelinePair<T, 7> (data, n, taps, delay); break;
        default: runPipelinePair<T, 8> (data, n, taps, delay); break;
    }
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

template <typename T>
void BiquadCascade<T>::filterPair (BiquadCascade& a, T* dataA, BiquadCascade& b, T* dataB, unsigned n) noexcept
{
    if (a.mSections != b.mSections)
    {
        a.filter (dataA, n);
        b.filter (dataB, n);
        return;
    }
    if (a.mSections == 0 || n == 0)
        return;
    // the groups of filter(), each run over both signals at once
    const unsigned sections = a.mSections;
    const unsigned groups = (sections + maxGroup - 1) / maxGroup;
    unsigned first = 0;
    for (unsigned g = 0; g < groups; ++g)
    {
        const unsigned m = (sections - first) / (groups - g);
        T* const data[2] = { dataA, dataB };
        const T* const taps[2] = { a.mTaps.data() + 5 * first, b.mTaps.data() + 5 * first };
        T* const delay[2] = { a.mDelay.data() + 2 * first, b.mDelay.data() + 2 * first };
        runGroupPair (data, n, m, taps, delay);
        first += m;
    }
}

template class BiquadCascade<float>;
template class BiquadCascade<double>;
} // namespace kyr::platform
