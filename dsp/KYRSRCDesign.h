#pragma once
// Filter design of the sample-rate converter: conversion mode, polyphase factors, the
// Kaiser-windowed sinc low-pass and the priming and length rules that follow from them.

#include <vector>

enum class KYRSRCProfile
{
    host,        // the DSP host's converters: 132 dB, pass edge tied to 40 kHz
    oversampler  // the saturation oversamplers: 100 dB, pass edge at 10 kHz
};

struct KYRSRCDesign
{
    enum Mode { passThrough = 0, up = 1, down = 2 };

    double sourceRate = 0.0;       // floored
    double destRate = 0.0;         // floored
    int mode = passThrough;
    double ratio = 1.0;            // >= 1
    bool fractional = false;
    unsigned L = 1, M = 1;         // fractional conversion only
    unsigned factor = 1;           // integer modes: the ratio; fractional: max (L, M)

    double attenuation = 0.0;      // A in dB
    double cutoff = 0.0;           // c, fraction of the filter rate's Nyquist frequency
    double beta = 0.0;
    unsigned numTaps = 0;          // N, always odd
    unsigned priming = 0;          // P
    unsigned maxDestLength = 0;
    unsigned destCapacity = 0;     // maxDestLength + ceil (ratio)
    double latency = 0.0;          // group delay in output samples

    std::vector<double> taps;      // N taps, DC gain L (fractional), ratio (up) or 1 (down)
};

// Throws std::runtime_error "KYRSRC: source Sr is out of bounds" / "KYRSRC: dest Sr is out of
// bounds" for rates below 8000 Hz or NaN, and "KYRSRC: conversion needs too many taps" for rate
// pairs whose polyphase filter would be unreasonably long.
KYRSRCDesign designSRC (KYRSRCProfile profile, double sourceRate, unsigned maxSourceLength, double destRate);

// Upper bound on the filter length a converter accepts (a 44.1 <-> 48 kHz pair needs 20875).
constexpr unsigned kKYRSRCMaxTaps = 1u << 21;

// Highest pass edge of the oversampler profile, as a fraction of the lower rate's Nyquist frequency.
constexpr double kOversamplerMaxPassEdge = 0.95;
