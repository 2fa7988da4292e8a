// The biquad cascade engine against the plain per-sample loop of the same recurrence (transposed
// direct form II, every section for one sample before the next sample), on 512-sample blocks of one
// or two channels. Items are samples per channel.
#include "platform/BiquadCascade.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Runs the same low-pass cascade over the same generated signal twice, once through the engine and
// once through a hand-written loop, for float and double. lowPassTaps() supplies the coefficients
// to both and fill() the samples. Channels lie one after the other in a single buffer, 512 samples
// each, and each has its own filter state. That state is created before the timed loop and carries
// over from pass to pass.
constexpr unsigned blockSize = 512;

template <typename T>
std::vector<T> lowPassTaps (unsigned sections)
{
    std::vector<T> taps;
    for (unsigned k = 0; k < sections; ++k)
    {
        const double w = 0.05 + 0.03 * k, q = 0.7, alpha = std::sin (w) / (2 * q), a0 = 1 + alpha;
        const double c = std::cos (w);
        // Six values per section, all divided by a0: three feed-forward taps, the normalised a0
        // (1), then two feedback taps. The plain loop depends on this order and skips index 3.
        // Feed-forward and feedback sums are equal, so each section passes a constant signal at
        // gain 1.
        taps.insert (taps.end(), { T ((1 - c) / 2 / a0), T ((1 - c) / a0), T ((1 - c) / 2 / a0), T (1),
                                   T (-2 * c / a0), T ((1 - alpha) / a0) });
    }
    return taps;
}

template <typename T>
void fill (std::vector<T>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = T (std::sin (0.013 * double (i)) + 0.1 * std::sin (1.7 * double (i)));
}

template <typename T>
void engine (benchmark::State& state)
{
    const unsigned sections = unsigned (state.range (0)), channels = unsigned (state.range (1));
    const auto taps = lowPassTaps<T> (sections);
    std::vector<kyr::platform::BiquadCascade<T>> cascades;
    for (unsigned c = 0; c < channels; ++c)
    {
        cascades.emplace_back (sections);
        cascades.back().configure (taps.data(), sections, nullptr);
    }
    std::vector<T> data (blockSize * channels);
    fill (data);
    for (auto _ : state)
    {
        for (unsigned c = 0; c < channels; ++c)
            cascades[c].filter (data.data() + c * blockSize, blockSize);
        benchmark::DoNotOptimize (data.data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

template <typename T>
void plainLoop (benchmark::State& state)
{
    const unsigned sections = unsigned (state.range (0)), channels = unsigned (state.range (1));
    const auto taps = lowPassTaps<T> (sections);
    // Two state values per section and channel, starting at zero. With 8 sections and 2 channels
    // that is 32 values, and channel 1 starts at index 16.
    std::vector<T> delay (2 * sections * channels, T (0));
    std::vector<T> data (blockSize * channels);
    fill (data);
    for (auto _ : state)
    {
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
                    const T y = t[0] * x + s[2 * k];
                    // The order matters: y needs the old first state, and this line needs the old
                    // second state before the next one overwrites it.
                    s[2 * k] = t[1] * x + s[2 * k + 1] - t[4] * y;
                    s[2 * k + 1] = t[2] * x - t[5] * y;
                    x = y;
                }
                d[i] = x;
            }
        }
        benchmark::DoNotOptimize (data.data());
    }
    // Two channels double the work but not the item count, so their items per second come out
    // lower for equal speed per sample.
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

// The argument order must match range (0) and range (1) in both functions. Each BENCHMARK line
// gets 3 x 2 = 6 cases.
#define KYR_BIQUAD_CASES ArgsProduct ({ { 1, 4, 8 }, { 1, 2 } })->ArgNames ({ "sections", "channels" })
BENCHMARK (plainLoop<float>)->KYR_BIQUAD_CASES;
BENCHMARK (engine<float>)->KYR_BIQUAD_CASES;
BENCHMARK (plainLoop<double>)->KYR_BIQUAD_CASES;
BENCHMARK (engine<double>)->KYR_BIQUAD_CASES;
