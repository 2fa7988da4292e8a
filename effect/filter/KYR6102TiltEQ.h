#pragma once
// KYR6102TiltEQ: a minimum-phase FFT equaliser whose magnitude is a broadband tilt over a frequency
// range, normalised so that a programme-like spectrum (the bin weights) keeps its loudness. The
// filter section tilts with one; the emphasis section pairs two, a tilt and its inverse.

#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRFAMEQ.h"
#include "vector/KYRArray.h"

#include <cstdint>

class KYR6102TiltEQ
{
public:
    // The FFT grows with the rate above 48 kHz so the bins keep their spacing; windowScale is the
    // equaliser's window argument.
    KYR6102TiltEQ (unsigned maxBlockSize, double sampleRate, unsigned numChannels, unsigned baseFftSize,
                   double windowScale);
    KYR6102TiltEQ (const KYR6102TiltEQ&) = delete;
    KYR6102TiltEQ& operator= (const KYR6102TiltEQ&) = delete;

    static unsigned fftSizeFor (unsigned baseFftSize, double sampleRate);

    // A tilt of tiltDb between lowHz and highHz, offset so the weighted RMS stays; returns the offset (dB).
    double setTilt (double tiltDb, double lowHz, double highHz);
    // The inverse of a setTilt (tiltDb, ...) that returned offsetDb: the opposite tilt minus that offset.
    void setInverseTilt (double tiltDb, double lowHz, double highHz, double offsetDb);

    void process (KYRAudioBuffer<double>& buffer, unsigned n) { mEq.processDoubleBuffer (buffer, n); }
    void reset() { mEq.reset(); }

    unsigned getNumBins() const noexcept { return mNumBins; }
    const double* getBinFrequencies() const noexcept { return mFrequencies.data; }
    const double* getWeights() const noexcept { return mWeights.data; }
    double getWeightRms() const noexcept { return mWeightRms; }
    // The last response handed to the equaliser, dB per bin.
    const double* getResponse() const noexcept { return mResponse.data; }
    // Responses requested so far (each one a rebuild of the equaliser's taps).
    uint64_t getRebuildCount() const noexcept { return mRebuilds; }
    const KYRFAMEQ<float, double>& getEqualiser() const noexcept { return mEq; }

private:
    void apply (double offsetDb);

    uint32_t mFftSize;
    uint32_t mNumBins;
    KYRFAMEQ<float, double> mEq;
    KYRArray<double> mFrequencies;
    KYRArray<double> mWork;
    KYRArray<double> mWeights;
    KYRArray<double> mResponse;
    double mWeightRms = 0.0;
    uint64_t mRebuilds = 0;
};
