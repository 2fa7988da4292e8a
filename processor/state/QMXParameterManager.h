#pragma once
// QMXParameterManager: turns change gestures and preset changes on the processor's 62 parameters into
// undo history (overlapping gestures form one action; actions within half a second share one undo
// step), keeps linked parameters within their limits during a gesture, and holds the A/B comparison
// snapshots. Message thread only: announcements from other threads are ignored.

#include "processor/state/QMXUndoManager.h"
#include "processor/state/QMXUndoableAction.h"
#include "signals/QMXSignals.h"
#include "vector/KYRChecked.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

class QMXPresetController;

// Link data of one parameter: partners held below or above ratio times its value, or partners switched
// to 0 when it becomes 1. All empty when the parameter has no links.
struct QMXParameterLinks
{
    int upperBoundPartner = -1;
    int lowerBoundPartner = -1;
    float ratio = -1.0f;
    std::vector<unsigned> switchedPartners;
};

class QMXParameterManager : public juce::AudioProcessorListener, public QMXSignals::Trackable
{
public:
    static constexpr int numParameters = 62;
    // The link data of a parameter index below numParameters.
    using LinkTable = std::function<QMXParameterLinks (unsigned)>;

    // The whole parameter state, or the parameters of one gesture, with the preset it belongs to.
    struct StateSnapshot
    {
        StateSnapshot (juce::AudioProcessor* processor, std::weak_ptr<QMXPresetController> controller);

        void captureAll (const juce::String& presetId);
        // The controller's modified flag, or true when the controller is gone.
        void captureModifiedFlag();
        // Sets the stored values with host notification and no gesture, then the preset selection or
        // the modified flag.
        void restore();

        juce::AudioProcessor* processor = nullptr;
        juce::Array<std::pair<int, float>> pairs;
        juce::String presetId;
        bool presetModified = false;
        std::weak_ptr<QMXPresetController> presetController;
    };

    class ChangeAction : public QMXUndoableAction
    {
    public:
        ChangeAction (juce::AudioProcessor* processor, const std::weak_ptr<QMXPresetController>& controller);
        bool perform() override;
        bool undo() override;

        StateSnapshot before;
        StateSnapshot after;
        juce::AudioProcessor* processor;
    };

    // Registers with the processor. An empty link table means the product's, which links nothing.
    QMXParameterManager (juce::AudioProcessor* processor, QMXUndoManager* undoManager, LinkTable links = {});
    ~QMXParameterManager() override;

    QMXParameterManager (const QMXParameterManager&) = delete;
    QMXParameterManager& operator= (const QMXParameterManager&) = delete;

    // Every announced value change on the message thread: (index, normalised value).
    QMXSignals::Signal<void (int, float)> onParameterChanged;

    void setPresetController (std::weak_ptr<QMXPresetController> controller) { mPresetController = std::move (controller); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    // Bracket a change of many parameters that becomes one undo step of its own.
    void presetChangeBegin (juce::String presetId);
    void presetChangeEnd (juce::String presetId);

    // Stores the current state in the active slot and restores the other one (or, with copyToBoth,
    // stores it in both); returns the new A/B state, 0 for "A" and 1 for "B".
    int toggleAB (juce::String presetId, bool copyToBoth);
    void storeABSnapshot (const std::string& slot, const juce::String& presetId);

    // Throws std::out_of_range for an index of 62 or more.
    std::vector<KYRChecked<unsigned>> linkedParametersOf (unsigned index) const;
    float linkedParameterTarget (unsigned index, float sourceValue, float partnerValue) const;

    int getABState() const noexcept { return mABState; }
    bool hasPendingAction() const noexcept { return mPending != nullptr; }

private:
    bool onMessageThread() const;
    float currentValue (int index) const;
    void setParameter (int index, float normalised);
    QMXParameterLinks linksOf (unsigned index) const;

    juce::AudioProcessor* mProcessor;
    QMXUndoManager* mUndoManager;
    std::unique_ptr<ChangeAction> mPending;
    std::map<std::string, std::shared_ptr<StateSnapshot>> mABSnapshots;
    std::unordered_set<int> mLinkedGestures;
    std::weak_ptr<QMXPresetController> mPresetController;
    int mABState = 0;
    LinkTable mLinks;
    std::thread::id mOwnerThread;
};
