// GCC 12 reports a false "may be used uninitialized" inside libstdc++'s regex compiler when building
// with the sanitizers; it concerns the library's own moved-from states, not this file.
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "gui/controls/QMXControlRecord.h"

#include "definition/QMXParameterTable.h"

#include "vector/KYRCheckedAccess.h"

// Fields that are not assigned here, such as textAlignment, momentary, choiceValues and inverted,
// keep the defaults of the header.
QMXControlRecord QMXControlRecord::fromInfo (const QMXParameterInfo& info)
{
    QMXControlRecord r;
    r.index = info.index;
    r.defaultValue = info.defaultValue;
    r.minimum = info.minValue;
    r.maximum = info.maxValue;
    r.horizontalDrag = info.horizontal ? 1 : 0;
    // A std::string must not be built from a null pointer, so a missing name becomes empty.
    // Missing labels and tooltips below are stored as empty strings too, not skipped, which keeps
    // their positions aligned with the choice indices.
    r.name = info.name != nullptr ? info.name : "";
    r.lightColour = info.primaryColour;
    r.darkColour = info.secondaryColour;
    r.bounds = info.bounds;
    r.valueArea = info.activeArea;
    r.hoverArea = info.outline;
    // The flag records that an area exists; without it the lock frame is measured from bounds.
    if (info.extraArea.isValid())
    {
        r.frameArea = info.extraArea.get();
        r.useFrameArea = 1;
    }
    r.clickHoles = info.hitAreas;
    r.cornerRadius = info.cornerRadius;
    r.rangePartner = { info.rangeRole, info.rangeOption };
    r.unitKind = info.unitKind;
    r.controlKind = info.controlKind;
    r.controlStyle = info.controlStyle;
    r.textStyles = info.textStyles;
    r.valueKind = info.automationKind;
    r.displayMode = info.displayMode;
    r.sketchElement = info.sketchElement;
    r.tapFactor = info.interactionOption;
    r.thumbSize = info.controlSize;
    r.segments = info.choiceAreas;
    for (const char* label : info.choiceLabels)
        r.shortChoiceLabels.emplace_back (label != nullptr ? label : "");
    for (const char* tip : info.choiceDescriptions)
        r.choiceTooltips.emplace_back (tip != nullptr ? tip : "");
    r.coarseValues = info.frequencyMarks;
    for (const auto& mark : info.tickLabels)
        r.clickZones.push_back ({ mark.value, mark.spanStart, mark.spanEnd });
    r.numberOfValues = info.numberOfSteps;
    // The patterns are compiled once here, as building a regex is costly. A malformed one throws
    // std::regex_error out of the first access to the table.
    for (const auto& pattern : info.textEntryPatterns)
        r.choicePatterns.emplace_back (pattern, std::regex::ECMAScript);
    r.disabledValues = info.disabledValues;
    r.menuDrawings = info.choiceFlag ? 1 : 0;
    return r;
}

namespace
{
using Table = std::array<std::shared_ptr<const QMXControlRecord>, kNumParameters>;

const Table& table()
{
    // Built on first use; the language makes concurrent first callers wait until all the records
    // are complete.
    static const Table records = [] {
        Table t;
        for (int i = 0; i < kNumParameters; ++i)
            t[static_cast<std::size_t> (i)] = std::make_shared<const QMXControlRecord> (QMXControlRecord::fromInfo (parameterInfos[i]));
        return t;
    }();
    return records;
}

// A span needs records that lie next to each other, while table() holds separately allocated ones,
// so this is a second copy. Its elements equal those of at() and shared() but have other
// addresses, so do not compare records by pointer across the two.
const std::vector<QMXControlRecord>& plainTable()
{
    static const std::vector<QMXControlRecord> records = [] {
        std::vector<QMXControlRecord> v;
        for (const auto& r : table())
            v.push_back (*r);
        return v;
    }();
    return records;
}
} // namespace

const QMXControlRecord& QMXControlRecords::at (unsigned index)
{
    return *kyr::checkedAt (table(), index);
}

std::span<const QMXControlRecord> QMXControlRecords::all()
{
    return plainTable();
}

std::shared_ptr<const QMXControlRecord> QMXControlRecords::shared (unsigned index)
{
    // The table keeps its own reference, so a record outlives the painters that release theirs.
    return kyr::checkedAt (table(), index);
}
