#pragma once
// KYRLadderFilterBase::FilterComp: the ladder filter's optional compensation stage. A digital peak and
// digital one-pole stages bend near the Nyquist frequency; two short minimum-phase FIR compensators
// move the filter's response (peak design and slope stages at the running rate) towards the same
// designs evaluated at a higher reference rate. The filter updates the stage from its ramp values
// while they move and runs the two compensators after its own processing.

#include "dsp/KYRBiquadComp.h"
#include "dsp/KYRLadderFilter.h"

#include <cstdint>
#include <vector>

class KYRLadderFilterBase::FilterComp : public KYRAudioBaseM
{
public:
    // setup: the ladder filter's block size, rate, channels and resetter.
    FilterComp (const KYRAudioSetupM& setup, int type, double referenceRate);
    ~FilterComp() override;

    // Both compensators reset through their own registration.
    void reset() override {}

    // Cutoff (Hz), resonance (dB) and stage value of a block's last sample, and the block length.
    // Recomputes the compensators whose design changed; their new FIRs fade in over the next block.
    void update (double f, double r, double sigma, unsigned n);

    // Runs both compensators over the buffer in place.
    void process (KYRAudioBuffer<double>& buffer, unsigned n) noexcept;

    // The last design handed to a compensator.
    struct Design
    {
        double frequency = 0.0;
        double gain = 0.0;
        double q = 0.0;
        double order = 0.0;
        KYRBiquadType type = kKYRBiquadNone;
        uint8_t flag = 0;
        bool valid = false;

        bool sameAs (const Design& other) const;
    };

    uint8_t mType;
    Design mPeakDesign;
    Design mSlopeDesign;
    KYRBiquadComp<double> mPeakComp;
    KYRBiquadComp<double> mSlopeComp;

private:
    // The magnitude of the slope stages for stage value sigma at the rate of `response` into curve.
    void slopeCurve (KYRBiquadResponse& response, double rate, double fc, double sigma, double* curve,
                     double* work);

    std::vector<KYRBiquadSection> mSections; // design buffer of the first-order section
};
