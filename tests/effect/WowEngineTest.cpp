#include "tests/effect/WowEngineFixture.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace wowtest;
using P = KYR6117DSP;

namespace
{
struct FigureCase
{
    double hostRate;
    unsigned factor;
    unsigned subBlock;
    int type;
    unsigned kernelLatency;
    unsigned extraLatency;
};

// P follows the processing rate; the kernel follows the factor; every graph reports 4 samples.
const FigureCase kFigures[] = {
    { 44100.0, 0, 256, 4, 4, 0 },  { 48000.0, 0, 256, 4, 4, 0 }, { 96000.0, 0, 512, 4, 4, 0 },
    { 192000.0, 0, 1024, 4, 4, 0 }, { 48000.0, 2, 512, 2, 3, 1 }, { 96000.0, 1, 512, 4, 4, 0 },
};
} // namespace

TEST (WowEngineTest, FiguresFollowRateAndFactor)
{
    for (const FigureCase& f : kFigures)
    {
        const auto engine = makeEngine (f.hostRate, 2, f.factor);
        SCOPED_TRACE (testing::Message() << f.hostRate << " Hz, factor " << f.factor);
        EXPECT_EQ (engine->getSubBlockSize(), f.subBlock);
        EXPECT_EQ (engine->getInterpolationType(), f.type);
        EXPECT_EQ (engine->getKernelLatency(), f.kernelLatency);
        EXPECT_EQ (engine->getExtraLatency(), f.extraLatency);
        EXPECT_EQ (engine->getLatencySamples(), 4u);
        // sized for the reachable range (multiplier 1): well under a second of line, not tens of seconds
        const double processingRate = f.hostRate * std::max (1u, f.factor);
        EXPECT_LT (engine->getLineCapacity(), processingRate);
        EXPECT_GT (engine->getLineCapacity(), processingRate / 2.0);
    }
}

TEST (WowEngineTest, ConversionSnapsAndClampsByTheTable)
{
    struct Case
    {
        unsigned index;
        float in;
        float out;
    };
    const Case cases[] = {
        { P::kRate, 14.159f, 14.2f },      // three significant digits from 10 Hz
        { P::kRate, 0.554f, 0.55f },       // 0.01 below 10
        { P::kRate, 25.0f, 20.0f },        // clamped
        { P::kRate, 0.0f, 0.1f },
        { P::kRandomRate, 3.456f, 3.46f },
        { P::kDepth, 5.55f, 5.6f },        // finer below 10
        { P::kDepth, 55.5f, 56.0f },
        { P::kFlutterShare, 7.04f, 7.0f },
        { P::kTempo, 120.04f, 120.0f },
        { P::kDepthMultiplier, 9.0f, 8.0f },
        { P::kShape, 28.4f, 28.0f },
        { P::kRandomSeed, 12345.0f, 9999.0f },
        { P::kRandomSmoothing, 10.0f, 25.0f },
        { P::kInputGain, -3.14f, -3.1f },
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ (P::convertParameter (c.index, c.in), c.out) << P::parameterTable[c.index].shortId << " " << c.in;
    EXPECT_EQ (P::convertParameter (P::kStereoPhase, std::nanf ("")), 0.0f);

}

TEST (WowEngineTest, TableKeysDefaultsAndNormalisation)
{
    const char* keys[P::kNumParameters] = { "power", "rm",  "wfs", "n",   "tmp", "ts",  "a",    "am",  "s",   "wd",
                                            "aoo",   "aco", "asa", "amo", "ig",  "og",  "sp",   "po",  "fa",  "ang",
                                            "hq",    "rmo", "rsp", "ram", "rsm", "wdly", "rsd", "ppig", "ppog" };
    for (unsigned i = 0; i < P::kNumParameters; ++i)
    {
        const auto& range = P::parameterTable[i];
        EXPECT_EQ (range.index, int (i));
        EXPECT_STREQ (range.shortId, keys[i]);
        EXPECT_GE (range.defaultValue, range.minimum) << keys[i];
        EXPECT_LE (range.defaultValue, range.maximum) << keys[i];
        // every mapping runs from 0 at the minimum to 1 at the maximum
        EXPECT_NEAR (P::normaliseParameter (i, range.minimum), 0.0f, 1e-6f) << keys[i];
        EXPECT_NEAR (P::normaliseParameter (i, range.maximum), 1.0f, 1e-6f) << keys[i];
    }
    EXPECT_FLOAT_EQ (P::parameterTable[P::kRate].defaultValue, 0.55f);
    EXPECT_FLOAT_EQ (P::parameterTable[P::kDepth].defaultValue, 15.0f);
    EXPECT_FLOAT_EQ (P::parameterTable[P::kAng].defaultValue, -6.0f);
    // the curved columns in their middle
    EXPECT_NEAR (P::normaliseParameter (P::kTempo, 120.0f), 0.5f, 1e-6f);
    EXPECT_NEAR (P::normaliseParameter (P::kRandomRate, 1.0f), std::pow (0.9f / 9.9f, 0.28906482f), 1e-6f);
    EXPECT_EQ (P::normaliseParameter (P::kNumParameters, 5.0f), 0.0f);
}

TEST (WowEngineTest, DepthZeroGivesTheInputDelayedByTheLatency)
{
    // plain graph and HQ above 48 kHz: the Lagrange kernel at fraction 0 is the stored sample itself
    for (const auto& [rate, factor] : { std::pair { 48000.0, 0u }, std::pair { 96000.0, 1u } })
    {
        const auto engine = makeEngine (rate, 2, factor);
        engine->setParameter (P::kDepth, 0.0f, true);
        const Signal x = noise (2, 5000);
        const Signal y = run (*engine, x, 300); // host blocks that straddle the sub-blocks
        for (unsigned c = 0; c < 2; ++c)
        {
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ (y[c][i], 0.0);
            for (size_t i = 4; i < x[c].size(); ++i)
                ASSERT_EQ (y[c][i], x[c][i - 4]) << rate << " channel " << c << " sample " << i;
        }
    }
}

// A modulator at depth 0 still runs its phase, also while its rate moves: wow switched on later
// continues exactly where an engine that had it on from the start is, in both channels of a
// stereo-shifted pair. Meanwhile the oscilloscope shows a flat line at the usual spacing.
TEST (WowEngineTest, PhaseRunsOnWhileTheDepthIsZero)
{
    constexpr double rate = 48000.0;
    const auto settle = [] (KYR6117DSP& engine, float depth)
    {
        engine.setParameter (P::kDepth, depth, true);
        engine.setParameter (P::kRate, 3.0f, true);
        engine.setParameter (P::kShape, 50.0f, true);
        engine.setParameter (P::kStereoPhase, 90.0f, true);
    };
    const auto always = makeEngine (rate, 2);
    const auto later = makeEngine (rate, 2);
    settle (*always, 60.0f);
    settle (*later, 0.0f);

    const Signal x = noise (2, size_t (rate));
    const auto speedUp = [] (KYR6117DSP& engine, size_t start)
    {
        if (start == 512 * 10)
            engine.setParameter (P::kRate, 5.0f, true); // ramps over the next blocks
    };
    const Signal a = run (*always, x, 512, [&] (KYR6117DSP& engine, size_t start, unsigned) { speedUp (engine, start); });
    std::vector<float> flat;
    const Signal b = run (*later, x, 512, [&] (KYR6117DSP& engine, size_t start, unsigned)
    {
        speedUp (engine, start);
        if (start < 512 * 40)
        {
            flat.insert (flat.end(), engine.getOscilloscopePoints().begin(), engine.getOscilloscopePoints().end());
            engine.clearOscilloscopePoints();
        }
        if (start == 512 * 40)
            engine.setParameter (P::kDepth, 60.0f, true);
    });
    // a point every 200 samples over the 40 blocks collected
    EXPECT_EQ (flat.size(), size_t (512 * 40 / 200));
    EXPECT_TRUE (std::all_of (flat.begin(), flat.end(), [] (float p) { return p == 0.0f; }));

    const unsigned n = always->getSubBlockSize();
    for (unsigned c = 0; c < 2; ++c)
    {
        const double* ma = always->getModulation (c);
        const double* mb = later->getModulation (c);
        EXPECT_GT (*std::max_element (ma, ma + n), 1.0) << "channel " << c;
        for (unsigned i = 0; i < n; ++i)
            ASSERT_EQ (mb[i], ma[i]) << "channel " << c << " sample " << i;
        for (size_t i = x[c].size() - 4096; i < x[c].size(); ++i)
            ASSERT_EQ (b[c][i], a[c][i]) << "channel " << c << " sample " << i;
    }
}

TEST (WowEngineTest, OversampledPathsAlignAtTheReportedLatency)
{
    // factor 2: the dry path is the input 4 samples late; the wet impulse peaks at the same sample
    for (const float wetDry : { 0.0f, 100.0f })
    {
        const auto engine = makeEngine (48000.0, 1, 2);
        engine->setParameter (P::kDepth, 0.0f, true);
        engine->setParameter (P::kWetDry, wetDry, true);
        Signal x (1, std::vector<double> (2048, 0.0));
        x[0][600] = 1.0;
        const Signal y = run (*engine, x, 1024);
        const auto peak = std::max_element (y[0].begin(), y[0].end(), [] (double a, double b)
                                            { return std::fabs (a) < std::fabs (b); });
        EXPECT_EQ (peak - y[0].begin(), 604) << "wet/dry " << wetDry;
        if (wetDry == 0.0f)
        {
            EXPECT_EQ (*peak, 1.0);
        }
    }
}

TEST (WowEngineTest, DepthZeroThroughThePreFilteredKernelIsFlatTo20kHz)
{
    // 48 kHz host, factor 2: the engine runs at 96 kHz with the optimal-2x kernel and its pre-filter
    for (const double hz : { 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 20000.0 })
    {
        const auto engine = makeEngine (48000.0, 1, 2);
        engine->setParameter (P::kDepth, 0.0f, true);
        const Signal x = sine (1, 48000, hz, 96000.0);
        const Signal y = run (*engine, x, 1024);
        const double gainDb = 20.0 * std::log10 (rms (y[0], 8000) / rms (x[0], 8000));
        EXPECT_NEAR (gainDb, 0.0, 0.05) << hz << " Hz";
    }
}

TEST (WowEngineTest, TrianglePitchSwingIsTheSameAtEveryRate)
{
    constexpr double rate = 48000.0;
    const double up = 1000.0 * std::exp2 (P::wowSemitones / 12.0); // 2.838 % above
    const double down = 2000.0 - up;
    for (const float wowHz : { 0.5f, 4.0f })
    {
        const auto engine = makeEngine (rate, 1);
        engine->setParameter (P::kDepth, 100.0f, true);
        engine->setParameter (P::kFlutterShare, 0.0f, true);
        engine->setParameter (P::kShape, 100.0f, true);
        engine->setParameter (P::kRate, wowHz, true);
        const Signal y = run (*engine, sine (1, size_t (rate * 2.5), 1000.0, rate), 512);

        // frequency of every whole cycle from the upward zero crossings
        std::vector<double> crossings;
        // from the second cycle on: the first one starts out of the line's initial silence
        for (size_t i = 100; i < y[0].size(); ++i)
            if (y[0][i - 1] < 0.0 && y[0][i] >= 0.0)
                crossings.push_back (double (i - 1) + y[0][i - 1] / (y[0][i - 1] - y[0][i]));
        size_t nearUp = 0, nearDown = 0, elsewhere = 0;
        double highest = 0.0, lowest = 1e9;
        for (size_t k = 1; k < crossings.size(); ++k)
        {
            const double f = rate / (crossings[k] - crossings[k - 1]);
            highest = std::max (highest, f);
            lowest = std::min (lowest, f);
            if (std::fabs (f - up) < 0.2)
                ++nearUp;
            else if (std::fabs (f - down) < 0.2)
                ++nearDown;
            else
                ++elsewhere;
        }
        SCOPED_TRACE (testing::Message() << wowHz << " Hz wow");
        EXPECT_NEAR (highest, up, 0.2);
        EXPECT_NEAR (lowest, down, 0.2);
        // only the cycles across a turn of the triangle lie in between
        EXPECT_GT (nearUp, 1000u);
        EXPECT_GT (nearDown, 1000u);
        EXPECT_LT (elsewhere, size_t (4 * wowHz * 2.5 + 4));
    }
}

TEST (WowEngineTest, StereoPhaseMovesOnlyTheSecondChannelAndNothingInMono)
{
    const Signal x = noise (2, 6000);
    auto render = [&] (unsigned channels, float degrees)
    {
        const auto engine = makeEngine (48000.0, channels);
        engine->setParameter (P::kDepth, 100.0f, true);
        engine->setParameter (P::kStereoPhase, degrees, true);
        Signal in (x.begin(), x.begin() + channels);
        return run (*engine, in, 512);
    };
    EXPECT_EQ (render (1, 0.0f), render (1, 180.0f));
    EXPECT_EQ (makeEngine (48000.0, 1)->getRamp (P::kStereoPhase), nullptr);

    const Signal a = render (2, 0.0f), b = render (2, 180.0f);
    EXPECT_EQ (a[0], b[0]);
    EXPECT_NE (a[1], b[1]);
}

TEST (WowEngineTest, WetDryMixIsEqualPower)
{
    const Signal x = noise (2, 6000);
    auto render = [&] (float wetDry)
    {
        const auto engine = makeEngine (48000.0, 2);
        engine->setParameter (P::kDepth, 100.0f, true);
        engine->setParameter (P::kWetDry, wetDry, true);
        return run (*engine, x, 512);
    };
    const Signal wet = render (100.0f), dry = render (0.0f), half = render (50.0f);
    const double g = std::sqrt (0.5);
    double wetDifference = 0.0;
    for (unsigned c = 0; c < 2; ++c)
        for (size_t i = 4; i < x[c].size(); ++i)
        {
            ASSERT_EQ (dry[c][i], x[c][i - 4]);
            ASSERT_NEAR (half[c][i], g * wet[c][i] + g * dry[c][i], 1e-12) << i;
            wetDifference = std::max (wetDifference, std::fabs (wet[c][i] - dry[c][i]));
        }
    EXPECT_GT (wetDifference, 0.1); // the wet signal is modulated, so the mix is not trivial
}

namespace
{
// Slowest rate, full depth and flutter share, depth multiplier 2^am: the output of `seconds` of noise
// and the largest modulation of either channel.
std::pair<Signal, double> runAtTheSlowestRate (KYR6117DSP& engine, float am, double seconds)
{
    engine.setParameter (P::kRate, 0.1f, true);
    engine.setParameter (P::kDepth, 100.0f, true);
    engine.setParameter (P::kFlutterShare, 100.0f, true);
    engine.setParameter (P::kShape, 100.0f, true);
    engine.setParameter (P::kDepthMultiplier, am, true);
    double peak = 0.0;
    const double rate = 48000.0;
    Signal y = run (engine, noise (2, size_t (rate * seconds)), engine.getSubBlockSize(),
                    [&] (KYR6117DSP& e, size_t, unsigned n)
                    {
                        for (unsigned c = 0; c < 2; ++c)
                            for (unsigned i = 0; i < n; ++i)
                                peak = std::max (peak, e.getModulation (c)[i]);
                    });
    return { std::move (y), peak };
}
} // namespace

TEST (WowEngineTest, ReachableExtremeFitsTheLine)
{
    // the wow peaks 5 s in, at phase 0.5
    constexpr double rate = 48000.0;
    const auto engine = makeEngine (rate, 2);
    const auto [y, peak] = runAtTheSlowestRate (*engine, 0.0f, 5.5);
    const double wowPeak = std::fabs (1.0 - std::exp2 (P::wowSemitones / 12.0)) * rate * 0.5 / 0.1;
    EXPECT_GT (peak, 0.99 * wowPeak);
    // below the half-second margin: nothing was clamped
    EXPECT_LT (peak, engine->getLineCapacity() - rate * 0.5 + 1.0);
    for (const auto& channel : y)
        for (const double v : channel)
            ASSERT_TRUE (std::isfinite (v));
}

TEST (WowEngineTest, DepthMultiplierBeyondTheLineSaturates)
{
    const auto engine = makeEngine (48000.0, 2);
    const auto [y, peak] = runAtTheSlowestRate (*engine, 8.0f, 3.0);
    EXPECT_EQ (peak, double (engine->getLineCapacity()));
    for (const auto& channel : y)
        for (const double v : channel)
            ASSERT_LT (std::fabs (v), 2.0);
}

TEST (WowEngineTest, OscilloscopeKeepsTheNewest60PointsAtTheStatedSpacing)
{
    constexpr double rate = 48000.0; // a point every 200 samples
    const auto engine = makeEngine (rate, 1);
    engine->setParameter (P::kDepth, 100.0f, true);
    engine->setParameter (P::kFlutterShare, 0.0f, true);
    engine->setParameter (P::kShape, 100.0f, true);
    engine->setParameter (P::kRate, 4.0f, true); // the triangle turns every 6000 samples (30 points)

    run (*engine, noise (1, 10000), 512);
    EXPECT_EQ (engine->getOscilloscopePoints().size(), 50u);
    run (*engine, noise (1, 3000), 512);
    const auto& points = engine->getOscilloscopePoints();
    ASSERT_EQ (points.size(), 60u);

    // points 5..64 of a rising (pitch down), falling, rising delay: -10 x slope at 48 kHz
    const double swing = 10.0 * std::fabs (1.0 - std::exp2 (P::wowSemitones / 12.0));
    for (size_t k = 0; k < 60; ++k)
    {
        const size_t produced = k + 5;
        // the chunk that starts at a turn holds one difference from before it
        const double atTurn = produced == 30 || produced == 60 ? 0.99 : 1.0;
        const double expected = atTurn * ((produced < 30 || produced >= 60) ? -swing : swing);
        EXPECT_NEAR (points[k], expected, 1e-3) << "point " << produced;
    }

    engine->clearOscilloscopePoints();
    run (*engine, noise (1, 200), 200);
    EXPECT_EQ (engine->getOscilloscopePoints().size(), 1u);
}

TEST (WowEngineTest, ResetSilencesBothPaths)
{
    const auto engine = makeEngine (48000.0, 2);
    engine->setParameter (P::kDepth, 100.0f, true);
    engine->setParameter (P::kWetDry, 50.0f, true);
    run (*engine, noise (2, 4000), 512);
    engine->reset();
    const Signal y = run (*engine, Signal (2, std::vector<double> (2000, 0.0)), 512);
    for (const auto& channel : y)
        for (const double v : channel)
            ASSERT_EQ (v, 0.0);
}

TEST (WowEngineTest, FloatProcessMatchesDoubleProcess)
{
    const Signal x = noise (2, 3000);
    const auto a = makeEngine (48000.0, 2);
    const auto b = makeEngine (48000.0, 2);
    for (auto* e : { a.get(), b.get() })
        e->setParameter (P::kDepth, 60.0f, true);
    const Signal expected = run (*a, x, 512);

    KYRAudioBuffer<float> buffer (2, 3000); // larger than the engine's block: processed in pieces
    for (unsigned c = 0; c < 2; ++c)
        for (size_t i = 0; i < 3000; ++i)
            buffer.getWritePointer (c)[i] = float (x[c][i]);
    // the same input in float precision
    Signal rounded (2, std::vector<double> (3000));
    for (unsigned c = 0; c < 2; ++c)
        for (size_t i = 0; i < 3000; ++i)
            rounded[c][i] = double (buffer.getReadPointer (c)[i]);
    b->process (buffer, buffer, nullptr, 3000);
    const auto c2 = makeEngine (48000.0, 2);
    c2->setParameter (P::kDepth, 60.0f, true);
    const Signal fromRounded = run (*c2, rounded, 512);
    for (unsigned c = 0; c < 2; ++c)
        for (size_t i = 0; i < 3000; ++i)
        {
            ASSERT_EQ (buffer.getReadPointer (c)[i], float (fromRounded[c][i])) << i;
            ASSERT_NEAR (buffer.getReadPointer (c)[i], expected[c][i], 1e-6);
        }
}

TEST (WowEngineTest, ProcessingAllocatesNothing)
{
    const auto engine = makeEngine (48000.0, 2);
    engine->setParameter (P::kRandomMode, 6.0f, true);
    engine->setParameter (P::kRandomRate, 10.0f, true);
    engine->setParameter (P::kRandomSeed, 3.0f, true);
    KYRAudioBuffer<double> buffer (2, 512);
    engine->process64 (buffer, buffer, nullptr, 512);

    const auto before = AllocationCounter::newCalls();
    for (int b = 0; b < 200; ++b)
    {
        // a rate-source switch, ramps and the randomisation all run
        engine->setParameter (P::kRateMode, float (b / 50 % 2), true);
        engine->setParameter (P::kDepth, float (b % 100), true);
        engine->process64 (buffer, buffer, nullptr, 512);
    }
    EXPECT_EQ (AllocationCounter::newCalls(), before);
}

namespace
{
// Plays from position 0 at 120 bpm, the position following the blocks; `change` runs after each block.
template <typename Change>
Signal playSynchronised (KYR6117DSP& engine, const Signal& x, Change&& change)
{
    engine.setIsPlaying (true);
    engine.setPpqAndBpm (0.0, 120.0);
    return run (engine, x, 256, [&] (KYR6117DSP& e, size_t start, unsigned n)
    {
        e.setPpqAndBpm (double (start + n) / 48000.0 * 2.0, 120.0);
        change (e, start + n);
    });
}

std::unique_ptr<KYR6117DSP> deepTriangle (float rateMode)
{
    auto engine = makeEngine (48000.0, 2);
    engine->setParameter (P::kDepth, 100.0f, true);
    engine->setParameter (P::kFlutterShare, 0.0f, true);
    engine->setParameter (P::kShape, 100.0f, true);
    engine->setParameter (P::kRateMode, rateMode, true);
    return engine;
}
} // namespace

TEST (WowEngineTest, SynchronisedPhaseFollowsTheHostPosition)
{
    // a quarter note at 120 bpm: 2 Hz; at beat 0.5 the triangle is at its peak
    const double peak = std::fabs (1.0 - std::exp2 (P::wowSemitones / 12.0)) * 48000.0 * 0.5 / 2.0;
    for (const float follow : { 1.0f, 0.0f })
    {
        const auto engine = deepTriangle (1.0f);
        engine->setParameter (P::kNoteLength, 6.0f, true);
        engine->setParameter (P::kFollowHost, follow, true);
        engine->setIsPlaying (true);
        engine->setPpqAndBpm (0.5, 120.0);
        run (*engine, noise (2, 256), 256);
        EXPECT_NEAR (engine->getModulation (0)[0], follow != 0.0f ? peak : 0.0, 1e-9) << "follow " << follow;
    }
}

TEST (WowEngineTest, RateModeChangeCrossfadesOver75ms)
{
    const Signal x = noise (2, 48000);
    constexpr size_t changeAt = 12800; // a block boundary
    const auto switching = deepTriangle (0.0f);
    const auto freeRate = deepTriangle (0.0f);
    const auto synchronised = deepTriangle (1.0f);
    const Signal a = playSynchronised (*switching, x, [] (KYR6117DSP& e, size_t next)
    {
        if (next == changeAt)
            e.setParameter (P::kRateMode, 1.0f, true);
    });
    const Signal c = playSynchronised (*freeRate, x, [] (KYR6117DSP&, size_t) {});
    const Signal b = playSynchronised (*synchronised, x, [] (KYR6117DSP&, size_t) {});

    for (size_t i = 0; i < changeAt; ++i)
        ASSERT_EQ (a[0][i], c[0][i]) << i;
    // half-way through the fade it is neither signal
    const size_t middle = changeAt + 1800;
    EXPECT_GT (std::fabs (a[0][middle] - b[0][middle]), 1e-6);
    EXPECT_GT (std::fabs (a[0][middle] - c[0][middle]), 1e-6);
    // 75 ms (3600 samples) later, rounded up to the sub-block, the synchronised source runs alone
    for (size_t i = changeAt + 3840; i < x[0].size(); ++i)
        ASSERT_EQ (a[0][i], b[0][i]) << i;
    // and the fade has no step: the first sample after the change is still close to the free signal
    EXPECT_LT (std::fabs (a[0][changeAt] - c[0][changeAt]), 0.01);
}

// At shape 50 the wow waveform is a raised cosine: with the rate settled, the modulation's first
// differences d follow d[i-1] + d[i+1] = 2 cos(w) d[i] at w = 2 pi rate / sample rate, which no other
// shape (and no stale cosine) satisfies.
TEST (WowEngineTest, HalfShapeIsARaisedCosineAtTheWowRate)
{
    constexpr double rate = 48000.0, hz = 10.0;
    const auto engine = makeEngine (rate, 1);
    engine->setParameter (P::kDepth, 60.0f, true);
    engine->setParameter (P::kFlutterShare, 0.0f, true);
    engine->setParameter (P::kRate, float (hz), true);
    engine->setParameter (P::kShape, 50.0f, true);
    // whole sub-blocks, so the last one fills the modulation array
    const unsigned n = engine->getSubBlockSize();
    run (*engine, noise (1, size_t (n) * 180), n, [] (KYR6117DSP&, size_t, unsigned) {});

    const double* m = engine->getModulation (0);
    std::vector<double> d (n - 1);
    for (unsigned i = 0; i + 1 < n; ++i)
        d[i] = m[i + 1] - m[i];
    const double largest = std::fabs (*std::max_element (d.begin(), d.end(), [] (double a, double b) { return std::fabs (a) < std::fabs (b); }));
    ASSERT_GT (largest, 0.0);
    const double want = std::cos (2.0 * 3.141592653589793 * hz / rate);
    unsigned checked = 0;
    for (unsigned i = 1; i + 1 < n - 1; ++i)
        if (std::fabs (d[i]) > 0.1 * largest)
        {
            // 1 - cos(w) is about w^2 / 2: a frequency 0.1 % off moves it by 0.2 %
            EXPECT_NEAR ((d[i - 1] + d[i + 1]) / (2.0 * d[i]), want, 0.002 * (1.0 - want)) << "sample " << i;
            ++checked;
        }
    EXPECT_GT (checked, n / 2);
}
