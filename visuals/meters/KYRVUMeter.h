#pragma once
// KYRVUMeter: the needle meter. The meter callback collects the delivered samples (a mono mix) in a
// ring; each frame takes the samples of the frame's duration, smooths their squares with a one-pole
// filter that settles to 99 % in 300 ms and maps the root through a power-law scale to a needle angle
// of -42.5..+42.5 degrees. A lamp lights on overload. Layer 0 is the face, layer 1 the needle.
// Render thread only.

#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRCircBufferM.h"
#include "dsp/MeterData.h"
#include "dsp/QMSketchAudioParams.h"
#include "gui/text/QMXTextLine.h"
#include "gui/text/QMXTextStyle.h"
#include "platform/canvas/QMXFont.h"
#include "vector/KYRArray.h"
#include "visuals/KYRSketch.h"
#include "visuals/QMXColourPacking.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class KYRVUMeter : public KYRSketch
{
public:
    struct Label
    {
        float value = 0.0f;   // dB
        std::string text;
    };

    struct DbRange
    {
        float low = 0.0f;
        float high = 0.0f;
    };

    // Always the sidebar element (4); the bool has no effect. Throws std::bad_alloc when the buffers
    // cannot be sized.
    KYRVUMeter (int id, const QMSketchAudioParams& params, bool);

    // Samples the ring holds: whole blocks covering at least 1/30 s.
    static unsigned ringCapacityFor (const QMSketchAudioParams& params) noexcept;

    // Meter callback for a SharedMeterTypes::KYRAudioBufferMeter<float> (std::bad_cast otherwise).
    // Non-finite samples count as 0.
    void onMeterData (const MeterData& data);

    void update (float seconds) override;
    void reset() override;
    void darkModeChanged() override;

    // Modes 0 (output level, VU), 1 (drive, percent) and 2 (gain reduction); other values change nothing.
    void setMode (int mode);
    void setTicks (std::vector<float> major, std::vector<float> minor);
    void setLabels (std::vector<Label> labels);
    // Rebuilds the transformed lists and ranges from the dB lists with the current reference and power,
    // then resets.
    void recompute();
    void setUnitText (std::string text);
    void setFonts (int fontId, float unitSize, float labelSize,
                   std::vector<kyr::canvas::QMXVariation> unitVariations = {},
                   std::vector<kyr::canvas::QMXVariation> labelVariations = {});

    // T(dB): (10^((dB + reference) / 20))^power; 0 for minus infinity.
    float transform (float db) const noexcept;
    // Position 0..1 (unclamped) of a transformed value in the current mode's range.
    float scalePosition (float transformed) const noexcept;

    // Layer draw operations.
    void drawFace (QMXCanvas* canvas);
    void drawNeedle (QMXCanvas* canvas);

    QMSketchAudioParams mAudioParams;
    float mPivotX = 0.0f;
    float mPivotY = 0.0f;
    float mCapRadius = 0.0f;
    float mScaleRadius = 0.0f;
    bool mHasData = true;
    std::string mUnitText;
    QMXColourRGBA mNeedleColour { 1.0f, 1.0f, 1.0f, 1.0f };
    QMXColourRGBA mSecondNeedleColour { 0.0f, 0.0f, 0.0f, 1.0f };
    QMXColourRGBA mScaleColour { 0.0f, 0.0f, 0.0f, 0.0f };
    KYRAudioBuffer<float> mRawBlock;
    KYRAudioBuffer<float> mSquaredBlock;
    std::unique_ptr<KYRCircBufferM<float>> mRing;
    std::uint32_t mChannelCount = 1;
    std::int32_t mSmoothingMode = 0;   // 0 level, 1 gain reduction
    float mLampThreshold = 1.0f;
    std::int32_t mLampByPeakOnly = 0;
    std::vector<float> mNeedlePositions;
    std::vector<float> mMeanSquares;
    KYRArray<float> mMonoMix;
    // the dB lists mapped through the transform
    std::vector<float> mMajorTicks;
    std::vector<float> mMinorTicks;
    std::vector<float> mLabelValues;
    DbRange mLevelRangeT;
    DbRange mGainReductionRangeT;
    std::vector<float> mMajorTicksDb;
    std::vector<float> mMinorTicksDb;
    std::vector<Label> mLabels;
    DbRange mLevelRangeDb;
    DbRange mGainReductionRangeDb;
    float mReference = -18.0f;
    std::int32_t mLampAnchors[2] { 2, 1 };
    float mPower = 1.0f;
    QMXTextStyle mLabelStyle;
    QMXTextStyle mUnitStyle;
    float mLampAttack;
    float mLampRelease;
    float mLamp = 0.0f;

private:
    QMXTextLine mUnitLine;
    std::vector<QMXTextLine> mLabelLines;
    bool mUnitLineStale = true;
};
