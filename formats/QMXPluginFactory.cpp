// The entry every JUCE format wrapper calls to create one plug-in instance.

#include "platform/InstalledData.h"
#include "processor/QMXAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The factory presets come from the data folder beside this library when there is one, so an
    // installation moved with --prefix or DESTDIR finds its own; the user file stays in Documents.
    QMXPresetLocations locations;
    locations.userFile = QMXPresetLocations::userFileIn (
        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    locations.factoryFile = QMXPresetLocations::factoryFileIn (
        juce::File (juce::String (kyr::platform::installedDataFolder().string())));
    return new juce::QMXAudioProcessor (std::move (locations));
}
