#pragma once
// KYR6102FilterSection: the effect graph's resonant filter. A low-cut and a high-cut ladder filter in
// series, a trim gain and a broadband tilt; it also holds the emphasis section and the emphasis trim
// that the graph applies around it.

#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRChangeTracked.h"
#include "dsp/KYREasingFloat.h"
#include "dsp/KYRLadderFilter.h"
#include "dsp/KYRResetter.h"
#include "effect/filter/KYR6102EmphasisSection.h"
#include "effect/filter/KYR6102TiltEQ.h"

#include <memory>

class KYR6102FilterSection
{
public:
    // oversampled: the section runs in the HQ graph at sampleRate (already the oversampled rate).
    KYR6102FilterSection (unsigned maxBlockSize, double sampleRate, unsigned numChannels,
                          std::shared_ptr<KYRResetter> resetter, bool oversampled);
    KYR6102FilterSection (const KYR6102FilterSection&) = delete;
    KYR6102FilterSection& operator= (const KYR6102FilterSection&) = delete;

    // In place, n <= maxBlockSize: low cut, high cut, their feedback signals, trim, tilt.
    void process (KYRAudioBuffer<double>& buffer, unsigned n);

    // The rate the ladders' compensation stages aim at: the plain graph's filters sound like the HQ
    // graph's, which run at twice the rate up to 48 kHz.
    static double compensationRate (double sampleRate);

    KYR6102TiltEQ mTiltEq;
    KYRLadderFilter mHighCut;
    KYRLadderFilter mLowCut;
    KYREasingFloat<double> mFilterTrim;   // linear gain
    KYREasingFloat<double> mEmphasisTrim; // linear gain, applied by the graph
    KYRChangeTracked<float> mTilt;        // dB
    KYR6102EmphasisSection mEmphasis;
};
