#pragma once
// QMXControlRecord: what a parameter control reads of its parameter's definition record, under the
// controls' own names, with the fields this product's records leave neutral. A control keeps a copy;
// painters point to the shared record of the table (or to a control's own copy in tests).

#include "definition/QMXParameterInfo.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <regex>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct QMXControlRecord
{
    struct ClickZone
    {
        float value = 0.0f;
        float from = 0.0f;
        float to = 0.0f;
    };

    std::int32_t index = 0;
    float defaultValue = 0.0f;
    float minimum = 0.0f;
    float maximum = 1.0f;
    std::uint8_t horizontalDrag = 1;
    std::string name;
    QMXColour3 lightColour;
    QMXColour3 darkColour;
    QMXRect4 bounds;
    QMXRect4 valueArea;
    QMXRect4 hoverArea;
    QMXRect4 frameArea;
    std::uint8_t useFrameArea = 0;
    std::vector<QMXRect4> clickHoles;
    float cornerRadius = 0.0f;
    std::array<std::int32_t, 2> rangePartner { -1, -1 };
    std::int32_t unitKind = QMXUnitKind::none;
    std::int32_t controlKind = QMXControlKind::slider;
    std::int32_t controlStyle = QMXControlStyle::plain;
    std::int32_t textAlignment = 1;
    std::vector<QMXParameterInfo::TextStyle> textStyles;
    std::int32_t momentary = 0;
    std::int32_t valueKind = QMXAutomationKind::continuous;
    std::int32_t displayMode = QMXDisplayMode::linear;
    std::int32_t sketchElement = -1;
    float tapFactor = 0.0f;
    std::int32_t thumbSize = 0;
    std::vector<QMXRect4> segments;
    std::vector<std::string> shortChoiceLabels;
    std::vector<std::string> choiceTooltips;
    std::vector<std::int32_t> gateLinks;
    std::int32_t gateMode = 0;
    std::vector<float> coarseValues;
    std::vector<ClickZone> clickZones;
    float numberOfValues = 0.0f;
    std::vector<float> choiceValues;
    std::vector<std::regex> choicePatterns;
    std::uint8_t inverted = 0;
    std::vector<bool> disabledValues;
    std::uint8_t menuDrawings = 0;
    std::uint64_t groupLink64 = 0;
    std::uint32_t groupLink32 = 0;
    std::int32_t instantFirstAnimator = 0;
    std::map<std::string, std::pair<float, float>> languageOffsets;

    // the controls' view of a definition record
    static QMXControlRecord fromInfo (const QMXParameterInfo& info);

    bool hasRangePartner() const noexcept { return rangePartner[0] != -1; }
    // RGB of the accent: darkColour for theme 1, else lightColour
    const QMXColour3& accent (int theme) const noexcept { return theme == 1 ? darkColour : lightColour; }
};

namespace QMXControlRecords
{
// the product's 62 records, built once; an index of 62 or more throws std::out_of_range
const QMXControlRecord& at (unsigned index);
std::span<const QMXControlRecord> all();
// shared, never-freed pointer to the product's record of an index (for painters)
std::shared_ptr<const QMXControlRecord> shared (unsigned index);
} // namespace QMXControlRecords
