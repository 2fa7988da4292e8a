#pragma once
// QMXParameterInfo: the compiled-in, read-only description of one host parameter (range, steps,
// texts, editor placement, links and dependencies), with its sub-records and the enumerations its
// integer fields carry. The product's 62 records are reached through `parameterInfos`.

#include "vector/KYRChecked.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Colour of three components in 0..1.
struct QMXColour3
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    // From a 0xAARRGGBB literal; the alpha byte is ignored.
    static constexpr QMXColour3 fromArgb (std::uint32_t argb) noexcept
    {
        return { static_cast<float> ((argb >> 16) & 0xFFu) / 255.0f,
                 static_cast<float> ((argb >> 8) & 0xFFu) / 255.0f,
                 static_cast<float> (argb & 0xFFu) / 255.0f };
    }

    bool operator== (const QMXColour3&) const = default;
};

// Rectangle in editor pixels at scale 1.
struct QMXRect4
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    static constexpr QMXRect4 fromInts (int x, int y, int w, int h) noexcept
    {
        return { static_cast<float> (x), static_cast<float> (y), static_cast<float> (w), static_cast<float> (h) };
    }

    static constexpr QMXRect4 fromFloats (float x, float y, float w, float h) noexcept { return { x, y, w, h }; }

    bool operator== (const QMXRect4&) const = default;
};

// A step as numerator / denominator (1/10 is a step of 0.1).
struct QMXStepRatio
{
    std::int32_t numerator = 1;
    std::int32_t denominator = 1;

    constexpr float value() const noexcept { return static_cast<float> (numerator) / static_cast<float> (denominator); }

    bool operator== (const QMXStepRatio&) const = default;
};

// A value shown as a word: a plain value within 0.01 of `value` reads as `text`, without unit.
struct QMXNamedValue
{
    float value = 0.0f;
    const char* text = nullptr;
};

// A scale mark of a slider: its plain value and the 16-pixel span, along the drag axis and measured
// from the origin of the control's bounds, in which its label is drawn.
struct QMXTickLabel
{
    float value = 0.0f;
    float spanStart = 0.0f;
    float spanEnd = 0.0f;

    bool operator== (const QMXTickLabel&) const = default;
};

// A value forced on a parameter by the host's channel configuration.
struct QMXConfigurationOverride
{
    std::int32_t action = 0; // QMXOverrideAction
    float value = 0.0f;
    bool valid = false;

    // Set the parameter to v.
    static constexpr QMXConfigurationOverride setValue (float v) noexcept { return { 0, v, true }; }
};

// Channel-layout ids (input, output); -1 stands for any layout.
using QMXLayoutPair = std::pair<std::int32_t, std::int32_t>;

// Optional setting of indexed controls; all zero means unset.
struct QMXChoiceOption
{
    std::int32_t first = 0;
    std::int32_t second = 0;
    float amount = 0.0f;
};

// A fixed-size record that no parameter of this product fills.
using QMXReservedRecord = std::array<float, 4>;

// Index into the font family table the GUI framework builds at load.
enum QMXFontId : std::int32_t
{
    QMXTextRegular = 0,
    QMXTextItalic = 1,
    QMXTextBold = 2,
    QMXSymbols = 3,
    QMXNumbers = 4,
    QMXNumbersNarrow = 5,
    QMXPluginSymbols = 6,
    QMXTextBoldNarrow = 7,
    QMXTextBoldNumbers = 8,
    QMXTextNarrowest = 9,
    QMXTextTableNumbers = 10,
    QMXSwissNumbers = 11,
    QMXCustomEmbed = 12,
    QMXTextVariable = 13
};

// The integer codes the record's fields carry. Unscoped enumerations inside a namespace so that
// they compare with the plain int fields directly (`info.unitKind == QMXUnitKind::decibels`).
namespace QMXUnitKind
{
enum : std::int32_t { none = 0, percent = 1, onOff = 2, degrees = 3, decibels = 4, hertz = 5, time = 8, factor = 9, fourthDragMode = 10 };
}

namespace QMXControlKind
{
// 0 is a slider, or a range control when rangeRole >= 0; 1, 2, 3 and 13 are indexed controls.
enum : std::int32_t { slider = 0, twoStateSwitch = 1, choiceRow = 2, indexedList = 3, number = 6, pageSelector = 7, toggle = 8, blank = 11, sketch = 12, longChoiceList = 13 };
}

namespace QMXControlStyle
{
enum : std::int32_t { plain = 0, modeList = 1, switchStyle = 4, masterSwitch = 5, areaToggle = 7, numberStyle = 9, amount = 10, ownGeometry = 11 };
}

namespace QMXAutomationKind
{
enum : std::int32_t { continuous = 0, discrete = 1, notAutomatable = 2 };
}

namespace QMXDisplayMode
{
enum : std::int32_t { linear = 0, logFrequency = 1, skewed = 6, octaveFactor = 7 };
}

namespace QMXPanelGroup
{
enum : std::int32_t { mainPanel = 0, sideColumn = 1, settingsRow = 2, pageSelector = 3, advancedPane = 4 };
}

namespace QMXAdvancedPage
{
enum : std::int32_t { mainView = -1, filterCal = 0, emphasis = 1, wowRipple = 2 };
}

namespace QMXOverrideAction
{
// Any other action returns the parameter to its default.
enum : std::int32_t { setValue = 0, setValueHeldByConfiguration = 2 };
}

namespace QMXLinkKind
{
enum : std::int32_t { none = 0, leader = 1, linkSwitch = 2, dspLinked = 3 };
}

namespace QMXVersionHint
{
enum : std::int32_t { original = 0x30601, added = 0x30C00 };
}

struct QMXParameterInfo
{
    // Value-text style of a control: font, size in points, font-variation coordinates by axis tag.
    struct TextStyle
    {
        std::int32_t fontId = QMXTextRegular;
        float size = 0.0f;
        std::map<std::string, int> variations;
    };

    std::int32_t index = 0;
    std::int32_t focusPosition = 0;
    float defaultValue = 0.0f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool horizontal = true;
    QMXStepRatio standardStep;
    QMXStepRatio fineStep;
    QMXStepRatio coarseStep;
    const char* name = "";
    const char* key = "";
    std::vector<int> reservedList;
    std::vector<int> dspLinkedParameters;
    QMXColour3 primaryColour;
    QMXColour3 secondaryColour;
    QMXRect4 bounds;
    QMXRect4 activeArea;
    QMXRect4 outline;
    KYRChecked<QMXRect4> extraArea;
    std::vector<QMXRect4> hitAreas;
    float cornerRadius = 0.0f;
    std::vector<const char*> shortIds;
    std::int32_t rangeRole = -1;
    std::int32_t rangeOption = -1;
    float rangeDivisor = -1.0f;
    std::int32_t unitKind = QMXUnitKind::none;
    std::int32_t controlKind = QMXControlKind::slider;
    std::int32_t controlStyle = QMXControlStyle::plain;
    std::int32_t numberOption = 0;
    std::vector<TextStyle> textStyles;
    std::int32_t reservedKind = 0;
    std::int32_t automationKind = QMXAutomationKind::continuous;
    std::int32_t displayMode = QMXDisplayMode::linear;
    std::int32_t panelGroup = QMXPanelGroup::mainPanel;
    std::int32_t sketchElement = -1;
    float interactionOption = 0.0f;
    bool finerBelowTen = false;
    std::int32_t controlSize = 0;
    std::vector<QMXRect4> choiceAreas;
    std::vector<const char*> choiceLabels;
    std::map<std::string, std::vector<std::string>> localisedChoiceLabels;
    std::vector<const char*> choiceDescriptions;
    const char* unitText = nullptr;
    const char* printfFormat = "%1.0f";
    std::vector<QMXNamedValue> namedValues;
    std::vector<std::vector<int>> shownByValue;
    std::vector<std::vector<int>> hiddenByValue;
    std::map<float, std::vector<int>> inactiveParameters;
    std::vector<int> inactiveParametersAll;
    std::int32_t sectionSwitch = 0;
    std::map<float, std::vector<int>> inactiveElements;
    std::vector<int> inactiveElementsAll;
    std::map<int, std::vector<int>> switchLinks;
    KYRChecked<unsigned> linkSwitch;
    std::vector<int> linkFollowers;
    KYRChecked<std::int32_t> followedLeader;
    std::int32_t followSwitch = -1;
    std::int32_t metaKind = 0;
    std::map<QMXLayoutPair, QMXConfigurationOverride> configurationOverrides;
    std::map<float, std::vector<QMXLayoutPair>> valueConfigurations;
    std::vector<float> frequencyMarks;
    std::vector<QMXTickLabel> tickLabels;
    float numberOfSteps = 0.0f;
    std::vector<const char*> textEntryList;
    std::vector<std::string> textEntryPatterns; // a regular expression each
    bool textEntryFlag = false;
    std::vector<QMXReservedRecord> reservedRecords;
    std::vector<bool> disabledValues;
    std::int32_t advancedPage = QMXAdvancedPage::mainView;
    std::int32_t versionHint = QMXVersionHint::original;
    bool choiceFlag = false;
    QMXChoiceOption choiceOption;
    bool reservedFlag = false;
    std::map<int, int> reservedMap2;

    // How the processor wires this parameter's links (QMXLinkKind).
    std::int32_t linkKind() const noexcept
    {
        if (linkSwitch.isValid())
            return QMXLinkKind::leader;
        if (! switchLinks.empty())
            return QMXLinkKind::linkSwitch;
        if (! dspLinkedParameters.empty())
            return QMXLinkKind::dspLinked;
        return QMXLinkKind::none;
    }
};
