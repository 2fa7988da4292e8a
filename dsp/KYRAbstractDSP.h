#pragma once
// KYRAbstractDSP: base class of every DSP graph. It derives the processing-rate figures from the
// host's set-up and the oversampling factor, keeps one change-tracked value per host parameter and
// the transport facts of the current block, owns the graph's reset registry, meter transport,
// child graphs and the delay that pads the graph's latency to a multiple of the factor.

#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRAudioSetup.h"
#include "dsp/KYRChangeTracked.h"
#include "dsp/KYRLatencySanitizer.h"
#include "dsp/KYRResetter.h"
#include "dsp/MeterMessaging.h"

#include "definition/QMXParameterRanges.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QMXMetaParameter;

class KYRAbstractDSP
{
public:
    // The host's set-up, as the processor hands it down.
    struct HostConfig
    {
        uint32_t maxBlockSize = 0;
        double sampleRate = 0.0;
        uint32_t numInputChannels = 0;
        uint32_t numOutputChannels = 0;
        uint32_t numSideChainChannels = 0;
        int32_t inputLayout = 0;
        int32_t outputLayout = 0;
        int32_t sideChainLayout = -1;
        std::vector<uint32_t> inputChannelTypes;
        // 1 VST2, 2 VST3, 5 AAX; 0 for a format outside JUCE's codes 1..8.
        uint32_t wrapperType = 0;

        // Every field equal; a new set-up that compares equal keeps the current DSP host.
        bool operator== (const HostConfig&) const = default;
    };

    // (parameter index, value) -> value.
    using ParameterHook = std::function<float (unsigned, float)>;

    // Slots per meter ring: twice the largest number of blocks a display frame can span.
    static constexpr unsigned meterDepth = 46;

    // parameterTable points to numParameters range records whose defaults give the initial values.
    KYRAbstractDSP (const HostConfig& config, unsigned oversamplingFactor, const QMXParameterRange* parameterTable,
                    unsigned numParameters, unsigned numHostMeters, unsigned numMeters, ParameterHook convertParameter,
                    ParameterHook normaliseParameter);
    virtual ~KYRAbstractDSP();

    KYRAbstractDSP (const KYRAbstractDSP&) = delete;
    KYRAbstractDSP& operator= (const KYRAbstractDSP&) = delete;

    // in and out may be the same buffer; sideChain may be null.
    virtual void process (const KYRAudioBuffer<float>& in, KYRAudioBuffer<float>& out,
                          const KYRAudioBuffer<float>* sideChain, unsigned numSamples) = 0;
    // Throws std::runtime_error unless the graph implements it.
    virtual void process64 (const KYRAudioBuffer<double>& in, KYRAudioBuffer<double>& out,
                            const KYRAudioBuffer<double>* sideChain, unsigned numSamples);

    // Resets every registered block, reseeds, then resets the children.
    virtual void reset();

    // Called by a host parameter for links of the DSP-notifying kind; nothing to do by default.
    virtual void parameterLinkChanged (QMXMetaParameter* follower, QMXMetaParameter* source);

    virtual uint32_t getTailSamples() const;
    // Own latency plus the children's, in processing-rate samples.
    virtual uint32_t getLatencySamples() const;

    // Start of a block: samples the meter subscriptions and reseeds when the transport has started.
    virtual void prepareBlock();
    // End of a block: the changes of this block are consumed.
    virtual void clearChanges();
    // Restarts the graph's random sequences.
    virtual void reseed() {}

    // index < the graph's parameter count. With convert, a new value goes through the convert hook.
    void setParameter (unsigned index, float value, bool convert);

    // The transport setters pass the value on to every child graph.
    void setPpqAndBpm (double ppqPosition, double bpm);
    void setIsPlaying (bool playing);
    void setTimeInSeconds (double seconds);
    void setNonRealtime (bool nonRealtime);
    void setFrameRate (int code);

    // A seed that depends only on the parameter values.
    uint32_t computeParameterSeed() const;

protected:
    // Called once at the end of a derived constructor, after the children exist. With a factor
    // above 1 it pads the total latency to a multiple of the factor.
    void setLatency (unsigned ownLatency);

    // The DSP host reads and copies the parameter array, the transport members, the host meter
    // values and the latency pad directly.
    friend class KYRPublicDSP;

    HostConfig mHostConfig;
    uint32_t mMaxBlockSize;
    double mSampleRate;
    uint32_t mNumInputs;
    uint32_t mNumOutputs;
    uint32_t mNumSideChainInputs;
    uint32_t mOversamplingFactor;
    uint32_t mHostMaxBlockSize;
    double mHostSampleRate;
    uint32_t mNumParameters;
    ParameterHook mConvertParameter;
    ParameterHook mNormaliseParameter;
    std::vector<KYRChangeTracked<float>> mParameters;
    std::shared_ptr<KYRResetter> mResetter;
    KYRAudioSetupM mSetupMain;
    KYRAudioSetupM mSetupInput;
    KYRAudioSetupM mSetupMono;
    KYRAudioSetupM mSetupStereo;
    KYRAudioSetupM mSetupHost;
    std::vector<float> mHostMeterValues;
    std::shared_ptr<MeterMessaging> mMeterMessaging;
    bool mIsOversampled;
    uint32_t mLatencySamples = 0;
    bool mLatencySet = false;
    double mPpqPosition = 0.0;
    double mBpm = 0.0;
    bool mBpmChanged = true;
    KYRChangeTracked<bool> mIsPlaying { false, false, 1, 0, 0, 0 };
    double mTimeInSeconds = 0.0;
    int32_t mFrameRate = 0;
    KYRChangeTracked<bool> mMetersActive { false, false, 1, 0, 0, 0 };
    bool mNonRealtime = false;
    std::vector<std::shared_ptr<KYRAbstractDSP>> mChildren;
    std::unique_ptr<KYRLatencySanitizer<float>> mLatencySanitizer;
};
