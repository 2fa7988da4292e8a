#pragma once
// KYRLadderFilterDisplayModel: the magnitude curve of one ladder filter at a fixed list of display
// frequencies, in single precision, so that a frequency-response display can draw the filter without
// running it. It uses the filter's fitted resonance formulas and approximates the stage network with
// analog one-pole responses raised to a continuous power; level compensation, feedback path and
// compensation stage are left out. A display multiplies the curves of its high-cut and low-cut models.

#include "dsp/KYRBiquadResponse.h"
#include "vector/KYRArray.h"

#include <cstdint>
#include <memory>

class KYRLadderFilterDisplayModel
{
public:
    // frequencies (Hz) is not copied: it must outlive the model.
    KYRLadderFilterDisplayModel (const float* frequencies, unsigned count, float sampleRate);

    // Fills mMagnitude (linear) from the inputs below.
    void computeResponse();

    // Inputs, written by the owner before each computation.
    float cutoff = 1000.0f;  // Hz
    float slope = 0.0f;      // slope control, -1 .. 1
    float resonance = 0.0f;  // dB
    bool lowCut = false;
    bool shelfMode = false;  // always draw the slope as a shelf

    const float* mFrequencies;
    uint32_t mCount;
    KYRArray<float> mMagnitude;
    KYRArray<float> mSlopeMagnitude;
    KYRArray<double> mPeakMagnitude;
    KYRArray<float> mResponseReal;      // real part of the one-pole response
    KYRArray<float> mResponseImaginary; // magnitude of its imaginary part
    std::unique_ptr<KYRBiquadResponse> mResponse;
};
