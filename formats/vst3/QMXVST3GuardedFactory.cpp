/*
 * Gives the host one shared factory that forwards to JUCE's and swaps in a guard whenever the
 * audio component is created. get() builds it on demand under a mutex and hands the same object
 * out again while it lives; the destructor clears the shared pointer so that a later get() can
 * build a new one. createInstance() uses isComponentClass() to pick the class to guard, then lets
 * the guard answer for the interface the host wanted.
 */
#include "formats/vst3/QMXVST3GuardedFactory.h"

#include "formats/vst3/QMXVST3GuardedComponent.h"

#include <pluginterfaces/vst/ivstcomponent.h>

#include <cstring>
#include <mutex>

using namespace Steinberg;

namespace
{
// Guards theFactory, which both get() and the destructor change.
std::mutex factoryMutex;
// Holds no reference of its own: the object lives only as long as its callers' references.
QMXVST3GuardedFactory* theFactory = nullptr;
} // namespace

IPluginFactory* QMXVST3GuardedFactory::get (IPluginFactory* (PLUGIN_API *juceEntry)())
{
    const std::lock_guard<std::mutex> lock (factoryMutex);
    if (theFactory != nullptr)
    {
        theFactory->addRef();
        return theFactory;
    }
    // A failure below leaves theFactory null, so the next call tries JUCE's entry again.
    auto* juceFactory = juceEntry();
    if (juceFactory == nullptr)
        return nullptr;
    void* factory3 = nullptr;
    const auto found = juceFactory->queryInterface (IPluginFactory3::iid, &factory3);
    // The query gave factory3 a reference of its own, so the one from the entry function is
    // returned whether or not the query succeeded.
    juceFactory->release();
    if (found != kResultOk || factory3 == nullptr)
        return nullptr;
    // The new object starts with a count of one, and that reference belongs to the caller, so no
    // addRef() is needed on this path.
    theFactory = new QMXVST3GuardedFactory (static_cast<IPluginFactory3*> (factory3));
    return theFactory;
}

QMXVST3GuardedFactory::QMXVST3GuardedFactory (IPluginFactory3* juceFactory) : mFactory (juceFactory) {}

QMXVST3GuardedFactory::~QMXVST3GuardedFactory()
{
    {
        // The inner block ends the lock before JUCE's factory is released, so JUCE's code does not
        // run while the mutex is held.
        const std::lock_guard<std::mutex> lock (factoryMutex);
        if (theFactory == this)
            theFactory = nullptr;
    }
    mFactory->release();
}

tresult PLUGIN_API QMXVST3GuardedFactory::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    // These interfaces form a single line of inheritance, so one IPluginFactory3 pointer serves
    // for all of them.
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IPluginFactory::iid)
        || FUnknownPrivate::iidEqual (iid, IPluginFactory2::iid) || FUnknownPrivate::iidEqual (iid, IPluginFactory3::iid))
    {
        addRef();
        *obj = static_cast<IPluginFactory3*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API QMXVST3GuardedFactory::addRef() { return ++mReferences; }

uint32 PLUGIN_API QMXVST3GuardedFactory::release()
{
    const auto left = --mReferences;
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API QMXVST3GuardedFactory::getFactoryInfo (PFactoryInfo* info) { return mFactory->getFactoryInfo (info); }
int32 PLUGIN_API QMXVST3GuardedFactory::countClasses() { return mFactory->countClasses(); }
tresult PLUGIN_API QMXVST3GuardedFactory::getClassInfo (int32 index, PClassInfo* info) { return mFactory->getClassInfo (index, info); }
tresult PLUGIN_API QMXVST3GuardedFactory::getClassInfo2 (int32 index, PClassInfo2* info) { return mFactory->getClassInfo2 (index, info); }
tresult PLUGIN_API QMXVST3GuardedFactory::getClassInfoUnicode (int32 index, PClassInfoW* info)
{
    return mFactory->getClassInfoUnicode (index, info);
}
tresult PLUGIN_API QMXVST3GuardedFactory::setHostContext (FUnknown* context) { return mFactory->setHostContext (context); }

// Compares cid as the raw 16 bytes of a class ID, not as text. The category must match too, so the
// controller class gives false and goes to JUCE's factory unguarded. Null gives false as well.
bool QMXVST3GuardedFactory::isComponentClass (FIDString cid)
{
    if (cid == nullptr)
        return false;
    for (int32 i = 0, n = mFactory->countClasses(); i < n; ++i)
    {
        PClassInfo info {};
        if (mFactory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0
            && FUnknownPrivate::iidEqual (info.cid, cid))
            return true;
    }
    return false;
}

tresult PLUGIN_API QMXVST3GuardedFactory::createInstance (FIDString cid, FIDString iid, void** obj)
{
    if (! isComponentClass (cid))
        return mFactory->createInstance (cid, iid, obj);
    if (obj == nullptr || iid == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    void* component = nullptr;
    // The instance is always requested as IComponent, whatever iid says, because that is the type
    // wrap() is given below. The host's iid is put to the guard afterwards.
    const auto made = mFactory->createInstance (cid, Vst::IComponent::iid, &component);
    if (made != kResultOk || component == nullptr)
        return made != kResultOk ? made : kNoInterface;
    // wrap() takes over the component's reference and has already released it when it returns
    // null, so nothing is left to free here.
    auto* guard = QMXVST3GuardedComponent::wrap (static_cast<Vst::IComponent*> (component));
    if (guard == nullptr)
        return kNoInterface;
    TUID wanted;
    // iid arrives as a char pointer to 16 raw bytes, while queryInterface takes a TUID.
    std::memcpy (wanted, iid, sizeof (TUID));
    const auto answer = guard->queryInterface (wanted, obj);
    // Gives back the creation reference. After a successful answer from the guard itself the
    // host's reference remains, count 2 to 1; after a failed one the count reaches 0 and the guard
    // deletes itself, taking the component's references with it.
    guard->release();
    return answer;
}
