// The converter against a slow, obviously correct model of the same filter: every output sample
// is the plain double-precision sum of its taps and the input stream (primed with silence), with
// the block-wise output counts, the integer down-sampler's one-slot look-ahead and the fractional
// counters worked out on absolute sample indices. Runs multichannel input whose channels all
// differ, with odd block sizes and a stretch of silence, for every mode, both design profiles and
// both internal precisions.

#include "dsp/KYROversampler.h"
#include "dsp/KYRSRC.h"
#include "tests/dsp/TestNoise.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
using Signal = std::vector<std::vector<float>>;

// The converter's filter as a direct sum over absolute stream indices.
class ReferenceSRC
{
public:
    ReferenceSRC (KYRSRCProfile profile, double from, double to, unsigned maxBlock, unsigned channels)
        : mDesign (designSRC (profile, from, maxBlock, to)),
          mStreams (channels, std::vector<double> (mDesign.priming, 0.0))
    {
    }

    // Appends one block of every channel and returns the outputs the converter owes for it.
    Signal process (const Signal& block)
    {
        for (size_t c = 0; c < mStreams.size(); ++c)
            mStreams[c].insert (mStreams[c].end(), block[c].begin(), block[c].end());
        const int64_t available = int64_t (mStreams[0].size());
        const int64_t n = mDesign.numTaps;
        const auto& h = mDesign.taps;
        Signal y (mStreams.size());
        if (mDesign.mode == KYRSRCDesign::passThrough)
            return block;

        if (mDesign.fractional)
        {
            const int64_t l = mDesign.L, m = mDesign.M;
            const int64_t num = l * available - n - m * mOutPos;
            const int64_t count = num > 0 ? (num + m - 1) / m : 0;
            for (size_t c = 0; c < mStreams.size(); ++c)
                for (int64_t o = mOutPos; o < mOutPos + count; ++o)
                {
                    const int64_t a = (o * m + l - 1) / l, b = l * a - o * m;
                    double sum = 0.0;
                    // a phase runs (n - b) / l taps, rounded down
                    for (int64_t k = 0; k < (n - b) / l; ++k)
                        sum += mStreams[c][size_t (a + k)] * h[size_t (b + k * l)];
                    y[c].push_back (float (sum));
                }
            mOutPos += count;
            return y;
        }

        const int64_t f = mDesign.factor;
        if (mDesign.mode == KYRSRCDesign::up)
        {
            // the stuffed stream holds input k at index k x f and zeros between
            const int64_t count = (available - mRead - int64_t (mDesign.priming)) * f;
            for (size_t c = 0; c < mStreams.size(); ++c)
                for (int64_t i = mOutPos; i < mOutPos + count; ++i)
                {
                    double sum = 0.0;
                    for (int64_t j = (f - i % f) % f; j < n; j += f)
                        sum += h[size_t (j)] * mStreams[c][size_t ((i + j) / f)];
                    y[c].push_back (float (sum));
                }
            mOutPos += count;
            mRead += count / f;
            return y;
        }

        // down: output k's window starts f + 1 samples after the oldest unconsumed one; a window
        // that reaches past the newest sample reads silence there
        const int64_t fill = available - mRead;
        const int64_t count = std::max<int64_t> (0, (fill - n) / f);
        for (size_t c = 0; c < mStreams.size(); ++c)
            for (int64_t k = 0; k < count; ++k)
            {
                double sum = 0.0;
                for (int64_t j = 0; j < n; ++j)
                {
                    const int64_t t = mRead + f + 1 + k * f + j;
                    sum += h[size_t (j)] * (t < available ? mStreams[c][size_t (t)] : 0.0);
                }
                y[c].push_back (float (sum));
            }
        mRead += std::min (f * count, fill);
        return y;
    }

private:
    KYRSRCDesign mDesign;
    std::vector<std::vector<double>> mStreams;
    int64_t mRead = 0;
    int64_t mOutPos = 0;
};

// Distinct content per channel: its own tones and noise, then a stretch where every channel is
// silent (long enough for the host float up-sampler to skip), then sound again.
Signal testInput (unsigned channels, size_t length)
{
    Signal x (channels);
    for (unsigned c = 0; c < channels; ++c)
    {
        const auto noise = uniformNoise<float> (length, 100 + c, 0.2f);
        x[c].resize (length);
        for (size_t i = 0; i < length; ++i)
        {
            const double t = double (i);
            x[c][i] = float (0.4 * std::sin (0.013 * (c + 1) * t + c) + 0.25 * std::sin (2.6 - 0.3 * c * t)) + noise[i];
            if (i > length / 3 && i < length / 3 + 1500)
                x[c][i] = 0.0f;
        }
    }
    return x;
}

struct Case
{
    KYRSRCProfile profile;
    double from, to;
};

std::string caseName (const Case& c, unsigned channels, bool isFloat)
{
    return std::string (c.profile == KYRSRCProfile::host ? "host " : "oversampler ") + std::to_string (int (c.from)) + " -> "
           + std::to_string (int (c.to)) + (isFloat ? " float " : " double ") + std::to_string (channels) + " ch";
}

// Runs the converter and the model side by side over odd block sizes and returns the largest
// difference of any output sample; the output counts must agree block by block.
template <typename T>
double largestDifference (const Case& cs, unsigned channels, const KYRSRCKernelTable<T>& kernels)
{
    const std::vector<unsigned> blocks { 37, 64, 1, 129, 2000, 3, 97, 700 };
    const unsigned maxBlock = 2000;
    KYRSRC<T> src (cs.profile);
    src.setKernels (kernels);
    src.setup (cs.from, maxBlock, cs.to, channels);
    ReferenceSRC ref (cs.profile, cs.from, cs.to, maxBlock, channels);

    const Signal x = testInput (channels, 6000);
    KYRAudioBuffer<float> in (channels, maxBlock), out (channels, src.getDestCapacity());
    double worst = 0.0;
    size_t total = 0;
    size_t pos = 0;
    for (size_t b = 0; pos < x[0].size(); ++b)
    {
        const unsigned n = unsigned (std::min<size_t> (blocks[b % blocks.size()], x[0].size() - pos));
        Signal block (channels);
        for (unsigned c = 0; c < channels; ++c)
        {
            block[c].assign (x[c].begin() + long (pos), x[c].begin() + long (pos + n));
            std::copy (block[c].begin(), block[c].end(), in.getWritePointer (c));
        }
        pos += n;
        unsigned produced = 0;
        src.processSrc (in, n, out, &produced);
        const Signal expected = ref.process (block);
        EXPECT_EQ (produced, expected[0].size()) << "block " << b;
        if (produced != expected[0].size())
            return 1.0e9;
        for (unsigned c = 0; c < channels; ++c)
            for (unsigned i = 0; i < produced; ++i)
                worst = std::max (worst, std::fabs (double (out.getReadPointer (c)[i]) - double (expected[c][i])));
        total += produced;
    }
    EXPECT_GT (double (total), double (x[0].size()) * cs.to / cs.from * 0.9);
    return worst;
}

const Case kCases[] = {
    { KYRSRCProfile::host, 44100, 88200 },         { KYRSRCProfile::host, 88200, 44100 },
    { KYRSRCProfile::host, 32000, 96000 },         { KYRSRCProfile::host, 96000, 32000 },
    { KYRSRCProfile::host, 44100, 48000 },         { KYRSRCProfile::host, 48000, 44100 },
    { KYRSRCProfile::host, 44100, 44100 },         { KYRSRCProfile::oversampler, 44100, 88200 },
    { KYRSRCProfile::oversampler, 88200, 44100 },  { KYRSRCProfile::oversampler, 44100, 176400 },
    { KYRSRCProfile::oversampler, 176400, 44100 }, { KYRSRCProfile::oversampler, 48000, 384000 },
    { KYRSRCProfile::oversampler, 384000, 48000 }, { KYRSRCProfile::oversampler, 44100, 705600 },
    { KYRSRCProfile::oversampler, 705600, 44100 }, { KYRSRCProfile::oversampler, 44100, 48000 },
};

// The baseline kernels, and the widest this processor runs when that is another set.
template <typename T>
std::vector<const KYRSRCKernelTable<T>*> kernelSets()
{
    std::vector<const KYRSRCKernelTable<T>*> sets { &kyrSRCKernels<T> (2, false) };
    if (&kyrSRCKernels<T>() != sets[0])
        sets.push_back (&kyrSRCKernels<T>());
    return sets;
}
} // namespace

TEST (KYRSRCReference, EveryModeMatchesTheDirectSumPerChannel)
{
    for (const Case& cs : kCases)
        for (unsigned channels : { 1u, 2u, 3u, 5u })
        {
            for (const auto* kernels : kernelSets<float>())
                EXPECT_LE (largestDifference<float> (cs, channels, *kernels), 1.0e-6)
                    << caseName (cs, channels, true) << " " << kernels->name;
            for (const auto* kernels : kernelSets<double>())
                EXPECT_LE (largestDifference<double> (cs, channels, *kernels), 1.0e-6)
                    << caseName (cs, channels, false) << " " << kernels->name;
        }
}

TEST (KYRSRCReference, OversamplerChainProcessingAllocatesNothing)
{
    for (unsigned factor : { 2u, 4u, 8u, 16u })
    {
        KYROversampler os (100, 44100, 3, factor);
        KYRSRC<double> hostDown;
        hostDown.setup (88200, 200, 44100, 3);
        const Signal x = testInput (3, 100);
        KYRAudioBuffer<float> in (3, 100), high (3, os.up.getDestCapacity()), out (3, os.down.getDestCapacity());
        for (unsigned c = 0; c < 3; ++c)
            std::copy (x[c].begin(), x[c].end(), in.getWritePointer (c));

        const auto before = AllocationCounter::newCalls();
        for (unsigned b = 0; b < 6; ++b)
        {
            unsigned n = 0, m = 0;
            os.up.processSrc (in, 99 - b, high, &n);
            os.down.processSrc (high, n, out, &m);
            hostDown.processSrc (in, 99 - b, out, &m);
        }
        EXPECT_EQ (AllocationCounter::newCalls(), before) << factor;
    }
}
