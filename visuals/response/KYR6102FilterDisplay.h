#pragma once
// KYR6102FilterDisplay: one frequency-response display of the product as a group of sketches over the
// same element (spectrum bars, band controls, trim line, background, trim level indicator and one or
// two response curves) and the decibel range they share. The product sketch adds every member to its
// children. Render thread only.

#include "dsp/QMSketchAudioParams.h"
#include "vector/KYRRange.h"

#include <memory>
#include <vector>

class KYRColorBars;
class KYRFreqResp;
class KYRFreqRespBackground;
class KYRFreqRespControls;
class KYRLevelIndicator;
class KYR6102FilterTrimLine;

class KYR6102FilterDisplay
{
public:
    // The ladder filter group is (6, 7, 5, audio facts, 1, range, false), the emphasis group
    // (10, 11, 9, audio facts, 2, range, true).
    KYR6102FilterDisplay (int displayId, int indicatorId, int trimLineId, const QMSketchAudioParams& audioParams,
                          unsigned curveCount, KYRRange<float> frequencyRange, bool emphasis);
    ~KYR6102FilterDisplay();
    KYR6102FilterDisplay (const KYR6102FilterDisplay&) = delete;
    KYR6102FilterDisplay& operator= (const KYR6102FilterDisplay&) = delete;

    // D = 33, 16.5 or 8.25; only members whose range changes repaint
    void setDecibelRange (float decibelRange);

    // destroyed in reverse order
    std::shared_ptr<KYRColorBars> mSpectrumBars;
    std::shared_ptr<KYRFreqRespControls> mBandControls;
    std::shared_ptr<KYR6102FilterTrimLine> mTrimLine;
    std::shared_ptr<KYRFreqRespBackground> mBackground;
    std::shared_ptr<KYRLevelIndicator> mTrimIndicator;
    std::vector<std::shared_ptr<KYRFreqResp>> mCurves;
};
