// The DSP host around the effect graph: rates, latency, the everything-off path, bypass, gain ramps,
// unwritten output, bad calls, bad input, a graph gone wrong and the host block size.

#include "tests/dsphost/EffectHostRig.h"
#include "tests/signals/AllocationCounter.h"

#include "dsp/KYRSRC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The first two rates run HQ at twice the host rate and the other three at the host rate itself,
// so a loop over this list covers both the resampled and the direct path.
constexpr double kRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
// Must not exceed the maximum block size a rig is built with, because the host answers a longer
// block with zeros; hostConfig defaults to the same 512.
constexpr unsigned kBlock = 512;

// Latency of a 2x up- and down-converter pair at this rate in host samples, as built separately.
double converterLatency (double rate, unsigned factor)
{
    // The up-converter's latency is divided by the factor because it counts samples at the raised
    // rate, while the down-converter already delivers host samples. With a factor of 2, an up
    // latency of 40 and a down latency of 20 would add up to 40 host samples.
    KYRSRC<double> up, down;
    up.setup (rate, kBlock, rate * factor, 2);
    // The down-converter receives what the up-converter puts out, so its largest block grows with
    // the factor: 1024 samples for a host block of 512 at factor 2.
    down.setup (rate * factor, kBlock * factor, rate, 2);
    return up.getLatency() / factor + down.getLatency();
}
} // namespace

TEST (DSPHost, LatencyIsFourPlainAndTheConvertedGraphLatencyInHQWithTheImpulsePeakThere)
{
    for (double rate : kRates)
    {
        for (bool hq : { false, true })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, HQ " << hq);
            DSPHostRig rig = effectRig (rate, hq);
            // The factor depends on the rate alone, so the host has to report it in plain mode
            // too: 2 up to and including 48 kHz, 1 above.
            const unsigned factor = rate <= 48000.0 ? 2 : 1;
            EXPECT_EQ (rig.host->getOversamplingFactor(), factor);
            const uint32_t latency = rig.host->getReportedLatency();
            if (hq)
            {
                const auto& graph = *rig.host->mActiveDSP;
                // The graph counts latency at its processing rate, hence the division. It is done
                // in double and the sum is truncated only at the end: a graph latency of 9 at
                // factor 2 contributes 4.5, and rounding the parts separately could come out a
                // sample lower.
                EXPECT_EQ (latency, uint32_t (double (graph.getLatencySamples()) / factor + converterLatency (rate, factor)));
            }
            else
            {
                EXPECT_EQ (latency, 4u);
            }

            // Three blocks leave over 1400 samples after the impulse, room for the latency. The
            // recording starts with the first input sample, so input and output indices differ by
            // the latency alone: with a latency of 4 the peak belongs at 104.
            std::vector<float> impulse (3 * kBlock, 0.0f);
            impulse[100] = 0.25f;
            rig.run (impulse, kBlock);
            EXPECT_EQ (peakIndex (rig.recorded[0]), 100 + latency);
            EXPECT_EQ (peakIndex (rig.recorded[1]), 100 + latency);
        }
    }
}

TEST (DSPHost, EverythingOffIsTheInputDelayedByTheReportedLatency)
{
    for (double rate : kRates)
    {
        for (bool hq : { false, true })
        {
            if (hq && rate <= 48000.0)
                continue; // converters in the path: see the flatness test
            SCOPED_TRACE (testing::Message() << rate << " Hz, HQ " << hq);
            DSPHostRig rig = effectRig (rate, hq);
            switchStagesOff (*rig.host);
            // past the graph's own start-up ramps first
            rig.run (noise (size_t (rate * 0.1), 0.5f, 12), 384);
            // The recording is not cleared after the warm-up, so the measured part is addressed
            // from this offset.
            const size_t from = rig.recorded[0].size();
            const auto input = noise (6 * kBlock, 0.5f, 11);
            rig.run (input, 384);
            const uint32_t latency = rig.host->getReportedLatency();
            double worst = 0.0;
            // The first samples after the offset still carry the tail of the warm-up noise,
            // delayed by the latency, so the comparison begins where the new input emerges.
            for (size_t i = latency; i < input.size(); ++i)
                for (unsigned c = 0; c < 2; ++c)
                    worst = std::max (worst, double (std::abs (rig.recorded[c][from + i] - input[i - latency])));
            EXPECT_LE (worst, 1e-6);
        }
    }
}

TEST (DSPHost, EverythingOffInHQThroughTheConvertersIsFlatTo16kHz)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        // One rig serves all the tones of a rate. clearRecording empties only the test's copy of
        // the output, so the host enters each tone with the state the last one left; that is why
        // only the second half is measured.
        DSPHostRig rig = effectRig (rate, true);
        switchStagesOff (*rig.host);
        for (double frequency : { 20.0, 100.0, 1000.0, 5000.0, 10000.0, 14000.0, 16000.0 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << frequency << " Hz");
            const size_t length = size_t (rate * 0.5);
            std::vector<float> sine (length);
            for (size_t i = 0; i < length; ++i)
                sine[i] = float (0.5 * std::sin (2.0 * M_PI * frequency * double (i) / rate));
            rig.clearRecording();
            rig.run (sine, kBlock);
            // whole periods from the second half: the start-up and the previous tone have passed
            const size_t period = size_t (std::round (rate / frequency));
            // Rounds half the signal down to whole periods so that the phase at the window's edges
            // does not colour the level. At 44.1 kHz and 1 kHz the period is 44 samples, and half
            // of 22050 gives 250 periods or 11000 samples.
            const size_t count = std::max<size_t> (period, (length / 2 / period) * period);
            // Input and output are measured over the same window at the end. The output is late by
            // the latency, but over whole periods of a steady sine a shift does not change the
            // level.
            const double gain = rms (rig.recorded[0].data() + length - count, count) / rms (sine.data() + length - count, count);
            EXPECT_NEAR (20.0 * std::log10 (gain), 0.0, 0.05);
        }
    }
}

TEST (DSPHost, MasterOffCrossfadesToTheDelayedInputWhereTheGainsDoNotApply)
{
    for (bool hq : { false, true })
    {
        SCOPED_TRACE (testing::Message() << "HQ " << hq);
        DSPHostRig rig = effectRig (48000.0, hq);
        rig.host->setParameter (KYRPublicDSP::kInputGain, 6.0f);
        rig.host->setParameter (KYRPublicDSP::kOutputGain, -4.0f);
        const auto input = noise (48000, 0.3f, 5);
        // Nothing is cleared in this test, so output index i always pairs with input index i minus
        // this latency, through both switches.
        const uint32_t latency = rig.host->getReportedLatency();
        rig.run (std::vector<float> (input.begin(), input.begin() + 4 * kBlock), kBlock);

        rig.host->setParameter (KYRPublicDSP::kMasterOnOff, 0.0f);
        // The parameter is set between blocks, so the fade begins with the next sample recorded,
        // and all the offsets below count from here. 2400 samples are its 50 ms at 48 kHz.
        const size_t start = rig.recorded[0].size();
        rig.run (std::vector<float> (input.begin() + 4 * kBlock, input.begin() + 20 * kBlock), kBlock);
        // A reference, not a copy: it also sees what the later run appends once the master is back
        // on.
        const auto& out = rig.recorded[0];
        // after the 50 ms crossfade, exactly the delayed input; before its end, not yet
        for (size_t i = start + 2400; i < out.size(); ++i)
            ASSERT_NEAR (out[i], input[i - latency], 1e-7f) << i;
        // once the fade has ended (at the next block), bit for bit
        for (size_t i = start + 2400 + kBlock; i < out.size(); ++i)
            ASSERT_EQ (out[i], input[i - latency]) << i;
        // Samples 1000 to 1400 lie around the middle of the 2400-sample fade. The output must
        // still differ from the dry input there, otherwise an instant switch would pass the checks
        // above.
        double midDifference = 0.0;
        for (size_t i = start + 1000; i < start + 1400; ++i)
            midDifference = std::max (midDifference, double (std::abs (out[i] - input[i - latency])));
        EXPECT_GT (midDifference, 1e-3);

        // back on: the processed signal returns, with the gains
        rig.host->setParameter (KYRPublicDSP::kMasterOnOff, 1.0f);
        // Taken before the next run, because the output grows through the reference.
        const size_t back = out.size();
        rig.run (std::vector<float> (input.begin() + 20 * kBlock, input.begin() + 40 * kBlock), kBlock);
        double after = 0.0, dry = 0.0;
        // Skips 100 ms, so that the fade back in is over before the energies are compared.
        for (size_t i = back + 4800; i < out.size(); ++i)
        {
            after += double (out[i]) * out[i];
            dry += double (input[i - latency]) * input[i - latency];
        }
        // The two sums are energies, hence 10 rather than 20 times the logarithm. Either sign is
        // accepted, since the stages may raise or lower the level; the result only has to be
        // distinct from the dry signal.
        EXPECT_GT (std::abs (10.0 * std::log10 (after / dry)), 0.5); // +6 dB in, -4 dB out and the stages
    }
}

TEST (DSPHost, GainRampsTakeFiftyMillisecondsPerTwelveDecibels)
{
    struct Case
    {
        unsigned index;
        float db;
        // Expected ramp length at 48 kHz, in proportion to the size of the change whatever its
        // sign: 12 dB takes 2400 samples, so 3 dB takes 2400 * 3 / 12 = 600.
        unsigned samples;
    };
    for (const Case c : { Case { KYRPublicDSP::kOutputGain, 12.0f, 2400 }, Case { KYRPublicDSP::kOutputGain, 3.0f, 600 },
                          Case { KYRPublicDSP::kInputGain, 12.0f, 2400 }, Case { KYRPublicDSP::kInputGain, -3.0f, 600 } })
    {
        SCOPED_TRACE (testing::Message() << "parameter " << c.index << ", " << c.db << " dB");
        DSPHostRig rig = effectRig (48000.0, false);
        // With the stages off a constant level passes unchanged, so the output divided by 0.1 is
        // the gain itself at every sample.
        switchStagesOff (*rig.host);
        rig.runConstant (0.1f, 4800, kBlock); // past the graph's start-up ramps
        rig.host->setParameter (c.index, c.db);
        // the input gain acts before the graph's 4 samples of latency
        const size_t start = rig.recorded[0].size() + (c.index == KYRPublicDSP::kInputGain ? 4 : 0);
        // Long enough for the last check at three ramp lengths: for a 600-sample ramp 3424 samples
        // are run and index 1800 is read.
        rig.runConstant (0.1f, 4 * c.samples + 2 * kBlock, kBlock);
        const auto& out = rig.recorded[0];
        auto gainDb = [&] (size_t i) { return 20.0 * std::log10 (out[start + i] / 0.1); };
        // the eased ramp is half-way at half its length, and has arrived exactly at its end
        EXPECT_NEAR (gainDb (c.samples / 2 - 1), c.db / 2, 0.02);
        // The ease 3t^2 - 2t^3, applied in decibels, gives 0.84375 at t = 0.75; a 12 dB change
        // stands at 10.125 dB there, where a straight ramp would be at 9 dB. The half-way point
        // alone cannot tell the two apart.
        EXPECT_NEAR (gainDb (c.samples * 3 / 4 - 1), c.db * 0.84375, 0.02);
        EXPECT_NEAR (gainDb (c.samples - 1), c.db, 1e-4);
        // Well after the end the gain must still be at the target, so an overshoot or a ramp that
        // restarts shows up here.
        EXPECT_NEAR (gainDb (3 * c.samples), c.db, 1e-4);
    }
}

TEST (DSPHost, WowStereoPhaseIsZeroOnlyForMonoInAndOut)
{
    struct Case
    {
        unsigned inputs, outputs;
        float expected;
    };
    // Mono in with stereo out keeps the phase, so the host has to look at both channel counts and
    // not at the input alone.
    for (const Case c : { Case { 1, 1, 0.0f }, Case { 1, 2, 90.0f }, Case { 2, 2, 90.0f } })
    {
        DSPHostRig rig = effectRig (48000.0, false, c.inputs, c.outputs);
        rig.host->setParameter (KYRPublicDSP::kWowStereoPhase, 90.0f);
        EXPECT_EQ (rig.host->getParameterValue (KYRPublicDSP::kWowStereoPhase), c.expected) << c.inputs << " in " << c.outputs << " out";
        // The value is read again with no block processed in between, so the rule has to hold from
        // the moment the mode is set.
        rig.host->setParameter (KYRPublicDSP::kHQMode, 1.0f);
        EXPECT_EQ (rig.host->getParameterValue (KYRPublicDSP::kWowStereoPhase), c.expected) << "after the swap";
    }
}

TEST (DSPHost, EveryOutputSampleIsWrittenEveryBlock)
{
    // Prefilling with NaN makes a skipped sample visible: zeros or old audio left in the buffer
    // would look like valid output.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (double rate : kRates)
    {
        for (bool hq : { false, true })
        {
            for (unsigned inputs : { 1u, 2u })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, HQ " << hq << ", " << inputs << " in");
                DSPHostRig rig = effectRig (rate, hq, inputs, 2);
                const auto input = noise (kBlock, 0.5f, 3);
                // A failed assertion leaves only this lambda, so the reset and the second round
                // still run after a failure in the first.
                auto blocks = [&] (unsigned count) {
                    for (unsigned b = 0; b < count; ++b)
                    {
                        for (auto& channel : rig.outputs)
                            std::fill (channel.begin(), channel.end(), nan);
                        // Alternates full blocks with an odd, short length, which catches code
                        // that writes only whole vectors or relies on a constant size.
                        const unsigned n = b % 2 == 0 ? kBlock : 37;
                        rig.block (input.data(), n, false);
                        for (const auto& channel : rig.outputs)
                            for (unsigned i = 0; i < n; ++i)
                                ASSERT_TRUE (std::isfinite (channel[i])) << "block " << b << " sample " << i;
                    }
                };
                blocks (4);
                // The blocks right after a reset are checked separately from those right after
                // construction.
                rig.host->reset();
                blocks (4);
            }
        }
    }
}

TEST (DSPHost, BadCallsNeitherCrashNorTouchWhatTheyMustNot)
{
    DSPHostRig rig = effectRig (48000.0, false, 2, 2, 256);
    // The last parameter stands guard: neither of the two out-of-range writes below may reach it.
    const float before = rig.host->getParameterValue (KYRPublicDSP::kNumParameters - 1);
    rig.host->setParameter (62, 5.0f);
    rig.host->setParameter (1000, 5.0f);
    EXPECT_EQ (rig.host->getParameterValue (KYRPublicDSP::kNumParameters - 1), before);

    // As long as an output buffer, 256 * 4 + 64 = 1088 samples, so the 768-sample call below stays
    // within the test's own memory.
    const auto input = noise (rig.outputs[0].size(), 0.5f, 9);
    for (auto& channel : rig.outputs)
        std::fill (channel.begin(), channel.end(), 7.0f);
    // With zero samples nothing may be written, so the marker value 7 has to survive at the very
    // first position.
    rig.block (input.data(), 0, false);
    for (const auto& channel : rig.outputs)
        EXPECT_EQ (channel[0], 7.0f);

    // longer than the maximum: nothing read past the host input, the whole block zeroed
    const unsigned tooLong = 256 * 3;
    ASSERT_LE (tooLong, rig.outputs[0].size());
    // The rig copies only the 256 samples the host input can hold, yet still announces 768 to the
    // host, which therefore meets the excessive length itself.
    rig.block (input.data(), tooLong, false);
    for (const auto& channel : rig.outputs)
    {
        for (unsigned i = 0; i < tooLong; ++i)
            ASSERT_EQ (channel[i], 0.0f) << i;
        // The sample just past the block keeps its marker, so the zeroing stops exactly at the
        // requested length.
        EXPECT_EQ (channel[tooLong], 7.0f);
    }
    // and the next normal block is processed
    rig.block (input.data(), 256, false);
    EXPECT_NE (rig.outputs[0][100], 0.0f);
}

TEST (DSPHost, NonFiniteInputIsSilencedAndTheEffectCarriesOnWithoutAReset)
{
    for (bool hq : { false, true })
    {
        SCOPED_TRACE (testing::Message() << "HQ " << hq);
        const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
        DSPHostRig faulty = effectRig (48000.0, hq);
        // The second rig gets the same noise with a zero at each bad position. Equal output proves
        // that only the bad samples are replaced, and that the rest of their block and all later
        // state are untouched.
        DSPHostRig clean = effectRig (48000.0, hq);
        auto input = noise (20 * kBlock, 0.3f, 21);
        auto spoiled = input;
        for (unsigned k = 0; k < 3; ++k)
        {
            // All three values fall into the fourth block, at 1636, 1836 and 2036, so one block
            // has to cope with several bad samples.
            spoiled[3 * kBlock + 100 + 200 * k] = bad[k];
            input[3 * kBlock + 100 + 200 * k] = 0.0f;
        }
        faulty.run (spoiled, kBlock);
        clean.run (input, kBlock);
        for (unsigned c = 0; c < 2; ++c)
            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_EQ (faulty.recorded[c][i], clean.recorded[c][i]) << "channel " << c << " sample " << i;
    }
}

TEST (DSPHost, NoAllocationOnTheProcessingThreadAcrossParameterRoutingAndModeChanges)
{
    DSPHostRig rig = effectRig (48000.0, false);
    const auto input = noise (kBlock, 0.3f, 4);
    // One block runs before counting starts, so that allocations made only on the first block do
    // not count.
    rig.block (input.data(), kBlock, false);
    std::mt19937 rng (17);

    const auto before = AllocationCounter::threadNewCalls();
    for (int b = 0; b < 200; ++b)
    {
        if (b % 5 == 0)
        {
            const unsigned index = std::uniform_int_distribution<unsigned> (0, KYRPublicDSP::kNumParameters - 1) (rng);
            // A random draw must not touch HQ Mode: the mode is switched once, at block 100, and
            // the check at the end relies on it staying on.
            if (index != KYRPublicDSP::kHQMode)
                rig.host->setParameter (index, parameterRanges[index].minimum
                                                   + std::uniform_real_distribution<float> (0.0f, 1.0f) (rng)
                                                         * (parameterRanges[index].maximum - parameterRanges[index].minimum));
        }
        // True for blocks 10, 50, 90, 130 and 170, where b / 40 runs from 0 to 4: the opto
        // position goes 0, 1, 2, 3, 0 and the filter position 0, 1, 2, 0, 1. A random change falls
        // on these blocks too, but it comes first, so the routing set here wins.
        if (b % 40 == 10)
        {
            rig.host->setParameter (6, float (b / 40 % 2));  // tube/tape order
            rig.host->setParameter (14, float (b / 40 % 4)); // opto position
            rig.host->setParameter (23, float (b / 40 % 3)); // filter position
        }
        if (b == 100)
            rig.host->setParameter (KYRPublicDSP::kHQMode, 1.0f); // the HQ graph is ready
        // Recording is off because appending to the recording would itself allocate on this
        // thread.
        rig.block (input.data(), kBlock, false);
    }
    // Without this check the count could be zero simply because the swap never took place.
    EXPECT_TRUE (rig.host->isHQActive());
    // The count is read on the thread that ran the blocks and set the parameters, so both kinds of
    // call have to be free of allocation.
    EXPECT_EQ (AllocationCounter::threadNewCalls() - before, 0);
}

TEST (DSPHost, EveryRateFromEightTo768kHzProcessesInBothModes)
{
    // (768 kHz: the next test)
    for (double rate : { 8000.0, 9000.0, 10000.0, 11025.0, 22050.0 })
    {
        for (bool hq : { false, true })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, HQ " << hq);
            DSPHostRig rig = effectRig (rate, hq);
            // past the graph's 50 ms fade-in
            const auto input = noise (size_t (rate * 0.1), 0.3f, 3);
            rig.run (input, kBlock);
            const auto& out = rig.recorded[0];
            for (float y : out)
                ASSERT_TRUE (std::isfinite (y));
            // The last 30 of 100 ms, so the window opens at 70 ms, after the fade-in. A finite but
            // silent output would pass the loop above and fails here.
            const size_t tail = size_t (rate * 0.03);
            EXPECT_GT (rms (out.data() + out.size() - tail, tail), 0.01);
        }
    }
}

TEST (DSPHost, RatesOutsideEightTo768kHzAreRefusedAtOnce)
{
    // 7999 and 768001 sit just outside the range. NaN needs its own case because every ordered
    // comparison with it is false, so a test for "too low or too high" would let it through.
    for (double rate : { 0.0, std::nan (""), 1000.0, 7999.0, -48000.0, 768001.0 })
    {
        SCOPED_TRACE (rate);
        // The refusal has to come from the constructor, before any block is processed.
        EXPECT_THROW (KYRPublicDSP (hostConfig (rate), false), std::invalid_argument);
    }
}

TEST (DSPHost, HighRatesStayFiniteThroughTheEqualisersCrossfades)
{
    // the tape response's first crossfade ends 75 ms in: its ramp must not pass 1 there
    for (double rate : { 200000.0, 256000.0, 300000.0, 352800.0, 384000.0, 768000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        DSPHostRig rig = effectRig (rate, false);
        // 100 ms of signal, so the crossfade that ends at 75 ms is covered at each rate; at 768
        // kHz that is 76800 samples.
        rig.run (noise (size_t (rate * 0.1), 0.3f, 8), kBlock);
        const auto& out = rig.recorded[0];
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE (std::isfinite (out[i]) && std::isfinite (rig.recorded[1][i])) << i;
        // and not silenced on the way: past the graph's fade-in, no stretch of noise comes out as zeros
        size_t zeros = 0;
        for (size_t i = size_t (rate * 0.06); i < out.size(); ++i)
        {
            // Counts consecutive zeros and starts again at any other value: a lone zero is
            // possible in noise, 32 in a row mean the output was silenced.
            zeros = out[i] == 0.0f ? zeros + 1 : 0;
            ASSERT_LT (zeros, 32u) << i;
        }
    }
}

TEST (DSPHost, InputFarBeyondFullScaleIsBoundedAndTheEffectRecoversWithinHalfASecond)
{
    const double rate = 48000.0;
    const auto clean = noise (size_t (rate * 0.8), 0.3f, 13);
    const size_t burstStart = size_t (rate * 0.1), burstEnd = size_t (rate * 0.11);
    auto withBurst = [&] (float level) {
        auto x = clean;
        // The sign flips on every sample, so the burst has the highest frequency the rate can
        // carry and practically no constant offset.
        for (size_t i = burstStart; i < burstEnd; ++i)
            x[i] = i % 2 == 0 ? level : -level;
        return x;
    };
    // Each render starts from a fresh rig, so two results differ only through their input and can
    // be compared sample by sample.
    auto render = [&] (bool hq, const std::vector<float>& x) {
        DSPHostRig rig = effectRig (rate, hq);
        rig.run (x, kBlock);
        return rig.recorded[0];
    };
    for (bool hq : { false, true })
    {
        const auto reference = render (hq, clean);
        const auto atLimit = render (hq, withBurst (KYRPublicDSP::kInputLimit));
        // 3.4e38 is close to the largest float, so even a small gain would overflow to infinity;
        // 1e30 leaves room for a gain, but its square overflows.
        for (float level : { 3.4e38f, 1e30f })
        {
            SCOPED_TRACE (testing::Message() << "HQ " << hq << ", burst at " << level);
            const auto out = render (hq, withBurst (level));
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ (out[i], atLimit[i]) << "handled as a burst at the limit, sample " << i;
            // half a second after the burst the effect sounds as if it had never happened
            const size_t from = burstEnd + size_t (rate * 0.5);
            // The remaining part, about 190 ms, is compared with a render that never had the
            // burst. The bound of 0.003 is roughly -50 dB relative to full scale.
            double difference = 0.0;
            for (size_t i = from; i < out.size(); ++i)
                difference = std::max (difference, double (std::abs (out[i] - reference[i])));
            EXPECT_LT (difference, 0.003);
        }
    }
}

namespace
{
// Passes its input through until a sample reaches the trigger level; from then on its state, and so its
// output, is NaN until it is reset.
class FaultingGraph : public KYRAbstractDSP
{
public:
    // The test's noise at 0.3 is meant to stay below this level, so only the one planted sample
    // trips the graph.
    static constexpr float kTrigger = 1.0f;

    FaultingGraph (const HostConfig& config, unsigned factor, std::shared_ptr<int> resets)
        : KYRAbstractDSP (config, factor, parameterRanges.data(), numParameterRanges, 0, 1, nullptr, nullptr), mResets (std::move (resets))
    {
        // No delay of its own: the output is the input plus the state, sample for sample.
        setLatency (0);
    }

    // The channels are processed one after the other with one shared state. Once channel 0 trips,
    // its samples before the trigger are still finite, but the whole block of channel 1 is already
    // NaN.
    void process (const KYRAudioBuffer<float>& in, KYRAudioBuffer<float>& out, const KYRAudioBuffer<float>*, unsigned n) override
    {
        for (unsigned c = 0; c < out.getNumChannels(); ++c)
        {
            const float* x = in.getReadPointer (std::min (c, in.getNumChannels() - 1));
            float* y = out.getWritePointer (c);
            for (unsigned i = 0; i < n; ++i)
            {
                if (std::abs (x[i]) >= kTrigger)
                    mState = std::numeric_limits<float>::quiet_NaN();
                // Adding the state makes the fault permanent: NaN plus any number is NaN, so
                // harmless input does not bring the output back.
                y[i] = x[i] + mState;
            }
        }
    }

    // The only place where the state becomes finite again, so the signal can return only if the
    // host calls this.
    void reset() override
    {
        KYRAbstractDSP::reset();
        mState = 0.0f;
        ++*mResets;
    }

private:
    float mState = 0.0f;
    // Shared with the test, so the count outlives any graph and covers every graph the factory
    // builds.
    std::shared_ptr<int> mResets;
};
} // namespace

TEST (DSPHost, AGraphLeftInANonFiniteStateIsSilencedAndResetBeforeTheNextBlock)
{
    for (bool hq : { false, true })
    {
        SCOPED_TRACE (testing::Message() << "HQ " << hq);
        auto resets = std::make_shared<int> (0);
        DSPHostRig rig (std::make_unique<KYRPublicDSP> (
            hostConfig (48000.0), hq, [resets] (const KYRAbstractDSP::HostConfig& config, unsigned factor) -> std::shared_ptr<KYRAbstractDSP> {
                return std::make_shared<FaultingGraph> (config, factor, resets);
            }));
        auto input = noise (12 * kBlock, 0.3f, 17);
        // Sample 2148, in the fifth block.
        input[4 * kBlock + 100] = 5.0f; // within the input bound: the graph itself goes wrong
        // Read after construction, so resets made while the host is being set up are left out.
        const int resetsBefore = *resets;
        rig.run (input, kBlock);

        const auto& out = rig.recorded[0];
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE (std::isfinite (out[i]) && std::isfinite (rig.recorded[1][i])) << i;
        // Exactly one: none would leave the graph stuck on NaN, and more would mean that healthy
        // blocks also trigger a reset.
        EXPECT_EQ (*resets - resetsBefore, 1);
        // the faulty block is the only one lost: the next ones carry the signal again
        EXPECT_GT (rms (out.data() + 6 * kBlock, 6 * kBlock), 0.1);
    }
}

TEST (DSPHost, OutputDoesNotDependOnTheHostBlockSize)
{
    // the same signal from a fresh DSP host at the default settings: its first blocks take up every
    // parameter, start the equalisers' responses and fade the routing in
    const double rate = 48000.0;
    // 14400 samples do not divide evenly by 17, 512 or 4096, so those runs also end with a shorter
    // block: 1, 64 and 2112 samples.
    const auto input = noise (size_t (rate * 0.3), 0.3f, 5);
    for (bool hq : { false, true })
    {
        auto render = [&] (unsigned block) {
            // The maximum is 4096 in every render, including those with tiny blocks, so the block
            // length passed to the host is the only thing that varies.
            DSPHostRig rig = effectRig (rate, hq, 2, 2, 4096);
            rig.run (input, block);
            return rig.recorded;
        };
        const auto reference = render (512);
        // One sample at a time is the extreme for state carried between blocks, 17 avoids round
        // vector lengths, and 4096 fills the host's maximum.
        for (unsigned block : { 1u, 17u, 4096u })
        {
            SCOPED_TRACE (testing::Message() << "HQ " << hq << ", blocks of " << block);
            const auto out = render (block);
            double worst = 0.0;
            for (unsigned c = 0; c < 2; ++c)
                for (size_t i = 0; i < input.size(); ++i)
                    worst = std::max (worst, double (std::abs (out[c][i] - reference[c][i])));
            // measured: at most 1.2e-6 (-118 dB), rounding of vector passes over other lengths
            EXPECT_LT (worst, 1e-5);
        }
    }
}
