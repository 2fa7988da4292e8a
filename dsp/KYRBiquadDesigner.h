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

// The section as the five coefficients of a cascade row, divided by a0: b0, b1, b2, a1, a2.
inline void normaliseBiquadSection (const KYRBiquadSection& s, double* row) noexcept
{
    row[0] = s.b[0] / s.a[0];
    row[1] = s.b[1] / s.a[0];
    row[2] = s.b[2] / s.a[0];
    row[3] = s.a[1] / s.a[0];
    row[4] = s.a[2] / s.a[0];
}

// The section type codes. Unscoped so the enumerators read as plain names; parameters that take a
// type take a KYRBiquadType, so an arbitrary int no longer passes for one.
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
    // No filter: designs no section. The "nothing designed yet" state of the designing filters.
    kKYRBiquadNone = 13,
};

// Writes the design into out[0], out[1], ... and returns the number of sections written. The vector
// is never resized: a design that needs more sections than out holds (or kKYRBiquadNone, an unknown
// type or a negative order) writes nothing and returns 0. invert negates the numerator of the first section.
unsigned designBiquadSections (std::vector<KYRBiquadSection>& out, double sampleRate, double freq,
                               double gainDb, double q, double order, KYRBiquadType type, bool invert);
