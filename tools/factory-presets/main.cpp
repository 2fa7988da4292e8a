// kyr-factory-presets: writes the factory preset file the plug-in installs. It holds one preset,
// "Default", under the identifier the product names as its factory default, with every parameter
// at its definition default and no channel filter, so a new instance finds its default preset.

#include "definition/QMXParameterHelpers.h"
#include "definition/QMXProductTables.h"
#include "processor/state/QMXPresetFile.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: kyr-factory-presets OUTPUT.json\n");
        return 2;
    }
    nlohmann::json values = nlohmann::json::object();
    for (unsigned i = 0; i < 62; ++i)
        values[std::to_string (i)] = static_cast<double> (parameterDefaultValue (i));

    nlohmann::json preset = { { "name", "Default" }, { "note", "" }, { "uuid", defaultPresetId }, { "values", values } };
    nlohmann::json section = { { "section", "Factory" },
                               { "about", "Factory presets.\n" },
                               { "presets", nlohmann::json::array ({ preset }) } };
    nlohmann::json document = { { pluginCode, { { "sections", nlohmann::json::array ({ section }) } } } };

    std::ofstream out (argv[1], std::ios::binary | std::ios::trunc);
    out << presetDocumentText (document);
    out.close();
    if (! out)
    {
        std::fprintf (stderr, "kyr-factory-presets: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
