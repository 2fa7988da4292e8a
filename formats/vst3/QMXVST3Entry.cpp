// The VST3 module's entry point. JUCE's wrapper is compiled with its entry renamed (see
// formats/CMakeLists.txt), so hosts reach JUCE's factory through the guarded one.

#include "formats/vst3/QMXVST3GuardedFactory.h"

extern "C" Steinberg::IPluginFactory* PLUGIN_API kyrJuceGetPluginFactory();

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return QMXVST3GuardedFactory::get (&kyrJuceGetPluginFactory);
}
