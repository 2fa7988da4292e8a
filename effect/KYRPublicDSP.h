#pragma once
// KYRPublicDSP: the DSP host the audio processor owns. It runs the effect graph at the host rate or,
// in HQ mode, at twice the rate between two sample-rate converters, swaps between the two graphs with
// a fade through silence (graphs are built and freed on its work thread), and wraps the graph in
// input and output gain ramps and a bypass crossfade against the dry signal delayed by the latency.

#include "definition/QMXMetaParameter.h"
#include "dsp/KYRAbstractDSP.h"
#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYRChangeTracked.h"
#include "dsp/KYRCrossfaders.h"
#include "dsp/KYRDelay.h"
#include "dsp/KYREasingFloat.h"
#include "dsp/KYRSRC.h"
#include "signals/QMXSignals.h"
#include "vector/KYRSingleFunctionWorkThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class KYRPublicDSP : public QMXDSPHostLink
{
public:
    using HostConfig = KYRAbstractDSP::HostConfig;
    // Builds one effect graph for (host config, oversampling factor; 0 for the host-rate graph).
    // Called on the constructing thread and on the work thread, never on the audio thread once
    // blocks run.
    using GraphFactory = std::function<std::shared_ptr<KYRAbstractDSP> (const HostConfig&, unsigned factor)>;

    static constexpr unsigned kNumParameters = 62;
    static constexpr unsigned kMasterOnOff = 0;
    static constexpr unsigned kHQMode = 44;
    static constexpr unsigned kWowStereoPhase = 51;
    static constexpr unsigned kInputGain = 60;
    static constexpr unsigned kOutputGain = 61;

    // The host sample rates the graphs are built for; the processor mutes outside them.
    static constexpr double kMinSampleRate = 8000.0;
    static constexpr double kMaxSampleRate = 768000.0;
    static bool isSupportedSampleRate (double sampleRate) noexcept
    {
        return sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate;
    }
    // Input samples are bounded to +-kInputLimit (+40 dBFS), non-finite ones replaced by 0: far louder
    // input would only overflow the stages or leave them recovering from it for seconds.
    static constexpr float kInputLimit = 100.0f;

    // The up, down and side-chain converters around the oversampled graph.
    struct SRCSet
    {
        KYRSRC<double> up;
        KYRSRC<double> down;
        KYRSRC<float> sideChain;
    };

    // The dry signal, delayed to line up with the graph's output, and the crossfade between them.
    struct BypassPath
    {
        BypassPath (unsigned numChannels, unsigned maxBlockSize, unsigned latency, double sampleRate);

        uint32_t numChannels;
        uint32_t latency;
        KYRAudioBuffer<float> dry;
        KYRCrossfaded<float> crossfade;
        std::unique_ptr<KYRDelay<float>> delay; // only with a latency
    };

    // The effect graph's own factory (KYR6102DSP).
    static std::shared_ptr<KYRAbstractDSP> makeEffectGraph (const HostConfig& config, unsigned factor);

    // hqMode: HQ Mode as the processor reads it. Builds both graphs (the one not used stays prepared
    // for a swap) and starts the work thread.
    KYRPublicDSP (const HostConfig& config, bool hqMode, GraphFactory factory = &KYRPublicDSP::makeEffectGraph);
    // Stops and joins the work thread first (a running build or clean-up job finishes), then frees.
    ~KYRPublicDSP() override;

    KYRPublicDSP (const KYRPublicDSP&) = delete;
    KYRPublicDSP& operator= (const KYRPublicDSP&) = delete;

    // Processes n samples of mHostInput into the channels mOutputHolder points to. The flag is unused.
    void processBlock (unsigned n, bool flag = false);
    // Clears every state; a prepared swap completes at once. Never waits for the work thread.
    void reset();
    // Plain value of one of the 62 parameters to the active graph; other indexes are ignored.
    // Index 44 (HQ Mode) asks for a graph swap.
    void setParameter (unsigned index, float value);
    // The host renders faster than real time (or stops doing so); the active graph and every later one
    // hear of it. While set, a block waits for a graph being built for an HQ swap rather than fading
    // through silence until it is ready. Called before the blocks it applies to.
    void setNonRealtime (bool nonRealtime);
    bool isNonRealtime() const noexcept { return mNonRealtime; }

    // The latency of that graph in host samples.
    uint32_t getLatencySamples (const std::shared_ptr<KYRAbstractDSP>& graph) const;
    // The latency to report to the host: the pending graph's while a swap is pending and the new
    // graph is ready, else the active graph's.
    uint32_t getReportedLatency() const noexcept;
    uint32_t getActiveLatency() const noexcept { return mActiveLatency.load(); }

    // Mode of the active graph, and whether a swap is under way.
    bool isHQActive() const noexcept { return mCurrentHQ.load() != 0; }
    bool isSwapPending() const noexcept { return mSwapPending.load() != 0; }
    bool isGraphReady() const noexcept { return mGraphReady.load() != 0; }
    unsigned getOversamplingFactor() const noexcept { return mOversamplingFactor; }

    // What the processor publishes of the active graph (audio thread or under its mutex).
    std::shared_ptr<MeterMessaging> getMeterMessaging() const { return mActiveDSP->mMeterMessaging; }
    std::vector<float>& getHostMeterValues() const { return mActiveDSP->mHostMeterValues; }
    // The active graph's current plain value of a parameter (index < 62).
    float getParameterValue (unsigned index) const { return mActiveDSP->mParameters[index].value; }

    // A DSP-notifying parameter changed: the active graph handles the link.
    void parameterLinkChanged (QMXMetaParameter* follower, QMXMetaParameter* source) override;

    // Swap protocol. initUpcomingDSP builds the graph for the requested mode; switchToUpcomingDSP
    // makes a ready graph active (with onlyWhenSilent only once the swap ramp has reached 0);
    // cleanupInactiveDSP frees the graphs no longer needed and ends the swap.
    void initUpcomingDSP();
    void switchToUpcomingDSP (bool onlyWhenSilent, bool cleanupAsync);
    void cleanupInactiveDSP (bool async);

    // Emitted in this order after every graph swap, on the thread that swapped.
    QMXSignals::Signal<void()> latencyChanged;
    QMXSignals::Signal<void()> graphSwapped;

    // Read and written directly by the processor.
    const HostConfig mHostConfig;
    const uint32_t mOversamplingFactor;
    KYRChangeTracked<bool> mPlaying { false, false, 1, 0, 0, 0 };

private:
    enum class Job : uint8_t
    {
        none,
        build,
        cleanup,
    };

    // Swap request for a new value of HQ Mode.
    void requestHQ (bool hq);
    // Hands a job to the work thread without waiting; a busy thread gets it at a later block.
    void postJob (Job job);
    void retryQueuedJob();
    void processHQ (unsigned n, bool swapGainNeeded);
    void processPlain (unsigned n, bool swapGainNeeded);
    // Swap fade on the whole host input, then the input gain on the main input.
    void applyInputGains (unsigned n, bool swapGainNeeded);
    // Output gain, bypass mix against the dry signal, swap fade.
    void finishOutput (unsigned n, bool swapGainNeeded);
    void feedBypass (unsigned n);
    void mixBypass (unsigned n, unsigned latency);
    // Offline only: the work thread has taken every queued job and finished it.
    void finishSwapWork();
    void resetConverters();
    // Replaces NaN and infinite samples of the host input by 0 and bounds the rest to kInputLimit.
    void sanitiseHostInput (unsigned n) noexcept;
    // After the graph ran: when its n samples in out are not all finite, they become silence and the
    // graph (with the down-converter it feeds) is reset, so no state carries the fault into the next
    // block.
    void recoverFromNonFiniteOutput (KYRAudioBuffer<float>& out, unsigned n);
    void zeroOutput (unsigned from, unsigned n) noexcept;

    GraphFactory mGraphFactory;
    uint8_t mBlockSeen = 0;
    bool mNonRealtime = false;
    std::atomic<uint32_t> mPendingLatency { 0 };
    std::atomic<uint32_t> mActiveLatency { 0 };
    double mConverterLatency = 0.0;

public:
    std::shared_ptr<KYRAbstractDSP> mUpcomingDSP;
    std::shared_ptr<KYRAbstractDSP> mActiveDSP;

private:
    std::shared_ptr<KYRAbstractDSP> mInactiveDSP;
    std::unique_ptr<KYREasingFloat<float>> mSwapRamp;
    std::unique_ptr<SRCSet> mSRCSet;
    KYRAudioBuffer<float> mOversampledInput;
    KYRAudioBuffer<float> mOversampledOutput;

public:
    // inputs + side-chain channels; the processor copies each block's input here.
    KYRAudioBuffer<float> mHostInput;
    KYRAudioBuffer<float> mMainInput;
    KYRAudioBuffer<float> mSideChainInput;
    // One channel pointer per output, set by the processor (setChannelPointer, setNumSamples).
    KYRAudioBuffer<float> mOutputHolder;

private:
    std::unique_ptr<BypassPath> mBypassPath;
    std::unique_ptr<KYREasingFloat<float>> mInputGain;
    std::unique_ptr<KYREasingFloat<float>> mOutputGain;
    std::atomic<uint8_t> mSwapPending { 0 };
    std::atomic<uint8_t> mGraphReady { 0 };
    std::atomic<uint8_t> mCurrentHQ { 0 };
    std::atomic<uint8_t> mRequestedHQ { 0 };
    KYRAudioBuffer<float> mOversampledMainInput;
    KYRAudioBuffer<float> mOversampledSideChain;
    // HQ Mode as last set, so a request dropped during a swap is issued once the swap has ended.
    std::atomic<uint8_t> mLastHQValue { 0 };
    Job mQueuedJob = Job::none;
    KYRSingleFunctionWorkThread mWorkThread;
};
