/*
 * Checks a tilt curve builder and a block-based FIR equaliser whose response is given in dB. A
 * typical equaliser test calls setup(), hands over a response, sends noise, a sine or an impulse
 * through runEq() and compares the output with a known gain, delay or set of taps. A response set
 * before the first block applies at once; a later one is faded in over 75 ms unless reset() or a
 * smoothing time of 0 cuts that short. The order of setResponse(), reset() and processing
 * therefore decides what a test measures. The last two tests check that spreading a rebuild over
 * the audio leaves taps and output the same within rounding.
 */
#include "dsp/KYRFAMEQ.h"
#include "dsp/KYRTiltResponse.h"
#include "tests/dsp/ReferenceFir.h"
#include "tests/dsp/TestNoise.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------------
// Tilt response

TEST (TiltResponse, SixDbTiltBetween20HzAnd20kHz)
{
    const double freqs[] = { 20.0, 1000.0, 20000.0 };
    struct Case
    {
        double tilt;
        int mode;
        double expectedGain;
    };
    // The mode changes the returned gain and not the curve. Mode 3 negates the value at 20 kHz
    // (9.677 gives -9.677), mode 1 negates the tilt and mode 2 returns 0. These modes are run
    // without a reference or a work buffer.
    const Case cases[] = { { 6.0, 3, -9.677 }, { 6.0, 1, -6.0 }, { 6.0, 2, 0.0 }, { -6.0, 3, 9.677 },
                           { -6.0, 1, 6.0 } };
    for (const auto& c : cases)
    {
        double out[3];
        const double gain = buildTiltResponse (freqs, c.tilt, 20.0, 20000.0, c.mode, nullptr, nullptr, out, 3);
        // A negative tilt must mirror the curve about 0 dB, so one set of magnitudes serves both
        // signs.
        const double sign = c.tilt > 0 ? 1.0 : -1.0;
        EXPECT_NEAR (out[0], sign * 2.875, 0.0005) << c.tilt;
        EXPECT_NEAR (out[1], sign * 6.798, 0.0005) << c.tilt;
        EXPECT_NEAR (out[2], sign * 9.677, 0.0005) << c.tilt;
        EXPECT_NEAR (gain, c.expectedGain, 0.0005) << "tilt " << c.tilt << " mode " << c.mode;
    }
}

TEST (TiltResponse, ZeroTiltIsFlatAndTheFarEndsApproach0And2xTilt)
{
    std::vector<double> freqs;
    for (double f = 1.0; f < 1e6; f *= 3.0)
        freqs.push_back (f);
    // Filled with 99 so that an entry the builder leaves unwritten fails the check for 0.
    std::vector<double> out (freqs.size(), 99.0);
    const double gain = buildTiltResponse (freqs.data(), 0.0, 20.0, 20000.0, 3, nullptr, nullptr, out.data(),
                                           unsigned (freqs.size()));
    for (double v : out)
        EXPECT_EQ (v, 0.0);
    EXPECT_EQ (gain, 0.0);

    // corners 100 Hz and 1 kHz, +10 dB tilt (beyond the 12 dB depth): 0 dB far below, +20 dB far above
    const double far[] = { 0.5, 200.0, 5e6 };
    double v[3];
    buildTiltResponse (far, 10.0, 100.0, 1000.0, 2, nullptr, nullptr, v, 3);
    EXPECT_NEAR (v[0], 0.0, 0.3);
    EXPECT_GT (v[1], v[0]);
    EXPECT_NEAR (v[2], 20.0, 0.3);
    // a high corner below twice the low one is moved up to it
    double a[3], b[3];
    // 150 Hz is below 2 x 100 Hz and must act as 200 Hz. Both calls then compute with the same
    // numbers, which is why exact equality can be asked for.
    buildTiltResponse (far, 4.0, 100.0, 150.0, 2, nullptr, nullptr, a, 3);
    buildTiltResponse (far, 4.0, 100.0, 200.0, 2, nullptr, nullptr, b, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (a[i], b[i]);
}

// In mode 0 the returned gain offsets the curve so that the summed power of the reference spectrum
// stays the same. The reference falls with frequency, so the right gain depends on this weighting
// and not on the curve alone.
TEST (TiltResponse, ModeZeroKeepsTheReferenceLevel)
{
    const unsigned n = 200;
    std::vector<double> freqs (n), reference (n), work (n), out (n);
    for (unsigned i = 0; i < n; ++i)
    {
        // Evenly spaced in log frequency, from 20 Hz at i = 0 to 20 x 1000 = 20000 Hz at i = 199.
        freqs[i] = 20.0 * std::pow (1000.0, i / double (n - 1));
        reference[i] = 1.0 / std::sqrt (1.0 + freqs[i] / 500.0); // more level in the lows
    }
    const double gain = buildTiltResponse (freqs.data(), 4.0, 20.0, 20000.0, 0, reference.data(), work.data(),
                                           out.data(), n);
    double before = 0.0, after = 0.0;
    for (unsigned i = 0; i < n; ++i)
    {
        const double g = std::pow (10.0, (out[i] + gain) / 20.0);
        before += reference[i] * reference[i];
        after += reference[i] * g * reference[i] * g;
    }
    // A positive tilt lifts the curve above 0 dB over this range, so keeping the level takes a
    // cut.
    EXPECT_LT (gain, 0.0);
    EXPECT_NEAR (after / before, 1.0, 1e-12);
}

// ---------------------------------------------------------------------------------------------------
// Equaliser

namespace
{
// Result of a run: out holds one joined signal per channel, without block boundaries.
struct Run
{
    std::vector<std::vector<float>> out;
    std::vector<bool> changed; // per block: processFloatBuffer's result
};

// Feeds a (per channel identical) signal through eq in blocks; before every block calls beforeBlock(pos).
template <typename Fn>
Run runEq (KYRFAMEQ<float, double>& eq, const std::vector<float>& x, unsigned numChannels, unsigned block,
           Fn&& beforeBlock)
{
    KYRAudioBuffer<float> buffer (numChannels, block);
    Run r;
    r.out.assign (numChannels, {});
    for (size_t pos = 0; pos < x.size(); pos += block)
    {
        // The last block may be short: 1000 samples in blocks of 128 end with one of 104.
        const unsigned n = unsigned (std::min<size_t> (block, x.size() - pos));
        // Comes before the block is processed, so a response set in the callback can take effect
        // from sample pos on.
        beforeBlock (pos);
        // Channel c carries x times c + 1, so channel 1 is twice channel 0 and swapped channels or
        // shared filter state would show.
        for (unsigned c = 0; c < numChannels; ++c)
            for (unsigned j = 0; j < n; ++j)
                buffer.getWritePointer (c)[j] = x[pos + j] * float (c + 1);
        r.changed.push_back (eq.processFloatBuffer (buffer, n));
        for (unsigned c = 0; c < numChannels; ++c)
            r.out[c].insert (r.out[c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
    }
    return r;
}

Run runEq (KYRFAMEQ<float, double>& eq, const std::vector<float>& x, unsigned numChannels, unsigned block)
{
    return runEq (eq, x, numChannels, block, [] (size_t) {});
}

std::vector<double> flat (unsigned bins, double db)
{
    return std::vector<double> (bins, db);
}

// Level in dB of a sine of frequency f through the equaliser once it has settled.
double sineGainDb (KYRFAMEQ<float, double>& eq, double fs, double f)
{
    // reset() takes the newest taps at once and clears old input, which keeps a crossfade out of
    // the measurement.
    eq.reset();
    std::vector<float> x (48000);
    for (size_t t = 0; t < x.size(); ++t)
        x[t] = float (std::sin (2.0 * std::numbers::pi * f * double (t) / fs));
    const auto r = runEq (eq, x, 1, 512);
    double in = 0.0, out = 0.0;
    // Uses the second half, when the filter history is full of the sine. At the frequencies tested
    // these 24000 samples hold whole periods, 50 of them at 100 Hz, so the filter's delay does not
    // disturb the ratio of the powers.
    for (size_t t = 24000; t < x.size(); ++t)
    {
        in += double (x[t]) * x[t];
        out += double (r.out[0][t]) * r.out[0][t];
    }
    return 10.0 * std::log10 (out / in);
}
} // namespace

// The output must equal the input bit for bit, hence ASSERT_EQ, and false tells the caller that
// the buffer was left unchanged. One bin is slightly off zero to show that the test for flatness
// has a threshold.
TEST (Equaliser, FlatResponseInMinimumPhaseLeavesAudioUnchangedAndReportsFalse)
{
    for (unsigned fft : { 128u, 256u, 1024u, 8192u })
    {
        KYRFAMEQ<float, double> eq;
        eq.setup (256, 48000.0, 2, fft, false, 3.0);
        auto response = flat (eq.getNumBins(), 0.0);
        response[3] = 5e-7; // below the 1e-6 dB threshold: still the identity
        eq.setResponse (response.data());
        const auto x = uniformNoise<float> (3000, 1);
        const auto r = runEq (eq, x, 2, 200);
        for (size_t t = 0; t < x.size(); ++t)
        {
            ASSERT_EQ (r.out[0][t], x[t]) << "fft " << fft << " sample " << t;
            ASSERT_EQ (r.out[1][t], 2.0f * x[t]);
        }
        for (bool changed : r.changed)
            EXPECT_FALSE (changed) << fft;
    }
}

// No response is set, because the equaliser is already flat after setup(). Linear phase still
// costs half the FFT size in delay, 128 samples for 256 and 1024 for 2048, so the samples do
// change and the result is true.
TEST (Equaliser, FlatResponseInLinearPhaseDelaysByNumBinsAndReportsTrue)
{
    for (unsigned fft : { 256u, 2048u })
    {
        KYRFAMEQ<float, double> eq;
        eq.setup (300, 48000.0, 1, fft, true, 3.0);
        const auto x = uniformNoise<float> (6000, 2);
        const auto r = runEq (eq, x, 1, 300);
        const unsigned delay = eq.getNumBins();
        for (size_t t = 0; t < x.size(); ++t)
            ASSERT_NEAR (r.out[0][t], t < delay ? 0.0f : x[t - delay], 1e-6f) << "fft " << fft << " sample " << t;
        for (bool changed : r.changed)
            EXPECT_TRUE (changed);
    }
}

TEST (Equaliser, ResponseShapesTheSpectrum)
{
    const double fs = 48000.0;
    for (bool linear : { false, true })
    {
        SCOPED_TRACE (linear ? "linear phase" : "minimum phase");
        KYRFAMEQ<float, double> eq;
        eq.setup (512, fs, 1, 4096, linear, 3.0);
        std::vector<double> binFreqs (eq.getNumBins()), response (eq.getNumBins());
        eq.getBinFrequencies (binFreqs.data());
        EXPECT_EQ (binFreqs[1], fs / 4096.0);
        // Bin 0 lies at 0 Hz, and the floor of 1 Hz keeps log2 finite there. The bell falls from 8
        // dB to 8 / e = 2.9 dB half an octave away and to 0.15 dB a full octave away, which leaves
        // 100 Hz and 12 kHz at practically 0 dB.
        for (unsigned k = 0; k < eq.getNumBins(); ++k) // +8 dB bell an octave wide around 2 kHz
            response[k] = 8.0 * std::exp (-std::pow (std::log2 (std::max (binFreqs[k], 1.0) / 2000.0), 2) * 4.0);
        eq.setResponse (response.data());
        EXPECT_NEAR (sineGainDb (eq, fs, 2000.0), 8.0, 0.2);
        EXPECT_NEAR (sineGainDb (eq, fs, 100.0), 0.0, 0.2);
        EXPECT_NEAR (sineGainDb (eq, fs, 12000.0), 0.0, 0.2);
    }
}

TEST (Equaliser, PerFrequencyResponseIsInterpolatedInLogFrequency)
{
    const double fs = 48000.0;
    KYRFAMEQ<float, double> eq;
    eq.setup (512, fs, 1, 8192, false, 3.0);
    // 1000 Hz lies midway between 100 and 10000 Hz on a log scale, so it gets (0 + 12) / 2 = 6 dB;
    // interpolation in plain Hz would give about 1.1 dB. The last point is beyond half the sample
    // rate, and the call writes the limited value back into the caller's array.
    std::vector<double> freqs { 10.0, 100.0, 10000.0, 40000.0 }, db { 0.0, 0.0, 12.0, 12.0 };
    eq.setResponse (freqs.data(), db.data(), 4);
    EXPECT_EQ (freqs[3], fs / 2.0); // clipped in place
    EXPECT_NEAR (sineGainDb (eq, fs, 1000.0), 6.0, 0.2);
    EXPECT_NEAR (sineGainDb (eq, fs, 50.0), 0.0, 0.2);
    EXPECT_NEAR (sineGainDb (eq, fs, 15000.0), 12.0, 0.2);

    // a single point sets every bin
    double one[] = { 3000.0 }, oneDb[] = { 6.0 };
    eq.setResponse (one, oneDb, 1);
    // Audio has already run, so the new response would otherwise be faded in; reset() goes
    // straight to its taps.
    eq.reset();
    const auto x = uniformNoise<float> (2000, 3);
    const auto r = runEq (eq, x, 1, 256);
    // 6 dB is a factor of 10^(6/20) = 1.9952623. The same gain in every bin comes down to one tap,
    // so input and output can be compared sample by sample.
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR (r.out[0][t], 1.9952623f * x[t], 2e-5f) << t;
}

// Before the first block there is no earlier output to fade from, so the gain must be 2 from
// sample 0 on. The 1024 samples are fewer than the 3600 of a switch, so a crossfade would show up
// in the comparison.
TEST (Equaliser, FirstProcessAfterSetupAppliesTheResponseWithoutCrossfade)
{
    KYRFAMEQ<float, double> eq;
    eq.setup (128, 48000.0, 1, 1024, false, 3.0);
    const auto response = flat (eq.getNumBins(), 20.0 * std::log10 (2.0));
    eq.setResponse (response.data());
    const auto x = uniformNoise<float> (1024, 4);
    const auto r = runEq (eq, x, 1, 128);
    EXPECT_FALSE (eq.isSwitching());
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR (r.out[0][t], 2.0f * x[t], 1e-5f) << t;
}

TEST (Equaliser, SwitchLasts75MsAndCrossfadesThePowers)
{
    const double fs = 48000.0;
    for (bool linear : { false, true })
    {
        SCOPED_TRACE (linear ? "linear phase" : "minimum phase");
        KYRFAMEQ<float, double> eq;
        eq.setup (100, fs, 1, 1024, linear, 3.0);
        const auto x = uniformNoise<float> (8000, 5);
        std::vector<bool> switching;
        const auto gain2 = flat (eq.getNumBins(), 20.0 * std::log10 (2.0));
        const auto r = runEq (eq, x, 1, 100, [&] (size_t pos) {
            if (pos == 1000)
                eq.setResponse (gain2.data());
            // Recorded before the block runs, so each entry tells the state at the start of its
            // block.
            switching.push_back (eq.isSwitching());
        });
        // 3600 samples of ramp (75 ms), plus numBins in linear-phase mode, counted in whole blocks
        const size_t tail = linear ? eq.getNumBins() : 0;
        for (size_t b = 0; b < switching.size(); ++b)
        {
            const size_t pos = b * 100;
            // In minimum phase this asks for true from 1100 to 4500, and the check below asks for
            // false from 4800 on. The blocks between are left open, as the switch can end inside a
            // block. Linear phase moves both limits by 512.
            if (pos > 1000 && pos <= 1000 + 3500 + tail)
            {
                EXPECT_TRUE (switching[b]) << pos;
            }
            if (pos < 1000 || pos >= 1000 + 3700 + tail + 100)
            {
                EXPECT_FALSE (switching[b]) << pos;
            }
        }
        // the gain moves monotonically from 1 to 2 (one tap, so the output is the input times the gain)
        const size_t delay = linear ? eq.getNumBins() : 0;
        double previous = 1.0;
        for (size_t t = 1000 + delay; t < x.size(); ++t)
        {
            // With inputs near zero the quotient below would be mostly rounding error.
            if (std::abs (x[t - delay]) < 0.05f)
                continue;
            const double g = r.out[0][t] / x[t - delay];
            ASSERT_GE (g, previous - 1e-4) << t;
            ASSERT_LE (g, 2.0 + 1e-4) << t;
            previous = g;
        }
        EXPECT_NEAR (previous, 2.0, 1e-4);
        // halfway through the ramp the two powers are mixed half and half
        const size_t mid = 1000 + 1800 + delay;
        // The two weights are one half each and add up to one in amplitude: 0.5 x 1 + 0.5 x 2 =
        // 1.5.
        EXPECT_NEAR (r.out[0][mid] / x[mid - delay], 1.5, 0.01);
    }
}

TEST (Equaliser, OnlyTheLastOfThreeResponsesDuringASwitchIsApplied)
{
    KYRFAMEQ<float, double> eq;
    eq.setup (100, 48000.0, 1, 512, false, 3.0);
    const auto x = uniformNoise<float> (12000, 6);
    const auto gain2 = flat (eq.getNumBins(), 20.0 * std::log10 (2.0));
    const auto gainHalf = flat (eq.getNumBins(), 20.0 * std::log10 (0.5));
    // As factors, the four responses are 2, 0.5, 0.25 and 4. If either of the two cuts were
    // applied, the output gain would drop below 1 and fail the check after the run.
    const auto gain3 = flat (eq.getNumBins(), 20.0 * std::log10 (0.25));
    const auto gain4 = flat (eq.getNumBins(), 20.0 * std::log10 (4.0));
    const auto r = runEq (eq, x, 1, 100, [&] (size_t pos) {
        if (pos == 500)
            eq.setResponse (gain2.data()); // starts a switch to 2
        if (pos == 1000)
        {
            // The first switch lasts 3600 samples from 500, so at 1000 it is still under way and
            // the new responses have to wait. A failing ASSERT leaves just the lambda, which must
            // return void for it to compile.
            ASSERT_TRUE (eq.isSwitching());
            eq.setResponse (gainHalf.data());
            eq.setResponse (gain3.data());
            eq.setResponse (gain4.data());
            EXPECT_TRUE (eq.isResponsePending());
        }
    });
    // up to the end of the first switch the gain goes 1 -> 2; then 2 -> 4 directly: never below 1
    for (size_t t = 500; t < x.size(); ++t)
    {
        if (std::abs (x[t]) < 0.05f)
            continue;
        const double g = r.out[0][t] / x[t];
        ASSERT_GE (g, 1.0 - 1e-4) << t;
        ASSERT_LE (g, 4.0 + 1e-4) << t;
    }
    // Two switches back to back end near 500 + 2 x 3600 = 7700, well within the 12000 samples.
    EXPECT_NEAR (r.out[0].back() / x.back(), 4.0, 1e-4);
    EXPECT_FALSE (eq.isResponsePending());
}

TEST (Equaliser, ZeroSmoothingTimeCompletesASwitchWithinItsBlock)
{
    KYRFAMEQ<float, double> eq;
    eq.setup (256, 48000.0, 2, 2048, false, 3.0);
    const auto x = uniformNoise<float> (2048, 7);
    // Audio has to run first: a response set before the first block applies without a switch and
    // would prove nothing about the smoothing time.
    runEq (eq, x, 2, 256);
    eq.setSmoothingTimeMs (0.0);
    const auto gain2 = flat (eq.getNumBins(), 20.0 * std::log10 (2.0));
    eq.setResponse (gain2.data());
    const auto r = runEq (eq, x, 2, 256);
    EXPECT_FALSE (eq.isSwitching());
    // Channel 1 carries twice x and the gain is 2, hence 4 x from the very first sample.
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR (r.out[1][t], 4.0f * x[t], 2e-5f) << t;
}

TEST (Equaliser, ResetTakesReadyTapsAtOnceAndForgetsThePast)
{
    KYRFAMEQ<float, double> eq;
    eq.setup (128, 48000.0, 1, 1024, false, 3.0);
    // Fills the filter history with noise that reset() has to clear; a remainder of it would add
    // to the impulse response read out below.
    runEq (eq, uniformNoise<float> (1000, 8), 1, 128);
    // a response with a long low-frequency tail, so that past input would ring on
    std::vector<double> bins (eq.getNumBins(), 0.0);
    // Bins 0 to 5 reach up to 5 x 46.875 = 234 Hz, a band narrow enough to need a long tail.
    for (unsigned k = 0; k < 6; ++k)
        bins[k] = 12.0;
    eq.setResponse (bins.data());
    eq.reset();
    EXPECT_FALSE (eq.isSwitching());
    std::vector<float> x (1024, 0.0f);
    x[0] = 1.0f;
    const auto r = runEq (eq, x, 1, 128);
    const auto* taps = eq.getImpulse()->mTaps.data;
    // A unit impulse reads out one tap per sample without delay in minimum phase, here over the
    // full 1024 taps.
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR (r.out[0][t], taps[t], 1e-6f) << t;
}

// Floats near 0.1 are about 7.5e-9 apart, so steps of 1e-10 would be lost in a round trip through
// float. Exact equality therefore shows that a flat equaliser leaves the doubles alone instead of
// converting them and copying them back.
TEST (Equaliser, DoubleBufferIsUntouchedWhenFlatAndFilteredOtherwise)
{
    KYRFAMEQ<float, double> eq;
    eq.setup (64, 48000.0, 1, 256, false, 3.0);
    KYRAudioBuffer<double> buffer (1, 64);
    for (unsigned j = 0; j < 64; ++j)
        buffer.getWritePointer (0)[j] = 0.1 + j * 1e-10; // not representable in float
    eq.processDoubleBuffer (buffer, 64);
    for (unsigned j = 0; j < 64; ++j)
        ASSERT_EQ (buffer.getReadPointer (0)[j], 0.1 + j * 1e-10);

    eq.setSmoothingTimeMs (0.0);
    const auto gain2 = flat (eq.getNumBins(), 20.0 * std::log10 (2.0));
    eq.setResponse (gain2.data());
    eq.processDoubleBuffer (buffer, 64);
    // The doubled steps add at most 2 x 63 x 1e-10 = 1.3e-8, far below the tolerance, so one
    // expected value serves the whole block.
    for (unsigned j = 0; j < 64; ++j)
        ASSERT_NEAR (buffer.getReadPointer (0)[j], 0.2, 1e-6);
}

TEST (Equaliser, ProcessingAndSettingResponsesAllocateNothing)
{
    for (unsigned fft : { 256u, 4096u })
    {
        for (bool linear : { false, true })
        {
            KYRFAMEQ<float, double> eq;
            eq.setup (512, 48000.0, 2, fft, linear, 3.0);
            KYRAudioBuffer<float> buffer (2, 512);
            KYRAudioBuffer<double> doubles (2, 512);
            const auto x = uniformNoise<float> (512, 9);
            std::vector<double> response (eq.getNumBins());
            double freqs[] = { 100.0, 1000.0 }, db[] = { 3.0, -3.0 };
            // Counting starts after setup() and after the test's own buffers exist, so allocating
            // during preparation is allowed.
            const auto before = AllocationCounter::newCalls();
            for (int b = 0; b < 40; ++b)
            {
                // The factor b % 3 is 0 at b = 0 and b = 21, where this response is handed over,
                // so flat curves are among those tried.
                for (unsigned k = 0; k < eq.getNumBins(); ++k)
                    response[k] = (b % 3) * std::sin (k * 0.01);
                if (b % 7 == 0)
                    eq.setResponse (response.data());
                // The calls at b = 7 and b = 11 are four blocks apart, about 2400 samples over
                // both buffers and less than the 3600 of a switch. Responses thus also arrive
                // while an earlier one is still being brought in.
                if (b % 11 == 0)
                    eq.setResponse (freqs, db, 2);
                for (unsigned c = 0; c < 2; ++c)
                    std::copy (x.begin(), x.end(), buffer.getWritePointer (c));
                // The length falls from 512 to 473 over the loop, so the block boundaries keep
                // shifting.
                eq.processFloatBuffer (buffer, 512 - b);
                eq.processDoubleBuffer (doubles, 100);
                if (b == 20)
                    eq.reset();
            }
            EXPECT_EQ (AllocationCounter::newCalls(), before) << "fft " << fft << " linear " << linear;
        }
    }
}

// Once a response has been switched in, the equaliser's impulse response is the response's
// minimum-phase (or centred zero-phase) FIR times a Kaiser window with beta = windowScale x 61440 /
// fftSize, halved for linear phase: one-sided for minimum phase, symmetric for linear phase.
TEST (Equaliser, ImpulseResponseIsTheDesignTimesTheScaledKaiserWindow)
{
    struct Case
    {
        unsigned fft;
        bool linear;
        double windowScale;
        double beta;
    };
    // The last column follows the formula: 0.05 x 61440 / 256 = 12, and 0.375 x 61440 / 1024 =
    // 22.5, halved to 11.25 for linear phase.
    const Case cases[] = {
        { 256, false, 0.05, 12.0 }, { 512, false, 0.1, 12.0 }, { 512, true, 0.1, 6.0 },
        { 1024, false, 0.375, 22.5 }, { 1024, true, 0.375, 11.25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("fft " + std::to_string (c.fft) + (c.linear ? " linear" : " minimum") + " phase");
        KYRFAMEQ<float, double> eq;
        eq.setup (256, 48000.0, 1, c.fft, c.linear, c.windowScale);
        const unsigned bins = c.fft / 2;
        ASSERT_EQ (eq.getNumBins(), bins);
        std::vector<double> response (bins);
        // An uneven curve with a term in k squared spreads energy over many taps, so a wrong
        // window shape would show. The product starts with a double, so k * k is not computed in
        // unsigned arithmetic.
        for (unsigned k = 0; k < bins; ++k)
            response[k] = 6.0 * std::sin (0.37 * k) + 4.0 * std::cos (0.011 * k * k) - 2.0;
        eq.setResponse (response.data());

        // long enough for any switch to finish, then an impulse
        runEq (eq, std::vector<float> (48000, 0.0f), 1, 256);
        // The extra 256 samples are there to show that nothing follows the last tap.
        std::vector<float> impulse (c.fft + 256, 0.0f);
        impulse[0] = 1.0f;
        const auto y = runEq (eq, impulse, 1, 256).out[0];

        const auto design = c.linear ? reference::linearPhase (response, c.fft) : reference::minimumPhase (response, c.fft);
        // The one-sided window starts at its maximum, which suits minimum phase, where the energy
        // gathers in the first taps.
        const auto window = reference::kaiser (c.fft, c.beta, ! c.linear);
        double peak = 0.0;
        for (double t : design)
            peak = std::max (peak, std::fabs (t));
        // The tolerance scales with the largest tap because the rounding error of float grows with
        // the values.
        for (unsigned k = 0; k < c.fft; ++k)
            ASSERT_NEAR (y[k], design[k] * window[k], 2e-6 * peak) << "tap " << k;
        for (unsigned k = c.fft; k < y.size(); ++k)
            ASSERT_NEAR (y[k], 0.0f, 2e-6 * peak) << "after the taps, " << k;
    }
}

// I0(x) grows roughly like e^x, and a double ends near e^709. The betas here are 2880, 1440 and
// 720, halved for linear phase, so in five of the six cases a plain quotient of two I0 values
// would be infinity over infinity, which is NaN.
TEST (Equaliser, SmallFftSizesWithLargeWindowBetasGiveFiniteTaps)
{
    // windowScale 3 at 64 taps asks for beta 2880, far beyond the range of I0 in double
    for (unsigned fft : { 64u, 128u, 256u })
        for (bool linear : { false, true })
        {
            KYRFAMEQ<float, double> eq;
            eq.setup (64, 48000.0, 1, fft, linear, 3.0);
            std::vector<double> response (eq.getNumBins());
            for (unsigned k = 0; k < eq.getNumBins(); ++k)
                response[k] = 6.0 * std::cos (0.2 * k);
            eq.setResponse (response.data());
            const auto* taps = eq.getImpulse()->mTaps.data;
            double energy = 0.0;
            for (unsigned k = 0; k < fft; ++k)
            {
                ASSERT_TRUE (std::isfinite (taps[k])) << "fft " << fft << " linear " << linear << " tap " << k;
                energy += double (taps[k]) * taps[k];
            }
            // Taps that are all zero would pass the check for finite values; the energy floor
            // rejects them.
            EXPECT_GT (energy, 0.1) << "fft " << fft << " linear " << linear;
            const auto r = runEq (eq, uniformNoise<float> (640, 10), 1, 64);
            for (float y : r.out[0])
                ASSERT_TRUE (std::isfinite (y));
        }
}

TEST (Equaliser, ASpreadRebuildCrossfadesFromTheSameSampleWhateverTheBlockSize)
{
    // After a reset a response arrives with the first block; its rebuild runs in slices over the audio
    // and the crossfade follows. Where the slices and the crossfade fall must not depend on the blocks.
    constexpr unsigned channels = 2, fft = 8192;
    const auto x = uniformNoise<float> (24000, 5, 0.5f);
    std::vector<double> response (fft / 2);
    for (unsigned k = 0; k < response.size(); ++k)
        response[k] = 6.0 * std::sin (0.002 * k);

    // Renders the same input through a new equaliser, so the block length is the one thing that
    // differs between calls. Both channels get the same samples and channel 1 is returned.
    auto render = [&] (unsigned block) {
        KYRFAMEQ<float, double> eq;
        eq.setup (4096, 48000.0, channels, fft, false, 3.0);
        // reset() has to come before setResponse(): in the other order it would take the new taps
        // at once and leave no spread rebuild to observe.
        eq.reset();
        eq.setResponse (response.data());
        std::vector<float> out (x.size());
        KYRAudioBuffer<float> buffer (channels, 4096);
        for (size_t start = 0; start < x.size(); start += block)
        {
            const unsigned n = unsigned (std::min<size_t> (block, x.size() - start));
            for (unsigned c = 0; c < channels; ++c)
                std::copy (x.begin() + long (start), x.begin() + long (start + n), buffer.getWritePointer (c));
            eq.processFloatBuffer (buffer, n);
            std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + n, out.begin() + long (start));
        }
        return out;
    };
    const auto reference = render (512);
    for (unsigned block : { 1u, 17u, 700u, 4096u })
    {
        const auto out = render (block);
        double worst = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
            worst = std::max (worst, double (std::abs (out[i] - reference[i])));
        // Moving a 3600-sample fade by one sample shifts its weights by about 1/3600 = 2.8e-4, far
        // above this limit, so even a small dependence on the block size should show.
        EXPECT_LT (worst, 1e-6) << "blocks of " << block;
    }
}

TEST (Equaliser, SpreadRebuildGivesTheTapsAndOutputOfAOneShotRebuildWithoutAllocating)
{
    // The spread rebuild must end in the taps a one-shot rebuild makes, and from the block where it
    // completes the audio must follow the same crossfade as a one-shot rebuild started in that block.
    constexpr unsigned block = 512, channels = 2;
    struct Case
    {
        unsigned fft;
        bool linear;
    };
    for (const Case c : { Case { 32768, false }, Case { 8192, false }, Case { 16384, true } })
    {
        SCOPED_TRACE (testing::Message() << "fft " << c.fft << (c.linear ? " linear" : " minimum") << " phase");
        KYRFAMEQ<float, double> spread, oneShot;
        for (auto* eq : { &spread, &oneShot })
            eq->setup (block, 96000.0, channels, c.fft, c.linear, 3.0);
        // A budget of 0 makes this equaliser finish a rebuild in one go, which gives the result
        // the spread one is measured against.
        oneShot.setRebuildBudget (0.0);

        std::vector<double> first (spread.getNumBins()), second (spread.getNumBins());
        for (unsigned k = 0; k < spread.getNumBins(); ++k)
        {
            first[k] = 5.0 * std::sin (0.003 * k);
            second[k] = -4.0 * std::cos (0.0011 * k) + 1.0;
        }
        // Set before the first block, so both equalisers start from the same taps without a fade.
        spread.setResponse (first.data());
        oneShot.setResponse (first.data());

        // At 96 kHz a 75 ms switch takes 7200 samples, about 14 blocks, so the 40 blocks leave
        // room for the rebuild as well as the fade.
        const auto x = uniformNoise<float> (block * 40, 11);
        KYRAudioBuffer<float> a (channels, block), b (channels, block);
        constexpr unsigned changeBlock = 3;
        int completedIn = -1;
        double largestDifference = 0.0;
        const auto allocationsBefore = AllocationCounter::newCalls();
        for (unsigned blk = 0; blk * block < x.size(); ++blk)
        {
            for (unsigned ch = 0; ch < channels; ++ch)
                for (unsigned j = 0; j < block; ++j)
                {
                    a.getWritePointer (ch)[j] = x[blk * block + j] * float (ch + 1);
                    // Copied before either equaliser runs, since both process in place.
                    b.getWritePointer (ch)[j] = a.getReadPointer (ch)[j];
                }
            if (blk == changeBlock)
                spread.setResponse (second.data());
            spread.processFloatBuffer (a, block);
            if (blk == changeBlock)
            {
                ASSERT_TRUE (spread.isRebuilding()); // the work really is spread
            }
            // the one-shot equaliser gets the response in the block where the spread rebuild completes
            if (blk >= changeBlock && completedIn < 0 && ! spread.isRebuilding() && ! spread.isResponsePending())
            {
                // The condition also asks for no pending response, because one that has not been
                // picked up yet would look like a finished rebuild.
                completedIn = int (blk);
                EXPECT_TRUE (spread.isSwitching()); // the crossfade starts in that same block
                // Handed over before this equaliser processes the current block, which lines up
                // its crossfade with the one just started in the other.
                oneShot.setResponse (second.data());
            }
            oneShot.processFloatBuffer (b, block);
            for (unsigned ch = 0; ch < channels; ++ch)
                for (unsigned j = 0; j < block; ++j)
                    largestDifference = std::max (largestDifference,
                                                  std::abs (double (a.getReadPointer (ch)[j]) - b.getReadPointer (ch)[j]));
        }
        EXPECT_EQ (AllocationCounter::newCalls(), allocationsBefore);
        // completedIn stays -1 if the rebuild does not finish, and that fails here too. The
        // earliest block accepted is 5, so the work must span at least blocks 3, 4 and 5.
        ASSERT_GT (completedIn, int (changeBlock) + 1);
        EXPECT_LE (largestDifference, 1e-6);

        const auto* ta = spread.getImpulse()->mTaps.data;
        const auto* tb = oneShot.getImpulse()->mTaps.data;
        double tapDifference = 0.0, tapEnergy = 0.0;
        for (unsigned k = 0; k < c.fft; ++k)
        {
            // Compares the taps directly, since a small tap error could stay hidden in the noise
            // output.
            tapDifference = std::max (tapDifference, std::abs (double (ta[k]) - tb[k]));
            tapEnergy += double (ta[k]) * ta[k];
        }
        EXPECT_LE (tapDifference, 1e-6);
        EXPECT_GT (tapEnergy, 0.1); // real taps, not the identity of both
    }
}
