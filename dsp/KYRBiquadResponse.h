#pragma once
// KYRBiquadResponse: magnitude response of designed biquad sections at a fixed list of frequencies,
// for the ladder filter's compensation and its display. The trigonometric terms of every frequency
// are computed once at construction; evaluating allocates nothing.

#include "dsp/KYRBiquadDesigner.h"
#include "vector/KYRArray.h"

#include <cstdint>
#include <vector>

class KYRBiquadResponse
{
public:
    // Frequencies below 0.1 Hz are evaluated at 0.1 Hz. maxSections bounds the designs.
    KYRBiquadResponse (const double* frequencies, unsigned count, double sampleRate, unsigned maxSections);

    // out[k] = product over the sections of |B(e^jw)| / |A(e^jw)|, coefficients used as given (a[0]
    // included). With no sections out is left as it was.
    void evaluate (double* out, const KYRBiquadSection* sections, unsigned numSections) const noexcept;

    // Designs (designBiquadSections at this sample rate) and evaluates the design. A design that fails
    // or does not fit maxSections has no sections and leaves out untouched.
    void designAndEvaluate (double* out, double frequency, double gain, double q, unsigned order, KYRBiquadType type);

    // A fractional order blends the floor and ceiling designs: out = phi x ceil + (1 - phi) x floor.
    // When the ceiling design does not fit, the floor curve stands alone; a negative order designs nothing.
    void evaluateFractional (double* out, double frequency, double gain, double q, double order, KYRBiquadType type);

    unsigned getCount() const noexcept { return mCount; }
    double getSampleRate() const noexcept { return mSampleRate; }
    unsigned getLastSectionCount() const noexcept { return mLastSectionCount; }

private:
    uint32_t mCount;
    double mSampleRate;
    KYRArray<double> mCosW;
    KYRArray<double> mCos2W;
    KYRArray<double> mSinW;
    KYRArray<double> mSin2W;
    KYRArray<double> mScratch;
    uint32_t mLastSectionCount = 0;
    uint32_t mMaxSections;
    std::vector<KYRBiquadSection> mSections;
};
