// kyr-editor-geometry: writes the editor's placement as JSON, in unscaled editor coordinates (the
// advanced pages side by side from x 466, one page step apart):
//   {"window": {"closedWidth", "openWidth", "height", "pageStep", "advancedPageParameter"},
//    "elements": [{"id", "name", "x", "y", "w", "h", "advanced", "page", "primary", "secondary"}],
//    "parameters": [{"index", "name", "x", "y", "w", "h", "panel", "page", "primary", "secondary"}],
//    "buttons": [{"id", "x", "y", "w", "h", "row"}],
//    "preferences": {"darkMode": {"file", "name"}, "uiScale": {"file", "name"}}}
// Colours are 0xRRGGBB numbers; "page" is -1 outside the advanced pane; a button's row is 0 for the
// task buttons, 1 for the main toolbar and 2 for the banner. A preference's file is the settings
// store's JSON object file below the store's root ($XDG_CONFIG_HOME/Corvantis), name its key there.

#include "definition/QMXGuiElements.h"
#include "definition/QMXParameterTable.h"
#include "definition/QMXProductTables.h"
#include "editor/QMXAudioProcessorEditor.h"
#include "platform/SettingsStore.h"
#include "processor/state/QMXRegistryValue.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace
{
int rgb (const QMXColour3& c)
{
    auto byte = [] (float v) { return static_cast<int> (std::lround (v * 255.0f)); };
    return (byte (c.r) << 16) | (byte (c.g) << 8) | byte (c.b);
}

void putBounds (nlohmann::json& row, const QMXRect4& r)
{
    row["x"] = r.x;
    row["y"] = r.y;
    row["w"] = r.width;
    row["h"] = r.height;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: kyr-editor-geometry OUTPUT.json\n");
        return 2;
    }
    using Editor = juce::QMXAudioProcessorEditor;
    nlohmann::json document;
    document["window"] = { { "closedWidth", Editor::closedWidth },
                           { "openWidth", Editor::designWidth },
                           { "height", Editor::designHeight },
                           { "pageStep", Editor::pageStep },
                           { "advancedPageParameter", Editor::advancedPageParameter } };

    auto& elements = document["elements"] = nlohmann::json::array();
    for (const auto& [id, e] : guiElements())
    {
        nlohmann::json row = { { "id", id }, { "name", e.name }, { "advanced", e.inAdvancedPane }, { "page", e.advancedPage },
                               { "primary", rgb (e.primaryColour) }, { "secondary", rgb (e.secondaryColour) } };
        putBounds (row, e.bounds);
        elements.push_back (row);
    }

    auto& parameters = document["parameters"] = nlohmann::json::array();
    for (const auto& p : parameterInfos)
    {
        nlohmann::json row = { { "index", p.index }, { "name", p.name }, { "panel", p.panelGroup }, { "page", p.advancedPage },
                               { "primary", rgb (p.primaryColour) }, { "secondary", rgb (p.secondaryColour) } };
        putBounds (row, p.bounds);
        parameters.push_back (row);
    }

    auto& buttons = document["buttons"] = nlohmann::json::array();
    for (const auto& [id, b] : taskButtonLayout())
        buttons.push_back ({ { "id", id }, { "x", b.x }, { "y", b.y }, { "w", b.width }, { "h", b.height }, { "row", b.row } });

    const kyr::platform::SettingsStore store ("");
    auto preference = [&] (const std::string& subKey, const char* name) {
        return nlohmann::json { { "file", store.fileFor (registryKeyPath (subKey)).filename().string() }, { "name", name } };
    };
    // the dark mode is the maker's, the window size the product's own (QMXUserPrefs)
    document["preferences"] = { { "darkMode", preference ("", "DarkMode") }, { "uiScale", preference ("6102", "UIScale") } };

    std::ofstream out (argv[1]);
    out << document.dump (1) << '\n';
    return out.good() ? 0 : 1;
}
