#pragma once
// The one biquad designer of the DSP library: sample rate, frequency, gain, Q, order and type in,
// unnormalised second-order sections out. Every cascade and response evaluator designs through it.

#include <cstdint>
#include <vector>

// One section of H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2), not normalised by a0.
// A default section is the identity.
struct KYRBiquadSection
{
    double b[3] { 1.0, 0.0, 0.0 };
    double a[3] { 1.0, 0.0, 0.0 };
};

enum KYRBiquadType : int32_t
{
    kKYRBiquadButterworthLowPass = 0,
    kKYRBiquadButterworthHighPass = 1,
    kKYRBiquadLinkwitzRileyLowPass = 2,
    kKYRBiquadLinkwitzRileyHighPass = 3,
    kKYRBiquadLowShelf = 4,
    kKYRBiquadHighShelf = 5,
    kKYRBiquadPeak = 6,
    kKYRBiquadBandPass = 7,
    kKYRBiquadAllPass = 8,
    kKYRBiquadFlatGain = 9,
    kKYRBiquadLowPassQ = 10,
    kKYRBiquadHighPassQ = 11,
    kKYRBiquadNotch = 12,
};

// Writes the design into out[0], out[1], ... and returns the number of sections written. The vector
// is never resized: a design that needs more sections than out holds (or an unknown type, or a
// negative order) writes nothing and returns 0. invert negates the numerator of the first section.
unsigned designBiquadSections (std::vector<KYRBiquadSection>& out, double sampleRate, double freq,
                               double gainDb, double q, double order, int type, bool invert);
