// The biquad cascade wrappers against the plain per-sample loop of the same recurrence (transposed
// direct form II, every section for one sample before the next sample), on 512-sample blocks of one
// or two channels: Vectorized (the block engine) and Biquad (the kernel object's cascade). Items are
// samples per channel.
#include "vector/vKYR_biquad.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <type_traits>
#include <vector>

namespace
{
// Samples per channel in one iteration. Channels lie end to end in one array, so channel 1 starts
// at index 512.
constexpr unsigned blockSize = 512;

// {b0, b1, b2, a1, a2} per section: low-pass sections with rising corners
std::vector<double> lowPass (unsigned sections)
{
    std::vector<double> c;
    for (unsigned k = 0; k < sections; ++k)
    {
        // The corner w is in radians per sample and rises from 0.05 at k = 0 to 0.38 at k = 11,
        // the longest cascade registered below. alpha sets the section's damping through q.
        const double w = 0.05 + 0.03 * k, q = 0.7, alpha = std::sin (w) / (2 * q), a0 = 1 + alpha;
        const double cw = std::cos (w);
        // Dividing by a0 scales the leading denominator coefficient to 1, so it need not be
        // stored. The numerator and denominator then have equal sums, which gives every section a
        // gain of 1 at DC, however many are chained.
        c.insert (c.end(), { (1 - cw) / 2 / a0, (1 - cw) / a0, (1 - cw) / 2 / a0, -2 * cw / a0, (1 - alpha) / a0 });
    }
    return c;
}

template <typename T>
void fill (std::vector<T>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = T (std::sin (0.013 * double (i)) + 0.1 * std::sin (1.7 * double (i)));
}

template <typename Cascade>
void wrapper (benchmark::State& state)
{
    using T = std::remove_reference_t<decltype (*Cascade (1).state.data)>;
    const unsigned sections = unsigned (state.range (0)), channels = unsigned (state.range (1));
    const auto c = lowPass (sections);
    // One cascade per channel, because the filter state runs on from block to block and must not
    // mix between channels.
    std::vector<Cascade> cascades (channels, Cascade (sections));
    for (auto& cascade : cascades)
        cascade.setCoefficients (sections, c.data());
    std::vector<T> data (blockSize * channels);
    fill (data);
    for (auto _ : state)
    {
        // Filtering is in place and the data is not refilled, so each iteration filters the output
        // of the one before. plainLoop does the same, which keeps the two comparable.
        for (unsigned ch = 0; ch < channels; ++ch)
            cascades[ch].process (data.data() + ch * blockSize, blockSize);
        benchmark::DoNotOptimize (data.data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

template <typename T>
void plainLoop (benchmark::State& state)
{
    const unsigned sections = unsigned (state.range (0)), channels = unsigned (state.range (1));
    const auto c = lowPass (sections);
    std::vector<T> taps;
    // Widens each section from five coefficients to six, with a 1 in slot 3 for the normalised a0.
    // The loop below therefore finds a1 and a2 at t[4] and t[5] and leaves t[3] unread.
    for (unsigned k = 0; k < sections; ++k)
        taps.insert (taps.end(), { T (c[5 * k]), T (c[5 * k + 1]), T (c[5 * k + 2]), T (1), T (c[5 * k + 3]), T (c[5 * k + 4]) });
    // Two delay values per section and channel, zero at the start. With 4 sections, section 2 of
    // channel 1 begins at 2 * 4 * 1 + 2 * 2 = 12.
    std::vector<T> delay (2 * sections * channels, T (0));
    std::vector<T> data (blockSize * channels);
    fill (data);
    for (auto _ : state)
    {
        // Here c is the channel and hides the coefficient vector, which is already copied into
        // taps.
        for (unsigned c = 0; c < channels; ++c)
        {
            T* d = data.data() + c * blockSize;
            T* s = delay.data() + 2 * sections * c;
            for (unsigned i = 0; i < blockSize; ++i)
            {
                T x = d[i];
                for (unsigned k = 0; k < sections; ++k)
                {
                    const T* t = taps.data() + 6 * k;
                    // The order of these three lines matters: y needs the old s[2 * k], and the
                    // new s[2 * k] needs the old s[2 * k + 1], which is overwritten last.
                    const T y = t[0] * x + s[2 * k];
                    s[2 * k] = t[1] * x + s[2 * k + 1] - t[4] * y;
                    s[2 * k + 1] = t[2] * x - t[5] * y;
                    x = y;
                }
                d[i] = x;
            }
        }
        benchmark::DoNotOptimize (data.data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

#define KYR_BIQUAD_CASES ArgsProduct ({ { 1, 2, 3, 4, 5, 6, 8, 12 }, { 1, 2 } })->ArgNames ({ "sections", "channels" })
BENCHMARK (plainLoop<float>)->KYR_BIQUAD_CASES;
BENCHMARK (wrapper<vKYR_biquad::Vectorized<float>>)->KYR_BIQUAD_CASES;
BENCHMARK (wrapper<vKYR_biquad::Biquad<float>>)->KYR_BIQUAD_CASES;
BENCHMARK (plainLoop<double>)->KYR_BIQUAD_CASES;
BENCHMARK (wrapper<vKYR_biquad::Vectorized<double>>)->KYR_BIQUAD_CASES;
BENCHMARK (wrapper<vKYR_biquad::Biquad<double>>)->KYR_BIQUAD_CASES;
