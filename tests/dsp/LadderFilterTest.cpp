#include "dsp/KYRLadderFilter.h"

#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr unsigned maxBlock = 512;
// corrected-cutoff factor of the fitted curves at resonance 0 (high cut: fc' = f x factor)
constexpr double factorAtZero = 1.60859351656;

using cd = std::complex<double>;

// A ladder filter with its own reset registry, so tests can put the ramps in immediate mode.
struct Rig
{
    Rig (double sampleRate, unsigned channels, int type, double limit = 0.0)
        : fs (sampleRate), filter (maxBlock, sampleRate, channels, type, limit, resetter)
    {
    }

    // Targets taken at once (the graph resets before the first block).
    void jump (double cutoff, double resonance, double slope)
    {
        resetter->resetAll();
        filter.setFrequency (cutoff);
        filter.setResonance (resonance);
        filter.setSlope (slope);
    }

    // Runs x through the filter in blocks of blockSize on every channel of a buffer.
    std::vector<std::vector<double>> run (const std::vector<std::vector<double>>& x, unsigned blockSize = 256,
                                          std::vector<std::vector<double>>* feedback = nullptr)
    {
        const unsigned channels = unsigned (x.size());
        KYRAudioBuffer<double> buffer (channels, maxBlock);
        std::vector<std::vector<double>> y (channels);
        if (feedback != nullptr)
            feedback->assign (channels, {});
        for (size_t start = 0; start < x[0].size(); start += blockSize)
        {
            const unsigned n = unsigned (std::min<size_t> (blockSize, x[0].size() - start));
            for (unsigned c = 0; c < channels; ++c)
                std::copy_n (x[c].begin() + long (start), n, buffer.getWritePointer (c));
            filter.process (buffer, n);
            for (unsigned c = 0; c < channels; ++c)
            {
                y[c].insert (y[c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
                if (feedback != nullptr)
                {
                    KYRAudioBuffer<double> zeros (channels, maxBlock);
                    filter.addFeedbackSignal (zeros, n);
                    (*feedback)[c].insert ((*feedback)[c].end(), zeros.getReadPointer (c),
                                           zeros.getReadPointer (c) + n);
                }
            }
        }
        return y;
    }

    std::vector<double> runMono (const std::vector<double>& x, unsigned blockSize = 256)
    {
        return run ({ x }, blockSize)[0];
    }

    double fs;
    std::shared_ptr<KYRResetter> resetter = std::make_shared<KYRResetter>();
    KYRLadderFilter filter;
};

std::vector<double> sine (double freq, double fs, size_t n, double amplitude = 1.0)
{
    std::vector<double> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = amplitude * std::sin (2 * pi * freq * double (i) / fs);
    return x;
}

// Amplitude of the freq component over the last `window` samples of y (whole periods where possible).
double amplitudeAt (const std::vector<double>& y, double freq, double fs, size_t window)
{
    const double period = fs / freq;
    window = size_t (std::floor (double (window) / period) * period);
    double s = 0, c = 0;
    const size_t start = y.size() - window;
    for (size_t i = start; i < y.size(); ++i)
    {
        const double w = 2 * pi * freq * double (i) / fs;
        s += y[i] * std::sin (w);
        c += y[i] * std::cos (w);
    }
    return 2.0 * std::hypot (s, c) / double (window);
}

double steadyGain (Rig& rig, double freq, size_t length = 48000)
{
    const auto y = rig.runMono (sine (freq, rig.fs, length));
    return amplitudeAt (y, freq, rig.fs, 8192);
}

// Textbook bilinear one-pole sections at fc, evaluated on the unit circle.
cd onePoleLowPass (double f, double fc, double fs)
{
    const double K = std::tan (pi * std::min (fc, 0.99 * fs / 2) / fs);
    const cd zi = std::exp (cd (0, -2 * pi * f / fs));
    return K * (1.0 + zi) / ((1.0 + K) + (K - 1.0) * zi);
}

cd onePoleHighPass (double f, double fc, double fs)
{
    const double K = std::tan (pi * std::min (fc, 0.99 * fs / 2) / fs);
    const cd zi = std::exp (cd (0, -2 * pi * f / fs));
    return (1.0 - zi) / ((1.0 + K) + (K - 1.0) * zi);
}

double dB (double x)
{
    return 20.0 * std::log10 (x);
}
} // namespace

TEST (LadderFilter, SlopeControlMapsToStageValue)
{
    const std::pair<double, double> cases[] = {
        { -1.0, 8.0 }, { -0.5, 4.0 / 3.0 }, { 0.0, 0.0 }, { 0.25, -1.0 }, { 0.5, -2.0 }, { 1.0, -4.0 },
    };
    Rig rig (48000, 1, KYRLadderFilterBase::kHighCut);
    for (const auto& [s, sigma] : cases)
    {
        EXPECT_NEAR (KYRLadderFilterBase::slopeToSigma (s), sigma, 1e-12) << s;
        rig.resetter->resetAll(); // the ramp takes the target at once
        rig.filter.setSlope (s);
        EXPECT_NEAR (rig.filter.mSlopeRamp.mCurrent, sigma, 1e-12) << s;
    }
}

TEST (LadderFilter, SlopeWeightsPerStageValue)
{
    const double shelf = 0.9952623149688795; // +6 dB less one
    struct Case
    {
        double sigma;
        std::vector<double> weights; // w[0..8]
    };
    const Case cases[] = {
        { 0.0, { 1, 0, 0, 0, 0, 0, 0, 0, 0 } },
        { 4.0, { 0, 0, 0, 0, 1, 0, 0, 0, 0 } },
        { 8.0, { 0, 0, 0, 0, 0, 0, 0, 0, 1 } },
        { 2.5, { 0, 0, 0.25, 0.75, 0, 0, 0, 0, 0 } },
        { 0.1, { 0.81, 0.19, 0, 0, 0, 0, 0, 0, 0 } },
        { 7.9, { 0, 0, 0, 0, 0, 0, 0, 0.01, 0.99 } },
        // shelves: w[0] keeps its previous value (that of the row before)
        { -2.0, { 0, shelf, shelf, 0, 0, 0, 0, 0, 0 } },
        { -0.5, { 0, std::pow (10.0, 3.0 / 20) - 1, 0, 0, 0, 0, 0, 0, 0 } },
        { -4.0, { 0, shelf, shelf, shelf, shelf, 0, 0, 0, 0 } },
        { -1.25, { 0, shelf, std::pow (10.0, 1.5 / 20) - 1, 0, 0, 0, 0, 0, 0 } },
    };
    Rig rig (48000, 1, KYRLadderFilterBase::kHighCut);
    for (const auto& c : cases)
    {
        rig.filter.setSlopeWeights (c.sigma);
        for (unsigned k = 0; k < 9; ++k)
            EXPECT_NEAR (rig.filter.mSlopeWeights.data[k], c.weights[k], 1e-12) << "sigma " << c.sigma << " k " << k;
    }
}

TEST (LadderFilter, ShelfModeLeavesTheFirstWeightAlone)
{
    Rig rig (48000, 1, KYRLadderFilterBase::kHighCut);
    rig.filter.setSlopeWeights (0.3);
    const double w0 = rig.filter.mSlopeWeights.data[0];
    rig.filter.setSlopeWeights (-1.0);
    EXPECT_EQ (rig.filter.mSlopeWeights.data[0], w0);
}

// With resonance 0 the peak is flat and the stage network alone shapes the response: stage mixes
// for positive stage values, stacked shelves 1 + w (1 - H) for negative ones, at the corrected cutoff.
TEST (LadderFilter, StageNetworkMatchesOnePoleCascades)
{
    const double shelf = std::pow (10.0, 6.0 / 20) - 1;
    struct Case
    {
        int type;
        double slope;
        double cutoff;
        std::function<cd (cd)> network; // response from the one-pole response H
    };
    const double slopeFor2p5 = -std::log (8.5) / std::log (25.0); // stage value 2.5
    const Case cases[] = {
        { KYRLadderFilterBase::kHighCut, -1.0, 2000.0, [] (cd h) { return std::pow (h, 8); } },
        { KYRLadderFilterBase::kHighCut, slopeFor2p5, 3000.0,
          [] (cd h) { return 0.25 * h * h + 0.75 * h * h * h; } },
        { KYRLadderFilterBase::kHighCut, 0.5, 1000.0,
          [shelf] (cd h) { return std::pow (1.0 + shelf * (1.0 - h), 2); } },
        { KYRLadderFilterBase::kLowCut, -1.0, 3000.0, [] (cd h) { return std::pow (h, 8); } },
        { KYRLadderFilterBase::kLowCut, slopeFor2p5, 500.0,
          [] (cd h) { return 0.25 * h * h + 0.75 * h * h * h; } },
        { KYRLadderFilterBase::kLowCut, 0.25, 2000.0, [shelf] (cd h) { return 1.0 + shelf * (1.0 - h); } },
    };
    const double fs = 48000;
    for (const auto& c : cases)
    {
        const bool lowCut = c.type == KYRLadderFilterBase::kLowCut;
        const double fc = lowCut ? c.cutoff / factorAtZero : c.cutoff * factorAtZero;
        for (double f : { 0.3 * c.cutoff, c.cutoff, 2.5 * c.cutoff })
        {
            Rig rig (fs, 1, c.type);
            rig.jump (c.cutoff, 0.0, c.slope);
            const cd h = lowCut ? onePoleHighPass (f, fc, fs) : onePoleLowPass (f, fc, fs);
            const double expected = std::abs (c.network (h));
            EXPECT_NEAR (dB (steadyGain (rig, f)), dB (expected), 0.01)
                << "type " << c.type << " slope " << c.slope << " cutoff " << c.cutoff << " at " << f;
        }
    }
}

TEST (LadderFilter, ZeroSlopeAndResonancePassTheSignalUnchanged)
{
    Rig rig (48000, 2, KYRLadderFilterBase::kHighCut);
    rig.jump (1000.0, 0.0, 0.0);
    const auto x = sine (440.0, 48000, 3000);
    std::vector<double> x2 (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        x2[i] = 0.3 - 0.5 * x[i];
    const auto y = rig.run ({ x, x2 });
    EXPECT_EQ (y[0], x);
    EXPECT_EQ (y[1], x2);
}

// The peak sits at the uncorrected cutoff; above 18 dB the level compensation takes the excess off.
// With stages in the network the peak is raised by their attenuation at the cutoff (scaled by t / 24).
TEST (LadderFilter, ResonancePeakAndLevelCompensationAtTheCutoff)
{
    struct Case
    {
        double resonance;
        double slope;
        double peakDb;   // fitted peak gain (reference values of the fitted curves)
        double factor;   // fitted cutoff factor of the resonance
        unsigned stages; // whole stages of the network
        double compensationDb;
    };
    const double slopeFor4 = -std::log (13.0) / std::log (25.0); // stage value 4
    const Case cases[] = {
        { -24, 0, -24, 1.50749444633, 0, 0 },
        { -12, 0, -12, 1.53680999449, 0, 0 },
        { 6, 0, 6, 1.56901176696, 0, 0 },
        { 12, 0, 12, 1.53680999449, 0, 0 },
        { 18, 0, 18, 1.51753318636, 0, 0 },
        { 24, 0, 24, 1.50749444633, 0, -6 },
        { 12, slopeFor4, 15.0665915458, 1.53680999449, 4, 0 },
        { 24, -1.0, 36.6698765035, 1.50749444633, 8, -6 },
    };
    const double fs = 48000, cutoff = 1000;
    for (const auto& c : cases)
    {
        Rig rig (fs, 1, KYRLadderFilterBase::kHighCut);
        rig.jump (cutoff, c.resonance, c.slope);
        const double stagesDb = c.stages * dB (std::abs (onePoleLowPass (cutoff, cutoff * c.factor, fs)));
        EXPECT_NEAR (dB (steadyGain (rig, cutoff)), c.peakDb + stagesDb + c.compensationDb, 0.02)
            << "resonance " << c.resonance << " slope " << c.slope;
        EXPECT_NEAR (dB (rig.filter.mCompensationRamp.mOutput), c.compensationDb, 1e-9);
    }
}

TEST (LadderFilter, FeedbackPathFollowsTheResonance)
{
    struct Case
    {
        double resonance;
        double amount;
        double damping;
        bool active;
    };
    const Case cases[] = {
        { -24, 0, 2, false }, { 0, 0, 2, false }, { 18, 0, 2, false },
        { 21, 0.5, 2 * std::pow (10.0, -2.25), true }, { 24, 1, 0, true }, { 30, 1, 0, true },
    };
    for (const auto& c : cases)
    {
        Rig rig (48000, 2, KYRLadderFilterBase::kHighCut);
        rig.jump (2000.0, c.resonance, 0.0);
        std::vector<std::vector<double>> feedback;
        const auto x = sine (2000.0, 48000, 4096, 0.1);
        rig.run ({ x, x }, 256, &feedback);
        const auto& fb = rig.filter.mFeedbackStage;
        EXPECT_DOUBLE_EQ (fb.amount, c.amount) << c.resonance;
        EXPECT_NEAR (fb.damping, c.damping, 1e-12) << c.resonance;
        EXPECT_EQ (fb.targetGain, c.amount > 0 ? 0.06309573444801933 : 0.0) << c.resonance;
        EXPECT_EQ (fb.active, c.active) << c.resonance;
        EXPECT_EQ (rig.filter.mFeedbackActive, c.active) << c.resonance;
        double energy = 0;
        for (const auto& channel : feedback)
            for (size_t i = 2048; i < channel.size(); ++i)
                energy += channel[i] * channel[i];
        if (c.active)
            EXPECT_GT (energy, 1e-3) << c.resonance;
        else
            EXPECT_EQ (energy, 0.0) << c.resonance;
    }
}

// The resonant band-pass runs twice per sample up to 80 kHz, once above; either way it rings at the cutoff.
TEST (LadderFilter, FeedbackPathResonatesAtTheCutoffAtEveryRate)
{
    for (double fs : { 44100.0, 48000.0, 80000.0, 96000.0, 192000.0 })
    {
        Rig probe (fs, 1, KYRLadderFilterBase::kHighCut);
        EXPECT_EQ (probe.filter.mFeedbackStage.doubleRate, fs <= 80000.0) << fs;

        const double cutoff = 3000.0;
        std::vector<double> levels;
        const double ratios[] = { 0.93, 0.97, 1.0, 1.03, 1.07 };
        for (double ratio : ratios)
        {
            Rig rig (fs, 1, KYRLadderFilterBase::kHighCut);
            rig.jump (cutoff, 21.0, 0.0);
            std::vector<std::vector<double>> feedback;
            const double f = cutoff * ratio;
            rig.run ({ sine (f, fs, size_t (0.5 * fs), 0.01) }, 256, &feedback);
            levels.push_back (amplitudeAt (feedback[0], f, fs, size_t (0.1 * fs)));
        }
        for (size_t i = 0; i < levels.size(); ++i)
        {
            if (i == 2)
                continue;
            EXPECT_LT (levels[i], 0.7 * levels[2]) << "rate " << fs << " ratio " << ratios[i];
        }
    }
}

// At full resonance the band-pass has no damping: a short burst starts an oscillation at the cutoff
// that the saturation of the band state holds at a bounded level.
TEST (LadderFilter, FullResonanceSelfOscillatesAtABoundedLevel)
{
    const double fs = 48000, cutoff = 1500;
    Rig rig (fs, 1, KYRLadderFilterBase::kHighCut);
    rig.jump (cutoff, 24.0, 0.0);
    std::vector<double> x (size_t (3 * fs), 0.0);
    // after the input gain of the band-pass has settled
    for (size_t i = 12000; i < 12400; ++i)
        x[i] = (i % 7) / 3.0 - 1.0;
    std::vector<std::vector<double>> feedback;
    rig.run ({ x }, 256, &feedback);
    const auto& y = feedback[0];

    auto peakBetween = [&] (double from, double to) {
        double peak = 0;
        for (size_t i = size_t (from * fs); i < size_t (to * fs); ++i)
            peak = std::max (peak, std::fabs (y[i]));
        return peak;
    };
    const size_t start = size_t (2.5 * fs);
    unsigned upwardCrossings = 0;
    for (size_t i = start; i < y.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (y[i]));
        if (y[i - 1] < 0 && y[i] >= 0)
            ++upwardCrossings;
    }
    // the band gains a little per sample and the arctangent takes it back: a steady, small level
    const double early = peakBetween (2.0, 2.5), late = peakBetween (2.5, 3.0);
    EXPECT_GT (late, 0.05);
    EXPECT_LT (late, 1.0);
    EXPECT_NEAR (late / early, 1.0, 0.05);
    const double measured = upwardCrossings / (double (y.size() - start) / fs);
    EXPECT_NEAR (measured, cutoff, 0.03 * cutoff);
}

// The band-pass's input gain closes 95 % of its distance to -24 dB in 50 ms. One gain serves all
// channels and advances once per sample of every channel, so two channels get there in half the frames.
TEST (LadderFilter, FeedbackInputGainClosesNinetyFivePercentIn50Ms)
{
    const double target = 0.06309573444801933; // -24 dB
    struct Case
    {
        double fs;
        unsigned channels;
        unsigned frames; // frames processed
        double fraction; // of the target reached
    };
    const Case cases[] = {
        { 48000, 1, 2400, 0.95 },
        { 48000, 1, 1200, 1 - std::sqrt (0.05) },
        { 96000, 1, 4800, 0.95 },
        { 44100, 1, 2205, 0.95 },
        { 48000, 2, 1200, 0.95 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.fs) + " Hz, " + std::to_string (c.channels) + " channels, "
                      + std::to_string (c.frames) + " frames");
        Rig rig (c.fs, c.channels, KYRLadderFilterBase::kHighCut);
        rig.jump (1000.0, 21.0, 0.0);
        const auto x = sine (440.0, c.fs, c.frames, 0.1);
        rig.run (std::vector<std::vector<double>> (c.channels, x), 240);
        EXPECT_NEAR (rig.filter.mFeedbackStage.gain, c.fraction * target, 1e-12);
    }
}

// The feedback sample is the band-pass output raised by 15 dB and scaled by the amount. One sample
// from rest with input z: at the single rate the band output is F z, counted twice; at the double rate
// the two passes give F z and F z (2 - F q - F^2).
TEST (LadderFilter, FeedbackOutputIsTheBandOutputRaisedBy15Db)
{
    const double plus15Db = std::pow (10.0, 15.0 / 20.0);
    for (double fs : { 96000.0, 48000.0 })
    {
        SCOPED_TRACE (fs);
        Rig rig (fs, 1, KYRLadderFilterBase::kHighCut);
        auto& fb = rig.filter.mFeedbackStage;
        const double F = 0.3, q = 0.2, a = 0.5, z = 1e-3;
        fb.frequency = F;
        fb.damping = q;
        fb.amount = a;
        const double band = fs > 80000 ? 2 * F * z : F * z * (3 - F * q - F * F);
        EXPECT_NEAR (rig.filter.saturateSample (0, z), band * a * plus15Db, 1e-15);
    }
}

// Low damping at a high band-pass frequency would make the state-variable filter unstable; the
// damping is held at 2 / F - F / 2 there (F at its ceiling 2 sin (0.2475 pi) = 1.40306).
TEST (LadderFilter, FeedbackDampingIsClampedToKeepTheBandPassStable)
{
    struct Case
    {
        double fs, cutoff, resonance;
        double damping;
    };
    const Case cases[] = {
        { 96000, 30000, 18.3, 0.7239214666654047 },  // 2 x 10^(-0.225) = 1.1913 is clamped
        { 96000, 2000, 18.3, 1.191324287058021 },    // low frequency: no clamp
        { 48000, 23000, 18.3, 0.7792679394409693 },  // double rate: F = 2 sin (pi 23000 / 96000)
        { 96000, 30000, 21.0, 2 * std::pow (10.0, -2.25) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.fs) + " Hz, cutoff " + std::to_string (c.cutoff));
        Rig rig (c.fs, 1, KYRLadderFilterBase::kHighCut);
        rig.jump (c.cutoff, c.resonance, 0.0);
        std::vector<std::vector<double>> feedback;
        rig.run ({ sine (0.9 * c.cutoff, c.fs, size_t (c.fs / 2), 0.5) }, 256, &feedback);
        EXPECT_NEAR (rig.filter.mFeedbackStage.damping, c.damping, 1e-12);
        double peak = 0.0;
        for (double v : feedback[0])
        {
            ASSERT_TRUE (std::isfinite (v));
            peak = std::max (peak, std::fabs (v));
        }
        EXPECT_LT (peak, 2.0);
    }
}

// Below 18 dB the band-pass switches off once its input gain has fallen within 1e-6 of 0: from -24 dB
// at 95 % per 50 ms that takes 8855 samples at 48 kHz, so with 64-sample blocks the path still runs in
// block 139 (which ends at sample 8896) and is off from block 140 on.
TEST (LadderFilter, FeedbackPathSwitchesOffOnceItsGainIsBelowOneMillionth)
{
    Rig rig (48000, 1, KYRLadderFilterBase::kHighCut);
    rig.jump (1000.0, 24.0, 0.0);
    rig.runMono (sine (300, 48000, 9600), 64);
    ASSERT_EQ (rig.filter.mFeedbackStage.gain, 0.06309573444801933); // settled and snapped
    rig.jump (1000.0, 0.0, 0.0);

    KYRAudioBuffer<double> buffer (1, maxBlock);
    unsigned firstInactiveBlock = 0;
    for (unsigned block = 1; block <= 200 && firstInactiveBlock == 0; ++block)
    {
        for (unsigned i = 0; i < 64; ++i)
            buffer.getWritePointer (0)[i] = 0.1 * std::sin (0.05 * (64 * block + i));
        rig.filter.process (buffer, 64);
        if (! rig.filter.mFeedbackActive)
            firstInactiveBlock = block;
    }
    EXPECT_EQ (firstInactiveBlock, 140u);
    EXPECT_FALSE (rig.filter.mFeedbackStage.active);
}

TEST (LadderFilter, CutoffLimitDisablesAndRestores)
{
    struct Case
    {
        int type;
        double limit;
        double hz;
        double enabled;
    };
    const Case cases[] = {
        { KYRLadderFilterBase::kHighCut, 15000, 14999, 1 }, { KYRLadderFilterBase::kHighCut, 15000, 15000, 0 },
        { KYRLadderFilterBase::kHighCut, 15000, 19000, 0 }, { KYRLadderFilterBase::kHighCut, 30000, 23700, 1 },
        { KYRLadderFilterBase::kHighCut, 30000, 23760, 0 }, { KYRLadderFilterBase::kHighCut, 0, 30000, 1 },
        { KYRLadderFilterBase::kLowCut, 30, 30, 0 },        { KYRLadderFilterBase::kLowCut, 30, 31, 1 },
        { KYRLadderFilterBase::kLowCut, 0, 5, 1 },
    };
    for (const auto& c : cases)
    {
        // targets are taken at once here, so the ramps' values show them
        Rig rig (48000, 1, c.type, c.limit);
        rig.resetter->resetAll();
        rig.filter.setResonance (12.0);
        rig.filter.setSlope (-1.0);
        rig.filter.setFrequency (c.hz);
        EXPECT_EQ (rig.filter.mEnabled, c.enabled) << c.type << " " << c.limit << " " << c.hz;
        EXPECT_EQ (rig.filter.mResonanceRamp.mCurrent, 12.0 * c.enabled);
        EXPECT_EQ (rig.filter.mSlopeRamp.mCurrent, 8.0 * c.enabled);
    }

    Rig rig (48000, 1, KYRLadderFilterBase::kHighCut, 15000);
    rig.resetter->resetAll();
    rig.filter.setResonance (24.0);
    rig.filter.setSlope (-0.5);
    EXPECT_EQ (rig.filter.mCompensationRamp.mCurrent, -6.0);
    rig.filter.setFrequency (16000);
    EXPECT_EQ (rig.filter.mResonanceRamp.mCurrent, 0.0);
    EXPECT_EQ (rig.filter.mSlopeRamp.mCurrent, 0.0);
    EXPECT_EQ (rig.filter.mCompensationRamp.mCurrent, 0.0);
    rig.filter.setFrequency (9000);
    EXPECT_EQ (rig.filter.mEnabled, 1.0);
    EXPECT_EQ (rig.filter.mResonanceRamp.mCurrent, 24.0);
    EXPECT_EQ (rig.filter.mCompensationRamp.mCurrent, -6.0);
    EXPECT_NEAR (rig.filter.mSlopeRamp.mCurrent, 4.0 / 3.0, 1e-12);
}

// Beyond the limit the resonance and slope glide to 0: the peak drains away and the filter ends as a
// plain pass-through.
TEST (LadderFilter, DisabledFilterEndsAsAPassThrough)
{
    Rig rig (48000, 1, KYRLadderFilterBase::kHighCut, 15000);
    rig.jump (5000.0, 12.0, -1.0);
    rig.runMono (sine (300, 48000, 4800));
    rig.filter.setFrequency (18000.0);
    rig.runMono (sine (300, 48000, 48000)); // the ramps cross their full range in 0.5 s
    EXPECT_EQ (rig.filter.mChannelStates[0].peakMode, 2u);
    const auto x = sine (700, 48000, 2048);
    EXPECT_EQ (rig.runMono (x), x);
}

TEST (LadderFilter, PeakDrainsAndSwitchesOff)
{
    Rig rig (48000, 1, KYRLadderFilterBase::kHighCut);
    rig.jump (1000.0, 12.0, 0.0);
    rig.runMono (sine (300, 48000, 2048));
    EXPECT_EQ (rig.filter.mChannelStates[0].peakMode, 0u);
    rig.filter.setResonance (0.0);
    rig.runMono (sine (300, 48000, 24000 + 2048));
    EXPECT_EQ (rig.filter.mChannelStates[0].peakMode, 2u);
    rig.filter.setResonance (6.0);
    rig.runMono (sine (300, 48000, 256));
    EXPECT_EQ (rig.filter.mChannelStates[0].peakMode, 0u);
}

// Settled blocks run with the coefficients of the last per-sample update: how the audio is cut into
// blocks does not change the result.
TEST (LadderFilter, BlockSizeDoesNotChangeTheOutput)
{
    std::vector<double> x (30000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin (0.05 * double (i)) + 0.5 * std::sin (0.31 * double (i) + 1.0);
    auto render = [&] (unsigned blockSize) {
        Rig rig (48000, 1, KYRLadderFilterBase::kLowCut);
        rig.jump (300.0, 3.0, -0.3);
        rig.filter.setFrequency (2000.0); // the three glides end at different samples
        rig.filter.setResonance (15.0);
        rig.filter.setSlope (-0.8);
        return rig.runMono (x, blockSize);
    };
    const auto a = render (512), b = render (37);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR (a[i], b[i], 1e-9) << i;
}

TEST (LadderFilter, HighCutAboveTheClampEqualsTheClamp)
{
    auto render = [] (double cutoff) {
        Rig rig (48000, 1, KYRLadderFilterBase::kHighCut);
        rig.jump (cutoff, 0.0, -1.0);
        std::vector<double> x (4096);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (i * 7919 % 101) / 50.0 - 1.0;
        return rig.runMono (x);
    };
    const auto a = render (30000.0), b = render (45000.0);
    EXPECT_EQ (a, b);
    for (double v : a)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (LadderFilter, ResetSilencesEveryState)
{
    Rig rig (48000, 2, KYRLadderFilterBase::kHighCut);
    rig.jump (800.0, 24.0, -1.0);
    const auto x = sine (800, 48000, 9600);
    rig.run ({ x, x });
    rig.filter.reset();
    const auto& fb = rig.filter.mFeedbackStage;
    EXPECT_EQ (fb.gain, fb.targetGain);
    std::vector<std::vector<double>> feedback;
    const auto y = rig.run ({ std::vector<double> (1024, 0.0), std::vector<double> (1024, 0.0) }, 256, &feedback);
    for (unsigned c = 0; c < 2; ++c)
    {
        for (double v : y[c])
            ASSERT_EQ (v, 0.0);
        for (double v : feedback[c])
            ASSERT_EQ (v, 0.0);
    }
}

TEST (LadderFilter, NewFilterGlidesFromItsInitialValuesWithoutAReset)
{
    KYRLadderFilter filter (maxBlock, 48000, 1, KYRLadderFilterBase::kHighCut, 0.0);
    filter.setFrequency (1000.0);
    filter.setResonance (0.0);
    filter.setSlope (-1.0);
    KYRAudioBuffer<double> buffer (1, maxBlock);
    filter.process (buffer, 64);
    // the cutoff starts at exp (0) = 1 Hz and moves towards ln (1000)
    EXPECT_TRUE (filter.mCutoffRamp.isRamping());
    EXPECT_GT (filter.mCutoffRamp.mValues.data[0], 1.0);
    EXPECT_LT (filter.mCutoffRamp.mValues.data[63], 1000.0);
}

TEST (LadderFilter, ProcessingAllocatesNothing)
{
    KYRLadderFilter filter (maxBlock, 48000, 2, KYRLadderFilterBase::kLowCut, 20.0);
    KYRAudioBuffer<double> buffer (2, maxBlock);
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned i = 0; i < maxBlock; ++i)
            buffer.getWritePointer (c)[i] = std::sin (0.01 * i * (c + 1));
    const auto before = AllocationCounter::newCalls();
    for (int block = 0; block < 200; ++block)
    {
        if (block % 50 == 0)
        {
            filter.setFrequency (block == 100 ? 10.0 : 300.0 + block);
            filter.setResonance (block == 150 ? 0.0 : 22.0);
            filter.setSlope (block == 50 ? 0.5 : -0.6);
        }
        filter.process (buffer, block % 3 == 0 ? maxBlock : 77);
        filter.addFeedbackSignal (buffer, 77);
    }
    filter.reset();
    EXPECT_EQ (AllocationCounter::newCalls(), before);
}
