/*
 * Checks the saturation stage's set-up against numbers worked out by hand: the oversampling factor
 * for a sample rate, the delay that lines a signal up with the oversampler's latency, and the
 * gain, work buffer and high-pass of THD. The tests read members directly, so renaming or retyping
 * those members breaks them.
 */
#include "dsp/KYR6125SatOversampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

TEST (SatOversampling, FactorPerSampleRate)
{
    // The expected factor is the power of two nearest to 705600 / rate on a log scale, held at 1
    // or more. At 48000 the ratio is 14.7 and its log2 is 3.88, which rounds to 4 and gives 16; at
    // 1411200 the log2 is -1 and the factor stays 1.
    const struct { double rate; int factor; } rows[] = {
        { 44100, 16 }, { 48000, 16 }, { 88200, 8 }, { 96000, 8 }, { 176400, 4 }, { 192000, 4 },
        { 352800, 2 }, { 384000, 2 }, { 705600, 1 }, { 768000, 1 }, { 1411200, 1 },
        // log2 (705600 / 25000) = 4.82 rounds to 5
        { 25000, 32 },
    };
    for (const auto& r : rows)
        EXPECT_EQ (KYR6125DSP::saturationOversamplingFactor (r.rate), r.factor) << r.rate;
}

TEST (SatOversampling, LatencyDelayMatchesTheOversampler)
{
    KYR6125DSP::SatOversampling<float> sat (32, 48000, 1, 1);
    EXPECT_EQ (sat.mFactor, 16);
    const unsigned latency = unsigned (sat.mOversampler.latency);
    ASSERT_EQ (latency, 22u);
    KYRAudioBuffer<double> block (1, 32), out (1, 32);
    std::vector<double> y;
    for (int b = 0; b < 3; ++b)
    {
        std::fill (block.getWritePointer (0), block.getWritePointer (0) + 32, 0.0);
        if (b == 0)
            block.getWritePointer (0)[0] = 1.0;
        // Write comes before read: the 22-sample delay is shorter than the block, so the impulse
        // must come out in the same pass.
        sat.mLatencyDelay.write (block, 32);
        sat.mLatencyDelay.read (0u, out, 32);
        y.insert (y.end(), out.getReadPointer (0), out.getReadPointer (0) + 32);
    }
    for (size_t i = 0; i < y.size(); ++i)
        EXPECT_EQ (y[i], i == latency ? 1.0 : 0.0) << i;
}


TEST (THD, GainBufferAndHighPassOnEveryChannel)
{
    KYR6125DSP::THD thd (256, 48000, 2, -12.0f);
    EXPECT_FLOAT_EQ (thd.mGain, std::exp (-12.0f * 0.115129255f));
    EXPECT_NEAR (thd.mGain, 0.2512f, 1e-4f);
    EXPECT_EQ (thd.mWork.getNumChannels(), 2u);
    EXPECT_EQ (thd.mWork.getNumSamples(), 256u);

    // a 20 Hz second-order high-pass, the same on both channels: DC dies away, 1 kHz passes
    KYRAudioBuffer<float> dc (2, 256), tone (2, 256);
    float lastDc[2] = {}, peakTone[2] = {};
    for (int b = 0; b < 200; ++b)
    {
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 256; ++i)
                dc.getWritePointer (c)[i] = 1.0f;
        thd.mFilter.process (dc, 256);
        for (unsigned c = 0; c < 2; ++c)
            lastDc[c] = dc.getReadPointer (c)[255];
    }
    thd.mFilter.reset();
    for (int b = 0; b < 20; ++b)
    {
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned i = 0; i < 256; ++i)
                tone.getWritePointer (c)[i] = float (std::sin (2.0 * M_PI * 1000.0 * double (b * 256 + int (i)) / 48000.0));
        thd.mFilter.process (tone, 256);
        // The first 11 blocks, 2816 samples or about 59 ms, are left out so that the filter's
        // start-up does not count towards the peak.
        if (b > 10)
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < 256; ++i)
                    peakTone[c] = std::max (peakTone[c], std::fabs (tone.getReadPointer (c)[i]));
    }
    for (unsigned c = 0; c < 2; ++c)
    {
        EXPECT_LT (std::fabs (lastDc[c]), 1e-4f) << c;
        EXPECT_NEAR (peakTone[c], 1.0f, 1e-3f) << c;
    }
}
