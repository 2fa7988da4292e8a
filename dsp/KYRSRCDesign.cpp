/*
 * Turns a pair of sample rates into the numeric plan of a converter: mode, factors, low-pass taps
 * and buffer lengths. Rates are checked and floored first, because the pass-through test and the
 * L/M reduction need whole hertz. The ratio and profile then fix the band edges, the edges fix the
 * tap count, and priming and latency follow from that count, so the steps depend on their order.
 */
#include "dsp/KYRSRCDesign.h"

#include "dsp/KYRKaiserWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace
{
uint64_t gcd (uint64_t a, uint64_t b)
{
    while (b != 0)
    {
        const uint64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

bool isInteger (double x) { return x == std::floor (x); }
} // namespace

KYRSRCDesign designSRC (KYRSRCProfile profile, double sourceRate, unsigned maxSourceLength, double destRate)
{
    KYRSRCDesign d;

    // rates far beyond anything audio uses would overflow the integer factors below
    constexpr double maxRate = 1.0e9;
    // The negated comparison also rejects NaN, for which >= is false.
    if (! (sourceRate >= 8000.0) || sourceRate > maxRate)
        throw std::runtime_error ("KYRSRC: source Sr is out of bounds");
    sourceRate = std::floor (sourceRate);
    if (! (destRate >= 8000.0) || destRate > maxRate)
        throw std::runtime_error ("KYRSRC: dest Sr is out of bounds");
    destRate = std::floor (destRate);

    d.sourceRate = sourceRate;
    d.destRate = destRate;

    const double q = destRate / sourceRate;
    if (q == 1.0)
    {
        d.mode = KYRSRCDesign::passThrough;
        d.maxDestLength = maxSourceLength;
        d.destCapacity = maxSourceLength;
        return d;
    }

    if (q > 1.0)
    {
        d.mode = KYRSRCDesign::up;
        d.ratio = q;
    }
    else
    {
        d.mode = KYRSRCDesign::down;
        d.ratio = sourceRate / destRate;
    }

    d.fractional = ! isInteger (d.ratio);
    if (d.fractional)
    {
        // 44100 and 48000 share 300, so going up to 48 kHz gives L = 160 and M = 147.
        const uint64_t g = gcd (uint64_t (sourceRate), uint64_t (destRate));
        d.L = unsigned (std::llround (destRate / double (g)));
        d.M = unsigned (std::llround (sourceRate / double (g)));
    }

    // design profile
    const double lowerRate = std::min (sourceRate, destRate);
    double a, p;
    if (profile == KYRSRCProfile::host)
    {
        a = 132.0;
        // Holds the pass edge at 19542 Hz while the lower rate is about 43.4 to 52.1 kHz; outside
        // that range the clamp makes it a fixed 0.9 or 0.75 of that rate's Nyquist frequency.
        p = std::clamp (0.9771 * 40000.0 / lowerRate, 0.75, 0.9);
    }
    else
    {
        a = 100.0;
        // a 10 kHz pass band, but below the lower rate's Nyquist frequency: at lower rates under about
        // 21 kHz (an HQ graph at 8-10.5 kHz) the edge would reach the stop edge, and the filter's
        // length would grow without bound
        p = std::min (10000.0 / (0.5 * lowerRate), kOversamplerMaxPassEdge);
    }
    const double s = 1.02;

    const double f = d.fractional ? double (std::max (d.L, d.M)) : d.ratio;
    d.factor = unsigned (f);
    d.attenuation = a;
    // The cutoff lies midway between pass edge p / f and stop edge s / f, so s / f - cutoff below
    // is half the transition band; the narrower it is, the longer the filter.
    d.cutoff = (p + s) * (1.0 / f) * 0.5;
    const double halfLength = ((a - 7.95) / 14.357078426905355) / (s / f - d.cutoff);
    const double r = d.fractional ? 2.0 * double (d.M) : 2.0 * d.ratio;
    // Rounds N - 1 up to a multiple of r, which makes N odd and the latency a whole number of
    // output samples. From 44.1 to 48 kHz in the host profile, 71 x 294 + 1 = 20875 taps delay by
    // 71 samples.
    const double n = r * std::ceil (halfLength / r) + 1.0;
    // Must come before the cast, since a negative, NaN or huge double has no defined conversion to
    // unsigned.
    if (! (n > 0.0) || n > double (kKYRSRCMaxTaps))
        throw std::runtime_error ("KYRSRC: conversion needs too many taps");
    d.numTaps = unsigned (n);
    d.beta = 0.1102 * (a - 8.7);

    // taps: windowed sinc at the cutoff, normalised to the DC gain the mode needs
    const unsigned numTaps = d.numTaps;
    d.taps.resize (numTaps);
    std::vector<double> window (numTaps);
    kaiserWindow (window.data(), numTaps, d.beta, false);
    const double centre = std::floor (double (numTaps) / 2.0);
    double sum = 0.0;
    for (unsigned i = 0; i < numTaps; ++i)
    {
        const double x = (double (i) - centre) * d.cutoff;
        const double px = x * 3.141592653589793;
        // N is odd, so the centre tap has px exactly 0, where the quotient would be 0 / 0.
        const double sinc = (px == 0.0) ? 1.0 : std::sin (px) / px;
        d.taps[i] = sinc * d.cutoff * window[i];
        sum += d.taps[i];
    }
    const double gain = d.fractional ? double (d.L) : (d.mode == KYRSRCDesign::up ? d.ratio : 1.0);
    const double norm = (1.0 / sum) * gain;
    if (norm != 1.0)
        for (auto& t : d.taps)
            t *= norm;

    // lengths and priming
    const double e = d.fractional ? std::ceil (d.ratio) : 0.0;
    if (d.mode == KYRSRCDesign::up)
    {
        // 512 samples from 44.1 to 48 kHz give 557 + 2 = 559, and destCapacity becomes 561.
        d.maxDestLength = unsigned (int64_t (double (maxSourceLength) * d.ratio) + int64_t (e));
        d.priming = d.fractional ? numTaps / d.L : unsigned (std::ceil (double (numTaps) / d.ratio));
    }
    else
    {
        d.maxDestLength = unsigned (std::ceil ((double (maxSourceLength) + e) / d.ratio));
        d.priming = d.fractional ? numTaps / d.L : numTaps;
    }
    d.destCapacity = d.maxDestLength + unsigned (std::ceil (d.ratio));

    if (d.fractional)
        d.latency = double (numTaps - 1) / 2.0 / double (d.M);
    else if (d.mode == KYRSRCDesign::up)
        d.latency = double (numTaps - 1) / 2.0;
    else
        d.latency = double (numTaps - 1) / 2.0 / d.ratio;
    return d;
}
