// What the graph feeds its meters and the host: the VU feed chosen by VU Meter Mode, the calibration
// reading, the AAX gain-reduction value, silence while the transport is closed; and processing in place.

#include "GraphFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace graphtest;

namespace
{
using AudioEntry = SharedMeterTypes::KYRAudioBufferMeter<float>;
using ArrayEntry = SharedMeterTypes::DataArray<float>;

// Collects what the graph's meter transport delivers, per meter id.
struct MeterTap
{
    // The callbacks registered below capture this tap's address and write into its maps, so a tap
    // must stay in place and alive for as long as its rig may still dispatch.
    explicit MeterTap (GraphRig& g) : rig (g) {}

    void audio (unsigned meterId)
    {
        rig.dsp->getMeterMessaging().subscribeAudioBuffer (
            meterId,
            [this, meterId] (const MeterData& d)
            {
                // The cast is to a reference, so an entry of another type throws std::bad_cast and
                // fails the test instead of being read wrongly.
                const auto& e = dynamic_cast<const AudioEntry&> (d);
                std::vector<std::vector<float>> copy;
                // Takes numSamples from each channel rather than the whole buffer: a 200-sample
                // block in a graph prepared for 256 must compare as 200 samples, with no leftover
                // tail.
                for (unsigned c = 0; c < e.copy->getNumChannels(); ++c)
                    copy.emplace_back (e.copy->getReadPointer (c), e.copy->getReadPointer (c) + e.numSamples);
                blocks[meterId].push_back (copy);
            },
            2, rig.block);
    }

    void values (unsigned meterId, unsigned count)
    {
        rig.dsp->getMeterMessaging().subscribeDataArray (
            meterId,
            [this, meterId] (const MeterData& d)
            {
                const auto& e = dynamic_cast<const ArrayEntry&> (d);
                // The length comes from the delivered entry, not from the count asked for at
                // subscription, so tests can check how many values really arrived.
                arrays[meterId].emplace_back (e.values.get(), e.values.get() + e.count);
            },
            count);
    }

    // Subscriptions stay in force; only the collected entries go. The keys go too, so a meter that
    // delivers nothing afterwards reads as an empty list and fails a size check rather than
    // showing an old block.
    void clear()
    {
        blocks.clear();
        arrays.clear();
    }

    GraphRig& rig;
    // Indexed by meter id, then delivery, channel and sample. Only a callback or a test's own
    // operator[] creates a key, which is why a test that looks for an empty map must do so before
    // indexing it.
    std::map<unsigned, std::vector<std::vector<std::vector<float>>>> blocks;
    std::map<unsigned, std::vector<std::vector<float>>> arrays;
};

// Copies the samples out, so the result survives later blocks that overwrite the buffer. n must
// not exceed the buffer's length.
std::vector<std::vector<float>> firstSamples (const KYRAudioBuffer<float>& b, unsigned n)
{
    std::vector<std::vector<float>> y;
    for (unsigned c = 0; c < b.getNumChannels(); ++c)
        y.emplace_back (b.getReadPointer (c), b.getReadPointer (c) + n);
    return y;
}

// Loud enough that the opto reduces the gain and the stages distort.
const Settings kWorking = { { kDrive, 40.0f }, { kOptoAmount, 150.0f }, { kOptoPosition, 0.0f }, { kTubeAmount, 150.0f } };
} // namespace

TEST (GraphMeters, VuMeterModeFeedsTheSidebarFromStageSumCaptureAOrOutputOncePerBlock)
{
    for (float mode : { 0.0f, 1.0f, 2.0f })
    {
        GraphRig g (48000.0, 0, 256);
        MeterTap tap (g);
        tap.audio (KYR6102DSP::kSidebarMeter);
        g.dsp->getMeterMessaging().open();
        g.set (kWorking);
        g.set (kVuMode, mode);
        const Signal x = sine (0.7, 330.0, g.rate);
        g.run (g.samples (100), x);
        // Delivers what the warm-up queued, so that the first clear in the loop discards it. Left
        // in the queue, those blocks would arrive with the first measured one and break the count
        // of one.
        g.dsp->getMeterMessaging().dispatch();

        auto& stages = g.dsp->getStages();
        for (int b = 0; b < 4; ++b)
        {
            tap.clear();
            const unsigned n = 200;
            // Exactly one block is run before the comparison, because the stage buffers and the
            // output read below hold only the latest block.
            g.run (n, x, n);
            g.dsp->getMeterMessaging().dispatch();
            ASSERT_EQ (tap.blocks[KYR6102DSP::kSidebarMeter].size(), 1u) << "mode " << mode;
            const auto& got = tap.blocks[KYR6102DSP::kSidebarMeter][0];

            std::vector<std::vector<float>> expected;
            if (mode == 0.0f)
            {
                const auto tape = firstSamples (stages.mTape.getSharedData().thd.mWork, n);
                const auto tube = firstSamples (stages.mTube.getThd().mWork, n);
                expected = tape;
                // The expected feed is a plain sum in single precision. Adding two floats gives
                // the same result in either order, so the exact comparison below does not depend
                // on which stage the graph adds first.
                for (unsigned c = 0; c < 2; ++c)
                    for (unsigned i = 0; i < n; ++i)
                        expected[c][i] += tube[c][i];
                // Two silent pictures would also sum to a matching feed, so the stages must be
                // seen to distort.
                EXPECT_GT (*std::max_element (expected[0].begin(), expected[0].end()), 0.0f);
            }
            else if (mode == 1.0f)
            {
                expected = firstSamples (stages.mCaptureA.mBuffer, n);
                // A capture resting at 1 would match the meter just as well; a minimum under 0.95
                // shows that it holds something to tell apart.
                EXPECT_LT (*std::min_element (expected[0].begin(), expected[0].end()), 0.95f);
            }
            else
            {
                expected = firstSamples (g.io, n);
            }
            EXPECT_EQ (got, expected) << "mode " << mode;
        }
    }
}

TEST (GraphMeters, CalibrationMeterReadsTheBlockPeakAgainstMinusTwelveDecibels)
{
    struct Case
    {
        double peakDb;
        float reading;
    };
    // The reading is -12 minus the peak in decibels, held within 18 either way: -20 gives 8, while
    // -30.5 would give 18.5 and stops at 18, and 6.5 would give -18.5 and stops at -18. The cases
    // share one graph, so a peak held over from the previous block would show: -20 straight after
    // -12 must read 8, not 0.
    const Case cases[] = { { -12.0, 0.0f }, { -20.0, 8.0f }, { -30.5, 18.0f }, { -60.0, 18.0f }, { 6.5, -18.0f }, { 12.0, -18.0f } };
    GraphRig g (48000.0, 0, 256);
    MeterTap tap (g);
    tap.values (KYR6102DSP::kCalibrationMeter, 2);
    tap.audio (KYR6102DSP::kInputMeter);
    g.dsp->getMeterMessaging().open();
    for (const Case& k : cases)
    {
        tap.clear();
        const float peak = float (std::pow (10.0, k.peakDb / 20.0));
        // the peak on the second channel, negative, amid a quieter signal
        const Signal x = [&] (unsigned c, size_t i) { return c == 1 && i % 128 == 77 ? -peak : 0.01f * peak; };
        // Built before the run, while g.fed is still the index of the block's first sample. Blocks
        // of 128 keep that index a multiple of 128, so each block holds exactly one peak, at
        // offset 77.
        const auto input = [&] { std::vector<std::vector<float>> v (2); for (unsigned c = 0; c < 2; ++c) for (size_t i = 0; i < 128; ++i) v[c].push_back (x (c, g.fed + i)); return v; }();
        g.run (128, x, 128);
        g.dsp->getMeterMessaging().dispatch();
        ASSERT_EQ (tap.arrays[KYR6102DSP::kCalibrationMeter].size(), 1u);
        const auto& v = tap.arrays[KYR6102DSP::kCalibrationMeter][0];
        ASSERT_EQ (v.size(), 2u);
        EXPECT_NEAR (v[0], k.reading, 1e-4) << k.peakDb;
        // The second value is the number of samples in this block, not the 256 the graph was
        // prepared for.
        EXPECT_EQ (v[1], 128.0f);
        ASSERT_EQ (tap.blocks[KYR6102DSP::kInputMeter].size(), 1u);
        // Exact equality means the meter gets the signal as it came in, before any stage has
        // changed it.
        EXPECT_EQ (tap.blocks[KYR6102DSP::kInputMeter][0], input);
    }
}

TEST (GraphMeters, HostGainReductionIsWrittenOnlyForAaxAndIsZeroAtTheSaturationPosition)
{
    struct Case
    {
        uint32_t wrapper;
        float position;
    };
    // Wrapper 5 is the one case where a write is expected. Position 0 is also tried with other
    // wrappers, where the opto has a reduction to report but the value must stay untouched.
    for (const Case k : { Case { 5, 3.0f }, Case { 5, 0.0f }, Case { 2, 0.0f }, Case { 1, 3.0f }, Case { 0, 0.0f } })
    {
        GraphRig g (48000.0, 0, 256, k.wrapper);
        g.set (kWorking);
        g.set (kOptoPosition, k.position);
        // A marker that no reduction of the form 1 minus a gain between 0 and 1 can produce. It
        // tells a value never written from a zero that was written.
        g.dsp->mHostMeterValues[0] = 42.0f;
        std::vector<float> seen;
        g.run (g.samples (300), sine (0.9, 200.0, g.rate), 0, [&] (size_t) { seen.push_back (g.dsp->getHostMeterValue (0)); });
        // Leaves out the first five readings, taken while the graph starts. The run of 14400
        // samples in blocks of at most 256 yields at least 57 readings, so the offset stays inside
        // the vector.
        const float deepest = *std::max_element (seen.begin() + 5, seen.end());
        if (k.wrapper != 5)
            EXPECT_TRUE (std::all_of (seen.begin(), seen.end(), [] (float v) { return v == 42.0f; })) << k.wrapper;
        else if (k.position == 3.0f)
            EXPECT_TRUE (std::all_of (seen.begin(), seen.end(), [] (float v) { return v == 0.0f; }));
        else
            EXPECT_GT (deepest, 0.1f) << "the reduction itself, 1 - the smallest gain";
    }
}

TEST (GraphMeters, NothingIsPushedWhileTheTransportIsClosed)
{
    GraphRig g (48000.0, 0, 256);
    MeterTap tap (g);
    for (unsigned id : { 0u, 1u, 2u, 4u, 6u, 10u })
        tap.audio (id);
    tap.values (KYR6102DSP::kCalibrationMeter, 2);
    tap.values (KYR6102DSP::kTapeWowOscMeter, 60);
    // With the wow at work the oscilloscope has points to collect, so finding none later is a real
    // result.
    g.set (kWowAmount, 50.0f);
    g.run (g.samples (50), sine (0.5, 300.0, g.rate));
    // Dispatching while closed shows that nothing reaches the listeners in that state.
    g.dsp->getMeterMessaging().dispatch();
    EXPECT_TRUE (tap.blocks.empty());
    EXPECT_TRUE (tap.arrays.empty());
    EXPECT_TRUE (g.dsp->getWow()->getOscilloscopePoints().empty()) << "the capture is emptied every block";

    // the same subscriptions, opened: every meter the graph feeds receives one entry per block
    g.dsp->getMeterMessaging().open();
    // Three full blocks must give three entries. A count above three would mean that blocks from
    // the closed period had been queued and came out late.
    g.run (g.block * 3, sine (0.5, 300.0, g.rate));
    g.dsp->getMeterMessaging().dispatch();
    for (unsigned id : { 0u, 1u, 2u, 4u, 6u, 10u })
        EXPECT_EQ (tap.blocks[id].size(), 3u) << id;
    EXPECT_EQ (tap.arrays[KYR6102DSP::kCalibrationMeter].size(), 3u);
    ASSERT_EQ (tap.arrays[KYR6102DSP::kTapeWowOscMeter].size(), 3u);
    EXPECT_GT (tap.arrays[KYR6102DSP::kTapeWowOscMeter][2].size(), 0u);
}

TEST (GraphMeters, ProcessInPlaceMatchesProcessIntoAnotherBuffer)
{
    for (unsigned factor : { 0u, 2u })
    {
        GraphRig inPlace (48000.0, factor, 256);
        GraphRig apart (48000.0, factor, 256);
        // every stage at work; no wow randomisation, whose seed is drawn afresh for each engine
        for (GraphRig* g : { &inPlace, &apart })
        {
            g->set (heavy());
            // Must follow heavy(), whose settings it overrides.
            g->set (kRandomization, 0.0f);
        }
        const Signal x = sine (0.6, 440.0, inPlace.rate);
        KYRAudioBuffer<float> in (2, apart.block), out (2, apart.block);
        for (int b = 0; b < 20; ++b)
        {
            const auto y = inPlace.run (inPlace.block, x);
            // Indexes the signal from the start of the whole run, as the other rig does: block 3
            // begins at sample 768. Restarting at 0 in each block would feed the two graphs
            // different input.
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < apart.block; ++i)
                    in.getWritePointer (c)[i] = x (c, size_t (b) * apart.block + i);
            // Kept to prove below that processing into another buffer leaves the input as it was.
            const auto before = firstSamples (in, apart.block);
            apart.dsp->prepareBlock();
            apart.dsp->process (in, out, nullptr, apart.block);
            apart.dsp->clearChanges();
            // Stops at the first block that differs, since filters and ramps carry a difference
            // into the blocks after it.
            ASSERT_EQ (firstSamples (out, apart.block), y) << "factor " << factor << " block " << b;
            ASSERT_EQ (firstSamples (in, apart.block), before);
        }
    }
}

// The double-precision entry point runs the same chain: its output rounds to the float path's, and
// the input meter sees the block it was given.
TEST (GraphMeters, Process64MatchesTheFloatPath)
{
    for (unsigned factor : { 0u, 2u })
    {
        GraphRig f (48000.0, factor, 256);
        GraphRig d (48000.0, factor, 256);
        MeterTap tap (d);
        tap.audio (KYR6102DSP::kInputMeter);
        d.dsp->getMeterMessaging().open();
        for (GraphRig* g : { &f, &d })
        {
            g->set (heavy());
            g->set (kRandomization, 0.0f);
        }
        const Signal x = sine (0.6, 440.0, f.rate);
        KYRAudioBuffer<double> io (2, d.block);
        for (int b = 0; b < 12; ++b)
        {
            const auto y = f.run (f.block, x);
            for (unsigned c = 0; c < 2; ++c)
                for (unsigned i = 0; i < d.block; ++i)
                    io.getWritePointer (c)[i] = x (c, size_t (b) * d.block + i);
            // The input is saved in single precision before the call, because process64 writes its
            // output over io.
            KYRAudioBuffer<float> input (2, d.block);
            input.copyFrom (io, d.block);
            d.dsp->prepareBlock();
            d.dsp->process64 (io, io, nullptr, d.block);
            d.dsp->clearChanges();
            KYRAudioBuffer<float> rounded (2, d.block);
            rounded.copyFrom (io, d.block);
            ASSERT_EQ (firstSamples (rounded, d.block), y) << "factor " << factor << " block " << b;

            // Entries arrive only in dispatch, so clearing just before it leaves this block's
            // entry alone in the tap.
            tap.clear();
            d.dsp->getMeterMessaging().dispatch();
            ASSERT_EQ (tap.blocks[KYR6102DSP::kInputMeter].size(), 1u);
            EXPECT_EQ (tap.blocks[KYR6102DSP::kInputMeter][0], firstSamples (input, d.block));
        }
    }
}

// reset reseeds the tube and tape hiss and clears every filter it runs through: the same input after
// two resets comes out with the same hiss, sample for sample. (The first reset waits until the hiss
// levels, which start at 0 in a new graph, have ramped in: the tube's takes 500 ms.)
TEST (GraphMeters, ResetRestartsTheHissFromItsSeed)
{
    struct Case
    {
        unsigned on, noise;
    };
    for (const Case k : { Case { kTapeOn, kTapeNoise }, Case { kTubeOn, kTubeNoise } })
    {
        GraphRig g (48000.0, 0, 256);
        g.set (everythingOff());
        g.set ({ { k.on, 1.0f }, { k.noise, 100.0f } });
        const Signal x = sine (0.2, 440.0, g.rate);
        g.feed (g.samples (600), x);
        std::vector<std::vector<float>> runs[2];
        for (auto& y : runs)
        {
            g.dsp->reset();
            // Both runs must start from input sample 0; otherwise a difference in the input could
            // pass for a difference in the hiss, and the comparison with x below would be
            // misaligned.
            g.fed = 0;
            y = g.run (g.samples (300), x);
        }
        // Two runs without hiss would also be identical, so the first is measured against the
        // input delayed by the graph's latency and must depart from it.
        const double hiss = delayError (runs[0][0], x, 0, g.latency(), g.samples (200));
        EXPECT_GT (hiss, 1e-3) << "the hiss must be there";
        double worst = 0.0;
        for (unsigned c = 0; c < 2; ++c)
            for (size_t i = 0; i < runs[0][c].size(); ++i)
                worst = std::max (worst, double (std::fabs (runs[0][c][i] - runs[1][c][i])));
        EXPECT_EQ (worst, 0.0) << k.on;
    }
}

// The stages' distortion pictures feed only the sidebar meter: without a listener they are not worked
// out, and the audio is the same either way.
TEST (GraphMeters, StagePicturesRunOnlyForAListenerAndNeverChangeTheAudio)
{
    // The two graphs get the same settings and signal and differ only in the subscription and the
    // opened transport, so any difference comes from listening.
    GraphRig heard (48000.0, 0, 256), unheard (48000.0, 0, 256);
    MeterTap tap (heard);
    tap.audio (KYR6102DSP::kSidebarMeter);
    heard.dsp->getMeterMessaging().open();
    for (GraphRig* g : { &heard, &unheard })
        g->set (kWorking);
    const Signal x = sine (0.7, 330.0, heard.rate);

    const auto a = heard.run (heard.samples (200), x);
    const auto b = unheard.run (unheard.samples (200), x);
    ASSERT_EQ (a, b);
    EXPECT_TRUE (heard.dsp->getStages().mTube.getThd().isEnabled());
    EXPECT_TRUE (heard.dsp->getStages().mTape.getSharedData().thd.isEnabled());
    EXPECT_FALSE (unheard.dsp->getStages().mTube.getThd().isEnabled());
    EXPECT_FALSE (unheard.dsp->getStages().mTape.getSharedData().thd.isEnabled());
    // The picture buffer still holds nothing but zeros in its first channel, which shows that the
    // work was skipped and not merely left undelivered.
    EXPECT_EQ (*std::max_element (unheard.dsp->getStages().mTube.getThd().mWork.getReadPointer (0),
                                  unheard.dsp->getStages().mTube.getThd().mWork.getReadPointer (0) + 256),
               0.0f);
    EXPECT_GT (*std::max_element (heard.dsp->getStages().mTube.getThd().mWork.getReadPointer (0),
                                  heard.dsp->getStages().mTube.getThd().mWork.getReadPointer (0) + 256),
               0.0f);
}
