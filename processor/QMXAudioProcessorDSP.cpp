// The processor's DSP side: preparing and swapping the DSP host, the latency it reports, the set-up it
// publishes to the editor, reset, and block processing with MIDI and MIDI learn.

#include "processor/QMXAudioProcessor.h"

#include "definition/QMXParameterTable.h"
#include "effect/KYRPublicDSP.h"
#include "processor/QMXChannelConfiguration.h"
#include "processor/QMXChannelLayouts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace juce
{
namespace
{
// Index into mParameters. prepareToPlay reads this value to choose the mode the DSP host is built
// with, and processPiece refuses it as a MIDI learn target.
constexpr unsigned hqModeIndex = 44;

// Copies length samples from sample offset of each source channel to the destination's channels at
// destOffset; channels the source lacks are cleared.
void copySamples (float* const* dest, int numDest, int destOffset, const float* const* source, int numSource,
                  int sourceOffset, int length)
{
    for (int c = 0; c < numDest; ++c)
    {
        float* out = dest[c] + destOffset;
        // With a mono source and a two-channel destination, channel 1 is zeroed here; otherwise it
        // would still hold samples of an earlier piece.
        if (c < numSource)
            std::memcpy (out, source[c] + sourceOffset, static_cast<std::size_t> (length) * sizeof (float));
        else
            std::memset (out, 0, static_cast<std::size_t> (length) * sizeof (float));
    }
}

// Points every channel of a storage-less view at the same channel of buffer, offset samples in.
void pointViewAt (KYRAudioBuffer<float>& view, const KYRAudioBuffer<float>& buffer, int offset, int length)
{
    // No audio moves: what is written through the view lands in buffer itself. Offset 128 with
    // length 64 makes the view cover samples 128 to 191.
    const unsigned channels = std::min (view.getNumChannels(), buffer.getNumChannels());
    for (unsigned c = 0; c < channels; ++c)
        view.setChannelPointer (c, buffer.getWritePointer (c) + offset);
    view.setNumSamples (static_cast<unsigned> (length));
}
} // namespace

// prepareToPlay compares the result with the running host's set-up to decide whether a rebuild is
// needed. Because the block size is bounded here, host maximums of 4096 and 8192 both give 2048
// and do not differ in that field.
KYRAbstractDSP::HostConfig QMXAudioProcessor::makeHostConfig (double sampleRate, int blockSize) const
{
    KYRAbstractDSP::HostConfig config;
    const bool named = blockSize > 0;
    config.maxBlockSize = static_cast<std::uint32_t> (named ? std::min (blockSize, maxInternalBlockSize) : maxInternalBlockSize);
    config.sampleRate = sampleRate;

    const auto* input = getBus (true, 0);
    const auto* output = getBus (false, 0);
    config.numInputChannels = input != nullptr ? static_cast<std::uint32_t> (input->getNumberOfChannels()) : 0;
    config.numOutputChannels = output != nullptr ? static_cast<std::uint32_t> (output->getNumberOfChannels()) : 0;
    config.numSideChainChannels = 0;
    // A missing bus is described by zero channels and layout code -1, so the comparison in
    // prepareToPlay still works without one.
    config.inputLayout = input != nullptr ? layoutCodeForChannelSet (input->getCurrentLayout()) : -1;
    config.outputLayout = output != nullptr ? layoutCodeForChannelSet (output->getCurrentLayout()) : -1;
    config.sideChainLayout = -1;
    if (input != nullptr)
        config.inputChannelTypes = channelTypeNumbers (input->getCurrentLayout());
    const int wrapper = static_cast<int> (wrapperType);
    // The range test comes before the cast, so a negative or larger wrapper number becomes 0
    // instead of a huge unsigned value.
    config.wrapperType = wrapper >= 1 && wrapper <= 8 ? static_cast<std::uint32_t> (wrapper) : 0;
    return config;
}

// Ends in one of three ways: the output is muted, the present DSP host is kept, or a new host
// replaces it and everything derived from it is rebuilt. Block processing uses mDSPHost and the
// copies without taking mDSPMutex, so a prepare must not overlap a block.
void QMXAudioProcessor::prepareToPlay (double sampleRate, int blockSize)
{
    // exchange returns the previous figure, so the flag is true only when the host's own maximum
    // changed. Going from 4096 to 8192 sets it although the DSP block stays at 2048. Negative
    // sizes are stored as 0.
    const bool hostBlockChanged = mHostBlockSize.exchange (std::max (blockSize, 0)) != std::max (blockSize, 0);
    if (! KYRPublicDSP::isSupportedSampleRate (sampleRate))
    {
        muteOutput ("Sample rate " + String (sampleRate) + " Hz is not supported (" + String (KYRPublicDSP::kMinSampleRate)
                    + " to " + String (KYRPublicDSP::kMaxSampleRate) + " Hz): the output is muted");
        return;
    }

    const auto config = makeHostConfig (sampleRate, blockSize);

    // The same host object stays, so the parameter links, signal connections, copies and views
    // made for it remain valid. mOutputMuted needs no change either, because it is set only where
    // no host exists.
    if (mDSPHost != nullptr && mDSPHost->mHostConfig == config)
    {
        setPrepareProblem ({});
        // the same DSP for another host maximum above the internal block: only the figure shown changes
        if (hostBlockChanged)
            publishAudioParamsForUI();
        mDSPHost->reset();
        // Without this an offline render would reseed at every transport start.
        mDSPHost->setNonRealtime (isNonRealtime());
        return;
    }

    {
        const std::lock_guard<std::mutex> lock (mDSPMutex);
        // Only a value of exactly 1 counts as on; anything below it builds the host with hq false.
        const bool hq = mParameters[hqModeIndex]->getValue() == 1.0f;
        // Built before it replaces anything: when the constructor throws, the previous host stays (or,
        // with none, the output is muted). Nothing throws out to the host.
        std::shared_ptr<KYRPublicDSP> fresh;
        String failure;
        try
        {
            fresh = mGraphFactory ? std::make_shared<KYRPublicDSP> (config, hq, mGraphFactory)
                                  : std::make_shared<KYRPublicDSP> (config, hq);
        }
        catch (const std::exception& e)
        {
            failure = e.what();
        }
        catch (...)
        {
            failure = "unknown error";
        }
        if (fresh == nullptr)
        {
            // A kept host still has its old copies, views and mPreparedBlockSize, since none of
            // them has been touched yet. Its set-up also still differs from the requested one, so
            // the next prepare with the same request tries to build again.
            const bool kept = mDSPHost != nullptr;
            const String reason = "The audio set-up (" + String (sampleRate) + " Hz, " + String (blockSize) + " samples) failed: "
                                  + failure + (kept ? "; the previous set-up is kept" : "; the output is muted");
            if (! kept)
                mOutputMuted.store (true);
            setPrepareProblem (reason);
            return;
        }
        mDSPHost = std::move (fresh);
    }
    mOutputMuted.store (false);
    setPrepareProblem ({});

    // The link is weak, so the parameters do not keep a replaced host alive. Each newly built host
    // therefore has to be handed to them again.
    const std::weak_ptr<QMXDSPHostLink> link = mDSPHost;
    for (auto* p : mParameters)
        p->dspHost = link;

    // Published by hand once, as the connection below covers only later graph swaps. The
    // connections belong to this host object and must be made anew for each one built.
    publishAudioParamsForUI();
    mDSPHost->graphSwapped.connect (this, &QMXAudioProcessor::publishAudioParamsForUI);

    const int latency = dspReportedLatency();
    // Stored before updateLatency is connected, so a signal that repeats this latency is filtered
    // out there.
    mReportedLatency.store (latency);
    applyLatency (latency);

    mDSPHost->latencyChanged.connect (this, &QMXAudioProcessor::updateLatency);
    // publishAudioParamsForUI asks the DSP host for the latency itself, so it does not depend on
    // updateLatency having run first.
    mDSPHost->latencyChanged.connect (this, &QMXAudioProcessor::publishAudioParamsForUI);
    mDSPHost->setNonRealtime (isNonRealtime());

    const auto inputs = config.numInputChannels;
    const auto outputs = config.numOutputChannels;
    // Both copies hold one full piece and are allocated here, so processPiece merely reuses them.
    // Input and output share the host's buffer in JUCE, and the copies keep the DSP from reading
    // samples it has already overwritten.
    mInputCopy = std::make_unique<KYRAudioBuffer<float>> (inputs, config.maxBlockSize);
    mOutputCopy = std::make_unique<KYRAudioBuffer<float>> (outputs, config.maxBlockSize);
    // The views are created with zero samples; they provide the channel slots that pointViewAt
    // aims into the copies for each sub-block.
    mInputView = KYRAudioBuffer<float> (inputs, 0);
    mOutputView = KYRAudioBuffer<float> (outputs, 0);
    mPreparedBlockSize = static_cast<int> (config.maxBlockSize);

    // Both passes depend on the bus layout, the overrides through layout codes and the
    // availability through channel counts, so they are repeated for each host built.
    for (unsigned j = 0; j < static_cast<unsigned> (numParameters); ++j)
    {
        const auto& record = parameterInfos[j];
        if (! record.configurationOverrides.empty())
            applyConfigurationOverride (*mParameters[j], record, config.inputLayout, config.outputLayout);
    }
    for (unsigned j = 0; j < static_cast<unsigned> (numParameters); ++j)
        applyValueAvailability (*mParameters[j], parameterInfos[j], static_cast<int> (inputs), static_cast<int> (outputs));

    // Calls that are already waiting, such as a posted MIDI map, take effect now instead of at the
    // first block.
    mProcessorQueueA.run (this);
    mProcessorQueueB.run (this);
}

// Once the host is gone, processBlockInternal finds no DSP and clears the buffer because
// mOutputMuted is set. Publishing after the reset replaces the old host's figures with default
// ones. The next successful prepare lifts the mute.
void QMXAudioProcessor::muteOutput (const String& reason)
{
    {
        // the host that no longer fits goes, with its memory and its work thread
        const std::lock_guard<std::mutex> lock (mDSPMutex);
        mDSPHost.reset();
    }
    mOutputMuted.store (true);
    setPrepareProblem (reason);
    mReportedLatency.store (0);
    applyLatency (0);
    publishAudioParamsForUI();
    mProcessorQueueA.run (this);
    mProcessorQueueB.run (this);
}

void QMXAudioProcessor::setPrepareProblem (const String& reason)
{
    // This needs a mutex of its own: prepareToPlay calls in here while it holds mDSPMutex, and
    // locking that one a second time on the same thread would not work.
    const std::lock_guard<std::mutex> lock (mPrepareProblemMutex);
    mPrepareProblem = reason;
}

String QMXAudioProcessor::getPrepareProblem() const
{
    const std::lock_guard<std::mutex> lock (mPrepareProblemMutex);
    // The returned copy is made before the lock is released.
    return mPrepareProblem;
}

int QMXAudioProcessor::dspReportedLatency() const
{
    return mDSPHost != nullptr ? static_cast<int> (mDSPHost->getReportedLatency()) : 0;
}

void QMXAudioProcessor::applyLatency (int latency)
{
    // JUCE's setter tells the host (updateHostDisplay with the latency flag) only when the value changed.
    setLatencySamples (latency);
}

void QMXAudioProcessor::updateLatency()
{
    if (mDSPHost == nullptr)
        return;
    const int latency = dspReportedLatency();
    // Repeated signals with an unchanged latency stop here. When 96 and then 128 arrive off the
    // message thread before it gets to run, both posted calls read the stored 128, and the second
    // changes nothing.
    if (mReportedLatency.exchange (latency) == latency)
        return;

    if (MessageManager::existsAndIsCurrentThread())
    {
        applyLatency (latency);
        return;
    }
    // JUCE's wrappers lock and post inside updateHostDisplay: off the message thread only the value is
    // stored, and the host hears of it from the message thread.
    mAsyncUpdateQueue.post ([this] (LockFreeAsyncUpdateQueue*) { applyLatency (mReportedLatency.load()); });
}

void QMXAudioProcessor::publishAudioParamsForUI()
{
    AudioParamsForUI params;
    // Without a host the default figures are written, so the editor does not go on showing a
    // set-up that no longer exists.
    if (mDSPHost != nullptr && mDSPHost->mActiveDSP != nullptr)
    {
        const auto& config = mDSPHost->mHostConfig;
        // The factor is 1 while HQ is off, which makes the DSP figures equal the host's. With a
        // factor of 2, a block of 512 at 48000 Hz is shown as 1024 at 96000 Hz.
        const auto factor = mDSPHost->isHQActive() ? mDSPHost->getOversamplingFactor() : 1u;
        params.dspBlockSize = static_cast<std::int32_t> (config.maxBlockSize * factor);
        // the host's own figure: the DSP host's block may be a bounded piece of it
        params.hostBlockSize = mHostBlockSize.load();
        params.dspSampleRate = config.sampleRate * factor;
        params.hostSampleRate = config.sampleRate;
        params.inputChannels = static_cast<std::int32_t> (config.numInputChannels);
        params.outputChannels = static_cast<std::int32_t> (config.numOutputChannels);
        params.latency = dspReportedLatency();
        params.inputLayoutCode = config.inputLayout;
        params.outputLayoutCode = config.outputLayout;
        params.meterMessaging = mDSPHost->getMeterMessaging();
    }
    // The timer and the render side each read from a buffer of their own, so neither consumes the
    // other's update.
    mUIParamsForTimer.write (params);
    mUIParamsForRender.write (params);
}

void QMXAudioProcessor::reset()
{
    if (mDSPHost != nullptr)
    {
        // The current parameter values go in before the reset, so the DSP host does not restart
        // from older ones.
        mSnapshot.capture (mParameters, false);
        mSnapshot.pushToDSP (*mDSPHost);
        mDSPHost->reset();
    }
    // With no active consumer the call is left out, so resets do not pile up in a queue nobody
    // empties.
    if (mEditorRenderQueue.isConsumerActive())
        mEditorRenderQueue.post ([] (EditorInterface* editor) { editor->resetSketch(); });
}

//==============================================================================
void QMXAudioProcessor::processBlock (AudioBuffer<float>& buffer, MidiBuffer& midi)
{
    processBlockInternal (buffer, midi, processing);
}

void QMXAudioProcessor::processBlockBypassed (AudioBuffer<float>& buffer, MidiBuffer& midi)
{
    processBlockInternal (buffer, midi, bypassed);
}

void QMXAudioProcessor::processBlockInternal (AudioBuffer<float>& buffer, MidiBuffer& midi, BypassState bypass)
{
    // Posted calls run before anything else, so a new MIDI map already applies to the whole block.
    mProcessorQueueA.run (this);
    mProcessorQueueB.run (this);

    if (mDSPHost == nullptr)
    {
        // before the first prepare the block passes through; after one that left no DSP, silence
        if (mOutputMuted.load())
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.clear (c, 0, buffer.getNumSamples());
        return;
    }
    mDSPHost->setNonRealtime (isNonRealtime());

    // Both views can refer to the same host memory. Each piece writes back only its own sample
    // range, so the input of later pieces is still intact.
    auto input = busBufferView (buffer, true);
    auto output = busBufferView (buffer, false);
    const int n = input.getNumSamples();
    // The learn state is read once, so all pieces of the block work with the same target.
    const bool learnActive = mMidiLearnActive.load();
    const int learnTarget = mMidiLearnTarget.load();

    // A bypassed block takes the same route as a processed one. The state reaches the DSP with the
    // snapshot, so MIDI and transport keep being followed during bypass.
    mSnapshot.bypassState = static_cast<int> (bypass);
    updateHostData();

    // A host block longer than the prepared one runs in pieces that fit the copies, each with its own
    // MIDI positions and transport time.
    const int piece = std::max (mPreparedBlockSize, 1);
    int offset = 0;
    // The body runs at least once, so an empty block still delivers its MIDI. With 5000 samples
    // and a prepared size of 2048 the pieces are 2048, 2048 and 904 long.
    do
    {
        const int length = std::min (piece, n - offset);
        processPiece (input, output, midi, n, offset, length, learnActive, learnTarget);
        writeHostMeters (bypass);
        // Must come before the next piece, because processPiece starts by clearing mChangeMap.
        announceMidiChanges();
        offset += length;
    } while (offset < n);
}

void QMXAudioProcessor::processPiece (AudioBuffer<float>& input, AudioBuffer<float>& output, const MidiBuffer& midi,
                                      int blockLength, int pieceOffset, int pieceLength, bool learnActive, int learnTarget)
{
    mChangeMap.clear();
    const int lastPosition = std::max (blockLength - 1, 0);
    const bool lastPiece = pieceOffset + pieceLength >= blockLength;

    DecodedMidiEvent candidate;
    bool haveCandidate = false;
    for (const auto metadata : midi)
    {
        // A position beyond the block moves to its last sample: in a block of 5000, position 5200
        // becomes 4999, which is 903 within the piece that starts at 4096.
        const int position = std::clamp (metadata.samplePosition, 0, lastPosition);
        // The exception for the last piece matters in an empty block: the position is clamped to
        // 0, which is not below an end of 0, and the event would otherwise be dropped.
        if (position < pieceOffset || (position >= pieceOffset + pieceLength && ! lastPiece))
            continue;
        const auto event = decodeMidiEvent (metadata.data, metadata.numBytes, position - pieceOffset);
        // An event that already changes a parameter is not learned. Of the others, the last one in
        // the piece becomes the candidate.
        if (! addMidiParameterChange (event, mChangeMap, mMidiMap) && learnActive && learnTarget != -1)
        {
            candidate = event;
            haveCandidate = true;
        }
    }

    // The map is the last operand, so it stays untouched unless the event type and the target have
    // passed.
    if (haveCandidate && candidate.type != MidiMessageType::none && learnTarget != static_cast<int> (hqModeIndex)
        && mMidiMap.set (candidate.type, candidate.number, learnTarget))
    {
        // The audio thread's map is already updated. The call carries a copy because the message
        // thread must not read mMidiMap while blocks may change it.
        mAsyncUpdateQueue.post ([map = mMidiMap, this] (LockFreeAsyncUpdateQueue*) {
            mPluginState.setMidiMap (map);
            midiMapChanged.emit();
        });
        // The learned event is looked up again with the new mapping, so the movement that taught
        // it also takes effect in this piece.
        addMidiParameterChange (candidate, mChangeMap, mMidiMap);
    }

    if (pieceLength <= 0)
    {
        // No audio to split: the changes still land, so what is announced below is what the parameters hold.
        for (const auto& change : mChangeMap.changes())
            mParameters[static_cast<std::size_t> (change.parameter)]->setValue (change.value);
        return;
    }

    const int inputChannels = std::min (input.getNumChannels(), static_cast<int> (mInputCopy->getNumChannels()));
    copySamples (mInputCopy->getArrayOfWritePointers(), static_cast<int> (mInputCopy->getNumChannels()), 0,
                 input.getArrayOfReadPointers(), inputChannels, pieceOffset, pieceLength);

    // The measurement covers the sub-blocks but not the copying to and from the host. Length and
    // sample rate give the time the piece lasts, for example 480 samples at 48000 Hz for 10 ms.
    mDSPLoad->start();
    // Two offsets are in use: the copies start at the piece, the transport at the host block. In a
    // piece starting at 2048, a sub-block at 100 reads the copy from 100 but gets its time for
    // sample 2148.
    mChangeMap.forEachSubBlock (pieceLength, [&] (int offset, int length, std::span<const ChangeMap::Change> changes) {
        pointViewAt (mInputView, *mInputCopy, offset, length);
        pointViewAt (mOutputView, *mOutputCopy, offset, length);
        processSubBlock (changes, pieceOffset + offset, length);
    });
    mDSPLoad->stop (pieceLength, mDSPHost->mHostConfig.sampleRate);

    // Host output channels beyond those of the DSP are not written here.
    const int outputChannels = std::min (output.getNumChannels(), static_cast<int> (mOutputCopy->getNumChannels()));
    for (int c = 0; c < outputChannels; ++c)
        std::memcpy (output.getWritePointer (c) + pieceOffset, mOutputCopy->getReadPointer (static_cast<unsigned> (c)),
                     static_cast<std::size_t> (pieceLength) * sizeof (float));
}

void QMXAudioProcessor::processSubBlock (std::span<const ChangeMap::Change> changes, int offset, int length)
{
    // The order matters: the MIDI values must be in the parameters before the snapshot is
    // captured, and the snapshot pushed before the audio runs. Otherwise a change would be heard
    // one sub-block late.
    for (const auto& change : changes)
        mParameters[static_cast<std::size_t> (change.parameter)]->setValue (change.value);

    mSnapshot.capture (mParameters, true);
    auto& dsp = *mDSPHost;
    updateDSPHostInfo (dsp, offset);
    mSnapshot.pushToDSP (dsp);

    if (length <= 0)
        return;
    // Input is copied into the DSP's own buffer, while the output holder points straight into
    // mOutputCopy, so the result needs no further copy at this stage.
    dsp.mHostInput.copyFrom (mInputView, static_cast<unsigned> (length));
    const unsigned outputs = std::min (dsp.mOutputHolder.getNumChannels(), mOutputView.getNumChannels());
    for (unsigned c = 0; c < outputs; ++c)
        dsp.mOutputHolder.setChannelPointer (c, mOutputView.getWritePointer (c));
    dsp.mOutputHolder.setNumSamples (static_cast<unsigned> (length));
    dsp.processBlock (static_cast<unsigned> (length), false);
}

void QMXAudioProcessor::updateHostData()
{
    // Cleared first, so a value the host stops supplying becomes invalid and updateDSPHostInfo
    // skips it instead of repeating an old one.
    mTransport = {};
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
        return;
    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return;

    const bool playing = position->getIsPlaying();
    mTransport.playing = playing;
    // mPlaying is set later, in updateDSPHostInfo, so it still reflects earlier blocks here. Only
    // the change from stopped to playing restarts the clock.
    if (playing != mDSPHost->mPlaying.value && playing)
        mEditorRenderQueue.post ([] (EditorInterface* editor) { editor->restartSketchClock(); });

    if (const auto rate = position->getFrameRate())
        mTransport.frameRate = frameRateCode (*rate);
    if (const auto time = position->getTimeInSeconds())
        mTransport.timeInSeconds = *time;

    const auto bpm = position->getBpm();
    const auto beat = position->getPpqPosition();
    // Both values are needed to advance the beat within a block, so a host that gives just one of
    // them leaves both invalid.
    if (bpm.hasValue() && beat.hasValue())
    {
        const double tempo = *bpm;
        const double beatPosition = *beat;
        mTransport.tempo = tempo;
        mTransport.beatPosition = beatPosition;
        postTransportToEditor (beatPosition, tempo);
    }
}

void QMXAudioProcessor::postTransportToEditor (double beatPosition, double tempo) noexcept
{
    mTempoForEditor.store (tempo, std::memory_order_relaxed);
    // If a call was posted at run count 7, later blocks post no other until the count moves on.
    // The mark is set only after a successful post, so a full queue means another attempt at the
    // next block. The tempo is stored beforehand for the waiting call to pick up.
    const auto timerRuns = mEditorTimerQueue.runCount();
    if (timerRuns != mTempoPostedAtRun
        && mEditorTimerQueue.post ([this] (EditorInterface* editor) { editor->hostTempoChanged (mTempoForEditor.load (std::memory_order_relaxed)); }))
        mTempoPostedAtRun = timerRuns;

    // Beat position and tempo travel as one pair, so the editor does not combine values from
    // different blocks.
    mTransportForEditor.write ({ beatPosition, tempo });
    const auto renderRuns = mEditorRenderQueue.runCount();
    if (renderRuns != mTransportPostedAtRun && mEditorRenderQueue.post ([this] (EditorInterface* editor) {
            if (const auto* newest = mTransportForEditor.read())
                editor->hostBeatAndTempoChanged (newest->first, newest->second);
        }))
        mTransportPostedAtRun = renderRuns;
}

void QMXAudioProcessor::updateDSPHostInfo (KYRPublicDSP& dsp, int offset)
{
    auto& graph = *dsp.mActiveDSP;
    // offset counts samples from the start of the host block, where the transport was read.
    const double seconds = offset > 0 ? offset / dsp.mHostConfig.sampleRate : 0.0;

    if (mTransport.timeInSeconds)
        graph.setTimeInSeconds (mTransport.timeInSeconds.get() + seconds);
    if (mTransport.beatPosition && mTransport.tempo)
    {
        // At 48000 Hz an offset of 2400 is 0.05 seconds, which at 120 beats per minute moves the
        // position on by 0.1 beats.
        const double tempo = mTransport.tempo.get();
        graph.setPpqAndBpm (mTransport.beatPosition.get() + seconds * tempo / 60.0, tempo);
    }
    // Frame rate and play state hold for the whole host block, so the sub-block at offset 0 sets
    // them once.
    if (offset > 0)
        return;
    if (mTransport.frameRate)
        graph.setFrameRate (mTransport.frameRate.get());
    if (mTransport.playing)
    {
        dsp.mPlaying.set (mTransport.playing.get());
        dsp.mPlaying.clear();
        graph.setIsPlaying (mTransport.playing.get());
    }
}

void QMXAudioProcessor::writeHostMeters (BypassState bypass)
{
    if (wrapperType != wrapperType_AAX)
        return;
    const auto& values = mDSPHost->getHostMeterValues();
    const auto& parameters = getParameters();
    for (std::size_t k = 0; k < values.size(); ++k)
    {
        // The meter parameters follow the 62 regular ones, so meter 0 is at position 62. The check
        // below ends the loop when fewer are registered than the DSP has values.
        const int position = numParameters + static_cast<int> (k);
        if (position >= parameters.size())
            break;
        const float v = values[k];
        // NaN is tested separately because std::clamp would pass it through. A bypassed block
        // shows 0.
        const float shown = bypass == bypassed || std::isnan (v) ? 0.0f : std::clamp (v, 0.0f, 1.0f);
        parameters[position]->setValue (shown);
        parameters[position]->sendValueChangedMessageToListeners (shown);
    }
}

void QMXAudioProcessor::announceMidiChanges()
{
    const auto changed = mChangeMap.parameters();
    if (changed.none())
        return;
    // The flags are set before the call is posted, so the message thread finds them when it runs.
    for (std::size_t i = 0; i < changed.size(); ++i)
        if (changed.test (i))
            mParameters[i]->midiChanged.store (true);

    mAsyncUpdateQueue.post ([this] (LockFreeAsyncUpdateQueue*) {
        for (auto* p : mParameters)
        {
            // exchange claims each flag once: if several calls are waiting, the first announces
            // everything and the rest find nothing. The value is read at that moment, so a
            // controller passing through 0.2, 0.3 and 0.4 beforehand is announced as 0.4.
            if (! p->midiChanged.exchange (false))
                continue;
            p->beginGesture (QMXAudioParameter::programmaticGesture);
            p->endGesture (QMXAudioParameter::programmaticGesture);
            p->sendValueChangedMessageToListeners (p->getValue());
        }
    });
}
} // namespace juce
