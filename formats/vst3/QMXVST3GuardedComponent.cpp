/*
 * Stands between the host and JUCE's component and lets a saved state through only after its bytes
 * have been copied and checked. wrap() queries the component for five interfaces and keeps one
 * counted pointer for each; the forwarding methods use whichever pointer their interface belongs
 * to. setState() is the exception: it gathers the host's stream with readWholeStream(), runs
 * QMXVST3StateCheck over the result and gives the component a memory stream over those same bytes.
 * Those pointers are set once in wrap(), before the host sees the guard, and released in the
 * destructor when the last reference goes.
 */
#include "formats/vst3/QMXVST3GuardedComponent.h"

#include "formats/state/QMXVST3StateCheck.h"

#include <public.sdk/source/common/memorystream.h>

#include <algorithm>
#include <string>

using namespace Steinberg;

namespace
{
// Asks object for Interface by its iid. On success out owns one reference, which
// releaseInterface() gives back later; on failure out keeps its old value, so a guard's member
// stays null.
template <typename Interface>
bool obtain (FUnknown* object, Interface*& out)
{
    void* found = nullptr;
    // Both the result and the pointer are tested, so an object that reports success without
    // delivering a pointer counts as lacking the interface.
    if (object->queryInterface (Interface::iid, &found) != kResultOk || found == nullptr)
        return false;
    // The cast from void* is valid because queryInterface stores the address of exactly the
    // interface that was asked for.
    out = static_cast<Interface*> (found);
    return true;
}

// Accepts null, which lets the destructor run on a guard that wrap() filled only in part.
template <typename Interface>
void releaseInterface (Interface*& pointer)
{
    if (pointer != nullptr)
        pointer->release();
    pointer = nullptr;
}

// The whole stream from its start, or false when it cannot be rewound or holds more than the limit.
// Reads on until the host's stream gives nothing more, whatever its status says: some hosts report
// odd results while still delivering data.
bool readWholeStream (IBStream& stream, std::string& bytes)
{
    // The host may hand over a stream whose position is not at the start, and reading from there
    // would give the check a state with its beginning cut off.
    if (stream.seek (0, IBStream::kIBSeekSet, nullptr) != kResultTrue)
        return false;
    // The limit is tested after each block, so bytes can exceed maxStateBytes by at most one block
    // before the stream is refused.
    constexpr int32 blockBytes = 64 * 1024;
    for (;;)
    {
        const auto at = bytes.size();
        // Grows the string by a full block to give read() room to write, then cuts it back to what
        // arrived. With reads of 65536, 10000 and 0 bytes the size ends each round at 65536, 75536
        // and 75536, and the third round returns true.
        bytes.resize (at + blockBytes);
        // Starts at zero so that a read() which fails without setting the count ends the loop.
        int32 got = 0;
        stream.read (bytes.data() + at, blockBytes, &got);
        // The count comes from the host, so it is clamped to the block: a negative one adds
        // nothing, and one above 65536 cannot make the string longer than the space offered.
        bytes.resize (at + static_cast<std::size_t> (std::clamp (got, int32 { 0 }, blockBytes)));
        // An empty stream also ends here with true and no bytes; whether that is an acceptable
        // state is left to the check.
        if (got <= 0)
            return true;
        if (bytes.size() > QMXVST3StateCheck::maxStateBytes)
            return false;
    }
}
} // namespace

QMXVST3GuardedComponent* QMXVST3GuardedComponent::wrap (FUnknown* component)
{
    if (component == nullptr)
        return nullptr;
    auto* guard = new QMXVST3GuardedComponent();
    // The chain stops at the first interface that is missing, and the pointers after it stay null.
    const bool complete = obtain (component, guard->mComponent) && obtain (component, guard->mProcessor)
                          && obtain (component, guard->mUnitInfo) && obtain (component, guard->mConnection)
                          && obtain (component, guard->mContextRequirements);
    // Each obtained pointer holds its own reference, so the one taken over from the caller is no
    // longer needed. It must go after the queries, since it may be the only thing keeping the
    // component alive until then.
    component->release();
    if (! complete)
    {
        // Drops the guard's initial reference, which runs the destructor and gives back the
        // interfaces obtained so far.
        guard->release();
        return nullptr;
    }
    return guard;
}

QMXVST3GuardedComponent::~QMXVST3GuardedComponent()
{
    releaseInterface (mContextRequirements);
    releaseInterface (mConnection);
    releaseInterface (mUnitInfo);
    releaseInterface (mProcessor);
    releaseInterface (mComponent);
}

// Each interface base sits at its own address inside the guard, and void** carries no type, so
// every branch must cast to the very interface that was asked for. A plain this would give the
// host a pointer to the wrong method table.
tresult PLUGIN_API QMXVST3GuardedComponent::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    const auto answer = [this, obj] (auto* interface) {
        // The reference is counted before the pointer is handed out; the caller must release it.
        addRef();
        *obj = interface;
        return kResultOk;
    };
    // FUnknown can be reached through all five bases. It is answered with the IComponent one every
    // time, because COM-style hosts compare FUnknown pointers to tell whether two interfaces
    // belong to the same object.
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IPluginBase::iid)
        || FUnknownPrivate::iidEqual (iid, Vst::IComponent::iid))
        return answer (static_cast<Vst::IComponent*> (this));
    if (FUnknownPrivate::iidEqual (iid, Vst::IAudioProcessor::iid))
        return answer (static_cast<Vst::IAudioProcessor*> (this));
    if (FUnknownPrivate::iidEqual (iid, Vst::IUnitInfo::iid))
        return answer (static_cast<Vst::IUnitInfo*> (this));
    if (FUnknownPrivate::iidEqual (iid, Vst::IConnectionPoint::iid))
        return answer (static_cast<Vst::IConnectionPoint*> (this));
    if (FUnknownPrivate::iidEqual (iid, Vst::IProcessContextRequirements::iid))
        return answer (static_cast<Vst::IProcessContextRequirements*> (this));
    // The reference handed out here is counted by the component, not by mReferences.
    return mComponent->queryInterface (iid, obj);
}

uint32 PLUGIN_API QMXVST3GuardedComponent::addRef() { return ++mReferences; }

uint32 PLUGIN_API QMXVST3GuardedComponent::release()
{
    // The result is kept in a local because the member is gone once the guard has deleted itself.
    // Using the value of the atomic decrement also means that only one of several releasing
    // threads sees zero.
    const auto left = --mReferences;
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API QMXVST3GuardedComponent::setState (IBStream* state)
{
    if (state == nullptr)
        return kInvalidArgument;
    std::string bytes;
    // An empty answer from check() means that nothing was found wrong. The || order matters: bytes
    // from a stream that failed to rewind or was too long are not checked at all.
    if (! readWholeStream (*state, bytes) || ! QMXVST3StateCheck::check (bytes).empty())
        return kResultFalse;
    // The checked bytes themselves go on, not the host's stream, which could read differently twice.
    IPtr<MemoryStream> copy = owned (new MemoryStream (bytes.data(), static_cast<TSize> (bytes.size())));
    // The memory stream refers to the bytes of the local string and does not copy them, so it can
    // be read only during this call. The component's own result goes back to the host.
    return mComponent->setState (copy);
}

// Everything else passes straight through.
tresult PLUGIN_API QMXVST3GuardedComponent::initialize (FUnknown* context) { return mComponent->initialize (context); }
tresult PLUGIN_API QMXVST3GuardedComponent::terminate() { return mComponent->terminate(); }
tresult PLUGIN_API QMXVST3GuardedComponent::getControllerClassId (TUID classId) { return mComponent->getControllerClassId (classId); }
tresult PLUGIN_API QMXVST3GuardedComponent::setIoMode (Vst::IoMode mode) { return mComponent->setIoMode (mode); }
int32 PLUGIN_API QMXVST3GuardedComponent::getBusCount (Vst::MediaType type, Vst::BusDirection dir) { return mComponent->getBusCount (type, dir); }
tresult PLUGIN_API QMXVST3GuardedComponent::getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus)
{
    return mComponent->getBusInfo (type, dir, index, bus);
}
tresult PLUGIN_API QMXVST3GuardedComponent::getRoutingInfo (Vst::RoutingInfo& inInfo, Vst::RoutingInfo& outInfo)
{
    return mComponent->getRoutingInfo (inInfo, outInfo);
}
tresult PLUGIN_API QMXVST3GuardedComponent::activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state)
{
    return mComponent->activateBus (type, dir, index, state);
}
tresult PLUGIN_API QMXVST3GuardedComponent::setActive (TBool state) { return mComponent->setActive (state); }
tresult PLUGIN_API QMXVST3GuardedComponent::getState (IBStream* state) { return mComponent->getState (state); }

// From here to getTailSamples() the calls go through mProcessor, obtained once in wrap(), so none
// of them needs a query.
tresult PLUGIN_API QMXVST3GuardedComponent::setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                                                Vst::SpeakerArrangement* outputs, int32 numOuts)
{
    return mProcessor->setBusArrangements (inputs, numIns, outputs, numOuts);
}
tresult PLUGIN_API QMXVST3GuardedComponent::getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr)
{
    return mProcessor->getBusArrangement (dir, index, arr);
}
tresult PLUGIN_API QMXVST3GuardedComponent::canProcessSampleSize (int32 symbolicSampleSize)
{
    return mProcessor->canProcessSampleSize (symbolicSampleSize);
}
uint32 PLUGIN_API QMXVST3GuardedComponent::getLatencySamples() { return mProcessor->getLatencySamples(); }
tresult PLUGIN_API QMXVST3GuardedComponent::setupProcessing (Vst::ProcessSetup& setup) { return mProcessor->setupProcessing (setup); }
tresult PLUGIN_API QMXVST3GuardedComponent::setProcessing (TBool state) { return mProcessor->setProcessing (state); }
// Hosts call this on the audio thread for every block, so the guard adds just one virtual call
// here, with no lock and no allocation. Keep it that way.
tresult PLUGIN_API QMXVST3GuardedComponent::process (Vst::ProcessData& data) { return mProcessor->process (data); }
uint32 PLUGIN_API QMXVST3GuardedComponent::getTailSamples() { return mProcessor->getTailSamples(); }

int32 PLUGIN_API QMXVST3GuardedComponent::getUnitCount() { return mUnitInfo->getUnitCount(); }
tresult PLUGIN_API QMXVST3GuardedComponent::getUnitInfo (int32 unitIndex, Vst::UnitInfo& info) { return mUnitInfo->getUnitInfo (unitIndex, info); }
int32 PLUGIN_API QMXVST3GuardedComponent::getProgramListCount() { return mUnitInfo->getProgramListCount(); }
tresult PLUGIN_API QMXVST3GuardedComponent::getProgramListInfo (int32 listIndex, Vst::ProgramListInfo& info)
{
    return mUnitInfo->getProgramListInfo (listIndex, info);
}
tresult PLUGIN_API QMXVST3GuardedComponent::getProgramName (Vst::ProgramListID listId, int32 programIndex, Vst::String128 name)
{
    return mUnitInfo->getProgramName (listId, programIndex, name);
}
tresult PLUGIN_API QMXVST3GuardedComponent::getProgramInfo (Vst::ProgramListID listId, int32 programIndex, Vst::CString attributeId,
                                                            Vst::String128 attributeValue)
{
    return mUnitInfo->getProgramInfo (listId, programIndex, attributeId, attributeValue);
}
tresult PLUGIN_API QMXVST3GuardedComponent::hasProgramPitchNames (Vst::ProgramListID listId, int32 programIndex)
{
    return mUnitInfo->hasProgramPitchNames (listId, programIndex);
}
tresult PLUGIN_API QMXVST3GuardedComponent::getProgramPitchName (Vst::ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                                 Vst::String128 name)
{
    return mUnitInfo->getProgramPitchName (listId, programIndex, midiPitch, name);
}
Vst::UnitID PLUGIN_API QMXVST3GuardedComponent::getSelectedUnit() { return mUnitInfo->getSelectedUnit(); }
tresult PLUGIN_API QMXVST3GuardedComponent::selectUnit (Vst::UnitID unitId) { return mUnitInfo->selectUnit (unitId); }
tresult PLUGIN_API QMXVST3GuardedComponent::getUnitByBus (Vst::MediaType type, Vst::BusDirection dir, int32 busIndex, int32 channel,
                                                          Vst::UnitID& unitId)
{
    return mUnitInfo->getUnitByBus (type, dir, busIndex, channel, unitId);
}
tresult PLUGIN_API QMXVST3GuardedComponent::setUnitProgramData (int32 listOrUnitId, int32 programIndex, IBStream* data)
{
    return mUnitInfo->setUnitProgramData (listOrUnitId, programIndex, data);
}

// The component receives other exactly as the host gave it, so its messages to that peer do not
// pass through the guard.
tresult PLUGIN_API QMXVST3GuardedComponent::connect (Vst::IConnectionPoint* other) { return mConnection->connect (other); }
tresult PLUGIN_API QMXVST3GuardedComponent::disconnect (Vst::IConnectionPoint* other) { return mConnection->disconnect (other); }
tresult PLUGIN_API QMXVST3GuardedComponent::notify (Vst::IMessage* message) { return mConnection->notify (message); }

uint32 PLUGIN_API QMXVST3GuardedComponent::getProcessContextRequirements() { return mContextRequirements->getProcessContextRequirements(); }
