#pragma once
// juce::QMXAudioProcessor: the plug-in's JUCE audio processor, one per plug-in instance. It owns the
// 62 host parameters, the DSP host, the lock-free hand-offs towards the editor, the plug-in state with
// its undo, parameter and preset machinery, and it turns host blocks and MIDI into DSP work.

#include "definition/QMXAudioParameter.h"
#include "dsp/KYRAbstractDSP.h"
#include "dsp/KYRAudioBuffer.h"
#include "processor/QMXAudioParamsForUI.h"
#include "processor/QMXCPUUsage.h"
#include "processor/QMXLockFreeAsyncUpdateQueue.h"
#include "processor/QMXLockFreeCallQueue.h"
#include "processor/QMXMessageThreadCall.h"
#include "processor/QMXMidiChangeMap.h"
#include "processor/QMXMidiMap.h"
#include "processor/QMXParameterValueSnapshot.h"
#include "processor/QMXPluginState.h"
#include "processor/QMXProcessorEditorInterface.h"
#include "processor/QMXTripleBuffer.h"
#include "processor/state/QMXParameterManager.h"
#include "processor/state/QMXPresetController.h"
#include "processor/state/QMXPresetFile.h"
#include "processor/state/QMXUndoManager.h"
#include "signals/QMXSignals.h"
#include "vector/KYRChecked.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class KYRPublicDSP;

namespace juce
{
// The compiled-in drawing document; the editor builds it, the processor only keeps it alive.
class QMDrawingJSON;

class QMXAudioProcessor : public AudioProcessor, public QMXSignals::Trackable
{
public:
    static constexpr int numParameters = 62;
    // Largest XML text, deepest element nesting and most attributes a host state chunk may carry. A real
    // chunk is a few kilobytes with 62 + 5 attributes and two levels; JUCE's parser recurses once per
    // level, so deeper documents are refused before parsing.
    static constexpr std::size_t maxChunkTextBytes = 1024 * 1024;
    static constexpr int maxChunkNesting = 32;
    static constexpr std::size_t maxChunkAttributes = 4096;
    // Largest block the DSP host is built for, whatever the host prepares: longer host blocks run in
    // pieces of this size, so the DSP's memory does not grow with the host's maximum block.
    static constexpr int maxInternalBlockSize = 2048;

    using AudioParamsForUI = ::QMXAudioParamsForUI;
    using CPUUsage = ::QMXCPUUsage;
    using LockFreeAsyncUpdateQueue = ::QMXLockFreeAsyncUpdateQueue;
    using QMXPluginState = ::QMXPluginState;
    using MidiMap = ::QMXMidiMap;
    using MidiMessageType = ::QMXMidiMessageType;
    using EditorInterface = ::QMXProcessorEditorInterface;
    using EditorQueue = ::QMXLockFreeCallQueue<EditorInterface>;
    // Room for a whole MIDI map in a call.
    using ProcessorQueue = ::QMXLockFreeCallQueue<QMXAudioProcessor, sizeof (MidiMap) + 64>;
    using ChangeMap = ::QMXMidiChangeMap;
    // Builds one effect graph of the DSP host for (set-up, oversampling factor); empty means the product's.
    using DSPGraphFactory = std::function<std::shared_ptr<KYRAbstractDSP> (const KYRAbstractDSP::HostConfig&, unsigned)>;

    enum BypassState : int
    {
        bypassed = 0,
        processing = 1
    };

    struct DecodedMidiEvent
    {
        // Already clamped into the block.
        std::int32_t samplePosition = 0;
        MidiMessageType type = MidiMessageType::none;
        // Controller or note number, -1 for pitch bend, 0 for none.
        std::int32_t number = 0;
        // 0..1.
        float value = 0.0f;
        bool noteOn = false;
        // Note on and note off; false for polyphonic pressure.
        bool isNote = false;
    };

    // The host's transport as read at the start of a block.
    struct TransportCache
    {
        KYRChecked<bool> playing;
        KYRChecked<double> tempo;
        KYRChecked<int> frameRate;
        KYRChecked<double> timeInSeconds;
        KYRChecked<double> beatPosition;
    };

    QMXAudioProcessor();
    // Reads the preset files from locations instead of the standard ones.
    explicit QMXAudioProcessor (QMXPresetLocations presetLocations);
    ~QMXAudioProcessor() override;

    //==============================================================================
    String getPageFileName() const;
    const String getName() const override { return "Quenfel"; }
    StringArray getAlternateDisplayNames() const override;

    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void processBlock (AudioBuffer<float>& buffer, MidiBuffer& midi) override;
    void processBlockBypassed (AudioBuffer<float>& buffer, MidiBuffer& midi) override;
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    void reset() override;

    // The editor lives above the processor: the plug-in targets install the function that builds it.
    // Without one (the processor's own tests) there is no editor.
    using EditorFactory = AudioProcessorEditor* (*) (QMXAudioProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept;
    AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const String getProgramName (int) override { return {}; }
    void changeProgramName (int, const String&) override {}

    void getStateInformation (MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    //==============================================================================
    // Slot of the preset controller: the parameters' defaults follow the new default preset (clamped
    // to each parameter's range); no current value changes.
    void defaultPresetChanged();
    // Slot of the plug-in state's restored signal: sends the stored MIDI map to the audio thread and
    // tells the editor, on the message thread.
    void midiMapUpdated();
    // Any thread: queues a job that hands map to the audio thread; false (and nothing queued) when the
    // queue is full.
    bool postMidiMapToAudioThread (const MidiMap& map);
    // Publishes the DSP set-up to both UI parameter buffers.
    void publishAudioParamsForUI();
    // Slot of the DSP host's latencyChanged: reports a changed latency to the host. On any thread but
    // the message thread it only stores the value and leaves the host notification to the message thread.
    void updateLatency();

    // Any thread: posts a call to processor queue A; producers are serialised here, so a host that
    // restores state off the message thread cannot race the editor. Returns whether it was stored.
    template <typename F>
    bool postToProcessorQueue (F&& call)
    {
        const std::lock_guard<std::mutex> lock (mQueueAPostMutex);
        return mProcessorQueueA.post (std::forward<F> (call));
    }

    // The learned parameter for (type, number) on the audio thread's copy of the map: (index, normalised
    // value), invalid when there is no mapping or the value is not available now.
    KYRChecked<std::pair<int, float>> lookUpMidiMapping (const DecodedMidiEvent& event, const MidiMap& map) const;
    bool addMidiParameterChange (const DecodedMidiEvent& event, ChangeMap& changes, const MidiMap& map) const;
    static DecodedMidiEvent decodeMidiEvent (const MidiMessage& message, int samplePosition) noexcept;
    static DecodedMidiEvent decodeMidiEvent (const std::uint8_t* data, int numBytes, int samplePosition) noexcept;
    // The DSP's frame-rate code for a play head frame rate (0 for an unknown rate).
    static int frameRateCode (AudioPlayHead::FrameRate rate) noexcept;

    // A view on the host buffer's main input (or output) channels.
    AudioBuffer<float> busBufferView (AudioBuffer<float>& hostBuffer, bool isInput) const;

    //==============================================================================
    // Member access for the editor.
    const std::array<QMXAudioParameter*, numParameters>& getParameterArray() const noexcept { return mParameters; }
    const std::array<QMXAudioParameterUI*, numParameters>& getParameterUIs() const noexcept { return mParameterUIs; }
    QMXPluginState& getPluginState() noexcept { return mPluginState; }
    QMXUndoManager& getUndoManager() noexcept { return mUndoManager; }
    QMXParameterManager& getParameterManager() noexcept { return mParameterManager; }
    const std::shared_ptr<QMXPresetController>& getPresetController() const noexcept { return mPresetController; }
    const std::shared_ptr<CPUUsage>& getDSPLoadMeter() const noexcept { return mDSPLoad; }
    const std::shared_ptr<CPUUsage>& getRenderLoadMeter() const noexcept { return mRenderLoad; }
    std::unique_ptr<std::shared_ptr<QMDrawingJSON>>& getDrawingDocumentHolder() noexcept { return mDrawingDocument; }
    std::once_flag& getDrawingDocumentOnce() noexcept { return mDrawingDocumentOnce; }
    // Audio thread to message thread; the message thread runs it from JUCE's asynchronous update.
    LockFreeAsyncUpdateQueue& getAsyncUpdateQueue() noexcept { return mAsyncUpdateQueue; }
    EditorQueue& getEditorTimerQueue() noexcept { return mEditorTimerQueue; }
    EditorQueue& getEditorRenderQueue() noexcept { return mEditorRenderQueue; }
    QMXTripleBuffer<AudioParamsForUI>& getUIParamsForTimer() noexcept { return mUIParamsForTimer; }
    QMXTripleBuffer<AudioParamsForUI>& getUIParamsForRender() noexcept { return mUIParamsForRender; }
    std::atomic<bool>& midiLearnActive() noexcept { return mMidiLearnActive; }
    std::atomic<int>& midiLearnTarget() noexcept { return mMidiLearnTarget; }
    // The DSP host; empty before the first prepareToPlay. Not to be used while blocks are processed.
    const std::shared_ptr<KYRPublicDSP>& getDSPHost() const noexcept { return mDSPHost; }
    // Audio thread (or while no block runs): the MIDI map that block processing uses.
    const MidiMap& getAudioThreadMidiMap() const noexcept { return mMidiMap; }
    const TransportCache& getTransportCache() const noexcept { return mTransport; }
    // The DSP host set-up that prepareToPlay would hand over now; its block size is the host's, bounded
    // to 1..maxInternalBlockSize (a host naming none gets the largest).
    KYRAbstractDSP::HostConfig makeHostConfig (double sampleRate, int blockSize) const;
    // Why the plug-in outputs silence or runs an older set-up (an unsupported sample rate, a DSP set-up
    // that failed), for the diagnostics; empty when the last prepare succeeded. Any thread.
    String getPrepareProblem() const;
    // Graphs of the DSP hosts built from now on come from factory (tests observe the DSP through it).
    void setDSPGraphFactory (DSPGraphFactory factory) { mGraphFactory = std::move (factory); }

private:
    // Stereo in, stereo out: the widest pair of supported mono and stereo layouts.
    static BusesProperties defaultBuses();
    void processBlockInternal (AudioBuffer<float>& buffer, MidiBuffer& midi, BypassState bypass);
    // One piece of a host block, at most one prepared block long, starting at pieceOffset.
    void processPiece (AudioBuffer<float>& input, AudioBuffer<float>& output, const MidiBuffer& midi, int blockLength,
                       int pieceOffset, int pieceLength, bool learnActive, int learnTarget);
    void updateHostData();
    // Hands the block's beat position and tempo to the editor's queues. Each queue holds at most one
    // such call, which reads the newest values when it runs, so a high block rate never fills a queue
    // and the calls that must arrive (clock restart, reset) always find room.
    void postTransportToEditor (double beatPosition, double tempo) noexcept;
    void updateDSPHostInfo (KYRPublicDSP& dsp, int offset);
    void processSubBlock (std::span<const ChangeMap::Change> changes, int offset, int length);
    void writeHostMeters (BypassState bypass);
    void announceMidiChanges();
    // Message thread: what a state restore leaves for it (the MIDI-map-changed signal, the selection of
    // the restored preset), whichever thread the host restored on.
    void finishStateRestore();
    // The latency the DSP host reports to the host now.
    int dspReportedLatency() const;
    // Tells the host of a latency other than the one it knows; message thread or prepare only.
    void applyLatency (int latency);
    // A prepare that leaves no DSP host: blocks output silence from now on, for the reason given.
    void muteOutput (const String& reason);
    void setPrepareProblem (const String& reason);

    //==============================================================================
    std::shared_ptr<KYRPublicDSP> mDSPHost;
    std::mutex mDSPMutex;

public:
    // Emitted on the message thread whenever the stored MIDI map changed.
    QMXSignals::Signal<void()> midiMapChanged;

private:
    EditorQueue mEditorTimerQueue { true };
    EditorQueue mEditorRenderQueue { true };
    ProcessorQueue mProcessorQueueA { false };
    ProcessorQueue mProcessorQueueB { false };
    std::mutex mQueueAPostMutex;
    QMXTripleBuffer<AudioParamsForUI> mUIParamsForTimer;
    QMXTripleBuffer<AudioParamsForUI> mUIParamsForRender;
    std::unique_ptr<KYRAudioBuffer<float>> mInputCopy;
    std::unique_ptr<KYRAudioBuffer<float>> mOutputCopy;
    KYRAudioBuffer<float> mInputView;
    KYRAudioBuffer<float> mOutputView;
    std::array<QMXAudioParameter*, numParameters> mParameters {};
    std::array<QMXAudioParameterUI*, numParameters> mParameterUIs {};
    QMXPluginState mPluginState;
    QMXUndoManager mUndoManager;
    QMXParameterManager mParameterManager;
    std::shared_ptr<QMXPresetController> mPresetController;
    std::unique_ptr<std::shared_ptr<QMDrawingJSON>> mDrawingDocument;
    std::once_flag mDrawingDocumentOnce;
    std::shared_ptr<CPUUsage> mDSPLoad;
    std::shared_ptr<CPUUsage> mRenderLoad;
    TransportCache mTransport;
    // The newest transport for the editor's queued calls, and the run count of each queue at the last
    // post of such a call (audio thread only).
    QMXTripleBuffer<std::pair<double, double>> mTransportForEditor;
    std::atomic<double> mTempoForEditor { 120.0 };
    std::uint64_t mTransportPostedAtRun = ~std::uint64_t {};
    std::uint64_t mTempoPostedAtRun = ~std::uint64_t {};
    QMXParameterValueSnapshot mSnapshot;
    // Block size of the DSP host the buffers were built for.
    int mPreparedBlockSize = 0;
    // The largest block the host last prepared for, as it named it (the diagnostics show it).
    std::atomic<int> mHostBlockSize { 0 };
    // Set by a prepare that left no DSP host: blocks come out silent instead of passing through.
    std::atomic<bool> mOutputMuted { false };
    mutable std::mutex mPrepareProblemMutex;
    String mPrepareProblem;
    // The latency last reported or about to be reported to the host.
    std::atomic<int> mReportedLatency { 0 };
    ChangeMap mChangeMap;
    LockFreeAsyncUpdateQueue mAsyncUpdateQueue;
    std::atomic<bool> mMidiLearnActive { false };
    std::atomic<int> mMidiLearnTarget { -1 };
    MidiMap mMidiMap;
    DSPGraphFactory mGraphFactory;
    std::atomic<bool> mMidiMapChangePending { false };
    std::atomic<bool> mRestoredPresetPending { false };
    // Destroyed first: no restore follow-up runs on a processor being taken apart.
    QMXMessageThreadCall mRestoreFollowUp { [this] { finishStateRestore(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QMXAudioProcessor)
};
} // namespace juce
