#pragma once
// The VST3 entry's factory: JUCE's plug-in factory behind a thin wrapper that hands out the audio
// component inside a QMXVST3GuardedComponent. Everything else (class information, the controller)
// is JUCE's, unchanged.

#include <pluginterfaces/base/ipluginbase.h>

#include <atomic>

class QMXVST3GuardedFactory final : public Steinberg::IPluginFactory3
{
public:
    // The module's one factory, made around the factory that juceEntry (JUCE's own entry function)
    // returns on the first call; later calls add a reference, as JUCE's entry does. Null when JUCE's
    // factory cannot be had.
    static Steinberg::IPluginFactory* get (Steinberg::IPluginFactory* (PLUGIN_API *juceEntry)());

    QMXVST3GuardedFactory (const QMXVST3GuardedFactory&) = delete;
    QMXVST3GuardedFactory& operator= (const QMXVST3GuardedFactory&) = delete;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API getFactoryInfo (Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo (Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::FIDString cid, Steinberg::FIDString iid, void** obj) override;
    Steinberg::tresult PLUGIN_API getClassInfo2 (Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    Steinberg::tresult PLUGIN_API getClassInfoUnicode (Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext (Steinberg::FUnknown* context) override;

private:
    // Takes over one reference of juceFactory.
    explicit QMXVST3GuardedFactory (Steinberg::IPluginFactory3* juceFactory);
    ~QMXVST3GuardedFactory();

    // Whether cid names the audio component class of JUCE's factory.
    bool isComponentClass (Steinberg::FIDString cid);

    std::atomic<Steinberg::uint32> mReferences { 1 };
    Steinberg::IPluginFactory3* mFactory;
};
