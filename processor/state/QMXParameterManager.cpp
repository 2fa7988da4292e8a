/*
 * Turns parameter gestures and preset changes into undoable actions, keeps linked parameters
 * consistent during a gesture, and swaps between an A and a B snapshot. A gesture begin records
 * start values in mPending, changes in between adjust linked partners, and the end that completes
 * the action hands it to the undo manager. Preset changes use the same mPending, but with full
 * snapshots on both sides. Parameter writes go through setAndAnnounce, whose announcement comes
 * back to this class as a processor listener, so the change callback must cope with being
 * re-entered.
 */
#include "processor/state/QMXParameterManager.h"

#include "definition/QMXParameterHelpers.h"
#include "processor/state/QMXPresetController.h"

#include <algorithm>
#include <stdexcept>

namespace
{
void setAndAnnounce (juce::AudioProcessor* processor, int index, float normalised)
{
    const auto& parameters = processor->getParameters();
    if (index < 0 || index >= parameters.size())
        return;
    parameters[index]->setValue (normalised);
    parameters[index]->sendValueChangedMessageToListeners (normalised);
}

// Keeps one pair per index, so a parameter whose gesture ends twice updates its value and the pair
// count stays comparable with the before side.
void setPair (juce::Array<std::pair<int, float>>& pairs, int index, float value)
{
    for (auto& pair : pairs)
        if (pair.first == index)
        {
            pair.second = value;
            return;
        }
    pairs.add ({ index, value });
}

bool hasPair (const juce::Array<std::pair<int, float>>& pairs, int index)
{
    return std::any_of (pairs.begin(), pairs.end(), [index] (const auto& p) { return p.first == index; });
}
} // namespace

QMXParameterManager::StateSnapshot::StateSnapshot (juce::AudioProcessor* p, std::weak_ptr<QMXPresetController> controller)
    : processor (p), presetController (std::move (controller))
{
}

// Appends to pairs without clearing them, so it expects a fresh snapshot.
void QMXParameterManager::StateSnapshot::captureAll (const juce::String& id)
{
    const auto& parameters = processor->getParameters();
    for (int i = 0; i < numParameters && i < parameters.size(); ++i)
        pairs.add ({ i, parameters[i]->getValue() });
    presetId = id;
    captureModifiedFlag();
}

void QMXParameterManager::StateSnapshot::captureModifiedFlag()
{
    const auto controller = presetController.lock();
    // With the controller gone, the state counts as modified.
    presetModified = controller == nullptr || controller->isModified();
}

void QMXParameterManager::StateSnapshot::restore()
{
    // Values go first: their announcements run listeners, and the selection or modified flag
    // written afterwards then stands over whatever those listeners did to it.
    for (const auto& [index, value] : pairs)
        setAndAnnounce (processor, index, value);
    const auto controller = presetController.lock();
    if (controller == nullptr)
        return;
    // Only captureAll sets an id; a gesture snapshot has none and puts back just the flag.
    if (presetId.isNotEmpty())
        controller->restoreSelection (presetId, presetModified);
    else
        controller->setModified (presetModified);
}

QMXParameterManager::ChangeAction::ChangeAction (juce::AudioProcessor* p, const std::weak_ptr<QMXPresetController>& controller)
    : before (p, controller), after (p, controller), processor (p)
{
}

bool QMXParameterManager::ChangeAction::perform()
{
    after.restore();
    return true;
}

bool QMXParameterManager::ChangeAction::undo()
{
    before.restore();
    return true;
}

QMXParameterManager::QMXParameterManager (juce::AudioProcessor* processor, QMXUndoManager* undoManager, LinkTable links)
    : mProcessor (processor), mUndoManager (undoManager), mLinks (std::move (links)), mOwnerThread (std::this_thread::get_id())
{
    mProcessor->addListener (this);
}

QMXParameterManager::~QMXParameterManager()
{
    // The processor must still be alive at this point.
    mProcessor->removeListener (this);
}

bool QMXParameterManager::onMessageThread() const
{
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        return messageManager->isThisTheMessageThread();
    // Without a message manager, the thread that constructed this object takes the message
    // thread's role.
    return std::this_thread::get_id() == mOwnerThread;
}

// The index must be one the processor has; there is no range check like the one in setAndAnnounce.
float QMXParameterManager::currentValue (int index) const { return mProcessor->getParameters()[index]->getValue(); }

void QMXParameterManager::setParameter (int index, float normalised) { setAndAnnounce (mProcessor, index, normalised); }

QMXParameterLinks QMXParameterManager::linksOf (unsigned index) const
{
    if (index >= static_cast<unsigned> (numParameters))
        throw std::out_of_range ("invalid array<T, N> subscript");
    // The product's parameter records define no links.
    return mLinks ? mLinks (index) : QMXParameterLinks {};
}

std::vector<KYRChecked<unsigned>> QMXParameterManager::linkedParametersOf (unsigned index) const
{
    const auto links = linksOf (index);
    // A negative partner means no link, since 0 is a valid parameter index.
    if (links.upperBoundPartner >= 0)
        return { static_cast<unsigned> (links.upperBoundPartner) };
    if (links.lowerBoundPartner >= 0)
        return { static_cast<unsigned> (links.lowerBoundPartner) };
    return { links.switchedPartners.begin(), links.switchedPartners.end() };
}

// Takes the plain values x of the source and y of its partner and returns what the partner should
// be. With ratio 2 and x = 3, an upper bound turns y = 8 into 6 and leaves 5 alone; a lower bound
// turns 4 into 6. A switched source at exactly 1 sends its partners to 0.
float QMXParameterManager::linkedParameterTarget (unsigned index, float x, float y) const
{
    const auto links = linksOf (index);
    if (! links.switchedPartners.empty())
        return x == 1.0f ? 0.0f : y;
    if (links.upperBoundPartner >= 0)
        return std::min (y, links.ratio * x);
    if (links.lowerBoundPartner >= 0)
        return std::max (y, links.ratio * x);
    return 0.0f;
}

void QMXParameterManager::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (index < 0 || index >= numParameters || ! onMessageThread())
        return;
    if (mPending == nullptr)
    {
        mPending = std::make_unique<ChangeAction> (mProcessor, mPresetController);
        mPending->before.captureModifiedFlag();
    }
    // A second begin on an open parameter keeps the value where its first gesture started; a second
    // pair could never be matched by the end and would keep the action open for good.
    if (hasPair (mPending->before.pairs, index))
        return;
    mPending->before.pairs.add ({ index, currentValue (index) });
    const auto linked = linkedParametersOf (static_cast<unsigned> (index));
    // Partners may move during the gesture, so their start values belong to the same action and
    // one undo puts them all back.
    for (const auto& partner : linked)
        mPending->before.pairs.add ({ static_cast<int> (partner.get()), currentValue (static_cast<int> (partner.get())) });
    if (! linked.empty())
        mLinkedGestures.insert (index);
}

void QMXParameterManager::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (index < 0 || index >= numParameters || ! onMessageThread() || mPending == nullptr
        || ! hasPair (mPending->before.pairs, index))
        return;
    auto& before = mPending->before;
    auto& after = mPending->after;
    // The after side fills up as gestures end. If 3 and 5 are both open, ending 3 leaves one pair
    // against two and the action waits; ending 5 makes it complete.
    setPair (after.pairs, index, currentValue (index));
    if (mLinkedGestures.erase (index) > 0)
        for (const auto& partner : linkedParametersOf (static_cast<unsigned> (index)))
            setPair (after.pairs, static_cast<int> (partner.get()), currentValue (static_cast<int> (partner.get())));

    if (after.pairs.size() != before.pairs.size())
        return; // other gestures of this action are still open
    // A gesture that ends where it began leaves no undo step.
    if (after.pairs == before.pairs && after.presetId == before.presetId)
    {
        mPending.reset();
        return;
    }
    after.captureModifiedFlag();
    if (before.presetId.isEmpty())
    {
        const auto& sets = mUndoManager->getSets();
        const auto doneIndex = mUndoManager->getIndex();
        // The time counts from the creation of the last done set, not from its latest action. If
        // that was at 10000 ms, a gesture ending at 10400 leaves startNewSet as it is, and one at
        // 10500 sets it. With nothing done yet, the 0 makes the gap large.
        const std::int64_t lastCreated = sets.empty() || doneIndex == 0 ? 0 : sets[doneIndex - 1]->createdMs;
        if (static_cast<double> (mUndoManager->now() - lastCreated) * 0.001 >= 0.5)
            mUndoManager->startNewSet = true;
    }
    mUndoManager->perform (std::move (mPending));
}

void QMXParameterManager::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    // Host automation and state restores may announce from other threads; undo and links are the
    // message thread's business.
    if (index < 0 || index >= numParameters || ! onMessageThread())
        return;
    onParameterChanged.emit (index, value);
    // Stops the recursion: setting a partner below calls back here, and a partner without a linked
    // gesture of its own ends at this line.
    if (! mLinkedGestures.contains (index))
        return;

    const auto source = static_cast<unsigned> (index);
    const float s = denormaliseAndSnapParameterValue (source, value);
    for (const auto& partnerChecked : linkedParametersOf (source))
    {
        const auto partner = partnerChecked.get();
        const float y = denormaliseAndSnapParameterValue (partner, currentValue (static_cast<int> (partner)));
        // Both sides are snapped plain values, so the exact comparison does not react to
        // differences smaller than a step.
        const float t = snapParameterValue (partner, linkedParameterTarget (source, s, y));
        if (t != y)
        {
            setParameter (static_cast<int> (partner), normaliseParameterValue (partner, t));
            continue;
        }
        // The partner may stay, so the link is checked the other way round, using the partner's
        // own link entry, and the source gives way if needed.
        const float u = snapParameterValue (source, linkedParameterTarget (partner, y, s));
        if (u != s)
            setParameter (index, normaliseParameterValue (source, u));
    }
}

void QMXParameterManager::presetChangeBegin (juce::String presetId)
{
    mUndoManager->startNewSet = true;
    // Replaces any action that a gesture still had open.
    mPending = std::make_unique<ChangeAction> (mProcessor, mPresetController);
    mPending->before.captureAll (presetId);
}

void QMXParameterManager::presetChangeEnd (juce::String presetId)
{
    if (mPending == nullptr)
        return;
    // Unlike a gesture, a preset change is recorded even when no value differs.
    mPending->after.captureAll (presetId);
    mUndoManager->perform (std::move (mPending));
}

int QMXParameterManager::toggleAB (juce::String presetId, bool copyToBoth)
{
    const int active = mABState;
    // Switched before restoring, so code reached by the restore already sees the new slot as
    // active.
    mABState = active == 0 ? 1 : 0;
    if (copyToBoth)
    {
        storeABSnapshot ("A", presetId);
        storeABSnapshot ("B", presetId);
        return mABState;
    }
    const std::string activeSlot = active == 0 ? "A" : "B";
    const std::string otherSlot = active == 0 ? "B" : "A";
    // On the first toggle the other slot may be empty; the current values then simply stay.
    storeABSnapshot (activeSlot, presetId);
    // Held by copy: restoring may reach code that stores snapshots again.
    if (const auto other = mABSnapshots.find (otherSlot); other != mABSnapshots.end())
        if (const auto snapshot = other->second)
            snapshot->restore();
    return mABState;
}

void QMXParameterManager::storeABSnapshot (const std::string& slot, const juce::String& presetId)
{
    // A new object replaces the slot's old one, so a restore still running on the old snapshot
    // keeps its pairs intact.
    auto snapshot = std::make_shared<StateSnapshot> (mProcessor, mPresetController);
    snapshot->captureAll (presetId);
    mABSnapshots[slot] = std::move (snapshot);
}
