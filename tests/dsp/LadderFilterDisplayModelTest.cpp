/*
 * Compares the display model's magnitude curve with closed-form analog responses, and checks that
 * computing it allocates no memory. A test gives the model a list of frequencies, sets its control
 * fields, calls computeResponse() and reads one magnitude per frequency, in list order. The
 * references apply the corrected-cutoff factor themselves, because the model is given the
 * uncorrected cutoff.
 */
#include "dsp/KYRLadderFilterDisplayModel.h"

#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace
{
using cd = std::complex<double>;

// corrected-cutoff factors of the fitted curves (high cut: x factor, low cut: / factor)
constexpr double factorAt0 = 1.60859351656;
constexpr double factorAt12 = 1.53680999449;

// Returns 60 logarithmically spaced points from 20 Hz to 20 kHz, then the cutoff as an extra last
// point. That point lets a test read the exact value at the cutoff with back(), but it leaves the
// list unsorted.
std::vector<float> displayFrequencies (float cutoff)
{
    std::vector<float> f;
    for (int i = 0; i < 60; ++i)
        f.push_back (float (20.0 * std::pow (1000.0, i / 59.0)));
    f.push_back (cutoff);
    return f;
}

// The curve of a model at 48 kHz over freqs.
std::vector<float> curve (const std::vector<float>& freqs, float cutoff, float slope, float resonance,
                          bool lowCut = false, bool shelfMode = false)
{
    KYRLadderFilterDisplayModel model (freqs.data(), unsigned (freqs.size()), 48000.0f);
    model.cutoff = cutoff;
    model.slope = slope;
    model.resonance = resonance;
    model.lowCut = lowCut;
    model.shelfMode = shelfMode;
    model.computeResponse();
    // Copies the values out, since the model and its buffer end with this function.
    return { model.mMagnitude.data, model.mMagnitude.data + freqs.size() };
}

cd analogLowPass (double f, double fc)
{
    return 1.0 / cd (1.0, f / fc);
}

// Equals 1 minus the low-pass at the same fc; at f = fc both have a magnitude of about 0.707.
cd analogHighPass (double f, double fc)
{
    const cd jx (0.0, f / fc);
    return jx / (1.0 + jx);
}
} // namespace

// Without resonance the curve is the stage approximation alone: powers of analog one-poles, their
// blend for less than one stage, or shelves |1 + H|^(4 slope).
TEST (LadderFilterDisplayModel, SlopeCurvesWithoutResonance)
{
    // The expected function receives the uncorrected cutoff. Shelves use the complementary
    // one-pole: a high cut's shelf is built on the high-pass, so it acts above the cutoff, and a
    // low cut's on the low-pass.
    struct Case
    {
        const char* name;
        bool lowCut;
        bool shelfMode;
        float slope;
        std::function<double (double f, double cutoff)> expected;
    };
    // A negative slope s stands for (25^-s - 1) / 3 stages: -1 gives 8, -0.5 gives 4/3, and -0.2
    // gives about 0.301. Below one stage this number is the low-pass share of the blend, here
    // about 0.301 against 0.699 dry.
    const double c02 = (std::pow (25.0, 0.2) - 1.0) * 2.0 / 6.0;
    const Case cases[] = {
        { "flat", false, false, 0.0f, [] (double, double) { return 1.0; } },
        { "flat low cut", true, false, 0.0f, [] (double, double) { return 1.0; } },
        { "eight stages", false, false, -1.0f,
          [] (double f, double fc) { return std::pow (std::abs (analogLowPass (f, fc * factorAt0)), 8); } },
        { "low cut 4/3 stages", true, false, -0.5f,
          [] (double f, double fc) {
              return std::pow (std::abs (analogHighPass (f, fc / factorAt0)), 4.0 / 3.0);
          } },
        { "blend below one stage", false, false, -0.2f,
          [c02] (double f, double fc) { return std::abs ((1.0 - c02) + c02 * analogLowPass (f, fc * factorAt0)); } },
        { "boost shelf", false, false, 0.5f,
          [] (double f, double fc) { return std::pow (std::abs (1.0 + analogHighPass (f, fc * factorAt0)), 2.0); } },
        { "low cut boost shelf", true, false, 0.25f,
          [] (double f, double fc) { return std::abs (1.0 + analogLowPass (f, fc / factorAt0)); } },
        { "cut shelf", false, true, -0.25f,
          [] (double f, double fc) { return 1.0 / std::abs (1.0 + analogHighPass (f, fc * factorAt0)); } },
    };
    const float cutoff = 800.0f;
    const auto freqs = displayFrequencies (cutoff);
    for (const auto& c : cases)
    {
        const auto magnitude = curve (freqs, cutoff, c.slope, 0.0f, c.lowCut, c.shelfMode);
        for (size_t k = 0; k < freqs.size(); ++k)
        {
            const double expected = c.expected (freqs[k], cutoff);
            // The tolerance is relative above unity and absolute below it, so deep attenuation is
            // only checked to 2e-5 in linear terms.
            EXPECT_NEAR (magnitude[k], expected, 2e-5 * std::max (expected, 1.0))
                << c.name << " at " << freqs[k];
        }
    }
}

TEST (LadderFilterDisplayModel, ShelfReachesTwelveDecibelsFarAboveAHighCut)
{
    std::vector<float> freqs { 10.0f, 20000.0f };
    KYRLadderFilterDisplayModel model (freqs.data(), 2, 96000.0f);
    model.cutoff = 100.0f;
    model.slope = 0.5f;
    model.computeResponse();
    // The bound is tight: with the corrected cutoff near 160.9 Hz, |1 + H|^2 is already about
    // 1.0115 at 10 Hz, or 0.0997 dB. A lower test cutoff would exceed it.
    EXPECT_NEAR (20 * std::log10 (model.mMagnitude.data[0]), 0.0, 0.1);
    EXPECT_NEAR (model.mMagnitude.data[1], 4.0, 2e-3); // |1 + H|^2 -> 2^2
}

// The peak of the resonance sits at the uncorrected cutoff with the fitted gain (raised by the stages'
// attenuation there) and multiplies the slope curve; a negative resonance draws a dip.
TEST (LadderFilterDisplayModel, ResonancePeakAtTheCutoff)
{
    struct Case
    {
        float resonance;
        float slope;
        double peakDb;   // fitted gain (reference values)
        double stages;
    };
    // Solves (25^-s - 1) / 3 = 4 for the slope, giving 25^-s = 13 and s of about -0.797.
    const float slopeFor4 = float (-std::log (13.0) / std::log (25.0));
    const Case cases[] = {
        { 12.0f, 0.0f, 12.0, 0.0 },
        { -12.0f, 0.0f, -12.0, 0.0 },
        { 12.0f, slopeFor4, 15.0665915458, 4.0 },
    };
    const float cutoff = 1000.0f;
    const auto freqs = displayFrequencies (cutoff);
    for (const auto& c : cases)
    {
        const auto magnitude = curve (freqs, cutoff, c.slope, c.resonance);
        // In the last case each stage loses about 1.533 dB at the cutoff, 6.133 dB for four. Half
        // of that (12 / 24) raises the peak from 12 to 15.067 dB, so the curve should read about
        // 8.93 dB there.
        const double stagesDb = c.stages * 20 * std::log10 (std::abs (analogLowPass (cutoff, cutoff * factorAt12)));
        const double atCutoff = 20 * std::log10 (magnitude.back());
        EXPECT_NEAR (atCutoff, c.peakDb + stagesDb, 0.01) << c.resonance << " " << c.slope;
        // far below a broad peak only the slope curve is left
        if (c.stages == 0.0)
        {
            EXPECT_NEAR (20 * std::log10 (magnitude[0]), 0.0, 0.05);
        }
    }
}

TEST (LadderFilterDisplayModel, ComputingAllocatesNothing)
{
    const auto freqs = displayFrequencies (500.0f);
    KYRLadderFilterDisplayModel model (freqs.data(), unsigned (freqs.size()), 44100.0f);
    // Counting starts once the frequency list and the model exist, so their own allocations stay
    // out of the comparison.
    const auto before = AllocationCounter::newCalls();
    // The slopes reach whole-curve stages, the blend below one stage (-0.3 gives about 0.54), the
    // flat curve and a boost shelf, each with no peak, a peak and a dip. Only the shelf runs as a
    // low cut.
    for (float resonance : { 0.0f, 9.0f, -20.0f })
        for (float slope : { -1.0f, -0.3f, 0.0f, 0.6f })
        {
            model.resonance = resonance;
            model.slope = slope;
            model.lowCut = slope > 0.0f;
            model.computeResponse();
        }
    EXPECT_EQ (AllocationCounter::newCalls(), before);
}
