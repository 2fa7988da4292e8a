// The graph as a delay: with every stage off it returns its input delayed by its latency, and the
// opto's detect-only position divides out exactly the gain it put in, sample for sample.

#include "GraphFixture.h"

#include <gtest/gtest.h>

using namespace graphtest;

namespace
{
struct Case
{
    double hostRate;
    unsigned factor;
    unsigned expectedLatency; // 0: whatever the graph reports
};

// The best-matching delay of y against x over a window, for the failure message.
size_t bestDelay (const std::vector<float>& y, const Signal& x, size_t from)
{
    size_t best = 0;
    double bestError = 1e9;
    for (size_t d = 0; d < 400; ++d)
    {
        const double e = delayError (y, x, 0, d, from);
        if (e < bestError)
        {
            bestError = e;
            best = d;
        }
    }
    return best;
}
} // namespace

TEST (GraphLatency, EverythingOffIsAPureDelayOfTheGraphsLatency)
{
    const Case cases[] = { { 44100.0, 0, 4 }, { 48000.0, 0, 4 }, { 96000.0, 0, 4 }, { 96000.0, 1, 0 } };
    for (const Case& k : cases)
    {
        GraphRig g (k.hostRate, k.factor);
        g.set (everythingOff());
        const Signal x = noise (0.5);
        const auto y = g.run (g.samples (200), x);
        const unsigned latency = g.latency();
        if (k.expectedLatency != 0)
        {
            EXPECT_EQ (latency, k.expectedLatency);
        }
        const size_t settled = g.samples (60) + latency;
        for (unsigned c = 0; c < 2; ++c)
            EXPECT_LT (delayError (y[c], x, c, latency, settled), 1e-6)
                << k.hostRate << " factor " << k.factor << " latency " << latency << " best " << bestDelay (y[c], x, settled);
    }
}

// Opto at SAT detects at the head of the chain and divides its gain (drive included) out at the end:
// with tube and tape transparent (amount 0) the gain it applied and the gain it removes meet on the
// same sample, so a compressed signal comes out as the delayed input.
TEST (GraphLatency, SaturationPositionDividesOutExactlyTheGainItApplied)
{
    const Case cases[] = { { 48000.0, 0, 4 }, { 96000.0, 1, 0 } };
    for (const Case& k : cases)
        for (float tapeMode : { 0.0f, 9.0f }) // model one, and "8 Track Lo" on model two
        {
            GraphRig g (k.hostRate, k.factor);
            g.set ({ { kTubeAmount, 0.0f }, { kTapeAmount, 0.0f }, { kTapeMode, tapeMode }, { kOptoPosition, 3.0f },
                     { kOptoAmount, 200.0f }, { kFilterOn, 0.0f }, { kEmphasisOn, 0.0f }, { kWowRippleOn, 0.0f } });
            const Signal x = [&] (unsigned c, size_t i)
            { return float ((0.9 - 0.5 * double (i % 4801) / 4800.0) * std::sin (2.0 * kPi * 220.0 * double (i) / g.rate + c)); };
            float deepest = 1.0f;
            const auto y = g.run (g.samples (300), x, 0,
                                  [&] (size_t) { deepest = std::min (deepest, g.dsp->getStages().mCaptureB.mBuffer.getReadPointer (0)[0]); });
            EXPECT_LT (deepest, 0.7f) << "the opto must be compressing";
            for (unsigned c = 0; c < 2; ++c)
                EXPECT_LT (delayError (y[c], x, c, g.latency(), g.samples (60) + g.latency()), 1e-6)
                    << k.hostRate << " factor " << k.factor << " tape mode " << tapeMode;
        }
}

// The graph's own wiring (ramps, routing fade, opto with its gain delay, wow engine) does not depend
// on how the host cuts the stream: random block sizes give what full blocks give. (The tube, tape,
// filter and emphasis sections update some coefficients once per block and are left out.)
TEST (GraphLatency, RandomBlockSizesGiveTheSameOutputAsFullBlocks)
{
    for (unsigned factor : { 0u, 2u })
    {
        const Settings sets[] = {
            {},
            { { kOptoOn, 1.0f }, { kOptoAmount, 150.0f }, { kOptoPosition, 0.0f }, { kDrive, 40.0f }, { kOutputGain, -6.0f } },
            { { kOptoOn, 1.0f }, { kOptoAmount, 200.0f }, { kOptoPosition, 3.0f }, { kDrive, 30.0f } },
            { { kTapeOn, 1.0f }, { kTapeAmount, 0.0f }, { kWowRippleOn, 1.0f }, { kWowAmount, 60.0f }, { kCalibrationTrim, 3.0f } },
        };
        for (const Settings& s : sets)
        {
            GraphRig whole (48000.0, factor), cut (48000.0, factor);
            for (GraphRig* g : { &whole, &cut })
            {
                g->set (everythingOff());
                g->set (s);
            }
            const Signal x = sine (0.7, 300.0, whole.rate);
            const auto a = whole.run (whole.samples (200), x);
            std::vector<float> b;
            uint32_t r = 12345;
            while (b.size() < a[0].size())
            {
                r = r * 1664525u + 1013904223u;
                const unsigned n = unsigned (std::min<size_t> (1 + (r >> 8) % cut.block, a[0].size() - b.size()));
                const auto y = cut.run (n, x, n);
                b.insert (b.end(), y[0].begin(), y[0].end());
            }
            double worst = 0.0;
            for (size_t i = 0; i < b.size(); ++i)
                worst = std::max (worst, double (std::fabs (a[0][i] - b[i])));
            EXPECT_LT (worst, 1e-6) << "factor " << factor << " settings " << s.size();
        }
    }
}
