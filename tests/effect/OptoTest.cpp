/*
 * Exercises the opto gain stage in its plain form at 48 kHz and its oversampled form at 96 kHz. A
 * rig generates the input from a running sample index, processes it in place block by block with
 * both meter captures attached, and lets a callback look at meters and gains before the next block
 * overwrites them. Most checks first run long enough for ramps and detector to settle, note the
 * position, and compare the next stretch with a formula for the expected output. Others run two
 * rigs side by side or test the gain estimate and allocation counts.
 */
#include "effect/KYR6102Opto.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double kCompMakeup = 0.4729189342922634;
constexpr double kLimitMakeup = 0.3374625311957465;
// 18 dB is a factor of about 7.94. The makeup divides by this factor raised to the mode's
// exponent, so it takes back about 8.5 dB in compressor mode and 6.1 dB in limiter mode.
const double kMaxDrive = std::pow (10.0, 18.0 / 20.0);

// An opto section driven on its own, plain at 48 kHz or as in an HQ graph at 96 kHz, with both meter
// captures enabled.
struct OptoRig
{
    static constexpr unsigned kChannels = 2;

    OptoRig (bool hq, unsigned gainDelay = 0, unsigned block = 512)
        : blockSize (block),
          sampleRate (hq ? 96000.0 : 48000.0),
          opto (block, sampleRate, kChannels, std::make_shared<KYRResetter>(), hq, gainDelay),
          vu (block, kChannels),
          optoMeter (block, kChannels),
          buffer (kChannels, block)
    {
        vu.setEnabled (true);
        optoMeter.setEnabled (true);
    }

    // Runs samples of input(channel, index) in blocks; after each block, perBlock(n) may read the state.
    std::vector<std::vector<double>> run (unsigned samples, const std::function<double (unsigned, size_t)>& input,
                                          bool detectOnly = false,
                                          const std::function<void (unsigned)>& perBlock = {})
    {
        // The position carries on from one call to the next, so the input stays continuous and a
        // test can note it to know which input samples the following output belongs to.
        std::vector<std::vector<double>> out (kChannels);
        for (unsigned done = 0; done < samples;)
        {
            const unsigned n = std::min (blockSize, samples - done);
            for (unsigned c = 0; c < kChannels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    buffer.getWritePointer (c)[i] = input (c, position + i);
            vu.prepare (n);
            optoMeter.prepare (n);
            opto.process (buffer, &vu, &optoMeter, n, detectOnly);
            for (unsigned c = 0; c < kChannels; ++c)
                out[c].insert (out[c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
            // Only the first n samples belong to this block, and they are valid only until the
            // next one is processed.
            if (perBlock)
                perBlock (n);
            done += n;
            position += n;
        }
        return out;
    }

    std::function<double (unsigned, size_t)> sine (double amplitude) const
    {
        // The rate is copied to a local so that the returned function holds the value and not a
        // pointer to the rig. Channel 0 gets 220 Hz and channel 1 gets 330 Hz, which would expose
        // swapped channels.
        const double rate = sampleRate;
        return [=] (unsigned c, size_t i) { return amplitude * std::sin (2.0 * M_PI * (220.0 + 110.0 * c) * double (i) / rate); };
    }

    unsigned ms (double milliseconds) const { return unsigned (std::lround (milliseconds * sampleRate / 1000.0)); }

    bool metersUntouched (unsigned n) const
    {
        for (const auto* m : { &vu, &optoMeter })
            for (unsigned c = 0; c < kChannels; ++c)
                for (unsigned i = 0; i < n; ++i)
                    if (m->mBuffer.getReadPointer (c)[i] != 1.0f)
                        return false;
        return true;
    }

    unsigned blockSize;
    // Must stay declared before the opto section, whose constructor call reads this member;
    // members are initialised in the order of declaration.
    double sampleRate;
    KYR6102Opto opto;
    KYR6102MeterCapture vu;
    KYR6102MeterCapture optoMeter;
    KYRAudioBuffer<double> buffer;
    size_t position = 0;
};
} // namespace

// Amount or mix at 0 leaves the signal alone (only delayed by the oversampler in HQ) and the meters at 1.
TEST (Opto, SettledAtZeroAmountOrMixPassesTheBlockUnchanged)
{
    struct Case
    {
        bool hq;
        double amount, mix;
    };
    for (const Case& k : { Case { false, 0.0, 1.0 }, Case { false, 2.0, 0.0 }, Case { true, 0.0, 1.0 },
                           Case { true, 1.3, 0.0 } })
    {
        OptoRig rig (k.hq);
        const auto loud = rig.sine (3.0);
        rig.run (rig.ms (100), loud); // compressing at the defaults first
        rig.opto.setAmount (k.amount);
        rig.opto.setMix (k.mix);
        // Half a second lets the amount or mix reach 0 and the section come to rest before the
        // output is judged.
        rig.run (rig.ms (500), loud);
        const size_t start = rig.position;
        bool metersIdle = true;
        const auto out = rig.run (rig.ms (50), loud, false, [&] (unsigned n) { metersIdle &= rig.metersUntouched (n); });

        const unsigned latency = unsigned (rig.opto.getLatency());
        EXPECT_EQ (latency > 0, k.hq);
        EXPECT_EQ (rig.opto.mActive, 0);
        EXPECT_TRUE (metersIdle);
        double worst = 0.0;
        // The earlier runs have moved start far beyond the latency, so the unsigned index cannot
        // wrap. The comparison is exact: at rest the samples must be copied or delayed, not
        // multiplied by a gain close to 1.
        for (unsigned c = 0; c < OptoRig::kChannels; ++c)
            for (size_t i = 0; i < out[c].size(); ++i)
                worst = std::max (worst, std::abs (out[c][i] - loud (c, start + i - latency)));
        EXPECT_EQ (worst, 0.0) << "hq " << k.hq << " amount " << k.amount << " mix " << k.mix;
    }
}

// In HQ the section delays by the oversampler's latency whether it compresses or rests.
TEST (Opto, OversampledLatencyIsTheSameWhenActive)
{
    OptoRig rig (true);
    const auto quiet = rig.sine (0.05); // below the threshold: unity gain at amount 1
    rig.run (rig.ms (200), quiet);
    ASSERT_EQ (rig.opto.mActive, 1);
    const size_t start = rig.position;
    const auto out = rig.run (rig.ms (50), quiet);
    const unsigned latency = unsigned (rig.opto.getLatency());
    double worst = 0.0;
    for (unsigned c = 0; c < OptoRig::kChannels; ++c)
        for (size_t i = 0; i < out[c].size(); ++i)
            worst = std::max (worst, std::abs (out[c][i] - quiet (c, start + i - latency)));
    // The limit is relative to the amplitude of 0.05, so 5e-7 in all. It is not zero as in the
    // resting case, because the signal now takes the processing path.
    EXPECT_LT (worst, 0.05 * 1e-5);
}

// Amount 2 adds 18 dB before the detector; the makeup takes (10^(18/20))^exponent back off.
TEST (Opto, AmountTwoDrivesTheDetectorAndTheMakeupFollows)
{
    for (bool compressor : { false, true })
    {
        OptoRig rig (false);
        rig.opto.setCompressorMode (compressor);
        rig.opto.setAmount (2.0);
        const double exponent = compressor ? kCompMakeup : kLimitMakeup;

        // quiet enough that even the driven level stays below the threshold: a pure gain
        const auto quiet = rig.sine (0.05);
        rig.run (rig.ms (400), quiet);
        size_t start = rig.position;
        auto out = rig.run (rig.ms (20), quiet);
        // Drive and makeup combined: about 2.98 in compressor mode and 3.95 in limiter mode. The
        // formula holds only below the threshold, where the detector adds no reduction; the driven
        // peak is 0.05 * 7.94, or about 0.4.
        const double gain = std::pow (kMaxDrive, 1.0 - exponent);
        double worst = 0.0;
        for (size_t i = 0; i < out[0].size(); ++i)
            worst = std::max (worst, std::abs (out[0][i] - gain * quiet (0, start + i)));
        EXPECT_LT (worst, 1e-9) << "compressor " << compressor;

        // a level the undriven detector would let through is compressed once driven
        const auto medium = rig.sine (0.3);
        // Driven, this peak of 0.3 reaches about 2.4.
        rig.run (rig.ms (500), medium);
        start = rig.position;
        out = rig.run (rig.ms (100), medium);
        double peak = 0.0;
        for (double v : out[0])
            peak = std::max (peak, std::abs (v));
        // The pure gain would give gain * 0.3 as the peak, about 1.18 in limiter mode; the output
        // has to stay below 70 percent of that, about 0.83.
        EXPECT_LT (peak, 0.7 * gain * 0.3) << "compressor " << compressor;
        EXPECT_LT (rig.optoMeter.mBuffer.getReadPointer (0)[0], 0.7f);
    }
}

// Mix 0.5 at a level the detector leaves alone: half the driven path, half the undriven input.
TEST (Opto, HalfMixBlendsDrivenPathWithUndrivenInput)
{
    OptoRig rig (false);
    rig.opto.setAmount (2.0);
    rig.opto.setMix (0.5);
    const auto quiet = rig.sine (0.05);
    rig.run (rig.ms (400), quiet);
    const size_t start = rig.position;
    const auto out = rig.run (rig.ms (20), quiet);
    // The mode is not set here, so the default, the limiter, supplies the exponent. The driven
    // gain is about 3.95, and half of it plus half the input gives about 2.47 times the input.
    const double driven = std::pow (kMaxDrive, 1.0 - kLimitMakeup);
    double worst = 0.0;
    for (unsigned c = 0; c < OptoRig::kChannels; ++c)
        for (size_t i = 0; i < out[c].size(); ++i)
        {
            const double x = quiet (c, start + i);
            worst = std::max (worst, std::abs (out[c][i] - (0.5 * driven * x + 0.5 * x)));
        }
    EXPECT_LT (worst, 1e-9);
}

// The detect-only pass leaves the whole gain, drive included, delayed to match the stages: dividing
// the block (delayed like the stages delay it) by it returns the delayed input.
TEST (Opto, DetectOnlyGainDividesBackOutAfterTheStageDelay)
{
    struct Case
    {
        bool hq;
        unsigned gainDelay;
    };
    for (const Case& k : { Case { false, 0 }, Case { true, 0 }, Case { true, 93 } })
    {
        OptoRig rig (k.hq, k.gainDelay, 480);
        rig.opto.setAmount (1.6);
        // The amplitude drifts slowly between 0.5 and 2.5, so the gain keeps moving and a
        // misaligned division would not restore the input.
        const auto loud = [] (unsigned c, size_t i)
        { return (1.5 + std::sin (double (i) * 0.0007)) * std::sin (double (i) * (0.05 + 0.01 * c)); };
        // Stands in for the stages that follow the section. Filled with gainDelay zeros, each
        // queue returns a sample that many pushes later; with 0 it returns the sample just pushed.
        std::vector<std::deque<double>> stages (OptoRig::kChannels, std::deque<double> (k.gainDelay, 0.0));
        std::vector<std::vector<double>> restored (OptoRig::kChannels);
        double smallestGain = 1.0;
        bool vuIdle = true;
        float smallestMeter = 1.0f;
        rig.run (rig.ms (300), loud, true,
                 [&] (unsigned n)
                 {
                     // the detect-only pass feeds the opto meter but never the VU capture
                     for (unsigned c = 0; c < OptoRig::kChannels; ++c)
                         for (unsigned i = 0; i < n; ++i)
                         {
                             vuIdle &= rig.vu.mBuffer.getReadPointer (c)[i] == 1.0f;
                             smallestMeter = std::min (smallestMeter, rig.optoMeter.mBuffer.getReadPointer (c)[i]);
                         }
                     for (unsigned c = 0; c < OptoRig::kChannels; ++c)
                         for (unsigned i = 0; i < n; ++i)
                         {
                             stages[c].push_back (rig.buffer.getReadPointer (c)[i]);
                             const double delayed = stages[c].front();
                             stages[c].pop_front();
                             // The stored gain already lags by gainDelay, so entry i belongs to
                             // the sample that leaves the queue now, not to the one that just
                             // entered. Dividing before the queue would pair the wrong values.
                             const double g = rig.opto.mGain.getReadPointer (c)[i];
                             smallestGain = std::min (smallestGain, g);
                             restored[c].push_back (delayed / g);
                         }
                 });
        ASSERT_EQ (rig.opto.mActive, 1);
        EXPECT_LT (smallestGain, 0.5); // it was compressing hard
        EXPECT_TRUE (vuIdle);
        EXPECT_LT (smallestMeter, 0.7f);
        // Two delays add up: the oversampler's latency, already in the block, and the queue. The
        // comparison starts at this index because i - delay would wrap below it.
        const unsigned delay = unsigned (rig.opto.getLatency()) + k.gainDelay;
        double worst = 0.0;
        for (unsigned c = 0; c < OptoRig::kChannels; ++c)
            for (size_t i = delay; i < restored[c].size(); ++i)
                worst = std::max (worst, std::abs (restored[c][i] - loud (c, i - delay)));
        EXPECT_LT (worst, 1e-9) << "hq " << k.hq << " gain delay " << k.gainDelay;
    }
}

// A mode switch takes the new time constants at once while the makeup exponent ramps across.
TEST (Opto, ModeSwitchChangesTimesAtOnceAndRampsTheMakeup)
{
    OptoRig switched (false), reference (false);
    for (OptoRig* r : { &switched, &reference })
        r->opto.setAmount (2.0);
    reference.opto.setCompressorMode (true);
    // Silence lets the amount ramps end with both detectors at rest, so the rigs differ only in
    // mode and makeup when the burst begins.
    const auto silence = [] (unsigned, size_t) { return 0.0; };
    switched.run (switched.ms (300), silence);
    reference.run (reference.ms (300), silence);

    switched.opto.setCompressorMode (true);
    const auto burst = switched.sine (0.8);
    std::vector<float> meterA, meterB;
    const auto outA = switched.run (switched.ms (60), burst, false, [&] (unsigned n)
                                    { meterA.insert (meterA.end(), switched.optoMeter.mBuffer.getReadPointer (0),
                                                     switched.optoMeter.mBuffer.getReadPointer (0) + n); });
    const auto outB = reference.run (reference.ms (60), burst, false, [&] (unsigned n)
                                     { meterB.insert (meterB.end(), reference.optoMeter.mBuffer.getReadPointer (0),
                                                      reference.optoMeter.mBuffer.getReadPointer (0) + n); });
    // the detector's gains agree from the first sample
    ASSERT_EQ (meterA.size(), meterB.size());
    float meterDiff = 0.0f, minimum = 1.0f;
    for (size_t i = 0; i < meterA.size(); ++i)
    {
        meterDiff = std::max (meterDiff, std::abs (meterA[i] - meterB[i]));
        minimum = std::min (minimum, meterB[i]);
    }
    // Exact equality means that the detector does not depend on the makeup and takes the new times
    // without a transition.
    EXPECT_EQ (meterDiff, 0.0f);
    EXPECT_LT (minimum, 0.5f);

    // the makeup starts at the limiter's and reaches the compressor's within the ramp
    const size_t i0 = 3;
    const double expectedStart = std::pow (kMaxDrive, kCompMakeup - kLimitMakeup);
    // The limiter's smaller exponent takes back less, so the switched rig starts about 1.32 times
    // louder. Sample 0 of the sine is 0 and would give 0 / 0; sample 3 has a value while the ramp
    // has barely moved.
    EXPECT_NEAR (outA[0][i0] / outB[0][i0], expectedStart, 0.01);
    ASSERT_TRUE (switched.opto.getMakeupExponent().mTarget == kCompMakeup);
    double lateDiff = 0.0;
    for (size_t i = switched.ms (30); i < outA[0].size(); ++i)
        lateDiff = std::max (lateDiff, std::abs (outA[0][i] - outB[0][i]));
    // After 30 ms the exponents must be equal, so the ramp has to be shorter than that.
    EXPECT_LT (lateDiff, 1e-12);
    // At 10 ms the sine has run 2.2 turns and stands near 0.95 of its peak, so this division is
    // well defined too.
    double midRatio = outA[0][switched.ms (10)] / outB[0][switched.ms (10)];
    EXPECT_GT (midRatio, 1.0 + 1e-6);
    EXPECT_LT (midRatio, expectedStart);
}

TEST (Opto, EstimatedGainChange)
{
    struct Case
    {
        bool compressor;
        double amount, driveDb, expectedDb;
    };
    for (const Case& k : { Case { true, 1.0, 24.0, 6.2096 }, Case { false, 1.0, 24.0, 8.8643 },
                           Case { true, 2.0, 24.0, 3.0125 }, Case { true, 2.0, -12.0, -2.625 },
                           Case { false, 2.0, -12.0, -2.625 } })
    {
        OptoRig rig (false);
        rig.opto.setCompressorMode (k.compressor);
        rig.opto.setAmount (k.amount);
        // The expected figures have four decimals, hence the tolerance of 5e-5. At a drive of -12
        // dB both modes give the same estimate, while at 24 dB and amount 1 they differ.
        EXPECT_NEAR (rig.opto.estimateGainChangeDb (k.driveDb, 24.0), k.expectedDb, 5e-5)
            << k.compressor << " " << k.amount << " " << k.driveDb;
    }
    OptoRig rig (false);
    rig.opto.setMix (0.0);
    // With mix 0 the compressed path does not reach the output, so the estimate must be exactly no
    // change.
    EXPECT_DOUBLE_EQ (rig.opto.estimateGainChangeDb (24.0, 24.0), 0.0);
}

// The drive link ramps the output gain to the estimate over the given time.
TEST (Opto, DriveLinkRampsOutputGainToTheEstimate)
{
    OptoRig rig (false, 0, 480);
    rig.opto.setCompressorMode (true);
    rig.opto.setAmount (1.5);
    const auto quiet = rig.sine (0.01);
    rig.run (rig.ms (300), quiet);
    rig.opto.setDriveLink (12.0, 24.0, 100.0);
    const double expectedDb = rig.opto.estimateGainChangeDb (12.0, 24.0);
    ASSERT_GT (std::abs (expectedDb), 1.0);
    const auto toDb = [] (double g) { return 20.0 * std::log10 (g); };
    rig.run (rig.ms (50), quiet);
    // A block of 480 samples lasts 10 ms, so the last value of the fifth block lies halfway
    // through the 100 ms ramp. The wide band from 10 to 90 percent allows different ramp shapes
    // but rejects a jump.
    const double halfway = toDb (rig.opto.mOutputGain.data[rig.blockSize - 1]);
    EXPECT_GT (std::abs (halfway), 0.1 * std::abs (expectedDb));
    EXPECT_LT (std::abs (halfway), 0.9 * std::abs (expectedDb));
    rig.run (rig.ms (50) + rig.blockSize, quiet); // the ramp ends inside the first of these blocks
    // 110 ms have now passed since the link was set. The first and last gains of the newest block
    // both sit on the estimate, so the ramp has ended and holds.
    EXPECT_NEAR (toDb (rig.opto.mOutputGain.data[0]), expectedDb, 1e-9);
    EXPECT_NEAR (toDb (rig.opto.mOutputGain.data[rig.blockSize - 1]), expectedDb, 1e-9);
}

TEST (Opto, ProcessingAndSettingChangesAllocateNothing)
{
    for (bool hq : { false, true })
    {
        OptoRig rig (hq, hq ? 40u : 0u);
        const auto loud = rig.sine (1.5);
        rig.run (rig.ms (20), loud);
        std::vector<std::vector<double>> none;
        const auto before = AllocationCounter::newCalls();
        for (int step = 0; step < 6; ++step)
        {
            // The amount runs from 0 to 2 in steps of 0.4 and the mix falls to 0 in step 3, so the
            // count covers the section going to rest and waking up as well as steady work.
            rig.opto.setAmount (step * 0.4);
            rig.opto.setCompressorMode (step % 2 == 0);
            rig.opto.setMix (step == 3 ? 0.0 : 0.7);
            rig.opto.setDriveLink (step * 3.0, 24.0, 50.0);
            for (int b = 0; b < 8; ++b)
            {
                // The input is written in place, since the rig's run builds output vectors whose
                // allocations would be counted.
                for (unsigned c = 0; c < OptoRig::kChannels; ++c)
                    for (unsigned i = 0; i < rig.blockSize; ++i)
                        rig.buffer.getWritePointer (c)[i] = 1.5 * std::sin (0.03 * double (i + b * rig.blockSize));
                rig.opto.process (rig.buffer, &rig.vu, &rig.optoMeter, rig.blockSize, b % 2 == 0);
            }
        }
        rig.opto.reset();
        EXPECT_EQ (AllocationCounter::newCalls(), before) << "hq " << hq;
    }
}
