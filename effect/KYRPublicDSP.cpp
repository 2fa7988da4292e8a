/*
 * Runs each host block through the active graph, either directly or between up and down
 * converters, and surrounds it with input bounding, gain ramps, a delayed dry path and a swap
 * fade. Changing the HQ parameter fades the signal to zero, exchanges the graph at the start of a
 * block and fades back in, while building and freeing go to the work thread. The flags
 * mSwapPending and mGraphReady coordinate the two threads: a swap needs both, and no new request
 * starts until clean-up has lowered the pending flag. Parameters live in the active graph and are
 * copied across at a swap.
 */
#include "effect/KYRPublicDSP.h"

#include "vector/KYRDenormalGuard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#if __has_include("effect/KYR6102DSP.h")
#include "effect/KYR6102DSP.h"
#define KYR_HAVE_EFFECT_GRAPH 1
#endif

namespace
{
// Bypass crossfade, swap fade (full range), and gain ramps (12 dB) all take 50 ms.
constexpr double kFadeMs = 50.0;
constexpr float kGainRangeDb = 12.0f;

// At 44100 Hz the factor is 2 and HQ runs at 88200 Hz; at 96000 Hz it is 1. A factor of 1 still
// takes the converter path and differs from 0, which asks the factory for the host-rate graph.
unsigned oversamplingFactorFor (double sampleRate) { return sampleRate <= 48000.0 ? 2u : 1u; }

std::unique_ptr<KYREasingFloat<float>> makeGainRamp (unsigned maxBlockSize, double sampleRate)
{
    auto ramp = std::make_unique<KYREasingFloat<float>> (maxBlockSize, sampleRate);
    ramp->mRange = kGainRangeDb;
    // The step is in decibels per sample: at 48000 Hz it is 12 * 1000 / 50 / 48000 = 0.005 dB, so
    // a 12 dB change takes 2400 samples, which is 50 ms. Smaller changes finish sooner.
    ramp->mStep = float (kGainRangeDb * 1000.0 / kFadeMs / sampleRate);
    ramp->addTransform (KYREasingFloat<float>::kDecibelsToGain);
    ramp->jumpTo (0.0f);
    // a gain restored before the first block applies without a ramp
    ramp->reset();
    return ramp;
}
} // namespace

std::shared_ptr<KYRAbstractDSP> KYRPublicDSP::makeEffectGraph (const HostConfig& config, unsigned factor)
{
#ifdef KYR_HAVE_EFFECT_GRAPH
    return std::make_shared<KYR6102DSP> (config, factor);
#else
    (void) config;
    (void) factor;
    // Reached only through the default factory, so a build without the effect graph can still run
    // with a factory passed to the constructor.
    throw std::logic_error ("KYRPublicDSP: the effect graph is not part of this build");
#endif
}

KYRPublicDSP::BypassPath::BypassPath (unsigned channels, unsigned maxBlockSize, unsigned latencySamples, double sampleRate)
    : numChannels (channels), latency (latencySamples), dry (channels, maxBlockSize), crossfade (maxBlockSize, sampleRate)
{
    crossfade.setFadeTimeMs (float (kFadeMs));
    // Key true stands for the graph's signal and false for the dry one; mixBypass relies on this
    // meaning.
    crossfade.reset (true);
    // Without latency there is no delay line, and dry itself carries the block from feedBypass to
    // mixBypass.
    if (latency > 0)
    {
        delay = std::make_unique<KYRDelay<float>>();
        delay->setup (channels, maxBlockSize, latency);
    }
}

KYRPublicDSP::KYRPublicDSP (const HostConfig& config, bool hqMode, GraphFactory factory)
    : mHostConfig (config), mOversamplingFactor (oversamplingFactorFor (config.sampleRate)), mGraphFactory (std::move (factory))
{
    const unsigned maxBlock = mHostConfig.maxBlockSize;
    const unsigned inputs = mHostConfig.numInputChannels;
    const unsigned outputs = mHostConfig.numOutputChannels;
    const unsigned sideChain = mHostConfig.numSideChainChannels;
    const double rate = mHostConfig.sampleRate;
    const unsigned factor = mOversamplingFactor;
    // the graphs and converters are designed for these rates only (a negative one would never finish
    // sizing the wow engine's sub-blocks)
    if (! isSupportedSampleRate (rate))
        throw std::invalid_argument ("KYRPublicDSP: the sample rate is outside 8000 to 768000 Hz");

    // No vector library needs starting or version-checking here: the kernels are this program's own.

    mActiveDSP = mGraphFactory (mHostConfig, 0);
    mActiveDSP->reset();
    mUpcomingDSP = mActiveDSP;

    mSRCSet = std::make_unique<SRCSet>();
    mSRCSet->up.setup (rate, maxBlock, rate * factor, inputs);
    if (sideChain > 0)
        mSRCSet->sideChain.setup (rate, maxBlock, rate * factor, sideChain);
    // The up-converter's latency counts oversampled samples, so it is divided by the factor to
    // give host samples; the down-converter's already counts host samples. The sum stays
    // fractional until getLatencySamples truncates it.
    mConverterLatency = mSRCSet->up.getLatency() / double (factor);
    mSRCSet->down.setup (rate * factor, maxBlock * factor, rate, outputs);
    mConverterLatency += mSRCSet->down.getLatency();

    mUpcomingDSP = mGraphFactory (mHostConfig, factor);
    mUpcomingDSP->reset();

    // The larger of the two latencies sizes the bypass delay once, so either graph's latency can
    // be read from it after a swap without allocating.
    const unsigned bypassLatency = std::max (getLatencySamples (mUpcomingDSP), getLatencySamples (mActiveDSP));

    // room for whatever a converter call may produce, at least a full oversampled block
    const unsigned oversampledBlock = std::max ({ maxBlock * factor, mSRCSet->up.getDestCapacity(), 1u });
    mOversampledInput = KYRAudioBuffer<float> (inputs + sideChain, oversampledBlock);
    mOversampledOutput = KYRAudioBuffer<float> (outputs, std::max (oversampledBlock, mSRCSet->down.getMaxDestLength()));
    mOversampledMainInput = KYRAudioBuffer<float> (mOversampledInput, { 0u, inputs });
    if (sideChain > 0)
        mOversampledSideChain = KYRAudioBuffer<float> (mOversampledInput, { inputs, inputs + sideChain });

    mSwapRamp = std::make_unique<KYREasingFloat<float>> (maxBlock, rate);
    kyrSetFadeTime (*mSwapRamp, kFadeMs);
    mSwapRamp->mMinimum = 0.0f;
    mSwapRamp->mMaximum = 1.0f;
    mSwapRamp->jumpTo (1.0f);

    mGraphReady.store (1);
    mCurrentHQ.store (0);
    mRequestedHQ.store (hqMode ? 1 : 0);
    mLastHQValue.store (hqMode ? 1 : 0);
    mSwapPending.store (hqMode ? 1 : 0);
    // A start in HQ takes the oversampled graph at once and frees the plain one on this thread.
    // Otherwise nothing is pending, the call returns immediately and the HQ graph stays ready for
    // a later request.
    switchToUpcomingDSP (false, false);

    // the graph prepared for a swap (none after a start in HQ) is the pending one from the start
    mActiveLatency.store (getLatencySamples (mActiveDSP));
    mPendingLatency.store (getLatencySamples (mUpcomingDSP != nullptr ? mUpcomingDSP : mActiveDSP));

    mHostInput = KYRAudioBuffer<float> (inputs + sideChain, maxBlock);
    mOutputHolder = KYRAudioBuffer<float> (outputs, 0);
    mMainInput = KYRAudioBuffer<float> (mHostInput, { 0u, inputs });
    if (sideChain > 0)
        mSideChainInput = KYRAudioBuffer<float> (mHostInput, { inputs, inputs + sideChain });
    mBypassPath = std::make_unique<BypassPath> (outputs, maxBlock, bypassLatency, rate);
    mInputGain = makeGainRamp (maxBlock, rate);
    mOutputGain = makeGainRamp (maxBlock, rate);
}

KYRPublicDSP::~KYRPublicDSP() = default;

uint32_t KYRPublicDSP::getLatencySamples (const std::shared_ptr<KYRAbstractDSP>& graph) const
{
    if (graph == nullptr)
        return 0;
    // For example, a graph latency of 101 at factor 2 with a converter latency of 30.25 gives 50.5
    // + 30.25 = 80.75, reported as 80.
    if (graph->mIsOversampled)
        return uint32_t (double (graph->getLatencySamples()) / double (mOversamplingFactor) + mConverterLatency);
    return graph->getLatencySamples();
}

uint32_t KYRPublicDSP::getReportedLatency() const noexcept
{
    // While a graph is still being built, mPendingLatency may belong to an earlier one, so the
    // pending flag alone is not enough.
    if (mSwapPending.load() != 0 && mGraphReady.load() != 0)
        return mPendingLatency.load();
    return mActiveLatency.load();
}

void KYRPublicDSP::parameterLinkChanged (QMXMetaParameter* follower, QMXMetaParameter* source)
{
    mActiveDSP->parameterLinkChanged (follower, source);
}

void KYRPublicDSP::setParameter (unsigned index, float value)
{
    if (index >= kNumParameters)
        return;
    if (index == kWowStereoPhase && mHostConfig.numInputChannels == 1 && mHostConfig.numOutputChannels == 1)
        value = 0.0f;
    mActiveDSP->setParameter (index, value, false);

    if (index == kHQMode)
    {
        const bool hq = value == 1.0f;
        // Stored before the request, because requestHQ ignores a change while a swap is pending;
        // processBlock compares this value with the active mode later and asks again.
        mLastHQValue.store (hq ? 1 : 0);
        requestHQ (hq);
    }
}

void KYRPublicDSP::requestHQ (bool hq)
{
    const bool pending = mSwapPending.load() != 0;
    const bool requested = mRequestedHQ.load() != 0;
    if (hq != requested && ! pending)
    {
        // The requested mode is written before any build is posted, since initUpcomingDSP reads it
        // on the work thread.
        mRequestedHQ.exchange (hq ? 1 : 0);
        mSwapPending.exchange (1);
        if (mGraphReady.load() != 0)
        {
            // A prepared graph only needs the fade-out here; processBlock switches once the ramp
            // has reached 0. Before the first block nothing is audible, so the switch happens
            // immediately.
            if (mBlockSeen != 0)
                mSwapRamp->setTarget (0.0f);
            else
                switchToUpcomingDSP (false, true);
            return;
        }
        // The fade-out starts alongside the build, so the output stays silent from the end of the
        // fade until the new graph is ready.
        mSwapRamp->setTarget (0.0f);
        if (mBlockSeen != 0)
        {
            postJob (Job::build);
        }
        else
        {
            initUpcomingDSP();
            switchToUpcomingDSP (false, true);
        }
    }
    else if (hq == requested && ! pending && mGraphReady.load() != 0)
    {
        // the graph prepared for the other mode is not needed any more
        mSwapPending.exchange (1);
        // The ready flag goes down before the job is posted, so the audio thread cannot switch to
        // a graph that the work thread is freeing. The pending flag holds off new requests
        // meanwhile.
        mGraphReady.exchange (0);
        postJob (Job::cleanup);
    }
}

// The thread may refuse a job while busy, for instance when a clean-up follows a build that has
// raised the ready flag but not yet returned. The refused job is kept in the single slot
// mQueuedJob and offered again at the next block or reset.
void KYRPublicDSP::postJob (Job job)
{
    bool handedOver = false;
    if (job == Job::build)
        handedOver = mWorkThread.tryTrigger ([this] { initUpcomingDSP(); });
    else if (job == Job::cleanup)
        handedOver = mWorkThread.tryTrigger ([this] { cleanupInactiveDSP (true); });
    mQueuedJob = handedOver ? Job::none : job;
}

void KYRPublicDSP::retryQueuedJob()
{
    if (mQueuedJob != Job::none)
        postJob (mQueuedJob);
}

void KYRPublicDSP::initUpcomingDSP()
{
    const bool hq = mRequestedHQ.load() != 0;
    auto graph = mGraphFactory (mHostConfig, hq ? mOversamplingFactor : 0u);
    graph->reset();
    mUpcomingDSP = std::move (graph);
    // the converters are reset at the switch, on the audio thread, which owns them
    mPendingLatency.exchange (getLatencySamples (mUpcomingDSP));
    // Raised last: a thread that sees the flag also sees the finished graph and its latency.
    mGraphReady.exchange (1);
}

void KYRPublicDSP::switchToUpcomingDSP (bool onlyWhenSilent, bool cleanupAsync)
{
    if (mSwapPending.load() == 0)
        return;
    // The fade must have landed exactly on 0, otherwise exchanging the graphs would be heard as a
    // jump.
    if (onlyWhenSilent && mSwapRamp->mCurrent != 0.0f)
        return;
    // Taking the flag with an exchange lets one call consume a ready graph; later calls return
    // here until another has been built.
    if (mGraphReady.exchange (0) == 0)
        return;

    const bool hq = mRequestedHQ.load() != 0;
    mCurrentHQ.exchange (hq ? 1 : 0);

    KYRAbstractDSP& next = *mUpcomingDSP;
    const KYRAbstractDSP& current = *mActiveDSP;
    if (&next != &current)
    {
        // same size: element-wise assignment, no allocation
        std::copy (current.mParameters.begin(), current.mParameters.end(), next.mParameters.begin());
        // The new graph has computed nothing from these values yet, so every parameter is marked
        // changed for its first block.
        for (auto& entry : next.mParameters)
            entry.changed = 1;

        next.mPpqPosition = current.mPpqPosition;
        next.mBpm = current.mBpm;
        next.mBpmChanged = current.mBpmChanged;
        next.mIsPlaying = current.mIsPlaying;
        next.mTimeInSeconds = current.mTimeInSeconds;
        next.mFrameRate = current.mFrameRate;
        // through the setter, so the new graph's children (the wow engine) hear it too
        next.setNonRealtime (current.mNonRealtime);
    }
    if (hq)
        resetConverters(); // the HQ path starts from silence with primed converters

    // The old graph is kept alive here rather than released, so that during playback its
    // destruction falls to the work thread. After the moves mUpcomingDSP is empty.
    mInactiveDSP = std::move (mActiveDSP);
    mActiveDSP = std::move (mUpcomingDSP);
    // Updated before latencyChanged is emitted, so listeners that query the active latency get the
    // new graph's.
    mActiveLatency.exchange (getLatencySamples (mActiveDSP));

    latencyChanged.emit();
    graphSwapped.emit();

    if (mBlockSeen != 0)
        mSwapRamp->setTarget (1.0f);
    else
        mSwapRamp->jumpTo (1.0f);

    if (cleanupAsync)
        postJob (Job::cleanup);
    else
        cleanupInactiveDSP (false);
}

void KYRPublicDSP::cleanupInactiveDSP (bool)
{
    mUpcomingDSP.reset();
    mInactiveDSP.reset();
    // Lowered only after both graphs are released: from here the audio thread may start another
    // swap and use these pointers again.
    mSwapPending.exchange (0);
}

void KYRPublicDSP::setNonRealtime (bool nonRealtime)
{
    mNonRealtime = nonRealtime;
    // Only the active graph is told now; a graph prepared for a swap takes the setting over in
    // switchToUpcomingDSP.
    if (mActiveDSP->mNonRealtime != nonRealtime)
        mActiveDSP->setNonRealtime (nonRealtime);
}

void KYRPublicDSP::finishSwapWork()
{
    // a job the thread was too busy to take goes over once the one before it is done
    while (mQueuedJob != Job::none)
    {
        mWorkThread.waitForCompletion();
        retryQueuedJob();
    }
    // An empty queue does not mean an idle thread: a build accepted earlier may still be running.
    mWorkThread.waitForCompletion();
}

void KYRPublicDSP::resetConverters()
{
    mSRCSet->up.reset (0.0);
    if (mHostConfig.numSideChainChannels > 0)
        mSRCSet->sideChain.reset (0.0f);
    mSRCSet->down.reset (0.0);
}

void KYRPublicDSP::reset()
{
    retryQueuedJob();
    // Cleared before the switch below, so the swap ramp jumps to 1 instead of fading, and requests
    // made before the next block also switch without a fade.
    mBlockSeen = 0;
    resetConverters();
    switchToUpcomingDSP (false, true);
    mBypassPath->crossfade.mRamp.reset();
    if (mBypassPath->delay)
        mBypassPath->delay->clear();
    mInputGain->reset();
    mOutputGain->reset();
    // Comes after the switch, so it clears the graph that will process the next block.
    mActiveDSP->reset();
}

namespace
{
// Dropping the sign bit gives 1.0f and -1.0f the same bits, 0x3f800000, so one integer comparison
// covers both signs.
uint32_t magnitudeBits (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits & 0x7fffffffu;
}

// Whether any of the n samples has a magnitude whose bits exceed limitBits. Magnitude bits order as the
// magnitudes do, with infinity and NaN above every finite value: one pass that only looks (it vectorises).
bool anyBeyond (const float* x, unsigned n, uint32_t limitBits) noexcept
{
    uint32_t beyond = 0;
    for (unsigned i = 0; i < n; ++i)
        beyond |= uint32_t (magnitudeBits (x[i]) > limitBits);
    return beyond != 0;
}

// Infinity is the next pattern up, 0x7f800000, and NaNs lie above it, so exceeding this limit
// means not finite.
constexpr uint32_t kLargestFiniteBits = 0x7f7fffffu;
} // namespace

void KYRPublicDSP::sanitiseHostInput (unsigned n) noexcept
{
    const uint32_t limitBits = magnitudeBits (kInputLimit);
    for (unsigned c = 0; c < mHostInput.getNumChannels(); ++c)
    {
        float* x = mHostInput.getWritePointer (c);
        // the rare repair pass only when the look found something
        if (! anyBeyond (x, n, limitBits))
            continue;
        // The finite test must come first because std::clamp passes NaN through. A sample of 250
        // becomes 100 and -250 becomes -100, but infinity becomes 0.
        for (unsigned i = 0; i < n; ++i)
            x[i] = std::isfinite (x[i]) ? std::clamp (x[i], -kInputLimit, kInputLimit) : 0.0f;
    }
}

void KYRPublicDSP::recoverFromNonFiniteOutput (KYRAudioBuffer<float>& out, unsigned n)
{
    bool faulty = false;
    for (unsigned c = 0; c < out.getNumChannels() && ! faulty; ++c)
        faulty = out.getReadPointer (c) != nullptr && anyBeyond (out.getReadPointer (c), n, kLargestFiniteBits);
    if (! faulty)
        return;
    // One faulty channel silences them all, because the reset below interrupts the whole graph.
    for (unsigned c = 0; c < out.getNumChannels(); ++c)
        if (float* y = out.getWritePointer (c))
            std::memset (y, 0, n * sizeof (float));
    mActiveDSP->reset();
    mSRCSet->down.reset (0.0);
}

void KYRPublicDSP::zeroOutput (unsigned from, unsigned n) noexcept
{
    // Also keeps the unsigned n - from from wrapping to a huge length when from is larger than n.
    if (from >= n)
        return;
    for (unsigned c = 0; c < mOutputHolder.getNumChannels(); ++c)
        if (float* out = mOutputHolder.getWritePointer (c))
            std::memset (out + from, 0, (n - from) * sizeof (float));
}

// Runs before the gains modify the input in place, so the dry path carries the bounded but
// otherwise untouched signal. The delay is fed even while the graph is heard, so switching to
// bypass finds its history in place. The detour through dry serves inputs and outputs with
// different channel counts.
void KYRPublicDSP::feedBypass (unsigned n)
{
    BypassPath& bypass = *mBypassPath;
    const bool sameChannels = mMainInput.getNumChannels() == bypass.numChannels;
    if (bypass.delay && sameChannels)
    {
        bypass.delay->write (mMainInput, n);
        return;
    }
    bypass.dry.copyFrom (mMainInput, n);
    if (bypass.delay)
        bypass.delay->write (bypass.dry, n);
}

void KYRPublicDSP::mixBypass (unsigned n, unsigned latency)
{
    BypassPath& bypass = *mBypassPath;
    KYRCrossfaded<float>& fade = bypass.crossfade;
    if (fade.mFading)
    {
        if (bypass.delay)
            bypass.delay->read (latency, bypass.dry, n);
        // The side named by the current key goes in as the first signal and the other side as the
        // second; the result overwrites the graph's output.
        if (fade.mCurrentKey)
            fade.mix (mOutputHolder, bypass.dry, mOutputHolder, n);
        else
            fade.mix (bypass.dry, mOutputHolder, mOutputHolder, n);
        return;
    }
    if (fade.mCurrentKey)
        return;
    if (bypass.delay)
        bypass.delay->read (latency, mOutputHolder, n);
    else
        mOutputHolder.copyFrom (bypass.dry, n);
}

void KYRPublicDSP::processBlock (unsigned n, bool)
{
    if (n == 0)
        return;
    if (n > mHostConfig.maxBlockSize)
    {
        // the host input holds only the maximum block: nothing to process, nothing left unwritten
        zeroOutput (0, n);
        return;
    }

    KYRDenormalGuard denormals;
    sanitiseHostInput (n);

    // These references are for use before the switch below, which may hand this graph to the work
    // thread for freeing.
    KYRAbstractDSP& graph = *mActiveDSP;
    const auto& master = graph.mParameters[kMasterOnOff];
    const auto& inputGain = graph.mParameters[kInputGain];
    const auto& outputGain = graph.mParameters[kOutputGain];
    if (master.changed)
        mBypassPath->crossfade.setKey (master.value != 0.0f);
    // With master off the product is 0 dB, so both gains glide to unity; with master on (1) a gain
    // of 6 gives a target of 6 dB.
    if (inputGain.changed || master.changed)
        mInputGain->setTarget (master.value * inputGain.value);
    if (outputGain.changed || master.changed)
        mOutputGain->setTarget (outputGain.value * master.value);

    mBlockSeen = 1;

    retryQueuedJob();
    // a request that came while the last swap ran is issued now that it has ended
    const bool lastHQ = mLastHQValue.load() != 0;
    if (mSwapPending.load() == 0 && lastHQ != (mCurrentHQ.load() != 0))
        requestHQ (lastHQ);
    // Faster than real time, a build on the work thread would take seconds of audio: the render waits
    // for it instead (no real-time deadline to miss), so the swap takes no longer than its fades.
    if (mNonRealtime && mSwapPending.load() != 0)
        finishSwapWork();

    feedBypass (n);
    mBypassPath->crossfade.advance (n);

    // Done before prepareBlock and the ramp's advance, so a new graph is prepared for this block
    // and its first samples start the fade-in from 0.
    switchToUpcomingDSP (true, true);
    mActiveDSP->prepareBlock();

    mSwapRamp->advance (n);
    // The second test covers a ramp resting at 0 while a graph is being built: it is not moving,
    // yet the block must still be silenced.
    const bool swapGainNeeded = mSwapRamp->isRamping() || mSwapRamp->mOutput != 1.0f;

    if (mCurrentHQ.load() != 0)
        processHQ (n, swapGainNeeded);
    else
        processPlain (n, swapGainNeeded);

    // Goes through mActiveDSP because the graph may have changed during this block.
    mActiveDSP->clearChanges();
}

void KYRPublicDSP::processHQ (unsigned n, bool swapGainNeeded)
{
    KYRAbstractDSP& graph = *mActiveDSP;
    SRCSet& src = *mSRCSet;
    const bool sideChain = mHostConfig.numSideChainChannels > 0;

    applyInputGains (n, swapGainNeeded);

    unsigned m = 0;
    if (n <= mHostConfig.maxBlockSize)
    {
        src.up.processSrc (mMainInput, n, mOversampledMainInput, &m);
        if (sideChain)
        {
            unsigned mSide = 0;
            src.sideChain.processSrc (mSideChainInput, n, mOversampledSideChain, &mSide);
        }
    }

    graph.process (mOversampledMainInput, mOversampledOutput, sideChain ? &mOversampledSideChain : nullptr, m);
    recoverFromNonFiniteOutput (mOversampledOutput, m);
    if (graph.mLatencySanitizer != nullptr)
        graph.mLatencySanitizer->process (mOversampledOutput, m);

    unsigned k = 0;
    if (m <= mHostConfig.maxBlockSize * mOversamplingFactor)
        src.down.processSrc (mOversampledOutput, m, mOutputHolder, &k);
    // a converter that primes or skips leaves fewer samples: the rest of the block is silence
    zeroOutput (std::min (k, n), n);

    finishOutput (n, swapGainNeeded);
}

void KYRPublicDSP::processPlain (unsigned n, bool swapGainNeeded)
{
    KYRAbstractDSP& graph = *mActiveDSP;
    const bool sideChain = mHostConfig.numSideChainChannels > 0;

    applyInputGains (n, swapGainNeeded);

    graph.process (mMainInput, mOutputHolder, sideChain ? &mSideChainInput : nullptr, n);
    recoverFromNonFiniteOutput (mOutputHolder, n);

    finishOutput (n, swapGainNeeded);
}

void KYRPublicDSP::applyInputGains (unsigned n, bool swapGainNeeded)
{
    // The ramp was advanced once for this block and is applied here and again in finishOutput, so
    // at 0.5 a signal passing a unity-gain graph without latency comes out at 0.25.
    if (swapGainNeeded)
        mSwapRamp->applyGain (mHostInput, n);
    mInputGain->advance (n);
    mInputGain->applyGain (mMainInput, n);
}

void KYRPublicDSP::finishOutput (unsigned n, bool swapGainNeeded)
{
    mOutputGain->advance (n);
    mOutputGain->applyGain (mOutputHolder, n);
    // Mixed after the output gain, so the dry signal does not receive it, and before the swap
    // fade, so a bypassed signal is also silent when its delay changes to the new graph's latency.
    mixBypass (n, mActiveLatency.load());
    if (swapGainNeeded)
        mSwapRamp->applyGain (mOutputHolder, n);
}
