// The entry every JUCE format wrapper calls to create one plug-in instance.

#include "definition/QMXProductTables.h"
#include "editor/QMXAudioProcessorEditor.h"
#include "platform/InstalledData.h"
#include "processor/QMXAudioProcessor.h"
#include "visuals/product/KYR6102QMXSketch.h"

#include <array>
#include <string>

namespace
{
juce::AudioProcessorEditor* makeEditor (juce::QMXAudioProcessor& processor)
{
    // The editor's display host builds its sketch from the default factory: the product's own displays.
    // Registered here, on the message thread that opens editors, and again harmlessly for each one.
    KYR6102QMXSketch::registerAsDefaultFactory();
    return new juce::QMXAudioProcessorEditor (processor);
}
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // the processor knows nothing above itself: the plug-in gives it the editor to build
    juce::QMXAudioProcessor::setEditorFactory (&makeEditor);
    // The standard locations: factory presets from the data folder beside this library when there is
    // one, so an installation moved with --prefix or DESTDIR finds its own; the user file in Documents.
    return new juce::QMXAudioProcessor (QMXPresetLocations::standard());
}

// Where this copy reads each of its installed data files, for a host-side check of an installation:
// 0 and 1 the variable text fonts, 2 the translation table; null for any other index.
extern "C" __attribute__ ((visibility ("default"))) const char* kyrInstalledDataFile (int index)
{
    static const auto files = []
    {
        std::array<std::string, 3> paths;
        for (std::size_t i = 0; i < variableTextFontPaths.size(); ++i)
            paths[i] = kyr::platform::installedDataPath (variableTextFontPaths[i]).string();
        paths[2] = kyr::platform::installedDataPath (translationFilePath).string();
        return paths;
    }();
    return index >= 0 && index < static_cast<int> (files.size()) ? files[static_cast<std::size_t> (index)].c_str()
                                                                 : nullptr;
}
