// Throughput and stopband attenuation of our sample-rate converter against libsoxr (high quality)
// and libsamplerate (best sinc), on the same signal: a 2x up-and-down chain at 44.1 kHz, a
// 44.1 -> 48 kHz conversion and the saturation oversampler's up-and-down chains by 2/4/8/16,
// stereo, 512-frame blocks. Counters: frames/s (input frames at the outer rate) and the measured
// stopband attenuation in dB. Our FFT filter banks plan with the wisdom kyr-fft-wisdom measured into
// the cache folder (KYR_FFT_WISDOM_DIR or the plug-in's own) when it is there, as the plug-in does
// after start; KYR_BENCH_FFT_PLANS=estimate keeps FFTW's estimated plans. The labels and the
// context line "fft_plans" say which were used.

#include "dsp/KYROversampler.h"
#include "dsp/KYRSRC.h"
#include "platform/FourierWisdom.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <soxr.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

namespace
{
constexpr unsigned kBlock = 512;
constexpr unsigned kChannels = 2;

// Imports the FFT wisdom once (unless estimate plans are asked for) and returns which plans our
// converters are made with.
const std::string& fftPlans()
{
    static const std::string plans = [] {
        const char* mode = std::getenv ("KYR_BENCH_FFT_PLANS");
        std::string result = "estimate";
        if (mode == nullptr || std::strcmp (mode, "estimate") != 0)
        {
            const auto folder = kyr::platform::fourierWisdomFolder();
            if (kyr::platform::loadFourierWisdom (folder, false) == kyr::platform::FourierWisdomState::Imported)
                result = "wisdom";
            benchmark::AddCustomContext ("fft_plans", result == "wisdom" ? "measured (wisdom from " + folder + ")"
                                                                         : "estimate (no wisdom in " + folder + ")");
        }
        else
            benchmark::AddCustomContext ("fft_plans", "estimate (KYR_BENCH_FFT_PLANS=estimate)");
        return result;
    }();
    return plans;
}
// before main, so the context line is printed with the others
[[maybe_unused]] const bool kPlansChosen = ! fftPlans().empty();

// One direction of one library, planar float in and out.
struct Converter
{
    virtual ~Converter() = default;
    // Converts n frames; returns the frames written (out holds enough room).
    virtual unsigned process (const std::vector<std::vector<float>>& in, unsigned n, std::vector<std::vector<float>>& out) = 0;
};

template <typename T>
struct OurConverter final : Converter
{
    OurConverter (double from, double to, unsigned channels)
        : in (channels, kBlock * 2), out (channels, 1)
    {
        src.setup (from, kBlock * 2, to, channels);
        out = KYRAudioBuffer<float> (channels, src.getDestCapacity());
    }
    unsigned process (const std::vector<std::vector<float>>& x, unsigned n, std::vector<std::vector<float>>& y) override
    {
        for (unsigned c = 0; c < x.size(); ++c)
            std::copy (x[c].begin(), x[c].begin() + n, in.getWritePointer (c));
        unsigned produced = 0;
        src.processSrc (in, n, out, &produced);
        for (unsigned c = 0; c < y.size(); ++c)
            std::copy (out.getReadPointer (c), out.getReadPointer (c) + produced, y[c].begin());
        return produced;
    }
    KYRSRC<T> src;
    KYRAudioBuffer<float> in, out;
};

struct SoxrConverter final : Converter
{
    SoxrConverter (double from, double to, unsigned channels)
    {
        const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
        const auto quality = soxr_quality_spec (SOXR_HQ, 0);
        soxr = soxr_create (from, to, channels, nullptr, &io, &quality, nullptr);
    }
    ~SoxrConverter() override { soxr_delete (soxr); }
    unsigned process (const std::vector<std::vector<float>>& x, unsigned n, std::vector<std::vector<float>>& y) override
    {
        std::vector<const float*> ins;
        std::vector<float*> outs;
        for (auto& c : x)
            ins.push_back (c.data());
        for (auto& c : y)
            outs.push_back (c.data());
        size_t used = 0, done = 0;
        soxr_process (soxr, ins.data(), n, &used, outs.data(), y[0].size(), &done);
        return unsigned (done);
    }
    soxr_t soxr = nullptr;
};

struct SampleRateConverter final : Converter
{
    SampleRateConverter (double from, double to, unsigned channels) : ratio (to / from), channels (channels)
    {
        int error = 0;
        state = src_new (SRC_SINC_BEST_QUALITY, int (channels), &error);
    }
    ~SampleRateConverter() override { src_delete (state); }
    unsigned process (const std::vector<std::vector<float>>& x, unsigned n, std::vector<std::vector<float>>& y) override
    {
        interleavedIn.resize (size_t (n) * channels);
        interleavedOut.resize (y[0].size() * channels);
        for (unsigned i = 0; i < n; ++i)
            for (unsigned c = 0; c < channels; ++c)
                interleavedIn[i * channels + c] = x[c][i];
        SRC_DATA d {};
        d.data_in = interleavedIn.data();
        d.input_frames = long (n);
        d.data_out = interleavedOut.data();
        d.output_frames = long (y[0].size());
        d.src_ratio = ratio;
        src_process (state, &d);
        for (long i = 0; i < d.output_frames_gen; ++i)
            for (unsigned c = 0; c < channels; ++c)
                y[c][size_t (i)] = interleavedOut[size_t (i) * channels + c];
        return unsigned (d.output_frames_gen);
    }
    SRC_STATE* state = nullptr;
    double ratio;
    unsigned channels;
    std::vector<float> interleavedIn, interleavedOut;
};

enum Library { ours = 0, soxrHQ = 1, libsamplerateBest = 2, oursFloat = 3 };

std::unique_ptr<Converter> make (int library, double from, double to, unsigned channels)
{
    if (library == ours)
        return std::make_unique<OurConverter<double>> (from, to, channels);
    if (library == oursFloat)
        return std::make_unique<OurConverter<float>> (from, to, channels);
    if (library == soxrHQ)
        return std::make_unique<SoxrConverter> (from, to, channels);
    return std::make_unique<SampleRateConverter> (from, to, channels);
}

// Amplitude of frequency f in x (Goertzel over the whole span).
double amplitude (const std::vector<float>& x, size_t start, double f, double rate)
{
    const double w = 2.0 * M_PI * f / rate;
    double re = 0.0, im = 0.0;
    const size_t n = x.size() - start;
    for (size_t i = 0; i < n; ++i)
    {
        // Hann window against leakage from the much louder wanted tone
        const double win = 0.5 - 0.5 * std::cos (2.0 * M_PI * double (i) / double (n));
        re += win * x[start + i] * std::cos (w * double (i));
        im -= win * x[start + i] * std::sin (w * double (i));
    }
    return 2.0 * std::hypot (re, im) / (0.5 * double (n));
}

// Runs a tone through a fresh mono converter and returns the level of `probe` in the output
// relative to the tone's input level, in dB below.
double rejection (int library, double from, double to, double tone, double probe)
{
    auto conv = make (library, from, to, 1);
    std::vector<std::vector<float>> in (1, std::vector<float> (kBlock)), out (1, std::vector<float> (kBlock * 8));
    std::vector<float> y;
    const unsigned blocks = 400;
    for (unsigned b = 0; b < blocks; ++b)
    {
        for (unsigned i = 0; i < kBlock; ++i)
            in[0][i] = float (std::sin (2.0 * M_PI * tone * double (b * kBlock + i) / from));
        const unsigned n = conv->process (in, kBlock, out);
        y.insert (y.end(), out[0].begin(), out[0].begin() + n);
    }
    return -20.0 * std::log10 (amplitude (y, 8192, probe, to) + 1e-30);
}

std::vector<std::vector<float>> testSignal (unsigned frames)
{
    std::vector<std::vector<float>> x (kChannels, std::vector<float> (frames));
    for (unsigned c = 0; c < kChannels; ++c)
        for (unsigned i = 0; i < frames; ++i)
            x[c][i] = float (0.5 * std::sin (0.01 * i * (c + 1)) + 0.1 * std::sin (0.7 * i));
    return x;
}

std::string libraryName (int library)
{
    if (library == ours || library == oursFloat)
        return std::string (library == ours ? "ours_double/" : "ours_float/") + fftPlans();
    return library == soxrHQ ? "soxr_HQ" : "libsamplerate_best";
}

void chain2x (benchmark::State& state)
{
    const int library = int (state.range (0));
    state.SetLabel (libraryName (library));
    auto up = make (library, 44100, 88200, kChannels);
    auto down = make (library, 88200, 44100, kChannels);
    const auto x = testSignal (kBlock);
    std::vector<std::vector<float>> mid (kChannels, std::vector<float> (kBlock * 4)), y (kChannels, std::vector<float> (kBlock * 4));
    for (auto _ : state)
    {
        const unsigned n = up->process (x, kBlock, mid);
        const unsigned m = down->process (mid, n, y);
        benchmark::DoNotOptimize (m);
    }
    state.SetItemsProcessed (int64_t (state.iterations()) * kBlock);
    // a 30 kHz tone into the 88.2 -> 44.1 leg would alias to 14.1 kHz
    state.counters["stopband_dB"] = rejection (library, 88200, 44100, 30000, 14100);
}

void convert44to48 (benchmark::State& state)
{
    const int library = int (state.range (0));
    state.SetLabel (libraryName (library));
    auto conv = make (library, 44100, 48000, kChannels);
    const auto x = testSignal (kBlock);
    std::vector<std::vector<float>> y (kChannels, std::vector<float> (kBlock * 4));
    for (auto _ : state)
        benchmark::DoNotOptimize (conv->process (x, kBlock, y));
    state.SetItemsProcessed (int64_t (state.iterations()) * kBlock);
    // a 19 kHz tone's image at 25.1 kHz folds to 22.9 kHz at 48 kHz
    state.counters["stopband_dB"] = rejection (library, 44100, 48000, 19000, 22900);
}
// The saturation oversampler (two float converters, oversampler design profile) next to libsoxr HQ
// doing the same up-and-down chain; range (0) is the factor, range (1) 0 for ours, 1 for libsoxr.
struct OversamplerChain
{
    OversamplerChain (bool useSoxr, unsigned factor, unsigned channels)
    {
        const double rate = 44100.0;
        if (useSoxr)
        {
            up = make (soxrHQ, rate, rate * factor, channels);
            down = make (soxrHQ, rate * factor, rate, channels);
        }
        else
        {
            ours = std::make_unique<KYROversampler> (kBlock, rate, channels, factor);
            in = KYRAudioBuffer<float> (channels, kBlock);
            mid = KYRAudioBuffer<float> (channels, ours->up.getDestCapacity());
            out = KYRAudioBuffer<float> (channels, ours->down.getDestCapacity());
        }
        midPlanar.assign (channels, std::vector<float> (size_t (kBlock) * factor * 2));
        outPlanar.assign (channels, std::vector<float> (size_t (kBlock) * 2));
    }

    // One block through up and down; returns the outer-rate frames produced.
    unsigned process (const std::vector<std::vector<float>>& x, unsigned n)
    {
        if (up != nullptr)
            return down->process (midPlanar, up->process (x, n, midPlanar), outPlanar);
        for (unsigned c = 0; c < x.size(); ++c)
            std::copy (x[c].begin(), x[c].begin() + n, in.getWritePointer (c));
        unsigned m = 0, k = 0;
        ours->up.processSrc (in, n, mid, &m);
        ours->down.processSrc (mid, m, out, &k);
        for (unsigned c = 0; c < x.size(); ++c)
            std::copy (out.getReadPointer (c), out.getReadPointer (c) + k, outPlanar[c].begin());
        return k;
    }

    std::unique_ptr<Converter> up, down;
    std::unique_ptr<KYROversampler> ours;
    KYRAudioBuffer<float> in { 1, 1 }, mid { 1, 1 }, out { 1, 1 };
    std::vector<std::vector<float>> midPlanar, outPlanar;
};

// Level of an alias of a tone above the outer Nyquist frequency after the whole chain: the tone
// enters at the high rate (as a nonlinearity's harmonic would) and must not fold back.
double oversamplerRejection (bool useSoxr, unsigned factor)
{
    const double rate = 44100.0, tone = 30000.0, alias = rate - tone;
    OversamplerChain chain (useSoxr, factor, 1);
    std::vector<std::vector<float>> high (1, std::vector<float> (size_t (kBlock) * factor));
    std::vector<float> y;
    for (unsigned b = 0; b < 200; ++b)
    {
        const size_t n = size_t (kBlock) * factor;
        for (size_t i = 0; i < n; ++i)
            high[0][i] = float (std::sin (2.0 * M_PI * tone * double (b * n + i) / (rate * factor)));
        unsigned k = 0;
        if (useSoxr)
            k = chain.down->process (high, unsigned (n), chain.outPlanar);
        else
        {
            KYRAudioBuffer<float> h (1, unsigned (n));
            std::copy (high[0].begin(), high[0].end(), h.getWritePointer (0));
            chain.ours->down.processSrc (h, unsigned (n), chain.out, &k);
            std::copy (chain.out.getReadPointer (0), chain.out.getReadPointer (0) + k, chain.outPlanar[0].begin());
        }
        y.insert (y.end(), chain.outPlanar[0].begin(), chain.outPlanar[0].begin() + k);
    }
    return -20.0 * std::log10 (amplitude (y, 4096, alias, rate) + 1e-30);
}

void oversampler (benchmark::State& state)
{
    const auto factor = unsigned (state.range (0));
    const bool useSoxr = state.range (1) != 0;
    state.SetLabel (useSoxr ? std::string ("soxr_HQ") : "ours_oversampler/" + fftPlans());
    OversamplerChain chain (useSoxr, factor, kChannels);
    const auto x = testSignal (kBlock);
    for (auto _ : state)
        benchmark::DoNotOptimize (chain.process (x, kBlock));
    state.SetItemsProcessed (int64_t (state.iterations()) * kBlock);
    state.counters["stopband_dB"] = oversamplerRejection (useSoxr, factor);
}
} // namespace

BENCHMARK (chain2x)->Arg (ours)->Arg (oursFloat)->Arg (soxrHQ)->Arg (libsamplerateBest)->Unit (benchmark::kMicrosecond);
BENCHMARK (convert44to48)->Arg (ours)->Arg (oursFloat)->Arg (soxrHQ)->Arg (libsamplerateBest)->Unit (benchmark::kMicrosecond);
BENCHMARK (oversampler)->ArgsProduct ({ { 2, 4, 8, 16 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
