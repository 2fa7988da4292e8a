#include "dsp/KYRBiquadDesigner.h"
#include "dsp/KYRFittedCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
struct FittedRow
{
    double t, u, factor, qBoost, qDip, gainSlope4, gainSlope8;
};

// Reference values of the fitted curves; the gain columns are for a high cut with fc = cutoff x factor.
const FittedRow kFittedRows[] = {
    { 0, 0, 1.60859351656, 0.17274346157, 0.345486923141, 0, 0 },
    { 6, 0.199193039742, 1.56901176696, 0.190160363075, 0.35786586206, 7.48049311989, 8.96098623977 },
    { 12, 0.43781392004, 1.53680999449, 0.410636624357, 0.539196618857, 15.0665915458, 18.1331830915 },
    { 18, 0.651716235947, 1.51753318636, 1.02593198624, 1.09106737175, 22.6985984148, 27.3971968297 },
    { 24, 0.806797286739, 1.50749444633, 1.8820194568, 1.90463596799, 30.3349382517, 36.6698765035 },
};

TEST (FittedCurves, ReferenceTable)
{
    const double cutoff = 1000.0;
    for (const auto& row : kFittedRows)
    {
        SCOPED_TRACE (row.t);
        const double u = fittedResonanceCurve (row.t);
        EXPECT_NEAR (u, row.u, 1e-11);
        const double factor = fittedCutoffFactor (u);
        EXPECT_NEAR (factor, row.factor, 1e-10);
        EXPECT_NEAR (fittedQCurve (u, row.t), row.qBoost, 1e-10);
        EXPECT_NEAR (fittedQCurve (u, -row.t - 1.0), row.qDip, 1e-10);

        const double fc = cutoff * row.factor;
        EXPECT_NEAR (fittedGainCurve (row.t, cutoff, fc, 4.0, false), row.gainSlope4, 1e-9);
        EXPECT_NEAR (fittedGainCurve (row.t, cutoff, fc, 8.0, false), row.gainSlope8, 1e-9);
        // slope 0, and a negative slope (shelf mode), leave the resonance as it is
        EXPECT_DOUBLE_EQ (fittedGainCurve (row.t, cutoff, fc, 0.0, false), row.t);
        EXPECT_DOUBLE_EQ (fittedGainCurve (row.t, cutoff, fc, -4.0, false), row.t);
        // a low cut sees the mirrored ratio fc / f, so its corrected cutoff f / factor gives the same gain
        EXPECT_NEAR (fittedGainCurve (row.t, cutoff, cutoff / row.factor, 4.0, true), row.gainSlope4, 1e-9);
    }
}

TEST (FittedCurves, GainWeightIsLimitedToTheUsedRange)
{
    // r = 1: a first-order stage is 3.0103 dB down at its cutoff
    const double a = 10.0 * std::log10 (2.0);
    EXPECT_NEAR (fittedGainCurve (48.0, 1000.0, 1000.0, 1.0, false), 48.0 + a, 1e-9);  // weight capped at 1
    EXPECT_NEAR (fittedGainCurve (-6.0, 1000.0, 1000.0, 1.0, false), -6.0, 1e-12);     // weight floored at 0
    EXPECT_NEAR (fittedGainCurve (12.0, 1000.0, 1000.0, 2.0, false), 12.0 + a, 1e-9);  // 2 stages x 0.5
}

TEST (FirstOrderCoefs, TakesTheNormalisedFirstOrderPart)
{
    // Bilinear one-pole sections at 48 kHz, K = tan (pi fc / fs) with fc limited to 23760 Hz:
    // low-pass b0 = b1 = K / (1 + K), a1 = (K - 1) / (K + 1); high-pass b0 = -b1 = 1 / (1 + K), same a1.
    struct Row
    {
        KYRBiquadType type;
        double freq, b0, b1, a1;
    };
    const Row rows[] = {
        { kKYRBiquadButterworthLowPass, 20.0, 0.0013072864516988415, 0.0013072864516988415, -0.99738542709660227 },
        { kKYRBiquadButterworthLowPass, 1000.0, 0.061511768503621556, 0.061511768503621556, -0.87697646299275678 },
        { kKYRBiquadButterworthLowPass, 15000.0, 0.599456183689829, 0.599456183689829, 0.19891236737965801 },
        { kKYRBiquadButterworthLowPass, 30000.0, 0.98453370859689671, 0.98453370859689671, 0.9690674171937933 },
        { kKYRBiquadButterworthHighPass, 20.0, 0.99869271354830125, -0.99869271354830125, -0.99738542709660227 },
        { kKYRBiquadButterworthHighPass, 1000.0, 0.93848823149637839, -0.93848823149637839, -0.87697646299275678 },
        { kKYRBiquadButterworthHighPass, 15000.0, 0.40054381631017105, -0.40054381631017105, 0.19891236737965801 },
        { kKYRBiquadButterworthHighPass, 30000.0, 0.015466291403103334, -0.015466291403103334, 0.9690674171937933 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (std::to_string (r.type) + " at " + std::to_string (r.freq));
        std::vector<KYRBiquadSection> sections (1);
        ASSERT_EQ (designBiquadSections (sections, 48000.0, r.freq, 0.0, 0.7, 1.0, r.type, false), 1u);
        FirstOrderCoefs c (sections[0]);
        EXPECT_NEAR (c.b0, r.b0, 1e-12);
        EXPECT_NEAR (c.b1, r.b1, 1e-12);
        EXPECT_NEAR (c.a1, r.a1, 1e-12);
    }

    KYRBiquadSection scaled;
    scaled.b[0] = 1.0;
    scaled.b[1] = 3.0;
    scaled.a[0] = 2.0;
    scaled.a[1] = -1.0;
    scaled.a[2] = 0.25; // only one of b[2], a[2] set: still accepted
    FirstOrderCoefs c (scaled);
    EXPECT_DOUBLE_EQ (c.b0, 0.5);
    EXPECT_DOUBLE_EQ (c.b1, 1.5);
    EXPECT_DOUBLE_EQ (c.a1, -0.5);
}

TEST (FirstOrderCoefs, RejectsASecondOrderSection)
{
    std::vector<KYRBiquadSection> sections (1);
    ASSERT_EQ (designBiquadSections (sections, 48000.0, 1000.0, 6.0, 0.7, 0.0, kKYRBiquadPeak, false), 1u);
    try
    {
        FirstOrderCoefs c (sections[0]);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ (std::string (e.what()), "FirstOrderCoefs: cannot be constructed from biquad");
    }
}
} // namespace
