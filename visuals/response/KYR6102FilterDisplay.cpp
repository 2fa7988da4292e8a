/*
 * Assembles the sketches of one display and hands them their shared settings. The constructor
 * gives the display id to the bars, band controls, background and curves, and separate ids to the
 * indicator and the trim line; emphasis selects the band table and the parameter indices.
 * setDecibelRange() then passes one range to every member with a level axis. Until it has run, the
 * curves and the trim line hold different defaults (12 and 1 dB), so their levels do not line up.
 */
#include "visuals/response/KYR6102FilterDisplay.h"

#include "definition/QMXProductTables.h"
#include "visuals/meters/KYRColorBars.h"
#include "visuals/meters/KYRLevelIndicator.h"
#include "visuals/response/KYR6102FilterTrimLine.h"
#include "visuals/response/KYRFreqResp.h"
#include "visuals/response/KYRFreqRespBackground.h"
#include "visuals/response/KYRFreqRespControls.h"

KYR6102FilterDisplay::KYR6102FilterDisplay (int displayId, int indicatorId, int trimLineId, const QMSketchAudioParams& audioParams,
                                            unsigned curveCount, KYRRange<float> frequencyRange, bool emphasis)
{
    mSpectrumBars = std::make_shared<KYRColorBars> (displayId, audioParams, frequencyRange);
    mBandControls = std::make_shared<KYRFreqRespControls> (displayId, frequencyRange,
                                                           KYRFreqRespControls::FilterBands (emphasis ? emphasisBandInfos() : filterBandInfos()),
                                                           emphasis ? 41u : 31u, emphasis ? 64u : 63u);
    mTrimLine = std::make_shared<KYR6102FilterTrimLine> (trimLineId, emphasis ? 42u : 32u);
    mBackground = std::make_shared<KYRFreqRespBackground> (displayId, frequencyRange);

    mTrimIndicator = std::make_shared<KYRLevelIndicator> (indicatorId, audioParams, 0.0f);
    mTrimIndicator->mEdge = 0;
    mTrimIndicator->mVertical = true;
    mTrimIndicator->mMode = 1;   // the mean
    mTrimIndicator->mRelease = 250.0f;

    mCurves.reserve (curveCount);
    // At 1 point per pixel a curve gets one point per pixel of width plus one, and 5-tap
    // smoothing.
    for (unsigned i = 0; i < curveCount; ++i)
        mCurves.push_back (std::make_shared<KYRFreqResp> (displayId, frequencyRange, 1.0f));

    const auto& ramp = colourRamp().at (0);
    mSpectrumBars->setPalette (ramp[0], ramp[1], ramp[2]);
    mSpectrumBars->mSaturationScale = 1.18f;
    mSpectrumBars->mLightnessScale = 0.94f;
}

KYR6102FilterDisplay::~KYR6102FilterDisplay() = default;

void KYR6102FilterDisplay::setDecibelRange (float decibelRange)
{
    // A curve applies its range in setResponse() and is not marked dirty here, so its path keeps
    // the old scale until the next response.
    for (auto& curve : mCurves)
        if (curve->mDecibelRange.start != -decibelRange || curve->mDecibelRange.end != decibelRange)
            curve->mDecibelRange = { -decibelRange, decibelRange };
    mBandControls->setDecibelRange (decibelRange);
    mTrimLine->setDecibelRange (decibelRange);
    mBackground->setDecibelRange (decibelRange);
}
