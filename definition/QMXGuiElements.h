#pragma once
// QMXGuiElementInfo and guiElements: the product's 14 GUI elements (meters and displays) by id, with
// their placement and colours. The ids are also the meter ids of the meter transport.

#include "definition/QMXParameterInfo.h"
#include "vector/KYRChecked.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct QMXGuiElementInfo
{
    std::int32_t id = 0;
    // The parameter whose control lies over the element with the same bounds; invalid when none.
    KYRChecked<int> parameter;
    const char* name = "";
    const char* key = "";
    // "section-" + key for the two filter displays, else "".
    const char* sectionKey = "";
    QMXRect4 bounds;
    bool receivesMeterData = false;
    QMXColour3 primaryColour;
    QMXColour3 secondaryColour;
    bool inAdvancedPane = false;
    std::int32_t panelGroup = 0;
    // Only the title display (3) has data: the outline drawings of its three amount controls (JSON).
    std::string payload;
    // For the two filter displays: the parameters they edit.
    std::vector<int> sectionParameters;
    std::int32_t advancedPage = -1;
    std::map<std::string, std::vector<std::string>> localisedTexts;
};

// Element ids 0..13, built on first use; read with kyr::checkedAt, which throws for a missing id.
const std::map<int, QMXGuiElementInfo>& guiElements();
