#pragma once
// Drives a KYRPublicDSP as the processor does (host input in, output holder pointed at the test's
// own buffers, processBlock), with a small delay-line test graph that can be held while it is being
// built and that shows what the host handed it.

#include "definition/QMXParameterRanges.h"
#include "effect/KYRPublicDSP.h"
#include "signals/QMXSignals.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Shared between a test and the graphs its factory builds.
struct GraphFactoryControl
{
    std::atomic<int> builds { 0 };
    std::atomic<int> alive { 0 };
    std::atomic<bool> builtOffThread { false };
    std::thread::id testThread = std::this_thread::get_id();
    // latency of the plain graph and of the oversampled graph, in their processing-rate samples
    unsigned plainLatency = 4;
    unsigned hqLatency = 9;

    // While held, a build waits (the test seam for a slow build on the work thread).
    void hold()
    {
        std::lock_guard<std::mutex> lock (mutex);
        held = true;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            held = false;
        }
        cv.notify_all();
    }
    void waitWhileHeld()
    {
        std::unique_lock<std::mutex> lock (mutex);
        waiting = true;
        cv.notify_all();
        cv.wait (lock, [this] { return ! held; });
        waiting = false;
    }
    bool isWaiting()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return waiting;
    }

    std::mutex mutex;
    std::condition_variable cv;
    bool held = false;
    bool waiting = false;
};

// out = in delayed by a fixed number of samples at the graph's rate (one input channel feeds all
// outputs). Records the parameter flags of its first block.
class DelayTestGraph : public KYRAbstractDSP
{
public:
    DelayTestGraph (const HostConfig& config, unsigned factor, unsigned latency, std::shared_ptr<GraphFactoryControl> control)
        : KYRAbstractDSP (config, factor, parameterRanges.data(), numParameterRanges, 0, 1, nullptr, nullptr),
          mDelay (latency), mControl (std::move (control)),
          mRing (std::max (mNumInputs, mNumOutputs), std::vector<float> (latency + 1, 0.0f))
    {
        setLatency (latency);
        ++mControl->alive;
    }
    ~DelayTestGraph() override { --mControl->alive; }

    void process (const KYRAudioBuffer<float>& in, KYRAudioBuffer<float>& out, const KYRAudioBuffer<float>*,
                  unsigned n) override
    {
        if (! mFirstBlockSeen)
        {
            mFirstBlockSeen = true;
            mFirstBlockAllChanged = std::all_of (mParameters.begin(), mParameters.end(), [] (const auto& p) { return p.changed != 0; });
        }
        ++mBlocks;
        const unsigned size = mDelay + 1;
        for (unsigned c = 0; c < out.getNumChannels(); ++c)
        {
            const float* x = in.getReadPointer (std::min (c, in.getNumChannels() - 1));
            float* y = out.getWritePointer (c);
            std::vector<float>& ring = mRing[c];
            unsigned pos = mPos;
            for (unsigned i = 0; i < n; ++i)
            {
                ring[pos] = x[i];
                pos = pos + 1 == size ? 0 : pos + 1;
                y[i] = ring[pos];
            }
        }
        mPos = (mPos + n) % size;
    }

    void reset() override
    {
        KYRAbstractDSP::reset();
        for (auto& ring : mRing)
            std::fill (ring.begin(), ring.end(), 0.0f);
        mPos = 0;
    }

    bool isOversampled() const { return mIsOversampled; }
    const std::vector<KYRChangeTracked<float>>& parameters() const { return mParameters; }
    double ppq() const { return mPpqPosition; }
    double bpm() const { return mBpm; }
    bool playing() const { return mIsPlaying.value; }
    double seconds() const { return mTimeInSeconds; }
    int frameRate() const { return mFrameRate; }
    bool nonRealtime() const { return mNonRealtime; }

    bool mFirstBlockSeen = false;
    bool mFirstBlockAllChanged = false;
    int mBlocks = 0;

private:
    unsigned mDelay;
    std::shared_ptr<GraphFactoryControl> mControl;
    std::vector<std::vector<float>> mRing;
    unsigned mPos = 0;
};

inline KYRPublicDSP::GraphFactory delayGraphFactory (std::shared_ptr<GraphFactoryControl> control)
{
    return [control] (const KYRAbstractDSP::HostConfig& config, unsigned factor) -> std::shared_ptr<KYRAbstractDSP> {
        if (std::this_thread::get_id() != control->testThread)
            control->builtOffThread = true;
        control->waitWhileHeld();
        ++control->builds;
        return std::make_shared<DelayTestGraph> (config, factor, factor == 0 ? control->plainLatency : control->hqLatency, control);
    };
}

inline KYRAbstractDSP::HostConfig hostConfig (double rate, unsigned maxBlock = 512, unsigned inputs = 2, unsigned outputs = 2)
{
    KYRAbstractDSP::HostConfig config;
    config.maxBlockSize = maxBlock;
    config.sampleRate = rate;
    config.numInputChannels = inputs;
    config.numOutputChannels = outputs;
    config.inputLayout = inputs == 1 ? 0 : 1;
    config.outputLayout = outputs == 1 ? 0 : 1;
    return config;
}

// Records the order and thread of the host's two swap signals.
struct SwapListener : QMXSignals::Trackable
{
    void onLatency() { events.push_back ({ 'L', std::this_thread::get_id() }); }
    void onSwap() { events.push_back ({ 'S', std::this_thread::get_id() }); }
    void attach (KYRPublicDSP& host)
    {
        host.latencyChanged.connect (this, &SwapListener::onLatency);
        host.graphSwapped.connect (this, &SwapListener::onSwap);
    }
    std::vector<std::pair<char, std::thread::id>> events;
};

// Output channels of the test, the host input filled per block, the whole output kept per channel.
struct DSPHostRig
{
    explicit DSPHostRig (std::unique_ptr<KYRPublicDSP> dspHost)
        : host (std::move (dspHost)),
          outputs (host->mHostConfig.numOutputChannels, std::vector<float> (host->mHostConfig.maxBlockSize * 4 + 64)),
          recorded (host->mHostConfig.numOutputChannels)
    {
    }

    unsigned numInputs() const { return host->mHostConfig.numInputChannels; }
    unsigned numOutputs() const { return host->mHostConfig.numOutputChannels; }

    // One block: inputs[c] gives channel c's n samples (the last one feeds any further input).
    // Allocates nothing unless it records.
    void block (const float* const* inputs, unsigned numSources, unsigned n, bool record = true)
    {
        const unsigned copied = std::min (n, host->mHostConfig.maxBlockSize);
        for (unsigned c = 0; c < host->mHostInput.getNumChannels(); ++c)
        {
            const float* source = inputs[std::min (c, numSources - 1)];
            std::copy (source, source + copied, host->mHostInput.getWritePointer (c));
        }
        for (unsigned c = 0; c < numOutputs(); ++c)
            host->mOutputHolder.setChannelPointer (c, outputs[c].data());
        host->mOutputHolder.setNumSamples (n);
        host->processBlock (n, false);
        if (record)
            for (unsigned c = 0; c < numOutputs(); ++c)
                recorded[c].insert (recorded[c].end(), outputs[c].begin(), outputs[c].begin() + n);
    }

    void block (const float* input, unsigned n, bool record = true) { block (&input, 1, n, record); }

    // Runs a whole signal (same on every input channel) through in blocks of blockSize.
    void run (const std::vector<float>& signal, unsigned blockSize)
    {
        for (size_t start = 0; start < signal.size(); start += blockSize)
        {
            const unsigned n = unsigned (std::min<size_t> (blockSize, signal.size() - start));
            block (signal.data() + start, n);
        }
    }

    // Runs `samples` samples of a constant level.
    void runConstant (float level, size_t samples, unsigned blockSize)
    {
        run (std::vector<float> (samples, level), blockSize);
    }

    void clearRecording()
    {
        for (auto& r : recorded)
            r.clear();
    }

    std::unique_ptr<KYRPublicDSP> host;
    std::vector<std::vector<float>> outputs;
    std::vector<std::vector<float>> recorded;
};
