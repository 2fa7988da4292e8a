#pragma once
// KYR6102QMXSketch: the product's sketch. It builds every display of the editor as a child sketch,
// subscribes the meter displays to the DSP graph's meter transport and turns parameter changes into
// display settings each frame: the VU meter's mode, the filter displays' decibel ranges, the title, the
// ripple view, the trim indicators and lines, and the active filter display's response curves with the
// loudness-compensation estimate its trim indicator shows.

#include "dsp/KYRLadderFilterDisplayModel.h"
#include "dsp/MeterMessaging.h"
#include "dsp/QMSketchAudioParams.h"
#include "vector/KYRArray.h"
#include "vector/KYRRange.h"
#include "visuals/host/QMXSketchAbstract.h"
#include "visuals/response/KYRFreqRespControls.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KYRVUMeter;
class KYRLevelMeter;
class KYRLevelIndicator;
class KYR6102VariableFontSketch;
class KYR6102FilterDisplay;
class KYR6102TubeRippleSketch;
class KYR6102TapeWowSketch;

class KYR6102QMXSketch : public QMXSketchAbstract
{
public:
    // One meter subscription the sketch makes when it has a messaging.
    struct Subscription
    {
        std::uint32_t meterId = 0;
        MeterPayloadKind kind = MeterPayloadKind::audioBuffer;
        std::uint32_t channels = 0;   // audio: channel count
        std::uint32_t values = 0;     // value arrays: values per message
        MeterMessaging::Callback callback;
    };

    // Throws std::out_of_range "invalid map<K, T> key" without GUI element 6.
    KYR6102QMXSketch (const QMXSketchVisualParams& visualParams, const QMSketchAudioParams& audioParams,
                      MeterMessaging* messaging);
    ~KYR6102QMXSketch() override;

    // Makes this sketch the one every sketch host built without a factory shows. The plug-in calls it
    // once before its first editor opens.
    static void registerAsDefaultFactory();
    static std::unique_ptr<QMXSketchAbstract> create (const QMXSketchVisualParams& visualParams,
                                                      const QMSketchAudioParams& audioParams, MeterMessaging* messaging);

    // The frequencies at the left and right edges of a filter display w units wide: 20 Hz and 20 kHz
    // lie 39 units inside the edges on a logarithmic axis.
    static KYRRange<float> frequencyRangeFor (float width) noexcept;
    // A- and B-like loudness weightings at n frequencies (each taken as at least 1 Hz).
    static void computeWeightings (const float* frequencies, unsigned n, float* weightingA, float* weightingB);

    void addSketchComponents (std::vector<std::shared_ptr<juce::QMXComponent>> components) override;
    void update (float dt) override;
    void advancedPaneChanged() override;

    // Fills mCurve (the displayed response in dB) and mCompensationDb from the active display's bands,
    // tilt and trim. Throws std::out_of_range when the band set has fewer than two bands.
    void computeCompensation();

    std::uint8_t mLayoutChanged = 0;
    KYRRange<float> mFrequencyRange;
    std::shared_ptr<KYRVUMeter> mVUMeter;
    std::shared_ptr<KYRLevelMeter> mInputMeter;
    std::shared_ptr<KYRLevelMeter> mOutputMeter;
    std::shared_ptr<KYRLevelIndicator> mCalibrationIndicator;
    std::shared_ptr<KYR6102VariableFontSketch> mTitle;
    std::shared_ptr<KYRLevelMeter> mOptoMeter;
    std::shared_ptr<KYR6102FilterDisplay> mFilterGroup;
    std::shared_ptr<KYR6102FilterDisplay> mEmphasisGroup;
    std::shared_ptr<KYR6102TubeRippleSketch> mTubeRipple;
    std::shared_ptr<KYR6102TapeWowSketch> mTapeWow;
    std::uint32_t mNumPoints = 0;
    KYRArray<float> mCurve;
    KYRArray<float> mScratch;
    KYRArray<float> mResponse;
    KYRArray<float> mWeightingA;
    KYRArray<float> mWeightingB;
    float mCompensationDb = 0.0f;
    bool mTrimFocused = false;
    std::array<std::unique_ptr<KYRLadderFilterDisplayModel>, 2> mFilterModels;
    std::vector<std::uint32_t> mFilterBandList;
    std::vector<std::uint32_t> mEmphasisBandList;
    KYRFreqRespControls::FilterBands mBandSet;
    std::uint32_t mTrimParameter = 0;
    std::uint32_t mTiltParameter = 0;

    // the sample rate the filter models run at
    float mModelSampleRate = 0.0f;
    // what the constructor subscribed (empty without a messaging)
    std::vector<Subscription> mSubscriptions;
    // Computes one model's magnitude (a seam: tests give the models flat magnitudes).
    std::function<void (KYRLadderFilterDisplayModel&)> mComputeModel;

private:
    float value (unsigned index) const noexcept { return *mValueViews[index].plainValue; }
    bool changed (unsigned index) const noexcept { return *mValueViews[index].changed != 0; }
    float display (unsigned index) const noexcept { return *mDisplayViews[index].plainValue; }
    bool displayChanged (unsigned index) const noexcept { return *mDisplayViews[index].changed != 0; }
    bool emphasisActive() const noexcept { return value (43) == 1.0f; }
    KYR6102FilterDisplay& activeGroup() const noexcept { return emphasisActive() ? *mEmphasisGroup : *mFilterGroup; }

    void configureMeters();
    void configureCurves();
    void subscribe (MeterMessaging& messaging, const QMSketchAudioParams& audioParams);
    void selectActiveDisplay();
    void updateTitle();
    void updateRanges();
    bool compensationInputsChanged() const noexcept;
    void updateTrimIndicator (float dt);
    void updateCurves (bool recomputed, float dt);
    void handOffCurve (KYR6102FilterDisplay& group, float dt);
    void updateTrimLine();
    void updateBackgrounds();
    void computeTilt (float tiltDb);

    // which band records mBandSet holds: -1 none yet, 0 ladder filter, 1 emphasis
    int mBandSetKind = -1;
};
