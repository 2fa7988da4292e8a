/*
 * Tests a frequency-response evaluator and a FIR compensation filter against slow, direct
 * calculations of the same quantities. The response tests design biquad sections, read back their
 * magnitudes and compare them with the complex polynomials. The compensation tests hand update()
 * an actual and a reference magnitude curve, inspect the pending taps it designs, then run noise
 * through process(), which makes the pending FIR active. A switch normally crossfades from the old
 * FIR to the new one, while reset() ends a fade and clears the input history. Several tests
 * therefore copy the pending taps before running blocks and depend on whether reset() came before
 * or after update().
 */
#include "dsp/KYRBiquadComp.h"
#include "dsp/KYRBiquadResponse.h"
#include "tests/signals/AllocationCounter.h"
#include "tests/dsp/ReferenceFir.h"
#include "tests/dsp/TestNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{
// |H(e^jw)| of the sections, straight from the complex polynomials
double referenceMagnitude (const std::vector<KYRBiquadSection>& sections, unsigned count, double f, double fs)
{
    // One sample of delay at f is a rotation by -2 pi f / fs, so b[1] and b[2] multiply its first
    // and second power. Dividing by the full denominator, a[0] included, means the sections need
    // not be normalised to a[0] = 1.
    const std::complex<double> z1 = std::polar (1.0, -2.0 * std::numbers::pi * f / fs);
    std::complex<double> h = 1.0;
    for (unsigned s = 0; s < count; ++s)
    {
        const auto& q = sections[s];
        h *= (q.b[0] + q.b[1] * z1 + q.b[2] * z1 * z1) / (q.a[0] + q.a[1] * z1 + q.a[2] * z1 * z1);
    }
    return std::abs (h);
}

// Evaluates the Fourier sum of the taps at one frequency, which need not lie on the design grid.
// At 0 Hz every factor is 1, so the result is the absolute value of the sum of the taps.
double firMagnitude (const double* taps, unsigned n, double f, double fs)
{
    std::complex<double> s = 0.0;
    for (unsigned k = 0; k < n; ++k)
        s += taps[k] * std::polar (1.0, -2.0 * std::numbers::pi * f / fs * double (k));
    return std::abs (s);
}

// Feeds signal through comp in blocks of `block` samples (one channel), returns the output.
std::vector<double> run (KYRBiquadComp<double>& comp, const std::vector<double>& x, size_t from, size_t to,
                         unsigned block)
{
    // The buffer is processed in place and reused for each block. The filter's history and fade
    // stay in comp, so successive calls over adjoining ranges of x continue one stream.
    KYRAudioBuffer<double> buffer (1, block);
    std::vector<double> y;
    for (size_t pos = from; pos < to; pos += block)
    {
        // The last block may be short: 0 to 1000 in blocks of 64 gives 15 full blocks and one of
        // 40 samples.
        const unsigned n = unsigned (std::min<size_t> (block, to - pos));
        for (unsigned j = 0; j < n; ++j)
            buffer.getWritePointer (0)[j] = x[pos + j];
        comp.process (buffer, n);
        for (unsigned j = 0; j < n; ++j)
            y.push_back (buffer.getReadPointer (0)[j]);
    }
    return y;
}

// Direct convolution at sample t, with the input before index 0 taken as silence. The test k <= t
// also keeps the unsigned difference t - k from wrapping.
double firOutputAt (const std::vector<double>& x, size_t t, const double* taps, unsigned n)
{
    double s = 0.0;
    for (unsigned k = 0; k < n && k <= t; ++k)
        s += taps[k] * x[t - k];
    return s;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Biquad response

TEST (BiquadResponse, MatchesTheComplexTransferFunction)
{
    const double fs = 48000.0;
    const std::vector<double> freqs { 0.0, 20.0, 500.0, 1000.0, 3000.0, 12000.0, 23999.0 };
    KYRBiquadResponse response (freqs.data(), unsigned (freqs.size()), fs, 4);
    struct Case
    {
        KYRBiquadType type;
        double f, gain, q;
        unsigned order;
    };
    const Case cases[] = { { kKYRBiquadPeak, 1000.0, 6.0, 1.0, 2 },
                           { kKYRBiquadButterworthLowPass, 2000.0, 0.0, 0.7, 5 },
                           { kKYRBiquadHighShelf, 5000.0, -9.0, 0.7, 2 },
                           { kKYRBiquadButterworthHighPass, 300.0, 0.0, 0.7, 4 } };
    for (const auto& c : cases)
    {
        // Prefilled with -1, which no magnitude can equal, so an entry left unwritten fails the
        // comparison below.
        std::vector<double> out (freqs.size(), -1.0);
        response.designAndEvaluate (out.data(), c.f, c.gain, c.q, c.order, c.type);
        ASSERT_GT (response.getLastSectionCount(), 0u) << "type " << c.type;
        std::vector<KYRBiquadSection> sections (4);
        const unsigned count = designBiquadSections (sections, fs, c.f, c.gain, c.q, c.order, c.type, false);
        ASSERT_EQ (count, response.getLastSectionCount());
        // The evaluator moves 0 Hz to 0.1 Hz, so the reference has to use the same lower bound.
        // The tolerance is relative above 1 and absolute below it.
        for (size_t k = 0; k < freqs.size(); ++k)
            EXPECT_NEAR (out[k], referenceMagnitude (sections, count, std::max (freqs[k], 0.1), fs),
                         1e-12 * std::max (1.0, out[k]))
                << "type " << c.type << " at " << freqs[k] << " Hz";
    }
    // the peak reaches its gain at its centre
    std::vector<double> peak (freqs.size());
    response.designAndEvaluate (peak.data(), 1000.0, 6.0, 1.0, 2, kKYRBiquadPeak);
    EXPECT_NEAR (20.0 * std::log10 (peak[3]), 6.0, 1e-6);
}

TEST (BiquadResponse, ZeroHertzIsEvaluatedAtATenthOfAHertz)
{
    const double f0[] = { 0.0 }, f1[] = { 0.1 };
    KYRBiquadResponse at0 (f0, 1, 48000.0, 2), at01 (f1, 1, 48000.0, 2);
    double a = -1.0, b = -1.0;
    // A high-pass makes the substitution visible. An order-2 slope with its corner at 100 Hz gives
    // a magnitude of roughly (0.1 / 100)^2 = 1e-6 at 0.1 Hz, small but clearly not zero.
    at0.designAndEvaluate (&a, 100.0, 0.0, 0.7, 2, kKYRBiquadButterworthHighPass);
    at01.designAndEvaluate (&b, 100.0, 0.0, 0.7, 2, kKYRBiquadButterworthHighPass);
    EXPECT_GT (a, 0.0); // a true 0 Hz would give exactly 0
    EXPECT_EQ (a, b);
}

TEST (BiquadResponse, NoSectionsLeaveTheOutputAlone)
{
    const double freqs[] = { 100.0, 1000.0 };
    // There is room for one section only, which the order-3 design below exceeds. The values 7 and
    // 8 in the output show whether anything was written.
    KYRBiquadResponse response (freqs, 2, 48000.0, 1);
    double out[2] = { 7.0, 8.0 };
    response.evaluate (out, nullptr, 0);
    EXPECT_EQ (out[0], 7.0);
    EXPECT_EQ (out[1], 8.0);
    // an order-3 Butterworth needs two sections: it does not fit, nothing is written
    response.designAndEvaluate (out, 1000.0, 0.0, 0.7, 3, kKYRBiquadButterworthLowPass);
    EXPECT_EQ (response.getLastSectionCount(), 0u);
    EXPECT_EQ (out[1], 8.0);
}

TEST (BiquadResponse, FractionalOrderBlendsFloorAndCeilingCurves)
{
    std::vector<double> freqs;
    for (double f = 50.0; f < 20000.0; f *= 1.5)
        freqs.push_back (f);
    const unsigned n = unsigned (freqs.size());
    // Room for four sections, so both the order-2 curve (one section) and the order-3 curve (two
    // sections) fit and can be blended.
    KYRBiquadResponse response (freqs.data(), n, 48000.0, 4);
    std::vector<double> o2 (n), o3 (n), o25 (n), o275 (n), o3exact (n, -5.0);
    response.designAndEvaluate (o2.data(), 1000.0, 0.0, 0.7, 2, kKYRBiquadButterworthLowPass);
    response.designAndEvaluate (o3.data(), 1000.0, 0.0, 0.7, 3, kKYRBiquadButterworthLowPass);
    response.evaluateFractional (o25.data(), 1000.0, 0.0, 0.7, 2.5, kKYRBiquadButterworthLowPass);
    response.evaluateFractional (o275.data(), 1000.0, 0.0, 0.7, 2.75, kKYRBiquadButterworthLowPass);
    response.evaluateFractional (o3exact.data(), 1000.0, 0.0, 0.7, 3.0, kKYRBiquadButterworthLowPass);
    for (unsigned k = 0; k < n; ++k)
    {
        // The blend is linear in magnitude, not in dB, and the fraction is the weight of the
        // higher order: 2.75 takes a quarter of order 2 and three quarters of order 3. A whole
        // order must reproduce its own curve exactly, hence the equality for 3.0.
        EXPECT_NEAR (o25[k], 0.5 * (o2[k] + o3[k]), 1e-14);
        EXPECT_NEAR (o275[k], 0.25 * o2[k] + 0.75 * o3[k], 1e-14);
        EXPECT_EQ (o3exact[k], o3[k]);
    }
}

TEST (BiquadResponse, CeilingDesignThatDoesNotFitKeepsTheFloorCurve)
{
    const double freqs[] = { 500.0, 2000.0, 8000.0 };
    // With capacity for one section, order 2 fits but order 3 does not. Order 2.5 therefore falls
    // back to the unblended order-2 curve, compared exactly.
    KYRBiquadResponse response (freqs, 3, 48000.0, 1);
    double o2[3], o25[3] = { -1.0, -1.0, -1.0 }, negative[3] = { 9.0, 9.0, 9.0 };
    response.designAndEvaluate (o2, 1000.0, 0.0, 0.7, 2, kKYRBiquadButterworthLowPass);
    response.evaluateFractional (o25, 1000.0, 0.0, 0.7, 2.5, kKYRBiquadButterworthLowPass);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (o25[k], o2[k]);
    // A negative order has no floor design either, so the output keeps its initial value.
    response.evaluateFractional (negative, 1000.0, 0.0, 0.7, -0.5, kKYRBiquadButterworthLowPass);
    EXPECT_EQ (negative[0], 9.0);
}

// ---------------------------------------------------------------------------------------------------
// Compensation filter

TEST (BiquadComp, LengthAndLimitIndexPerRate)
{
    struct Case
    {
        double rate;
        unsigned length;
        unsigned limitIndex;
    };
    // The limit index is the first grid point above the lower of 0.46 x rate and 21 kHz. At 48 kHz
    // the points are 48000 / 128 = 375 Hz apart, index 56 falls exactly on 21000 Hz and still
    // counts as within the limit, so the index is 57. At 44.1 kHz the lower bound is 20286 Hz,
    // which is 58.9 steps of 344.5 Hz, giving 59.
    const Case cases[] = { { 44100.0, 64, 59 },   { 48000.0, 64, 57 },   { 88200.0, 128, 61 },
                           { 96000.0, 128, 57 },  { 176400.0, 256, 61 }, { 192000.0, 256, 57 } };
    for (const auto& c : cases)
    {
        KYRBiquadComp<double> comp (KYRAudioSetupM (2, 64, c.rate), 4 * c.rate);
        EXPECT_EQ (comp.getLength(), c.length) << c.rate;
        ASSERT_TRUE (comp.getLimitIndex().isValid()) << c.rate;
        EXPECT_EQ (comp.getLimitIndex().get(), c.limitIndex) << c.rate;
        EXPECT_LE (comp.getGridFrequency (c.limitIndex - 1), std::min (0.46 * c.rate, 21000.0));
        EXPECT_GT (comp.getGridFrequency (c.limitIndex), std::min (0.46 * c.rate, 21000.0));
    }
    KYRBiquadComp<double> comp (KYRAudioSetupM (1, 64, 48000.0), 192000.0);
    EXPECT_EQ (comp.getGridFrequency (1), 375.0);
    // the whole grid below the limit: no hold
    KYRBiquadComp<double> low (KYRAudioSetupM (1, 64, 6000.0), 24000.0);
    EXPECT_EQ (low.getLength(), 8u);
    EXPECT_FALSE (low.getLimitIndex().isValid());
}

TEST (BiquadComp, CorrectionFollowsTheCurvesWithUnitGainAtDc)
{
    const double fs = 48000.0;
    KYRBiquadComp<double> comp (KYRAudioSetupM (1, 64, fs), 4 * fs);
    const unsigned n = comp.getLength();
    // the filter as run loses a broad 6 dB around 8 kHz that the reference keeps
    for (unsigned k = 0; k < n; ++k)
    {
        const double f = comp.getGridFrequency (k);
        comp.mReference.data[k] = 1.0;
        // A Gaussian dip in dB: -6 at 8 kHz and about -2.2 at 4 kHz either side. With a flat
        // reference the correction is its mirror image, +6 dB at the centre.
        comp.mActual.data[k] = std::pow (10.0, -6.0 * std::exp (-std::pow ((f - 8000.0) / 4000.0, 2)) / 20.0);
    }
    comp.update (comp.mActual.data, comp.mReference.data);
    ASSERT_TRUE (comp.isPending());
    ASSERT_FALSE (comp.isFlat());
    const double* taps = comp.getPendingTaps();
    double sum = 0.0;
    for (unsigned k = 0; k < n; ++k)
        sum += taps[k];
    // The sum of the taps is the gain at 0 Hz, which the design sets to 1, so the tolerance covers
    // rounding only. The tolerance at 8 kHz is a full dB because a short windowed FIR smooths the
    // curve.
    EXPECT_NEAR (sum, 1.0, 1e-13);
    EXPECT_NEAR (20.0 * std::log10 (firMagnitude (taps, n, 8000.0, fs)), 6.0, 1.0);
    EXPECT_NEAR (20.0 * std::log10 (firMagnitude (taps, n, 20.0, fs)), 0.0, 0.1);
}

TEST (BiquadComp, BoostIsCappedAt24Db)
{
    const double fs = 48000.0;
    KYRBiquadComp<double> comp (KYRAudioSetupM (1, 64, fs), 4 * fs);
    const unsigned n = comp.getLength();
    std::vector<double> actual (n), reference (n);
    for (unsigned k = 0; k < n; ++k)
    {
        actual[k] = 1.0;
        reference[k] = comp.getGridFrequency (k) >= 6000.0 ? 100.0 : 1.0; // +40 dB from 6 kHz up
    }
    comp.update (actual.data(), reference.data());
    const double* taps = comp.getPendingTaps();
    // The probes stay clear of the step at 6 kHz, where the short FIR is still climbing. The
    // window smooths the response, so it is checked against a band around 24 dB, not for the exact
    // cap.
    for (double f : { 9000.0, 12000.0, 16000.0 })
    {
        const double db = 20.0 * std::log10 (firMagnitude (taps, n, f, fs));
        EXPECT_GT (db, 20.0) << f;
        EXPECT_LT (db, 25.0) << f;
    }
}

TEST (BiquadComp, DeviationsOnlyAt0HzAboveTheLimitOrBelow005DbAreFlat)
{
    // 48 kHz: 64 grid points 375 Hz apart, held from index 57 (21375 Hz) up
    struct Case
    {
        const char* what;
        unsigned from, to; // grid indexes where the actual curve differs
        double actualDb;
        bool flat;
    };
    // The weight at 0 Hz is zero, so a deviation there vanishes. Points from index 57 up are
    // overwritten with the value at 56, which is why a change at 57 to 63 has no effect while one
    // at 56 spreads over the whole top. The last two rows bracket the 0.05 dB threshold from both
    // sides.
    const Case cases[] = { { "0 Hz only", 0, 1, -12.0, true },
                           { "above the limit only", 57, 64, -20.0, true },
                           { "just below the limit", 56, 64, -20.0, false },
                           { "0.04 dB everywhere", 0, 64, -0.04, true },
                           { "0.06 dB everywhere", 0, 64, -0.06, false } };
    for (const auto& c : cases)
    {
        KYRBiquadComp<double> comp (KYRAudioSetupM (1, 64, 48000.0), 192000.0);
        std::vector<double> actual (64, 1.0), reference (64, 1.0);
        for (unsigned k = c.from; k < c.to; ++k)
            actual[k] = std::pow (10.0, c.actualDb / 20.0);
        comp.update (actual.data(), reference.data());
        EXPECT_EQ (comp.isFlat(), c.flat) << c.what;
        // A flat result still replaces the current FIR, so an earlier correction can be faded out.
        EXPECT_TRUE (comp.isPending()) << c.what;
    }
}

// The whole design against a textbook version of it: the deviation in dB faded towards 0 Hz by a
// first-order high-pass magnitude with its corner at 0.02 x fs, held from the limit up, capped at
// +24 dB, turned into a minimum-phase FIR of 2N taps whose first N are shaped by the one-sided Kaiser
// window with beta 10 and offset so that they sum to 1.
TEST (BiquadComp, TapsAreTheWeightedDeviationThroughABeta10Window)
{
    struct Case
    {
        double fs;
        unsigned length;
    };
    for (const Case c : { Case { 44100.0, 64 }, Case { 48000.0, 64 }, Case { 96000.0, 128 } })
    {
        SCOPED_TRACE (c.fs);
        KYRBiquadComp<double> comp (KYRAudioSetupM (1, 64, c.fs), 2 * c.fs);
        const unsigned n = c.length;
        ASSERT_EQ (comp.getLength(), n);

        // a broad tilt, a dip around 8 kHz and a reference 30 dB up from 15 kHz (capped at +24 dB)
        std::vector<double> actual (n), target (n), deviation (n);
        // 0.92 of the Nyquist frequency is the same bound as 0.46 x fs in the rate table above.
        const double limit = std::min (0.92 * c.fs / 2, 21000.0);
        unsigned limitIndex = n;
        for (unsigned k = 0; k < n; ++k)
        {
            const double f = k * c.fs / (2.0 * n);
            // The curve stays between about -11 and -1 dB, far above the -80 dB floor, so the
            // floor plays no part in this comparison.
            const double actualDb = -3.0 - 6.0 * std::exp (-std::pow ((f - 8000.0) / 4000.0, 2)) + 2.0 * std::sin (f / 1500.0);
            const double targetDb = f > 15000.0 ? 30.0 : 0.0;
            actual[k] = std::pow (10.0, actualDb / 20.0);
            target[k] = std::pow (10.0, targetDb / 20.0);
            // At 48 kHz the corner is 960 Hz. The first grid point, 375 Hz, gets 1 / sqrt (1 +
            // 2.56^2) = 0.36, and the weight approaches 1 towards the top. Index 0 is set to the
            // limit value, which avoids dividing by f = 0.
            const double lowWeight = k == 0 ? 0.0 : 1.0 / std::sqrt (1.0 + std::pow (0.02 * c.fs / f, 2));
            deviation[k] = (targetDb - actualDb) * lowWeight;
            if (f > limit && limitIndex == n)
                limitIndex = k;
        }
        // Repeats the last point within the limit. If no point had exceeded the limit, limitIndex
        // would still be n and the loop would do nothing.
        for (unsigned k = limitIndex; k < n; ++k)
            deviation[k] = deviation[limitIndex - 1];
        // Only boosts are capped; a cut of any depth passes through unchanged.
        for (auto& d : deviation)
            d = std::min (d, 24.0);

        // the n grid points are the magnitude bins of a 2n-point transform
        const auto impulse = reference::minimumPhase (deviation, 2 * n);
        const auto window = reference::kaiser (n, 10.0, true);
        double v = 0.0, windowSum = 0.0;
        for (unsigned k = 0; k < n; ++k)
        {
            v += impulse[k] * window[k];
            windowSum += window[k];
        }
        // Adding a constant before windowing changes the sum of the taps to v + offset *
        // windowSum, and this solves for a sum of 1. Because the constant is shaped by the window
        // too, the tail still tapers.
        const double offset = (1.0 - v) / windowSum;

        comp.update (actual.data(), target.data());
        ASSERT_TRUE (comp.isPending());
        ASSERT_FALSE (comp.isFlat());
        const double* taps = comp.getPendingTaps();
        for (unsigned k = 0; k < n; ++k)
            ASSERT_NEAR (taps[k], (impulse[k] + offset) * window[k], 1e-9) << "tap " << k;
    }
}

TEST (BiquadComp, ActualCurveIsRaisedToMinus80Db)
{
    KYRBiquadComp<double> comp (KYRAudioSetupM (1, 64, 48000.0), 192000.0);
    std::vector<double> actual (comp.getLength(), 0.0), reference (comp.getLength(), 1e-4);
    comp.update (actual.data(), reference.data());
    // update() writes the raised values back into the caller's array. The exact double is pinned;
    // it lies just above 1e-4, so its distance from the reference is far below the 0.05 dB
    // threshold.
    for (double a : actual)
        EXPECT_EQ (a, 0.00010000000000000015);
    EXPECT_TRUE (comp.isFlat()); // the reference sits at the floor too
}

TEST (BiquadComp, IdenticalCurvesPassAudioUnchanged)
{
    KYRBiquadComp<double> comp (KYRAudioSetupM (1, 32, 48000.0), 192000.0);
    const unsigned n = comp.getLength();
    // The curves vary over the grid but are equal, so this also shows that only their ratio
    // matters and not their level.
    for (unsigned k = 0; k < n; ++k)
        comp.mActual.data[k] = comp.mReference.data[k] = 0.5 + 0.01 * k;
    comp.update (comp.mActual.data, comp.mReference.data);
    EXPECT_TRUE (comp.isFlat());
    const auto x = uniformNoise<double> (12000, 1);
    // No reset() comes first, so the switch to the new identity FIR still goes through a
    // crossfade. The 12000 samples are long enough for that fade to end and for exact output to
    // follow.
    const auto y = run (comp, x, 0, x.size(), 32);
    EXPECT_FALSE (comp.isCrossfading());
    // the default fade lasts 4800 samples; both FIRs are the identity, so only rounding differs there
    for (size_t t = 0; t < 4800; ++t)
        ASSERT_NEAR (y[t], x[t], 1e-15) << t;
    for (size_t t = 4800; t < x.size(); ++t)
        ASSERT_EQ (y[t], x[t]) << t;
}

namespace
{
// Curves whose correction is a clear tilt (so the FIR is far from the identity).
void setTilt (KYRBiquadComp<double>& comp, double dbAtTop)
{
    const unsigned n = comp.getLength();
    for (unsigned k = 0; k < n; ++k)
    {
        comp.mActual.data[k] = 1.0;
        // The actual curve is flat at 1, so the reference itself is the wanted correction. The
        // tilt rises linearly in dB over the grid index; 12 dB gives 12 * 63 / 64 = 11.8 dB at the
        // last point.
        comp.mReference.data[k] = std::pow (10.0, dbAtTop * k / double (n) / 20.0);
    }
    comp.update (comp.mActual.data, comp.mReference.data);
}
} // namespace

TEST (BiquadComp, SwitchCrossfadesThenRunsTheNewFirOnTheSharedHistory)
{
    KYRBiquadComp<double> comp (KYRAudioSetupM (1, 64, 48000.0), 192000.0);
    comp.mRamp.mStep = 1.0 / 256.0; // a short crossfade: 256 samples
    const unsigned n = comp.getLength();
    const auto x = uniformNoise<double> (3000, 2);
    // Before any update the filter passes its input through exactly. These samples also fill the
    // history that the new FIR must find when it takes over.
    auto y = run (comp, x, 0, 1000, 64); // identity
    for (size_t t = 0; t < 1000; ++t)
        ASSERT_EQ (y[t], x[t]);

    setTilt (comp, 12.0);
    // Copied now because the next process() call takes the pending FIR.
    std::vector<double> taps (comp.getPendingTaps(), comp.getPendingTaps() + n);
    // block by block, so that the ramp's values of each block can be read back
    std::vector<double> out, ramp;
    // The ramp values belong to the latest block only, so each block is run on its own and its 64
    // values are saved before the next one overwrites them.
    for (size_t pos = 1000; pos + 64 <= x.size(); pos += 64)
    {
        y = run (comp, x, pos, pos + 64, 64);
        out.insert (out.end(), y.begin(), y.end());
        ramp.insert (ramp.end(), comp.mRamp.mValues.data, comp.mRamp.mValues.data + 64);
    }
    // Only this many taps are run, so the expected output must stop at the same tap to agree
    // within 1e-12.
    const unsigned e = comp.getActiveImpulse().mEffectiveLength; // the new FIR's, once switched
    bool faded = false;
    for (size_t t = 1000; t < 1000 + out.size(); ++t)
    {
        // the new FIR sees the whole past input from the first faded sample on
        const double newOut = firOutputAt (x, t, taps.data(), e);
        const double w = ramp[t - 1000];
        // The old FIR is the identity, so its output is x[t] itself and w moves the result
        // linearly from there to the new output.
        ASSERT_NEAR (out[t - 1000], x[t] + w * (newOut - x[t]), 1e-12) << "sample " << t;
        // Without this flag the test would also pass if the ramp jumped straight from 0 to 1.
        faded |= w > 0.0 && w < 1.0;
    }
    EXPECT_TRUE (faded);
    EXPECT_FALSE (comp.isCrossfading());
    EXPECT_FALSE (comp.getActiveImpulse().mIdentity);
    EXPECT_LE (comp.getActiveImpulse().mEffectiveLength, n);
}

TEST (BiquadComp, ResetDuringASwitchLeavesOnlyTheNewFir)
{
    KYRBiquadComp<double> comp (KYRAudioSetupM (1, 64, 48000.0), 192000.0);
    setTilt (comp, 10.0);
    std::vector<double> taps (comp.getPendingTaps(), comp.getPendingTaps() + comp.getLength());
    const auto x = uniformNoise<double> (2000, 3);
    run (comp, x, 0, 128, 64); // the default fade lasts 0.1 s: still running
    ASSERT_TRUE (comp.isCrossfading());
    comp.reset();
    EXPECT_FALSE (comp.isCrossfading());
    // Resuming at sample 1000, away from the 128 samples already fed, makes any leftover history
    // show up as a mismatch.
    const auto y = run (comp, x, 1000, 1200, 64);
    const unsigned e = comp.getActiveImpulse().mEffectiveLength;
    for (size_t t = 1000; t < 1200; ++t) // the history was cleared: the FIR sees only the new input
    {
        double s = 0.0;
        for (unsigned k = 0; k < e && k <= t - 1000; ++k)
            s += taps[k] * x[t - k];
        ASSERT_NEAR (y[t - 1000], s, 1e-12) << t;
    }
}

TEST (BiquadComp, PendingFirAfterResetIsTakenWithoutCrossfade)
{
    KYRBiquadComp<double> comp (KYRAudioSetupM (1, 64, 48000.0), 192000.0);
    // reset() before the update is what allows an immediate switch: the first output sample must
    // already come from the new FIR alone.
    comp.reset();
    setTilt (comp, -8.0);
    std::vector<double> taps (comp.getPendingTaps(), comp.getPendingTaps() + comp.getLength());
    const auto x = uniformNoise<double> (256, 4);
    const auto y = run (comp, x, 0, 256, 64);
    EXPECT_FALSE (comp.isCrossfading());
    const unsigned e = comp.getActiveImpulse().mEffectiveLength;
    for (size_t t = 0; t < 256; ++t)
        ASSERT_NEAR (y[t], firOutputAt (x, t, taps.data(), e), 1e-12) << t;
}

TEST (BiquadComp, OnlyTheLastOfTwoUpdatesIsUsed)
{
    KYRBiquadComp<double> comp (KYRAudioSetupM (1, 64, 48000.0), 192000.0);
    comp.reset();
    // No block runs between the two updates, so the second design replaces the first while it is
    // still pending. The opposite tilts keep the two sets of taps clearly apart.
    setTilt (comp, 12.0);
    setTilt (comp, -12.0);
    std::vector<double> second (comp.getPendingTaps(), comp.getPendingTaps() + comp.getLength());
    const auto x = uniformNoise<double> (128, 5);
    run (comp, x, 0, 128, 64);
    const auto& active = comp.getActiveImpulse();
    for (unsigned k = 0; k < comp.getLength(); ++k)
        ASSERT_EQ (active.mTaps.data[k], second[k]) << k;
}

TEST (BiquadComp, UpdatesAndBlocksAllocateNothing)
{
    KYRBiquadComp<double> comp (KYRAudioSetupM (2, 128, 96000.0), 384000.0);
    // A 128-sample fade against blocks that shrink from 128 to 79 samples lets updates arrive
    // while a fade is still running, so that path is counted too.
    comp.mRamp.mStep = 1.0 / 128.0;
    KYRAudioBuffer<double> buffer (2, 128);
    const auto x = uniformNoise<double> (128, 6);
    // Taken after the filter, buffer and noise exist, since building those may allocate. From here
    // on, designing, evaluating, updating, processing and resetting must not.
    const auto before = AllocationCounter::newCalls();
    for (int b = 0; b < 50; ++b)
    {
        comp.mResponse->designAndEvaluate (comp.mActual.data, 2000.0 + 300.0 * b, 6.0, 2.0, 2, kKYRBiquadPeak);
        comp.mReferenceResponse->designAndEvaluate (comp.mReference.data, 2000.0 + 300.0 * b, 6.0, 2.0, 2,
                                                    kKYRBiquadPeak);
        comp.update (comp.mActual.data, comp.mReference.data);
        for (unsigned c = 0; c < 2; ++c)
            std::copy (x.begin(), x.end(), buffer.getWritePointer (c));
        comp.process (buffer, 128 - b);
        // Resetting midway makes the next block take its FIR without a crossfade, which covers the
        // other way of switching.
        if (b == 30)
            comp.reset();
    }
    EXPECT_EQ (AllocationCounter::newCalls(), before);
}
