// Channel handling of the sample-rate converter, judged on its outputs only: every channel of a
// multichannel converter must come out exactly as that channel alone through a one-channel converter
// of the same set-up, whatever the other channels carry.
#include "dsp/KYRSRC.h"
#include "tests/dsp/TestNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using Channels = std::vector<std::vector<float>>;

struct Setup
{
    const char* name;
    double sourceRate, destRate;
    bool floatInternals;
};

// Runs every channel of x through one converter in blocks of the given sizes (cycled).
template <typename T>
Channels convert (KYRSRC<T>& src, const Channels& x, const std::vector<unsigned>& blocks)
{
    const unsigned channels = unsigned (x.size());
    const unsigned maxBlock = *std::max_element (blocks.begin(), blocks.end());
    KYRAudioBuffer<float> in (channels, maxBlock), out (channels, src.getDestCapacity());
    Channels y (channels);
    size_t pos = 0;
    for (size_t b = 0; pos < x[0].size(); ++b)
    {
        const unsigned n = unsigned (std::min<size_t> (blocks[b % blocks.size()], x[0].size() - pos));
        for (unsigned c = 0; c < channels; ++c)
            std::copy_n (x[c].begin() + long (pos), n, in.getWritePointer (c));
        unsigned produced = 0;
        src.processSrc (in, n, out, &produced);
        for (unsigned c = 0; c < channels; ++c)
            y[c].insert (y[c].end(), out.getReadPointer (c), out.getReadPointer (c) + produced);
        pos += n;
    }
    return y;
}

template <typename T>
Channels convertWith (const Setup& s, const Channels& x, const std::vector<unsigned>& blocks)
{
    const unsigned maxBlock = *std::max_element (blocks.begin(), blocks.end());
    KYRSRC<T> src;
    src.setup (s.sourceRate, maxBlock, s.destRate, unsigned (x.size()));
    return convert (src, x, blocks);
}

// Each channel through the multichannel converter against the same channel converted alone.
void expectChannelsIndependent (const Setup& s, const Channels& x, const std::vector<unsigned>& blocks)
{
    auto run = [&] (const Channels& in) {
        return s.floatInternals ? convertWith<float> (s, in, blocks) : convertWith<double> (s, in, blocks);
    };
    const Channels together = run (x);
    ASSERT_EQ (together.size(), x.size());
    for (size_t c = 0; c < x.size(); ++c)
    {
        const Channels alone = run ({ x[c] });
        ASSERT_EQ (together[c].size(), alone[0].size()) << s.name << " channel " << c;
        ASSERT_GT (double (together[c].size()), 0.5 * double (x[c].size()) * s.destRate / s.sourceRate) << s.name;
        double peak = 0.0;
        for (float v : alone[0])
            peak = std::max (peak, double (std::fabs (v)));
        for (size_t i = 0; i < alone[0].size(); ++i)
            ASSERT_NEAR (together[c][i], alone[0][i], 1e-5)
                << s.name << ": " << x.size() << " channels, channel " << c << " output " << i << " (channel peak "
                << peak << ")";
    }
}

const Setup kSetups[] = {
    { "2x up, double", 44100, 88200, false },  { "2x up, float", 48000, 96000, true },
    { "2x down, double", 88200, 44100, false }, { "2x down, float", 96000, 48000, true },
    { "4x down, double", 176400, 44100, false }, { "44.1 to 48 kHz", 44100, 48000, false },
    { "48 to 44.1 kHz, float", 48000, 44100, true },
};

// A different signal per channel: noise at a channel's own level, plus a burst at a channel's own place.
Channels distinctChannels (unsigned channels, size_t length)
{
    Channels x (channels);
    for (unsigned c = 0; c < channels; ++c)
    {
        x[c] = uniformNoise<float> (length, 100 + c, 0.2f + 0.15f * float (c));
        for (size_t i = 0; i < 40; ++i)
            x[c][300 + 250 * c + i] += (i % 2 ? 0.5f : -0.5f);
    }
    return x;
}
} // namespace

// Two to five channels: pairs processed together must not swap or share a ring, and an odd channel
// left over after the pairs must get its own input.
TEST (KYRSRCChannels, EveryChannelEqualsThatChannelConvertedAlone)
{
    for (const auto& s : kSetups)
        for (unsigned channels : { 2u, 3u, 4u, 5u })
        {
            SCOPED_TRACE (std::string (s.name) + ", " + std::to_string (channels) + " channels");
            expectChannelsIndependent (s, distinctChannels (channels, 4000), { 64, 17, 200, 128 });
        }
}

// Silence in some channels only: a converter that skips silent input must look at every channel, and
// a channel that goes quiet must still output its own tail.
TEST (KYRSRCChannels, SilenceInSomeChannelsOnlyKeepsTheOthers)
{
    const size_t length = 6000;
    struct Case
    {
        const char* what;
        std::vector<int> silentFrom; // per channel: first silent sample (0: silent throughout, -1: never)
    };
    const Case cases[] = {
        { "channel 0 silent throughout", { 0, -1, -1 } },
        { "only the last channel sounds", { 0, 0, -1 } },
        { "channel 0 stops early, channel 1 later", { 500, 3000, -1 } },
        { "the last channel stops, the first sounds", { -1, 0, 700 } },
    };
    for (const auto& s : kSetups)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (s.name) + ", " + c.what);
            Channels x = distinctChannels (unsigned (c.silentFrom.size()), length);
            for (size_t ch = 0; ch < x.size(); ++ch)
                if (c.silentFrom[ch] >= 0)
                    std::fill (x[ch].begin() + c.silentFrom[ch], x[ch].end(), 0.0f);
            expectChannelsIndependent (s, x, { 64 });
        }
}
