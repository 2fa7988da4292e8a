// The magnitude-response equaliser on 48 kHz stereo in 512-sample blocks, minimum phase, settled and
// while a new response arrives every block (so a crossfade between two engines always runs and a
// response is converted to taps once per crossfade). Reported as a realtime factor: seconds of audio
// per second of CPU.
#include "dsp/KYRFAMEQ.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr unsigned blockSize = 512;
constexpr double sampleRate = 48000.0;
constexpr unsigned channels = 2;

void equaliser (benchmark::State& state)
{
    const unsigned fftSize = unsigned (state.range (0));
    const bool switching = state.range (1) != 0;
    KYRFAMEQ<float, double> eq;
    eq.setup (blockSize, sampleRate, channels, fftSize, false, 3.0);

    std::vector<double> responses[2];
    for (int r = 0; r < 2; ++r)
    {
        responses[r].resize (eq.getNumBins());
        for (unsigned k = 0; k < eq.getNumBins(); ++k)
            responses[r][k] = (r == 0 ? 4.0 : -3.0) * std::sin (0.002 * k) + 0.5 * r;
    }
    eq.setResponse (responses[0].data());

    KYRAudioBuffer<float> buffer (channels, blockSize);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    std::vector<float> input (blockSize * channels);
    for (auto& x : input)
        x = d (rng);

    unsigned block = 0;
    for (auto _ : state)
    {
        if (switching)
            eq.setResponse (responses[++block % 2].data());
        for (unsigned c = 0; c < channels; ++c)
            std::copy (input.begin() + c * blockSize, input.begin() + (c + 1) * blockSize, buffer.getWritePointer (c));
        eq.processFloatBuffer (buffer, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["realtime"] = benchmark::Counter (double (state.iterations()) * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (equaliser)->ArgNames ({ "fft", "switching" })->Args ({ 4096, 0 })->Args ({ 4096, 1 })->Args ({ 16384, 0 })->Args ({ 16384, 1 });
