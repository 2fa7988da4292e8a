#pragma once
// The resonant high-cut / low-cut ladder filter: eight one-pole stages mixed by a continuously variable
// slope (a fraction of a stage up to eight stages, or stacked +6 dB shelving stages for the opposite
// sign of the slope control), a fitted resonance peak, a level compensation for high resonance and,
// above 18 dB of resonance, a saturating resonant band-pass whose output the owner adds to the signal.
// Cutoff, resonance and slope glide per sample; while any of them moves every coefficient is
// recomputed for every sample, otherwise the filter runs block-wise with fixed coefficients.

#include "dsp/KYRAudioBase.h"
#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRBiquadDesigner.h"
#include "dsp/KYREasingFloat.h"
#include "vector/KYRArray.h"
#include "vector/KYRChecked.h"
#include "vector/vKYR_biquad.h"

#include <cstdint>
#include <memory>
#include <vector>

class KYRLadderFilterBase : public KYRAudioBaseM
{
public:
    class FilterComp;

    enum Type : int32_t
    {
        kHighCut = 0, // low-pass
        kLowCut = 1,  // high-pass
    };

    // The fitted design for one set of cutoff, resonance and stage value: the corrected cutoff of the
    // stages and the gain and quality of the peak (which sits at the uncorrected cutoff).
    struct FittedDesign
    {
        double stageCutoff;
        double peakGain;
        double peakQ;
    };

    struct ChannelState
    {
        ChannelState();

        KYRArray<double> stageInputs;  // last input of each of the eight stages
        KYRArray<double> stageOutputs; // last output of each stage
        vKYR_biquad::Scalar<double> peak;
        uint32_t peakMode = 0; // 0 running, 1 draining (identity, still run), 2 off
        uint32_t stagesUsed = 0;
    };

    // A cutoff limit > 0 disables a high cut from the limit up (or a low cut from the limit down).
    KYRLadderFilterBase (const KYRAudioSetupM& setup, int type, double cutoffLimit);
    ~KYRLadderFilterBase() override;

    KYRLadderFilterBase (const KYRLadderFilterBase&) = delete;
    KYRLadderFilterBase& operator= (const KYRLadderFilterBase&) = delete;

    // Clears the stage and peak states; ramps, modes and the enabled state stay.
    void reset() override;
    virtual void process (KYRAudioBuffer<double>& buffer, unsigned n) = 0;
    virtual void addFeedbackSignal (KYRAudioBuffer<double>& buffer, unsigned n);
    virtual void setParameters (double cutoff, double resonance, double sigma) = 0;

    // Ramp targets, from the parameter path; any number of times per block.
    void setFrequency (double hz);
    void setResonance (double dB);
    void setSlope (double s);

    // Installs a compensation stage towards referenceRate (replacing any previous one), unless skip is set
    // or the reference rate is the filter's own rate (then an installed stage stays).
    void enableCompensation (bool skip, double referenceRate);
    // Hands the compensation stage (when there is one) the ramp values of a block's last sample.
    void updateFilterComp (double f, double r, double sigma, unsigned n);

    // The stage value of a slope control value s in [-1, 1]: 8 stages at -1, 0 at 0, -4 (shelves) at 1.
    static double slopeToSigma (double s);
    static FittedDesign fittedDesign (double cutoff, double resonance, double sigma, bool lowCut);

    void setSlopeWeights (double sigma);
    void setStageCoefficients (double fc);
    // One sample through the stage network of a channel (the peak's output in, the filter's out).
    double runStages (ChannelState& state, double u0, double sigma);

    int32_t mType;
    KYRChecked<double> mCutoffLimit;
    double mEnabled = 1.0;
    KYRChecked<double> mResonance;
    KYRChecked<double> mSlope;
    KYRArray<double> mSlopeWeights;
    double mB0 = 0.0, mB1 = 0.0, mA1 = 0.0;
    std::vector<KYRBiquadSection> mPeakSections;
    KYREasingFloat<double> mCutoffRamp;       // ln (Hz), delivers Hz
    KYREasingFloat<double> mSlopeRamp;        // stage value sigma
    KYREasingFloat<double> mResonanceRamp;    // dB
    KYREasingFloat<double> mCompensationRamp; // dB, delivers gain
    std::vector<ChannelState> mChannelStates;
    std::unique_ptr<FilterComp> mFilterComp;

protected:
    // Designs the peak (or the identity when its gain is 0) into every channel's peak biquad.
    void setPeak (double cutoff, double gainDb, double q);
    bool rampsSettled() const;
};

class KYRLadderFilter : public KYRLadderFilterBase
{
public:
    KYRLadderFilter (unsigned maxBlockSize, double sampleRate, unsigned numChannels, int type, double cutoffLimit,
                     std::shared_ptr<KYRResetter> resetter = {});

    void reset() override;
    // Filters in place; the buffer must not have more channels than the filter.
    void process (KYRAudioBuffer<double>& buffer, unsigned n) override;
    // Adds the feedback path's output of the last process to the first channels of the buffer.
    void addFeedbackSignal (KYRAudioBuffer<double>& buffer, unsigned n) override;
    void setParameters (double cutoff, double resonance, double sigma) override;

    // The saturating resonant band-pass (a state-variable filter run twice per sample up to 80 kHz).
    struct FeedbackStage
    {
        FeedbackStage (double sampleRate, unsigned maxBlockSize, unsigned numChannels);

        double sampleRate;
        double coefficient; // input gain smoothing: 95 % of the way in 50 ms
        bool active = true;
        KYRArray<double> buffer;
        double frequency = 0.0; // F
        double damping = 0.0;   // q
        double amount = 0.0;    // a
        bool doubleRate;
        std::vector<double> lowState;
        std::vector<double> bandState;
        double targetGain = 0.0;
        double gain = 0.0;
    };

    // One sample of the band-pass for channel c with input z; returns the feedback sample.
    double saturateSample (unsigned c, double z);

    KYRAudioBuffer<double> mFeedback;
    bool mFeedbackActive = false;
    FeedbackStage mFeedbackStage;

private:
    double nextInputGain();
    void runFeedbackBlock (unsigned c, const double* in, unsigned n);
};
