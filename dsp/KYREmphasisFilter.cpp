/*
 * Runs audio through two smoothed biquad stages, a peak and a shelf, each a pair whose second
 * section gets the negated gain. setParameters turns one cutoff, resonance and slope into settings
 * for all the sections and ends any bypass. A block goes through process first and processInverse
 * later; the latter alone decides when a flat setting can be skipped, and both obey that flag.
 */
#include "dsp/KYREmphasisFilter.h"

#include "dsp/KYRBiquadDesigner.h"
#include "dsp/KYRFittedCurves.h"

#include <algorithm>
#include <cmath>

KYREmphasisFilter::KYREmphasisFilter (unsigned maxBlockSize, double sampleRate, unsigned numChannels, bool lowCut,
                                      std::shared_ptr<KYRResetter> resetter)
    : mLowCut (lowCut)
{
    const KYRAudioSetupM setup (numChannels, maxBlockSize, sampleRate, std::move (resetter));
    // about one redesign per millisecond while parameters move
    const auto interval = static_cast<uint32_t> (std::max (std::round (0.001 * sampleRate) - 1.0, 0.0));
    for (int key : { kResonancePeak, kSlopeShelf })
    {
        Stage stage { std::make_unique<KYRBiquadS<double>> (setup, 1u), std::make_unique<KYRBiquadS<double>> (setup, 1u) };
        stage.first->mUpdateInterval = interval;
        stage.second->mUpdateInterval = interval;
        mStages.emplace (key, std::move (stage));
    }
}

void KYREmphasisFilter::setParameters (double cutoff, double resonance, double slope)
{
    const double t = std::abs (resonance);
    const double u = fittedResonanceCurve (t);
    const double factor = fittedCutoffFactor (u);
    // Only the shelf and the gain curve use fc; the peak stays at cutoff. With a factor of 2, 1000
    // Hz becomes 500 Hz for a low cut and 2000 Hz otherwise.
    const double fc = mLowCut ? cutoff / factor : cutoff * factor;

    const double q = fittedQCurve (u, resonance);
    // Zero resonance gives 0, which cancels the peak gain whatever the slope.
    const double sign = double ((resonance > 0.0) - (resonance < 0.0));
    // -4 x slope is the ladder's stage count for a positive slope; a negative slope acts like 4 |slope|
    // stages and raises the peak.
    const double gain = fittedGainCurve (t, cutoff, fc, -4.0 * slope, mLowCut) * sign;

    Stage& peak = mStages.at (kResonancePeak);
    peak.first->setParameters (cutoff, gain, q, 0.0, kKYRBiquadPeak);
    peak.second->setParameters (cutoff, -gain, q, 0.0, kKYRBiquadPeak);

    // Peaking and shelving sections with gains g and -g (same frequency and Q) have reciprocal responses.
    const double shelfGain = 24.0 * slope;
    const double shelfFrequency = mLowCut ? fc * std::sqrt (2.0) : fc / std::sqrt (2.0);
    const KYRBiquadType shelfType = mLowCut ? kKYRBiquadLowShelf : kKYRBiquadHighShelf;
    Stage& shelf = mStages.at (kSlopeShelf);
    shelf.first->setParameters (shelfFrequency, shelfGain, 0.5, 0.0, shelfType);
    shelf.second->setParameters (shelfFrequency, -shelfGain, 0.5, 0.0, shelfType);

    mFlat = u == 0.0 && slope == 0.0;
    // Cleared even for a flat setting, so that the sections keep running while they glide to it.
    mBypassed = false;
}

void KYREmphasisFilter::process (KYRAudioBuffer<double>& buffer, unsigned n)
{
    if (mBypassed)
        return;
    for (auto& [key, stage] : mStages)
        stage.first->process (buffer, n);
}

void KYREmphasisFilter::processInverse (KYRAudioBuffer<double>& buffer, unsigned n)
{
    if (mBypassed)
        return;
    bool moving = false;
    // No early exit: both inverse sections must filter the block, even once one is found active.
    for (auto& [key, stage] : mStages)
    {
        stage.second->process (buffer, n);
        moving = moving || stage.second->mActive;
    }
    if (mFlat && ! moving)
    {
        mBypassed = true;
        // The forward chain stops as well, so both are reset rather than resuming later with state
        // from before the bypass.
        reset();
    }
}

void KYREmphasisFilter::reset()
{
    for (auto& [key, stage] : mStages)
    {
        stage.first->reset();
        stage.second->reset();
    }
}
