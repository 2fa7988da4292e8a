/*
 * Feeds noise, silence and impulses through the filter section and checks its transparency,
 * rebuild counts, cutoff compensation, FFT sizing and lack of allocation. A rig cuts a signal into
 * blocks, has the section process each one in place and gathers the output. The section keeps its
 * state between runs, so successive runs form one stream. Tests that need steady filters set their
 * values, run silence until the ramps have ended, and only then send the signal to be measured.
 */
#include "effect/filter/KYR6102FilterSection.h"
#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr unsigned kChannels = 2;

struct FilterRig
{
    FilterRig (double rate, bool hq, unsigned block = 512)
        : blockSize (block), sampleRate (rate), section (block, rate, kChannels, std::make_shared<KYRResetter>(), hq),
          buffer (kChannels, block)
    {
    }

    // Runs the signal (one vector per channel) through the section in blocks; returns the output.
    std::vector<std::vector<double>> run (const std::vector<std::vector<double>>& in)
    {
        std::vector<std::vector<double>> out (kChannels);
        // Channel 0 alone sets the length, so the other channels must be at least as long or they
        // would be read past their end.
        const size_t total = in[0].size();
        for (size_t done = 0; done < total;)
        {
            // The last block is cut to what is left: 8820 samples in blocks of 512 make 17 full
            // blocks and one of 116.
            const unsigned n = unsigned (std::min<size_t> (blockSize, total - done));
            for (unsigned c = 0; c < kChannels; ++c)
                std::copy_n (in[c].begin() + long (done), n, buffer.getWritePointer (c));
            section.process (buffer, n);
            for (unsigned c = 0; c < kChannels; ++c)
                out[c].insert (out[c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
            done += n;
        }
        return out;
    }

    void settle (double seconds) { run (std::vector<std::vector<double>> (kChannels, std::vector<double> (size_t (seconds * sampleRate)))); }

    void setFilters (double highCutHz, double lowCutHz, double resonance, double slope)
    {
        // Comparing addresses tells the two ladders apart, so each gets its own frequency while
        // both share resonance and slope. The cutoffs are ramp targets, hence the need to settle
        // before measuring.
        for (KYRLadderFilter* f : { &section.mHighCut, &section.mLowCut })
        {
            f->setFrequency (f == &section.mHighCut ? highCutHz : lowCutHz);
            f->setResonance (resonance);
            f->setSlope (slope);
        }
    }

    unsigned blockSize;
    double sampleRate;
    KYR6102FilterSection section;
    KYRAudioBuffer<double> buffer;
};

std::vector<std::vector<double>> noise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> d (-0.5, 0.5);
    std::vector<std::vector<double>> x (kChannels, std::vector<double> (n));
    for (auto& ch : x)
        for (double& v : ch)
            v = d (rng);
    return x;
}

// Magnitude in dB of a response at frequency hz.
double magnitudeDb (const std::vector<double>& h, double hz, double rate)
{
    // Evaluates the Fourier sum at one frequency directly, so hz need not fall on an FFT bin. The
    // rate must be the one h was made at. A sum of zero gives minus infinity.
    std::complex<double> sum;
    for (size_t i = 0; i < h.size(); ++i)
        sum += h[i] * std::polar (1.0, -2.0 * M_PI * hz * double (i) / rate);
    return 20.0 * std::log10 (std::abs (sum));
}
} // namespace

// Off (resonance, slope and tilt 0, trim 1) the section is transparent, whatever the frequencies say,
// and the frequencies keep their settings.
TEST (FilterSection, OffIsTransparentAndKeepsTheFrequencies)
{
    struct Case
    {
        double rate;
        bool hq;
    };
    for (const Case& k : { Case { 44100.0, false }, Case { 48000.0, false }, Case { 96000.0, true } })
    {
        FilterRig rig (k.rate, k.hq);
        // The cutoffs are crossed, high cut at 300 Hz and low cut at 5000 Hz, so filters still at
        // work would take away much of the noise and fail clearly.
        rig.setFilters (300.0, 5000.0, 0.0, 0.0);
        rig.settle (0.3);
        const auto in = noise (size_t (0.2 * k.rate), 7);
        // Input and output are compared at the same index, so a delay of even one sample would
        // fail as well.
        const auto out = rig.run (in);
        double worst = 0.0;
        for (unsigned c = 0; c < kChannels; ++c)
            for (size_t i = 0; i < in[c].size(); ++i)
                worst = std::max (worst, std::abs (out[c][i] - in[c][i]));
        EXPECT_LT (worst, 1e-12) << "rate " << k.rate;
        // the cutoff ramps run in ln (Hz)
        EXPECT_NEAR (std::exp (rig.section.mHighCut.mCutoffRamp.mTarget), 300.0, 1e-9);
        EXPECT_NEAR (std::exp (rig.section.mLowCut.mCutoffRamp.mTarget), 5000.0, 1e-9);
    }
}

// The tilt response is requested once per change, in the block in which the change arrives; the
// equaliser then spreads the conversion over a few blocks and the new tilt is heard once it is done.
TEST (FilterSection, TiltChangeRebuildsOnceInItsBlock)
{
    FilterRig rig (48000.0, false);
    // This rig gets the same blocks but keeps tilt 0. The two states stay in step, so a difference
    // between the outputs comes from the tilt.
    FilterRig flat (48000.0, false);
    const auto& eq = rig.section.mTiltEq;
    const auto block = noise (rig.blockSize, 3);
    rig.run (block);
    flat.run (block);
    EXPECT_EQ (eq.getRebuildCount(), 1u); // the starting tilt of 0
    rig.run (block);
    flat.run (block);
    EXPECT_EQ (eq.getRebuildCount(), 1u);

    rig.section.mTilt.set (6.0f);
    rig.run (block);
    flat.run (block);
    EXPECT_EQ (eq.getRebuildCount(), 2u);
    EXPECT_TRUE (eq.getEqualiser().isRebuilding());

    // heard within the few blocks the spread conversion takes (4096 points: two blocks)
    double difference = 0.0;
    int blocks = 0;
    // The limit of 8 ends the loop if the tilt never arrives; the check below then allows 3
    // blocks, or 1536 samples. Both rigs must advance in each pass to stay comparable.
    while (difference <= 1e-3 && blocks < 8)
    {
        const auto tilted = rig.run (block);
        const auto untilted = flat.run (block);
        ++blocks;
        for (size_t i = 0; i < tilted[0].size(); ++i)
            difference = std::max (difference, std::abs (tilted[0][i] - untilted[0][i]));
    }
    EXPECT_GT (difference, 1e-3);
    EXPECT_LE (blocks, 3);
    EXPECT_EQ (eq.getRebuildCount(), 2u);

    for (int b = 0; b < 4; ++b)
        rig.run (block);
    rig.section.mTilt.set (6.0f); // the same value is no change
    rig.run (block);
    EXPECT_EQ (eq.getRebuildCount(), 2u);
}

// The plain section's ladders are compensated towards twice the rate up to 48 kHz, so at 44.1 kHz
// they match the HQ graph's filters at 88.2 kHz.
TEST (FilterSection, PlainLaddersAt44kMatchTheHqGraphAt88k)
{
    EXPECT_EQ (KYR6102FilterSection::compensationRate (44100.0), 88200.0);
    EXPECT_EQ (KYR6102FilterSection::compensationRate (48000.0), 96000.0);
    EXPECT_EQ (KYR6102FilterSection::compensationRate (96000.0), 96000.0);

    auto impulse = [] (FilterRig& rig)
    {
        rig.setFilters (6000.0, 20.0, 12.0, -0.5);
        rig.settle (0.5);
        // A quarter of a second at either rate, 11025 or 22050 samples, so both responses cover
        // the same time.
        std::vector<std::vector<double>> x (kChannels, std::vector<double> (size_t (rig.sampleRate / 4)));
        x[0][0] = x[1][0] = 1.0;
        return rig.run (x)[0];
    };
    FilterRig plain (44100.0, false), hq (88200.0, true);
    const auto hPlain = impulse (plain);
    const auto hHq = impulse (hq);

    // the same ladder at 44.1 kHz without compensation, for scale
    KYRLadderFilter raw (512, 44100.0, 1, KYRLadderFilter::kHighCut, -1.0);
    raw.setFrequency (6000.0);
    raw.setResonance (12.0);
    raw.setSlope (-0.5);
    KYRAudioBuffer<double> b (1, 512);
    std::vector<double> hRaw;
    // Blocks 0 to 39 are silence, 20480 samples or about 0.46 s, for the ramps to end. Block 40
    // opens with the impulse, and the 20 blocks from there on, 10240 samples, form the response.
    for (int k = 0; k < 60; ++k)
    {
        for (unsigned i = 0; i < 512; ++i)
            b.getWritePointer (0)[i] = (k == 40 && i == 0) ? 1.0 : 0.0;
        raw.process (b, 512);
        if (k >= 40)
            hRaw.insert (hRaw.end(), b.getReadPointer (0), b.getReadPointer (0) + 512);
    }

    double worstCompensated = 0.0, worstRaw = 0.0;
    for (double hz : { 1000.0, 3000.0, 5000.0, 6000.0, 8000.0, 12000.0 })
    {
        const double reference = magnitudeDb (hHq, hz, 88200.0);
        worstCompensated = std::max (worstCompensated, std::abs (magnitudeDb (hPlain, hz, 44100.0) - reference));
        worstRaw = std::max (worstRaw, std::abs (magnitudeDb (hRaw, hz, 44100.0) - reference));
    }
    EXPECT_LT (worstCompensated, 0.5);
    // The uncompensated error must be more than twice as large, which shows that the match above
    // comes from the compensation and not from settings where the rate hardly matters.
    EXPECT_GT (worstRaw, 2.0 * worstCompensated);
}

TEST (TiltEQ, FftSizeGrowsWithTheRateAbove48k)
{
    // The size doubles once the rate passes 48 kHz times a power of two, even by half a hertz:
    // 48000.5 needs 8192, and 176400, being above 96000, needs 16384.
    const std::pair<double, unsigned> cases[] = { { 44100.0, 4096u },  { 48000.0, 4096u },  { 48000.5, 8192u },
                                                  { 88200.0, 8192u },  { 96000.0, 8192u },  { 176400.0, 16384u },
                                                  { 192000.0, 16384u }, { 384000.0, 32768u } };
    for (const auto& [rate, size] : cases)
        EXPECT_EQ (KYR6102TiltEQ::fftSizeFor (4096, rate), size) << rate;
    KYR6102TiltEQ eq (256, 96000.0, 1, 4096, 1.0);
    EXPECT_EQ (eq.getNumBins(), 4096u);
    EXPECT_EQ (eq.getEqualiser().getFftSize(), 8192u);
}

// setTilt adds the offset that keeps the weighted RMS of the spectrum where it was.
TEST (TiltEQ, OffsetKeepsTheWeightedRms)
{
    KYR6102TiltEQ eq (256, 48000.0, 1, 4096, 1.0);
    const unsigned bins = eq.getNumBins();
    const double* w = eq.getWeights();
    // With a flat response each gain is 1, so the RMS of the weights alone is the level the tilts
    // below have to keep.
    double plain = 0.0;
    for (unsigned k = 0; k < bins; ++k)
        plain += w[k] * w[k];
    EXPECT_NEAR (std::sqrt (plain / bins), eq.getWeightRms(), 1e-12);

    for (double tilt : { -12.0, -3.0, 4.5, 12.0 })
    {
        const double offset = eq.setTilt (tilt, 20.0, 20000.0);
        EXPECT_GT (std::abs (offset), 0.1) << tilt;
        // Read after setTilt, the response already contains the offset. It is in dB, so a value of
        // 6 becomes a gain of about 2.
        const double* r = eq.getResponse();
        double weighted = 0.0;
        for (unsigned k = 0; k < bins; ++k)
        {
            const double g = w[k] * std::pow (10.0, r[k] / 20.0);
            weighted += g * g;
        }
        EXPECT_NEAR (std::sqrt (weighted / bins) / eq.getWeightRms(), 1.0, 1e-9) << tilt;
        EXPECT_GT (std::abs (r[bins - 1] - r[1]), 1.0) << tilt; // it does tilt
    }
}

TEST (FilterSection, ProcessingWithMovingSettingsAllocatesNothing)
{
    for (bool hq : { false, true })
    {
        FilterRig rig (hq ? 96000.0 : 44100.0, hq);
        const auto block = noise (rig.blockSize, 11);
        rig.run (block);
        const auto before = AllocationCounter::newCalls();
        for (int step = 0; step < 12; ++step)
        {
            // From the first step to the last the high cut climbs from 2000 to 7500 Hz, the low
            // cut from 20 to 460 Hz and the resonance from -6 to 27. The new tilt in each step
            // brings the equaliser's rebuild into the count.
            rig.setFilters (2000.0 + 500.0 * step, 40.0 * step + 20.0, 3.0 * step - 6.0, step % 3 == 0 ? -0.7 : 0.4);
            rig.section.mTilt.set (float (step - 6));
            rig.section.mFilterTrim.setTarget (0.5 + 0.1 * step);
            // The buffer is filled by hand because run builds vectors, whose allocations would be
            // counted.
            for (unsigned c = 0; c < kChannels; ++c)
                std::copy_n (block[c].begin(), rig.blockSize, rig.buffer.getWritePointer (c));
            rig.section.process (rig.buffer, rig.blockSize);
        }
        EXPECT_EQ (AllocationCounter::newCalls(), before) << "hq " << hq;
    }
}
