/*
 * Looks up one preset in a JSON preset file and converts its plain values to host values. The text
 * is read under a size limit, then searched section by section in file order, and the first match
 * ends the search.
 */
#include "tools/pluginhost/KyrPresetValues.h"

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXProductTables.h"
#include "tools/pluginhost/KyrInputFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace kyr::host
{
float hostValueForPlain (int index, float plain)
{
    const float v = normaliseParameterValue (static_cast<unsigned> (index), plain);
    // Tested before clamping because std::clamp would let a NaN through; infinities also become 0.
    return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.0f;
}

bool readPresetValues (const juce::File& file, const juce::String& name, std::map<int, float>& values,
                       juce::String& error)
{
    std::string text;
    if (! readInputFile (file, maxPresetFileBytes, "preset file", text, error))
        return false;
    // parse, at and get throw on malformed text, missing keys or wrong types, and the handler
    // below turns that into an error message.
    try
    {
        const auto document = nlohmann::json::parse (text);
        for (const auto& section : document.at (pluginCode).at ("sections"))
        {
            if (! section.contains ("presets"))
                continue;
            for (const auto& preset : section.at ("presets"))
            {
                // With an empty name the preset's own name is never read, so the first preset may
                // lack one.
                if (name.isNotEmpty() && juce::String (preset.at ("name").get<std::string>()) != name)
                    continue;
                values.clear();
                if (preset.contains ("values"))
                    for (const auto& [key, value] : preset.at ("values").items())
                    {
                        const int index = juce::String (key).getIntValue();
                        // Converting the index back rejects keys that are not plain numbers: "07"
                        // reads as 7, which does not match "07".
                        if (value.is_number() && index >= 0 && index < 62 && juce::String (index) == juce::String (key))
                            values[index] = hostValueForPlain (index, value.get<float>());
                    }
                return true;
            }
        }
        error = name.isEmpty() ? "the preset file holds no preset" : "no preset named \"" + name + "\"";
    }
    catch (const std::exception& e)
    {
        error = "unreadable preset file: " + juce::String (e.what());
    }
    return false;
}
} // namespace kyr::host
