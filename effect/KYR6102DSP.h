#pragma once
// KYR6102DSP: the product's effect graph. One object holds every stage of the effect (tube, tape, opto,
// ladder filters and tilt, pre-/de-emphasis, the wow/flutter engine), the gain ramps around them and
// the routing switch that orders them; each block maps the changed parameters onto the sections, runs
// the chain on a double-precision block and feeds the meters. Built once for the host rate (factor 0)
// and once for the HQ rate (factor 2, or 1 above 48 kHz).

#include "dsp/KYRAbstractDSP.h"
#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRCrossfaders.h"
#include "dsp/KYREasingFloat.h"
#include "effect/KYR6102Stages.h"
#include "effect/filter/KYR6102FilterSection.h"
#include "effect/tape/KYR6117DSP.h"

#include <cstdint>
#include <memory>
#include <tuple>

class KYR6102DSP : public KYRAbstractDSP
{
public:
    enum class TubeTapeOrder : int32_t
    {
        tubeFirst = 0, // "Tube -> Tape"
        tapeFirst = 1, // "Tape -> Tube"
    };

    enum class CompPosition : int32_t
    {
        pre = 0,  // before the first stage
        btw = 1,  // between the stages
        post = 2, // after de-emphasis
        sat = 3,  // detects at the head of the chain, its gain comes off at the end
    };

    enum class FilterPosition : int32_t
    {
        pre = 0,  // before pre-emphasis
        btw = 1,  // between the stages
        post = 2, // after the second stage
    };

    using RoutingKey = std::tuple<TubeTapeOrder, CompPosition, FilterPosition>;
    using RoutingSwitch = KYRFaded<double, RoutingKey>;

    enum MeterId : unsigned
    {
        kInputMeter = 0,
        kOutputMeter = 1,
        kOptoGainReductionMeter = 2,
        kSidebarMeter = 4,
        kLadderFilterMeter = 6,
        kCalibrationMeter = 8,
        kEmphasisFilterMeter = 10,
        kTapeWowOscMeter = 13,
    };

    static constexpr unsigned kNumParameters = 62;
    static constexpr unsigned kNumHostMeters = 1;
    static constexpr unsigned kNumMeters = 14;
    static constexpr double kRoutingFadeMs = 50.0;

    // factor: 0 for the host rate; 2 (1 above 48 kHz) for the HQ graph.
    KYR6102DSP (const HostConfig& config, unsigned oversamplingFactor);
    ~KYR6102DSP() override;

    // One block, in place or from in to out; n <= the processing block size. The side chain is unused.
    void process (const KYRAudioBuffer<float>& in, KYRAudioBuffer<float>& out, const KYRAudioBuffer<float>* sideChain,
                  unsigned numSamples) override;
    void process64 (const KYRAudioBuffer<double>& in, KYRAudioBuffer<double>& out,
                    const KYRAudioBuffer<double>* sideChain, unsigned numSamples) override;
    void reset() override;
    // The stages draw new random seeds at their next block.
    void reseed() override;

    // Pushes the parameters that changed since the last clearChanges into the sections.
    void applyParameterChanges();

    // Mapping rules, shared with the tests and the displays.
    // Tube Mode value -> internal tube mode ("EL34 Lo" and "EL34 Hi" swap places).
    static int internalTubeMode (float parameterValue) noexcept;
    // Tape Mode value -> internal tape-mode row ("8 Track Hi" and "8 Track Lo" swap places).
    static int internalTapeMode (float parameterValue) noexcept;
    // Hiss level in dB of a noise control at normalised position n (0..1); -inf at 0.
    static float noiseLevelDb (float normalised) noexcept;
    // The automatic gain compensation (dB, before negation) and the opto's effective drive w.
    struct Compensation
    {
        double compensationDb;
        double optoDriveDb;
    };
    Compensation computeCompensation();

    const RoutingKey& getRouting() const noexcept { return mRouting.mCurrentKey; }
    const RoutingSwitch& getRoutingSwitch() const noexcept { return mRouting; }
    KYR6102Stages& getStages() noexcept { return mStages; }
    KYR6102FilterSection& getFilterSection() noexcept { return mFilter; }
    const std::shared_ptr<KYR6117DSP>& getWow() const noexcept { return mWow; }
    const KYREasingFloat<double>& getDriveRamp() const noexcept { return mDrive; }
    const KYREasingFloat<double>& getOutputRamp() const noexcept { return mOutput; }
    const KYREasingFloat<double>& getCalibrationRamp() const noexcept { return mCalibration; }
    const KYREasingFloat<double>& getCompensationRamp() const noexcept { return *mCompensation; }
    MeterMessaging& getMeterMessaging() noexcept { return *mMeterMessaging; }
    float getHostMeterValue (unsigned index) const noexcept { return mHostMeterValues[index]; }
    const HostConfig& getHostConfig() const noexcept { return mHostConfig; }
    uint32_t getProcessingBlockSize() const noexcept { return mMaxBlockSize; }
    double getProcessingSampleRate() const noexcept { return mSampleRate; }
    float getParameter (unsigned index) const noexcept { return mParameters[index].value; }

private:
    void processStages (KYRAudioBuffer<double>& buffer, unsigned n);
    void advanceRouting (unsigned n);
    void applyRoutingGain (KYRAudioBuffer<double>& buffer, unsigned n) const;
    void runOpto (KYRAudioBuffer<double>& buffer, unsigned n, bool detectOnly);
    void runStage (KYRAudioBuffer<double>& buffer, bool tube, unsigned n);
    void undoOptoGain (KYRAudioBuffer<double>& buffer, unsigned n, bool saturationPosition);
    void writeHostMeter (unsigned n);

    void pushInputMeters (const KYRAudioBuffer<float>& block, unsigned n);
    void pushStageMeter (unsigned n, bool wanted);
    void pushOutputMeters (const KYRAudioBuffer<float>& block, unsigned n);
    void pushWowOscilloscope();
    void publishAudio (unsigned meterId, const KYRAudioBuffer<float>& block, unsigned n);
    void publishValues (unsigned meterId, const float* values, unsigned count);

    void mapTube();
    void mapTape();
    void mapRouting();
    void mapOpto();
    void mapLevels();
    void mapCompensation();
    void mapNoise();
    void mapFilterAndEmphasis();
    void mapWowKeys();
    void mapWowEngine();

    bool changed (unsigned index) const noexcept { return mParameters[index].changed != 0; }
    float p (unsigned index) const noexcept { return mParameters[index].value; }

    KYRAudioBuffer<float> mFloatBuffer;
    KYRAudioBuffer<double> mDoubleBuffer;
    KYREasingFloat<double> mDrive;
    KYREasingFloat<double> mOutput;
    KYREasingFloat<double> mCalibration;
    std::shared_ptr<KYREasingFloat<double>> mCompensation;
    RoutingSwitch mRouting;
    KYR6102Stages mStages;
    KYR6102FilterSection mFilter;
    std::shared_ptr<KYR6117DSP> mWow;
};
