// Long FIRs on one channel in 512-sample blocks of fixed noise (the output never feeds back, so the
// level stays bounded and no run ends up timing infinities or NaNs): the zero-latency partitioned convolver against a
// direct FIR and against a plain overlap-add FFT convolution (one FFT of the whole response per block,
// which has no latency either here since the block is transformed as a whole). Throughput is reported
// as samples per second (items_per_second).

#include "dsp/KYRDirectConvolver.h"
#include "dsp/KYRPartitionedConvolver.h"
#include "vector/KYRArray.h"
#include "vector/vKYR_FFT.h"
#include "vector/vKYR_Functions.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr unsigned kBlock = 512;

// White noise under an exponential decay that starts at 1 and nears exp(-4), about 0.018, at the
// last tap. The vector is padded with zeros to a multiple of 128 and to at least 256 entries, so a
// length of 300 would give 384; the lengths registered below need no padding. The fixed seed gives
// the three benchmarks the same response.
std::vector<float> decayingTaps (unsigned length)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> taps (std::max (256u, (length + 127) / 128 * 128), 0.0f);
    for (unsigned k = 0; k < length; ++k)
        taps[k] = d (rng) * std::exp (-4.0f * float (k) / float (length));
    return taps;
}

// A fixed seed of its own, so the input is the same for the three convolvers and is not the
// sequence the taps were drawn from.
void fillNoise (KYRAudioBuffer<float>& buffer)
{
    std::mt19937 rng (2);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    for (unsigned c = 0; c < buffer.getNumChannels(); ++c)
        for (unsigned j = 0; j < buffer.getNumSamples(); ++j)
            buffer.getWritePointer (c)[j] = d (rng);
}

// Overlap-add with one FFT of size >= block + length - 1 per block.
class OverlapAddConvolver
{
public:
    OverlapAddConvolver (const float* taps, unsigned length)
    {
        // A block convolved with the response is block + length - 1 samples long; a smaller FFT
        // would wrap the tail onto the start. 1024 taps need 1535 samples and get 2048, 8192 taps
        // need 8703 and get 16384.
        while (mSize < kBlock + length - 1)
            mSize <<= 1;
        mForward = std::make_unique<vKYR_FFT::Fwd_RtoC<float>> (mSize);
        mInverse = std::make_unique<vKYR_FFT::Inv_CtoR<float>> (mSize);
        mTime = KYRArray<float> (mSize);
        mOverlap = KYRArray<float> (mSize);
        mHRe = KYRArray<float> (mSize / 2);
        mHIm = KYRArray<float> (mSize / 2);
        mXRe = KYRArray<float> (mSize / 2);
        mXIm = KYRArray<float> (mSize / 2);
        mAccRe = KYRArray<float> (mSize / 2);
        mAccIm = KYRArray<float> (mSize / 2);
        // mTime is borrowed to transform the response once. process() overwrites it for each
        // block, while mHRe and mHIm keep the spectrum unchanged.
        std::memcpy (mTime.data, taps, sizeof (float) * length);
        mForward->process (mTime.data, mHRe.data, mHIm.data);
    }

    // n may be at most kBlock, since mSize was chosen for that block length.
    void process (const float* in, float* out, unsigned n)
    {
        std::memset (mTime.data, 0, sizeof (float) * mSize);
        std::memcpy (mTime.data, in, sizeof (float) * n);
        mForward->process (mTime.data, mXRe.data, mXIm.data);
        // The multiplication below adds to its destination, so the previous block's product has to
        // be cleared first.
        vKYR_simd()->vZero (mAccRe.data, mSize / 2);
        vKYR_simd()->vZero (mAccIm.data, mSize / 2);
        vKYR_vComplexMulAccPacked (mHRe.data, mHIm.data, mXRe.data, mXIm.data, mAccRe.data, mAccIm.data, mSize / 2);
        mInverse->process (mAccRe.data, mAccIm.data, mTime.data);
        // The sum covers the whole transform and not just n samples, because the tail of a long
        // response reaches over many later blocks.
        vKYR_simd()->vAddInPlace (mOverlap.data, mTime.data, mSize);
        std::memcpy (out, mTime.data, sizeof (float) * n);
        // What lies past the n samples just output is moved to the front, so that index 0 lines up
        // with the next block's first sample. With a size of 2048 and n = 512, 1536 values move
        // down and the last 512 become zero.
        std::memmove (mOverlap.data, mTime.data + n, sizeof (float) * (mSize - n));
        std::memset (mOverlap.data + mSize - n, 0, sizeof (float) * n);
    }

private:
    unsigned mSize = 1;
    std::unique_ptr<vKYR_FFT::Fwd_RtoC<float>> mForward;
    std::unique_ptr<vKYR_FFT::Inv_CtoR<float>> mInverse;
    KYRArray<float> mTime, mOverlap, mHRe, mHIm, mXRe, mXIm, mAccRe, mAccIm;
};

void BM_PartitionedConvolver (benchmark::State& state)
{
    const unsigned length = unsigned (state.range (0));
    const auto taps = decayingTaps (length);
    KYRPartitionedConvolver conv (1, length);
    conv.loadImpulse (taps.data());
    KYRAudioBuffer<float> input (1, kBlock), output (1, kBlock);
    fillNoise (input);
    // The response is loaded before the loop, so the timing covers block processing alone.
    for (auto _ : state)
    {
        conv.process (input, output, kBlock);
        benchmark::DoNotOptimize (output.getReadPointer (0)[0]);
    }
    state.SetItemsProcessed (int64_t (state.iterations()) * kBlock);
}

void BM_DirectConvolver (benchmark::State& state)
{
    const unsigned length = unsigned (state.range (0));
    const auto taps = decayingTaps (length);
    KYRDirectConvolver<float> conv (1, kBlock, length);
    conv.mImpulse.setTaps (taps.data());
    KYRAudioBuffer<float> input (1, kBlock), output (1, kBlock);
    fillNoise (input);
    for (auto _ : state)
    {
        conv.process (input, output, kBlock);
        benchmark::DoNotOptimize (output.getReadPointer (0)[0]);
    }
    state.SetItemsProcessed (int64_t (state.iterations()) * kBlock);
}

void BM_OverlapAddFft (benchmark::State& state)
{
    const unsigned length = unsigned (state.range (0));
    const auto taps = decayingTaps (length);
    OverlapAddConvolver conv (taps.data(), length);
    KYRAudioBuffer<float> input (1, kBlock), output (1, kBlock);
    fillNoise (input);
    for (auto _ : state)
    {
        conv.process (input.getReadPointer (0), output.getWritePointer (0), kBlock);
        benchmark::DoNotOptimize (output.getReadPointer (0)[0]);
    }
    state.SetItemsProcessed (int64_t (state.iterations()) * kBlock);
}
} // namespace

BENCHMARK (BM_PartitionedConvolver)->Arg (1024)->Arg (8192)->Arg (32768);
BENCHMARK (BM_DirectConvolver)->Arg (1024)->Arg (8192)->Arg (32768);
BENCHMARK (BM_OverlapAddFft)->Arg (1024)->Arg (8192)->Arg (32768);
