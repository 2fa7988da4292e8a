#pragma once
// KYRColorBars: colours the area under a response curve by the live output spectrum. The render
// thread keeps a ring of mono samples, analyses FFT-size samples once per frame, reduces the spectrum
// to one level per canvas unit on a logarithmic axis, smooths it across bars and over time, turns it
// into colours and draws a one-pixel-high strip stretched over the element, clipped by the owner's
// path. Render thread only.

#include "dsp/KYRCircBufferM.h"
#include "dsp/KYRMultirateSTFT.h"
#include "dsp/KYRSpectrum.h"
#include "dsp/MeterData.h"
#include "dsp/QMSketchAudioParams.h"
#include "platform/canvas/QMXPath.h"
#include "vector/KYRArray.h"
#include "vector/KYRRange.h"
#include "visuals/KYRPixelBuffer.h"
#include "visuals/KYRSketch.h"
#include "visuals/QMXColourPacking.h"

#include <cstdint>
#include <memory>
#include <vector>

class KYRColorBars : public KYRSketch
{
public:
    // Throws std::bad_alloc when the buffers cannot be sized.
    KYRColorBars (int id, const QMSketchAudioParams& params, KYRRange<float> range);
    ~KYRColorBars() override;

    // 4096 up to 48 kHz, doubled for every further doubling of the rate.
    static unsigned fftSizeFor (double sampleRate) noexcept;

    // Meter callback for a SharedMeterTypes::KYRAudioBufferMeter<float> (std::bad_cast otherwise);
    // ignored while the sketch is not visible. Non-finite samples count as 0.
    void onMeterData (const MeterData& data);

    void update (float seconds) override;
    void reset() override;
    void visibilityChanged() override;

    void setPalette (std::vector<float> hues, std::vector<float> saturations, std::vector<float> lightnesses);
    // Stores the path closed along the element's bottom edge; nothing is drawn while it is empty.
    void setClipPath (const kyr::canvas::QMXPath& path);

    // The colour of a bar whose value (0..1 on the -120..0 dB scale) is v: transparent below 0.2, else
    // the palette at 15 v^3 with alpha min(v^4 / 0.7, 1).
    QMXColourRGBA colourFor (float v) const noexcept;

    // Layer 0's draw operation.
    void draw (QMXCanvas* canvas);

    KYRRange<float> mRange;
    bool mNormalise = false;   // automatic gain: not offered
    float mNormalisingGain = 1.0f;
    QMSketchAudioParams mAudioParams;
    std::uint32_t mBarCount;
    std::uint32_t mFftSize;
    kyr::canvas::QMXPath mClipPath;
    KYRArray<float> mMonoBlock;
    std::unique_ptr<KYRSingleSTFT> mAnalyser;
    std::unique_ptr<KYRCircBufferM<float>> mRing;
    std::unique_ptr<KYRSpectrum::Polar<float>> mSpectrum;
    std::uint32_t mFirstBin = 0;
    std::uint32_t mLastBin = 0;
    KYRArray<std::int32_t> mBarBins;
    KYRArray<float> mRawLevels;
    KYRArray<float> mSmoothedLevels;
    KYRArray<float> mTilt;
    KYRArray<float> mWorkLevels;
    std::vector<QMXColourRGBA> mBarColours;
    KYRArray<float> mKernel;
    KYRArray<float> mPaddedLevels;
    float mAttack;
    float mRelease;
    std::vector<float> mHues;
    std::vector<float> mSaturations;
    std::vector<float> mLightnesses;
    float mSaturationScale = 1.0f;
    float mLightnessScale = 1.0f;

private:
    void releaseStrip() noexcept;

    // the strip: one row of premultiplied pixels and its image view, made on first draw
    KYRPixelBuffer mStripPixels;
    std::unique_ptr<kyr::canvas::QMXImage> mStrip;
    int mStripWidth = 0;
};
