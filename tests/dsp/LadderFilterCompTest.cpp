#include "dsp/KYRLadderFilterComp.h"

#include "tests/signals/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr unsigned maxBlock = 256;
constexpr double factorAtZero = 1.60859351656; // corrected-cutoff factor at resonance 0

using cd = std::complex<double>;
using Comp = KYRLadderFilterBase::FilterComp;

// Bilinear one-pole low-pass / high-pass at fc for the rate fs, evaluated at f.
cd onePole (double f, double fc, double fs, bool highPass)
{
    const double K = std::tan (pi * std::min (fc, 0.99 * fs / 2) / fs);
    const cd zi = std::exp (cd (0, -2 * pi * f / fs));
    const cd den = (1.0 + K) + (K - 1.0) * zi;
    return highPass ? (1.0 - zi) / den : K * (1.0 + zi) / den;
}

// Cookbook peaking section magnitude at f.
double peakMagnitude (double f, double f0, double gainDb, double q, double fs)
{
    const double A = std::pow (10.0, gainDb / 40), w0 = 2 * pi * f0 / fs, alpha = std::sin (w0) / (2 * q);
    const cd zi = std::exp (cd (0, -2 * pi * f / fs));
    const cd num = (1 + alpha * A) - 2 * std::cos (w0) * zi + (1 - alpha * A) * zi * zi;
    const cd den = (1 + alpha / A) - 2 * std::cos (w0) * zi + (1 - alpha / A) * zi * zi;
    return std::abs (num / den);
}

struct Stage
{
    Stage (double fs, double referenceRate, int type)
        : stage (KYRAudioSetupM (1, maxBlock, fs, resetter), type, referenceRate), fs (fs)
    {
    }

    // Consumes pending compensators so that the next update shows which ones it recomputed.
    void drain()
    {
        KYRAudioBuffer<double> buffer (1, maxBlock);
        stage.process (buffer, maxBlock);
        ASSERT_FALSE (stage.mPeakComp.isPending());
        ASSERT_FALSE (stage.mSlopeComp.isPending());
    }

    std::shared_ptr<KYRResetter> resetter = std::make_shared<KYRResetter>();
    Comp stage;
    double fs;
};

struct Rig
{
    Rig (double sampleRate, int type) : fs (sampleRate), filter (maxBlock, sampleRate, 1, type, 0.0, resetter) {}

    double steadyGain (double freq)
    {
        KYRAudioBuffer<double> buffer (1, maxBlock);
        const size_t total = 48000, window = 16384;
        double s = 0, c = 0;
        size_t counted = 0;
        for (size_t start = 0; start < total; start += maxBlock)
        {
            for (unsigned i = 0; i < maxBlock; ++i)
                buffer.getWritePointer (0)[i] = std::sin (2 * pi * freq * double (start + i) / fs);
            filter.process (buffer, maxBlock);
            for (unsigned i = 0; i < maxBlock; ++i)
            {
                const size_t k = start + i;
                if (k + window < total)
                    continue;
                const double w = 2 * pi * freq * double (k) / fs;
                s += buffer.getReadPointer (0)[i] * std::sin (w);
                c += buffer.getReadPointer (0)[i] * std::cos (w);
                ++counted;
            }
        }
        return 2.0 * std::hypot (s, c) / double (counted);
    }

    double fs;
    std::shared_ptr<KYRResetter> resetter = std::make_shared<KYRResetter>();
    KYRLadderFilter filter;
};
} // namespace

TEST (LadderFilterComp, InstalledOnlyForAnotherReferenceRate)
{
    KYRLadderFilter filter (maxBlock, 48000, 2, KYRLadderFilterBase::kHighCut, 0.0);
    filter.enableCompensation (false, 48000);
    EXPECT_EQ (filter.mFilterComp, nullptr);
    filter.enableCompensation (true, 96000);
    EXPECT_EQ (filter.mFilterComp, nullptr);

    filter.enableCompensation (false, 96000);
    ASSERT_NE (filter.mFilterComp, nullptr);
    EXPECT_EQ (filter.mFilterComp->mPeakComp.getReferenceRate(), 96000);
    EXPECT_EQ (filter.mFilterComp->mType, KYRLadderFilterBase::kHighCut);
    EXPECT_FALSE (filter.mFilterComp->mPeakDesign.valid);
    EXPECT_FALSE (filter.mFilterComp->mSlopeDesign.valid);
    EXPECT_EQ (filter.mFilterComp->mPeakDesign.type, 13);

    const auto* first = filter.mFilterComp.get();
    filter.enableCompensation (true, 192000); // skip keeps the installed stage
    filter.enableCompensation (false, 48000);
    EXPECT_EQ (filter.mFilterComp.get(), first);
    filter.enableCompensation (false, 192000);
    ASSERT_NE (filter.mFilterComp, nullptr);
    EXPECT_EQ (filter.mFilterComp->mSlopeComp.getReferenceRate(), 192000);
}

// An unchanged design, a peak that stays at 0 dB or a network that stays off is not recomputed.
TEST (LadderFilterComp, OnlyChangedDesignsAreRecomputed)
{
    Stage s (48000, 96000, KYRLadderFilterBase::kHighCut);
    s.stage.update (1000, 0.0, 0.0, 64);
    EXPECT_EQ (s.stage.mSlopeDesign.type, kKYRBiquadButterworthLowPass); // the stages of a high cut
    EXPECT_TRUE (s.stage.mPeakComp.isPending());
    EXPECT_TRUE (s.stage.mSlopeComp.isPending());
    EXPECT_TRUE (s.stage.mPeakComp.isFlat());
    EXPECT_TRUE (s.stage.mSlopeComp.isFlat());
    s.drain();

    struct Step
    {
        double f, r, sigma;
        bool peak, slope; // recomputed
    };
    const Step steps[] = {
        { 2000, 0.0, 0.0, false, false }, // no peak, no stages: nothing to redo
        { 2000, 0.0, 3.0, false, true },
        { 2000, 0.0, 3.0, false, false },
        { 2500, 0.0, 3.0, false, true },
        { 2500, 6.0, 3.0, true, true },   // the resonance also moves the corrected cutoff
        { 2500, 6.0, 3.0, false, false },
        { 2500, 6.0, 0.0, true, true },   // the peak gain includes the stages' attenuation
        { 3000, 6.0, 0.0, true, false },  // the stage cutoff moved, but the network stays off
        { 3000, 0.0, 0.0, true, false },  // the peak goes flat once
        { 3500, 0.0, 0.0, false, false },
    };
    for (const auto& step : steps)
    {
        s.stage.update (step.f, step.r, step.sigma, 64);
        EXPECT_EQ (s.stage.mPeakComp.isPending(), step.peak) << step.f << " " << step.r << " " << step.sigma;
        EXPECT_EQ (s.stage.mSlopeComp.isPending(), step.slope) << step.f << " " << step.r << " " << step.sigma;
        s.drain();
    }
}

// The curves the compensators are given: the slope network on the grid at the running rate and at the
// reference rate (a blend of whole stages, or stacked shelves), and the peak design at both rates.
TEST (LadderFilterComp, CurvesAreTheDesignsAtBothRates)
{
    const double shelf = std::pow (10.0, 6.0 / 20) - 1;
    struct Case
    {
        int type;
        double sigma;
        std::function<cd (cd)> network;
    };
    const Case cases[] = {
        { KYRLadderFilterBase::kHighCut, 2.5, [] (cd h) { return h * h * (0.25 + 0.75 * h); } },
        { KYRLadderFilterBase::kHighCut, 1.0, [] (cd h) { return h; } },
        { KYRLadderFilterBase::kHighCut, 0.5, [] (cd h) { return 0.75 * h + 0.25; } },
        { KYRLadderFilterBase::kHighCut, -2.0, [shelf] (cd h) { return std::pow (1.0 + shelf * (1.0 - h), 2); } },
        // the fourth shelving section: full at stage value -4, +3 dB at -3.5
        { KYRLadderFilterBase::kHighCut, -4.0, [shelf] (cd h) { return std::pow (1.0 + shelf * (1.0 - h), 4); } },
        { KYRLadderFilterBase::kLowCut, -3.5,
          [shelf] (cd h) {
              return std::pow (1.0 + shelf * (1.0 - h), 3) * (1.0 + (std::pow (10.0, 3.0 / 20) - 1) * (1.0 - h));
          } },
        { KYRLadderFilterBase::kLowCut, 8.0, [] (cd h) { return std::pow (h, 8); } },
        { KYRLadderFilterBase::kLowCut, -0.5,
          [] (cd h) { return 1.0 + (std::pow (10.0, 3.0 / 20) - 1) * (1.0 - h); } },
    };
    const double fs = 44100, reference = 88200, cutoff = 5000;
    for (const auto& c : cases)
    {
        Stage s (fs, reference, c.type);
        s.stage.update (cutoff, 0.0, c.sigma, 128);
        const bool lowCut = c.type == KYRLadderFilterBase::kLowCut;
        const double fc = lowCut ? cutoff / factorAtZero : cutoff * factorAtZero;
        const auto& comp = s.stage.mSlopeComp;
        for (unsigned k = 1; k < comp.getLength(); ++k)
        {
            const double f = comp.getGridFrequency (k);
            const double actual = std::max (std::abs (c.network (onePole (f, fc, fs, lowCut))), 1e-4);
            const double ref = std::abs (c.network (onePole (f, fc, reference, lowCut)));
            ASSERT_NEAR (comp.mActual.data[k], actual, 1e-9 * std::max (actual, 1.0)) << c.sigma << " at " << f;
            ASSERT_NEAR (comp.mReference.data[k], ref, 1e-9 * std::max (ref, 1.0)) << c.sigma << " at " << f;
        }
    }

    Stage s (fs, reference, KYRLadderFilterBase::kHighCut);
    s.stage.update (cutoff, 12.0, 0.0, 128);
    const double q = 0.410636624357; // fitted quality at 12 dB
    const auto& comp = s.stage.mPeakComp;
    for (unsigned k = 1; k < comp.getLength(); ++k)
    {
        const double f = comp.getGridFrequency (k);
        ASSERT_NEAR (comp.mActual.data[k], peakMagnitude (f, cutoff, 12.0, q, fs), 1e-7) << f;
        ASSERT_NEAR (comp.mReference.data[k], peakMagnitude (f, cutoff, 12.0, q, reference), 1e-7) << f;
    }
}

// End to end: with the stage installed, eight stages near the top of the band at 44.1 kHz respond like
// the same design at 88.2 kHz.
TEST (LadderFilterComp, FilterFollowsTheReferenceRateResponse)
{
    const double fs = 44100, reference = 88200, cutoff = 8000;
    const double fc = cutoff * factorAtZero;
    auto gains = [&] (bool compensated) {
        Rig rig (fs, KYRLadderFilterBase::kHighCut);
        if (compensated)
            rig.filter.enableCompensation (false, reference);
        rig.resetter->resetAll();
        rig.filter.setFrequency (cutoff);
        rig.filter.setResonance (0.0);
        rig.filter.setSlope (-1.0);
        return std::vector<double> { rig.steadyGain (1000.0), rig.steadyGain (12000.0) };
    };
    const auto plain = gains (false), compensated = gains (true);
    auto dB = [] (double x) { return 20 * std::log10 (x); };
    const double wanted = 8 * dB (std::abs (onePole (12000.0, fc, reference, false)));
    const double digital = 8 * dB (std::abs (onePole (12000.0, fc, fs, false)));
    ASSERT_GT (std::fabs (wanted - digital), 1.0); // the bend is worth compensating
    EXPECT_NEAR (dB (plain[1]), digital, 0.05);
    EXPECT_NEAR (dB (compensated[1]), wanted, 0.1) << "uncompensated " << dB (plain[1]);
    // low in the band the correction fades out (it is weighted by a high-pass at 0.02 x fs): the result
    // lies between the two responses
    const double wantedLow = 8 * dB (std::abs (onePole (1000.0, fc, reference, false)));
    const double digitalLow = 8 * dB (std::abs (onePole (1000.0, fc, fs, false)));
    EXPECT_NEAR (dB (plain[0]), digitalLow, 0.01);
    EXPECT_GT (dB (compensated[0]), std::min (wantedLow, digitalLow) - 0.01);
    EXPECT_LT (dB (compensated[0]), std::max (wantedLow, digitalLow) + 0.01);
}

TEST (LadderFilterComp, SettledBlocksLeaveTheStageAlone)
{
    Rig rig (44100, KYRLadderFilterBase::kLowCut);
    rig.filter.enableCompensation (false, 88200);
    rig.resetter->resetAll();
    rig.filter.setFrequency (200.0);
    rig.filter.setResonance (10.0);
    rig.filter.setSlope (-0.6);
    KYRAudioBuffer<double> buffer (1, maxBlock);
    rig.filter.process (buffer, maxBlock); // the first block moves (fresh ramps)
    const auto& stage = *rig.filter.mFilterComp;
    EXPECT_TRUE (stage.mPeakDesign.valid);
    EXPECT_TRUE (stage.mSlopeDesign.valid);
    // designer type codes: the stages of a low cut are Butterworth high-passes, the peak a peaking section
    EXPECT_EQ (stage.mSlopeDesign.type, kKYRBiquadButterworthHighPass);
    EXPECT_EQ (stage.mPeakDesign.type, kKYRBiquadPeak);
    for (int i = 0; i < 3; ++i)
        rig.filter.process (buffer, maxBlock);
    rig.filter.setFrequency (250.0);
    rig.filter.process (buffer, 100);
    // updated from the last sample of the moving block
    EXPECT_NEAR (stage.mPeakDesign.frequency, rig.filter.mCutoffRamp.mValues.data[99], 1e-9);
    EXPECT_DOUBLE_EQ (stage.mPeakComp.mRamp.mStep, 1.0 / 100);
}

TEST (LadderFilterComp, MovingBlocksWithTheStageAllocateNothing)
{
    Rig rig (48000, KYRLadderFilterBase::kHighCut);
    rig.filter.enableCompensation (false, 96000);
    KYRAudioBuffer<double> buffer (1, maxBlock);
    for (unsigned i = 0; i < maxBlock; ++i)
        buffer.getWritePointer (0)[i] = std::sin (0.3 * i);
    rig.filter.process (buffer, maxBlock);
    const auto before = AllocationCounter::newCalls();
    for (int block = 0; block < 40; ++block)
    {
        rig.filter.setFrequency (3000.0 + 500.0 * block);
        rig.filter.setResonance (block % 2 ? 20.0 : -5.0);
        rig.filter.setSlope (block % 3 ? -0.8 : 0.4);
        rig.filter.process (buffer, block % 2 ? maxBlock : 31);
    }
    EXPECT_EQ (AllocationCounter::newCalls(), before);
}
