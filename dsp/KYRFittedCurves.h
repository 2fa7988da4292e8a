#pragma once
// Fitted curves shared by the resonant filters: a resonance in dB (t, 0..24 in use) becomes the
// curve position u, the cutoff correction factor, the quality and the gain of the resonance peak, so
// that the ladder filter, its display model and the emphasis filter agree on the same numbers.
// FirstOrderCoefs: a first-order section read out of a designed biquad section.

#include "dsp/KYRBiquadDesigner.h"

// u for a resonance of t dB.
double fittedResonanceCurve (double t);

// Cutoff correction for curve position u: the corrected cutoff is cutoff x factor for a high cut and
// cutoff / factor for a low cut.
double fittedCutoffFactor (double u);

// Quality of the resonance section for curve position u; gain picks the boost (>= 0) or the dip branch.
double fittedQCurve (double u, double gain);

// Gain of the resonance peak: t raised by the attenuation that `slope` first-order stages have at f
// for a cutoff fc, weighted by t / 24. A negative slope adds nothing.
double fittedGainCurve (double t, double f, double fc, double slope, bool lowCut);

struct FirstOrderCoefs
{
    // Throws std::runtime_error when the section is a true biquad (b[2] and a[2] both nonzero).
    explicit FirstOrderCoefs (const KYRBiquadSection& section);

    double b0;
    double b1;
    double a1;
};
