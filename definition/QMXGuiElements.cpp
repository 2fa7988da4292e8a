/*
 * Turns a flat table of rows into the map of display elements that the rest of the program reads.
 * Each row becomes one map entry under its id; the few fields that concern single elements are
 * filled in afterwards. The result is built once and then shared read-only.
 */
#include "definition/QMXGuiElements.h"

#include "data/outlines/QMXTitleOutlines.h"

#include <cstdint>

namespace
{
// One table line. The rows fill it by position, so a new field needs a value at the same place in
// every row.
struct Row
{
    int id;
    int parameter; // -1: none
    const char* name;
    const char* key;
    int x, y, w, h;
    bool meterData;
    std::uint32_t primary, secondary;
    bool advanced;
    int panel;
    int page;
    std::vector<int> sectionParameters;
};

std::map<int, QMXGuiElementInfo> buildGuiElements()
{
    // Rows in the advanced pane have panel 4 and a page from 0 to 2; the others have page -1.
    const Row rows[] = {
        { 0, 1, "Input Meter", "InputMeter", 0, 0, 63, 284, true, 0xD22D72, 0xD22D72, false, 0, -1, {} },
        { 1, 11, "Output Meter", "OutputMeter", 341, 0, 63, 284, true, 0xD22D72, 0xD22D72, false, 0, -1, {} },
        { 2, 13, "Opto Gain Reduction", "OptoGainReduction", 90, 284, 224, 42, true, 0x8040BF, 0x8040BF, false, 0, -1, {} },
        { 3, -1, "Varfont Sketch", "VarfontSketch", 0, 0, 404, 376, false, 0xE48267, 0x744A3E, false, 0, -1, {} },
        { 4, -1, "Sidebar", "Sidebar", 405, 62, 60, 50, true, 0xFFFFFF, 0xFFFFFF, false, 1, -1, {} },
        { 5, -1, "Filter Trim Line", "FilterTrimLine", 466, 62, 360, 274, false, 0xAC396A, 0xAC396A, true, 4, 0, {} },
        { 6, -1, "Ladder Filter", "LadderFilter", 466, 62, 318, 274, true, 0xAC396A, 0xAC396A, true, 4, 0,
          { 27, 25, 26, 28, 29, 30, 31 } },
        { 7, 32, "Filter Trim Sketch", "FilterTrimSketch", 784, 34, 42, 302, false, 0xAC396A, 0xAC396A, true, 4, 0, {} },
        { 8, 33, "Calibration Meter", "CalibrationMeter", 466, 336, 360, 40, true, 0x40BFBF, 0x40BFBF, true, 4, 0, {} },
        { 9, -1, "Emphasis Trim Line", "EmphasisTrimLine", 830, 62, 360, 274, false, 0x5C68D6, 0x5C68D6, true, 4, 1, {} },
        { 10, -1, "Emphasis Filter", "EmphasisFilter", 830, 62, 318, 274, true, 0x5C68D6, 0x5C68D6, true, 4, 1,
          { 37, 35, 36, 38, 39, 40, 41 } },
        { 11, 42, "Emphasis Trim Sketch", "EmphasisTrimSketch", 1148, 34, 42, 302, false, 0x5C68D6, 0x5C68D6, true, 4, 1, {} },
        { 12, -1, "Tube Ripple Osc", "TubeRippleOsc", 1434, 34, 120, 66, false, 0xD22D72, 0xD22D72, true, 4, 2, {} },
        { 13, -1, "Tape Wow Osc", "TapeWowOsc", 1194, 134, 180, 242, true, 0xD22D72, 0xD22D72, true, 4, 2, {} },
    };

    std::map<int, QMXGuiElementInfo> elements;
    for (const auto& r : rows)
    {
        QMXGuiElementInfo e;
        e.id = r.id;
        // 0 counts as an index, so only a negative value leaves the field in its default state:
        // element 0 gets parameter 1, element 3 gets none.
        if (r.parameter >= 0)
            e.parameter = KYRChecked<int> (r.parameter);
        e.name = r.name;
        e.key = r.key;
        e.bounds = QMXRect4::fromInts (r.x, r.y, r.w, r.h);
        e.receivesMeterData = r.meterData;
        e.primaryColour = QMXColour3::fromArgb (r.primary);
        e.secondaryColour = QMXColour3::fromArgb (r.secondary);
        e.inAdvancedPane = r.advanced;
        e.panelGroup = r.panel;
        e.sectionParameters = r.sectionParameters;
        e.advancedPage = r.page;
        // emplace keeps the first entry of an id, so a second row with the same id would be
        // dropped silently.
        elements.emplace (r.id, std::move (e));
    }
    // These look up by id, not by row position; at throws if such a row is gone.
    elements.at (6).sectionKey = "section-LadderFilter";
    elements.at (10).sectionKey = "section-EmphasisFilter";
    elements.at (3).payload = generateTitleOutlines();
    return elements;
}
} // namespace

const std::map<int, QMXGuiElementInfo>& guiElements()
{
    // Initialised once even when several threads arrive together, and const afterwards, so
    // references into the map stay valid.
    static const std::map<int, QMXGuiElementInfo> table = buildGuiElements();
    return table;
}
