/*
 * Checks the table of parameter records in two ways: rules applied across the records, such as
 * limits, list sizes, drawing areas and cross references, and literal values stated for chosen
 * rows. Records refer to one another by index in their link and dependency lists, so several
 * checks read one record and look up its partner through parameterInfos. Comparing a complete list
 * of matching indexes fails both when an expected record loses a property and when another gains
 * it. Adding a record therefore means changing the literal 61 and 62 here and possibly those
 * lists.
 */
#include "definition/QMXParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
// Turns the outcome of a subscript into text, so that a missing exception and a wrong message both
// fail as an ordinary string comparison. An exception of another type isn't caught and fails the
// calling test. The parameter is a signed long long so that -1 reaches the subscript as a negative
// number.
std::string outOfRangeText (long long index)
{
    try
    {
        (void) parameterInfos[index];
    }
    catch (const std::out_of_range& e)
    {
        return e.what();
    }
    return "no exception";
}

// Works on its own copy, so a list taken from the table keeps its order. Used where membership
// matters and order doesn't.
std::vector<int> sorted (std::vector<int> v)
{
    std::sort (v.begin(), v.end());
    return v;
}

// Returns indexes in table order, which is ascending because each record's index equals its
// position; expected lists must be written in ascending order too. The parameter is a plain
// function pointer, so a lambda passed here can't capture anything.
std::vector<int> indexesWhere (bool (*predicate) (const QMXParameterInfo&))
{
    std::vector<int> result;
    for (const auto& info : parameterInfos)
        if (predicate (info))
            result.push_back (info.index);
    return result;
}

// Both ends are included: 25 to 31 gives seven numbers. If first is greater than last the result
// is empty.
std::vector<int> inclusiveRange (int first, int last)
{
    std::vector<int> result;
    for (int i = first; i <= last; ++i)
        result.push_back (i);
    return result;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Access

TEST (ParameterTable, IndexOutsideTheTableThrows)
{
    EXPECT_EQ (parameterInfos.size(), 62u);
    // Signed and unsigned subscripts both have to compile without ambiguity and reach the same
    // record.
    EXPECT_EQ (parameterInfos[61].index, 61);
    EXPECT_EQ (parameterInfos[61u].index, 61);
    // 62 is the first index past the end. The message is compared in full, so its wording is part
    // of the contract.
    for (const long long bad : { 62LL, 63LL, -1LL, 1000LL })
        EXPECT_EQ (outOfRangeText (bad), "invalid array<T, N> subscript") << bad;
}

// ---------------------------------------------------------------------------------------------
// Invariants every record keeps

TEST (ParameterTable, EveryRecordIsConsistentWithItself)
{
    int position = 0;
    for (const auto& info : parameterInfos)
    {
        SCOPED_TRACE (std::to_string (position) + " " + info.name);
        // The increment comes after the trace text has been built, so a failure names the current
        // row and not the next one.
        EXPECT_EQ (info.index, position++);

        EXPECT_LT (info.minValue, info.maxValue);
        EXPECT_GE (info.defaultValue, info.minValue);
        EXPECT_LE (info.defaultValue, info.maxValue);

        // The step count includes both ends: -24 to 24 in steps of 1/10 is 480 intervals and 481
        // values. The division is done in double, and the comparison has a tolerance, because a
        // limit such as 0.1f isn't exactly a tenth; the stored count itself must still be whole.
        const double fine = static_cast<double> (info.fineStep.numerator) / info.fineStep.denominator;
        const double steps = (static_cast<double> (info.maxValue) - info.minValue) / fine + 1.0;
        EXPECT_NEAR (info.numberOfSteps, steps, 1e-3);
        EXPECT_EQ (info.numberOfSteps, std::round (info.numberOfSteps));

        ASSERT_EQ (info.textStyles.size(), 1u);
        EXPECT_EQ (info.textStyles[0].variations, (std::map<std::string, int> { { "", 0 } }));
        ASSERT_FALSE (info.shortIds.empty());
        // strchr gives null when the character is absent. Names may hold spaces but keys may not,
        // as with Output Gain and OutputGain.
        EXPECT_EQ (std::strchr (info.key, ' '), nullptr);

        // A choice list names every integer value of the range; discrete parameters are exactly
        // the automatable ones with a choice list.
        const bool hasChoices = ! info.choiceLabels.empty();
        if (hasChoices)
        {
            // Both limits count, so a range of 0 to 3 needs four labels. Code that subtracts the
            // minimum from a value can then index the labels directly.
            EXPECT_EQ (info.choiceLabels.size(), static_cast<std::size_t> (info.maxValue - info.minValue + 1));
            // Descriptions may be fewer than labels, as in the mode lists, so an index valid for a
            // label isn't automatically valid for a description.
            EXPECT_LE (info.choiceDescriptions.size(), info.choiceLabels.size());
            EXPECT_EQ (info.choiceAreas.size(), info.choiceLabels.size());
            // The list is either left out or complete, so a reader has to test for empty before
            // indexing it by value.
            EXPECT_TRUE (info.disabledValues.empty() || info.disabledValues.size() == info.choiceLabels.size());
            EXPECT_NE (info.automationKind, QMXAutomationKind::continuous);
        }
        else
        {
            EXPECT_TRUE (info.choiceAreas.empty());
            EXPECT_TRUE (info.disabledValues.empty());
            EXPECT_EQ (info.automationKind, QMXAutomationKind::continuous);
        }

        // Drawing areas stay inside the control; choice areas inside the canvas placement.
        for (const QMXRect4& r : { info.activeArea, info.outline })
        {
            EXPECT_GE (r.x, 0.0f);
            EXPECT_GE (r.y, 0.0f);
            EXPECT_LE (r.x + r.width, info.bounds.width);
            EXPECT_LE (r.y + r.height, info.bounds.height);
            // An empty rectangle would pass the four containment checks above, so its size is
            // tested separately.
            EXPECT_GT (r.width, 0.0f);
            EXPECT_GT (r.height, 0.0f);
        }
        for (const auto& area : info.choiceAreas)
        {
            // Choice areas include the control's own position, whereas the areas checked above
            // start from the control's corner. Index 0 shows both: its active area starts at 3, 3
            // and its choice area at 412, 246.
            EXPECT_GE (area.x, info.bounds.x);
            EXPECT_GE (area.y, info.bounds.y);
            EXPECT_LE (area.x + area.width, info.bounds.x + info.bounds.width);
            EXPECT_LE (area.y + area.height, info.bounds.y + info.bounds.height);
        }

        // The dependency update lists are the members of the single map entry.
        EXPECT_LE (info.inactiveParameters.size(), 1u);
        if (! info.inactiveParameters.empty())
        {
            // Taking the first entry is valid only because the map was found not to be empty. The
            // separate list must match it in order as well as in content.
            const auto& members = info.inactiveParameters.begin()->second;
            EXPECT_EQ (members, info.inactiveParametersAll);
            for (const int p : members)
            {
                // A record that listed itself could make itself inactive at the very value that
                // triggers the entry. The next line keeps each member usable as a table index.
                EXPECT_NE (p, info.index);
                EXPECT_TRUE (p >= 0 && p < 62) << p;
            }
        }
        else
        {
            EXPECT_TRUE (info.inactiveParametersAll.empty());
        }
        if (! info.inactiveElements.empty())
            EXPECT_EQ (info.inactiveElements.begin()->second, info.inactiveElementsAll);
        else
            EXPECT_TRUE (info.inactiveElementsAll.empty());
    }
}

TEST (ParameterTable, FocusPositionsArePermutationOfAllIndexes)
{
    std::vector<int> positions;
    for (const auto& info : parameterInfos)
        positions.push_back (info.focusPosition);
    // Equality with 0 to 61 after sorting rules out duplicates and gaps together: with 62
    // positions, using one twice would leave another one out.
    EXPECT_EQ (sorted (positions), inclusiveRange (0, 61));
}

TEST (ParameterTable, SliderActiveAreaSpansItsLowestToHighestScaleMark)
{
    int sliders = 0;
    for (const auto& info : parameterInfos)
    {
        if (info.controlKind != QMXControlKind::slider)
            continue;
        ++sliders;
        SCOPED_TRACE (info.name);
        // With no marks, minmax_element would return end iterators, and reading through them below
        // would be undefined.
        ASSERT_FALSE (info.tickLabels.empty());
        for (const auto& mark : info.tickLabels)
        {
            EXPECT_FLOAT_EQ (mark.spanEnd - mark.spanStart, 16.0f);
            EXPECT_GE (mark.value, info.minValue);
            EXPECT_LE (mark.value, info.maxValue);
        }

        // The extremes are found by value, not by place in the list or on screen. The highest
        // value may have the smaller coordinate, which is why the start is the lesser of the two
        // centres and the length an absolute difference.
        const auto [low, high] = std::minmax_element (info.tickLabels.begin(), info.tickLabels.end(),
                                                      [] (const auto& a, const auto& b) { return a.value < b.value; });
        // Marks are measured from their centres: spans of 10 to 26 and 235 to 251 have centres 18
        // and 243, so the active area must start at 18 and be 225 long.
        const float lowCentre = (low->spanStart + low->spanEnd) * 0.5f;
        const float highCentre = (high->spanStart + high->spanEnd) * 0.5f;
        const float start = std::min (lowCentre, highCentre);
        const float length = std::abs (highCentre - lowCentre);
        const auto& a = info.activeArea;
        if (info.horizontal)
        {
            // Only the direction of travel is bound to the marks; across it, the active area fills
            // the control.
            EXPECT_FLOAT_EQ (a.x, start);
            EXPECT_FLOAT_EQ (a.width, length);
            EXPECT_FLOAT_EQ (a.height, info.bounds.height);
        }
        else
        {
            EXPECT_FLOAT_EQ (a.y, start);
            EXPECT_FLOAT_EQ (a.height, length);
            EXPECT_FLOAT_EQ (a.width, info.bounds.width);
        }
    }
    // Without this count, a table in which no record was a slider would pass with nothing checked.
    EXPECT_GT (sliders, 0);
}

TEST (ParameterTable, LinksAreWiredBothWays)
{
    for (const auto& info : parameterInfos)
    {
        SCOPED_TRACE (info.name);
        // Starts from the switch. Record 46 maps leader 47 to follower 49, so 47 must name 46 as
        // its switch and list 49, and 49 must name 47 as its leader and 46 as its switch. Changing
        // one link means changing all three records.
        for (const auto& [leader, followers] : info.switchLinks)
        {
            const auto& leaderInfo = parameterInfos[leader];
            // The validity check has to come before get(), and it stops the test so that an unset
            // link isn't read.
            ASSERT_TRUE (leaderInfo.linkSwitch.isValid());
            EXPECT_EQ (leaderInfo.linkSwitch.get(), static_cast<unsigned> (info.index));
            EXPECT_EQ (leaderInfo.linkFollowers, followers);
            for (const int follower : followers)
            {
                ASSERT_TRUE (parameterInfos[follower].followedLeader.isValid());
                EXPECT_EQ (parameterInfos[follower].followedLeader.get(), leader);
                EXPECT_EQ (parameterInfos[follower].followSwitch, info.index);
            }
        }
        // Starts from the follower, to catch one that names a switch which doesn't list it; the
        // loop above can't see that case. If the switch has no entry for the leader, at() throws
        // and the test fails.
        if (info.followedLeader.isValid())
        {
            const auto& switchInfo = parameterInfos[info.followSwitch];
            const auto& followers = switchInfo.switchLinks.at (info.followedLeader.get());
            EXPECT_NE (std::find (followers.begin(), followers.end(), info.index), followers.end());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Stated rows and facts

TEST (ParameterTable, ColourLiteralIgnoresAlphaAndScalesBytes)
{
    // 0xD2, 0x2D and 0x72 are 210, 45 and 114, with red in the highest of the three bytes. The two
    // literals below differ only in their top byte, so equal results show that it has no effect.
    const QMXColour3 expected { 210.0f / 255.0f, 45.0f / 255.0f, 114.0f / 255.0f };
    EXPECT_EQ (QMXColour3::fromArgb (0xFFD22D72u), expected);
    EXPECT_EQ (QMXColour3::fromArgb (0x00D22D72u), expected);
    EXPECT_EQ (parameterInfos[2].primaryColour, expected);
    EXPECT_EQ (parameterInfos[0].primaryColour, (QMXColour3 { 1.0f, 1.0f, 1.0f }));
    EXPECT_EQ (parameterInfos[26].primaryColour, QMXColour3::fromArgb (0xFF7A1F45u));
}

TEST (ParameterTable, StatedValueRows)
{
    struct Row
    {
        int index;
        const char* name;
        const char* key;
        float minValue, maxValue, defaultValue;
        float steps;
        QMXStepRatio fine, standard, coarse;
        int displayMode;
    };
    // These are the base steps stored in the record. The step used for snapping can differ with
    // the value: index 25 has a fine step of 1 here but moves by 10 from 1000 on.
    const Row rows[] = {
        { 1, "Drive", "Drive", -100, 100, 0, 201, { 1, 1 }, { 1, 1 }, { 10, 1 }, QMXDisplayMode::linear },
        { 11, "Output Gain", "OutputGain", -24, 24, 0, 481, { 1, 10 }, { 1, 2 }, { 3, 1 }, QMXDisplayMode::linear },
        { 25, "Filter Freq Low", "FilterFreqLow", 20, 20000, 125, 19981, { 1, 1 }, { 1, 1 }, { 1, 1 }, QMXDisplayMode::logFrequency },
        { 33, "Calibration Trim", "CalibrationTrim", -18, 18, -6, 361, { 1, 10 }, { 1, 2 }, { 3, 2 }, QMXDisplayMode::linear },
        { 45, "Tape Wow Amount", "TapeWowAmount", 0, 100, 0, 101, { 1, 1 }, { 1, 1 }, { 10, 1 }, QMXDisplayMode::skewed },
        { 49, "Tape Wow Speed Adjustment", "TapeWowSpeedAdjustment", 0.1f, 10, 1, 991, { 1, 100 }, { 1, 100 }, { 1, 10 }, QMXDisplayMode::octaveFactor },
    };
    for (const auto& row : rows)
    {
        const auto& info = parameterInfos[row.index];
        SCOPED_TRACE (row.name);
        EXPECT_STREQ (info.name, row.name);
        EXPECT_STREQ (info.key, row.key);
        EXPECT_EQ (info.minValue, row.minValue);
        EXPECT_EQ (info.maxValue, row.maxValue);
        EXPECT_EQ (info.defaultValue, row.defaultValue);
        EXPECT_EQ (info.numberOfSteps, row.steps);
        EXPECT_EQ (info.fineStep, row.fine);
        EXPECT_EQ (info.standardStep, row.standard);
        EXPECT_EQ (info.coarseStep, row.coarse);
        EXPECT_EQ (info.displayMode, row.displayMode);
    }
}

TEST (ParameterTable, OnlyFilterScaleEmphasisScaleAndAdvPageAreNotAutomatable)
{
    // A record that isn't continuous must have a choice list by the consistency test, so these
    // three need one as well.
    EXPECT_EQ (indexesWhere ([] (const QMXParameterInfo& i) { return i.automationKind == QMXAutomationKind::notAutomatable; }),
               (std::vector<int> { 31, 41, 43 }));
}

TEST (ParameterTable, FinerBelowTenAndChoiceFlagSets)
{
    // The range table holds the same flag and is compared with the records elsewhere, so changing
    // this set means changing both tables.
    EXPECT_EQ (indexesWhere ([] (const QMXParameterInfo& i) { return i.finerBelowTen; }), (std::vector<int> { 15, 45, 53, 57 }));
    EXPECT_EQ (indexesWhere ([] (const QMXParameterInfo& i) { return i.choiceFlag; }),
               (std::vector<int> { 3, 6, 8, 12, 14, 16, 17, 18, 19, 20, 21, 23, 44, 58, 59, 60, 61 }));
    EXPECT_EQ (indexesWhere ([] (const QMXParameterInfo& i) { return i.sectionSwitch == 1; }),
               (std::vector<int> { 16, 17, 18, 19, 20, 21 }));
    EXPECT_EQ (indexesWhere ([] (const QMXParameterInfo& i) { return i.versionHint == 199680; }), (std::vector<int> { 60, 61 }));
    EXPECT_EQ (parameterInfos[59].versionHint, 198145);
    EXPECT_EQ (indexesWhere ([] (const QMXParameterInfo& i) { return i.numberOption == 2; }), (std::vector<int> { 60, 61 }));
}

TEST (ParameterTable, ModeListsHaveThirtyTwoLabelsWithReservedOnesDisabled)
{
    struct Row
    {
        int index;
        // Also the number of usable modes, because values count from 0: a first reserved value of
        // 9 leaves 0 to 8 in use.
        std::size_t firstReserved;
        const char* lastLabel;
        const char* lastDescription;
    };
    // The last label follows from the split: 32 - 9 = 23 reserved entries at index 3 and 32 - 10 =
    // 22 at index 8. Putting a reserved value to use shifts the numbering of those after it.
    for (const Row& row : { Row { 3, 9, "Reserved 23", "Tube Mode: 12AX7 Preamp" }, Row { 8, 10, "Reserved 22", "Tape Mode: 7.5 IPS" } })
    {
        const auto& info = parameterInfos[row.index];
        SCOPED_TRACE (info.name);
        // The sizes are asserted before the fixed subscripts below, since a shorter list would be
        // read past its end.
        ASSERT_EQ (info.choiceLabels.size(), 32u);
        ASSERT_EQ (info.disabledValues.size(), 32u);
        EXPECT_STREQ (info.choiceLabels[row.firstReserved], "Reserved 1");
        EXPECT_STREQ (info.choiceLabels[31], row.lastLabel);
        // Descriptions stop where the reserved values begin, so a reserved value has a label but
        // no description.
        ASSERT_EQ (info.choiceDescriptions.size(), row.firstReserved);
        EXPECT_STREQ (info.choiceDescriptions.back(), row.lastDescription);
        for (std::size_t value = 0; value < 32; ++value)
            EXPECT_EQ (info.disabledValues[value], value >= row.firstReserved) << value;
        EXPECT_EQ (info.controlStyle, QMXControlStyle::modeList);
    }
    EXPECT_STREQ (parameterInfos[8].choiceDescriptions[7], "Tape Mode: 15 IPS");
}

TEST (ParameterTable, ChoiceTextsFromNameAndLabel)
{
    struct Row
    {
        int index;
        std::size_t value;
        const char* label;
        const char* description;
    };
    // A description is the parameter's name, a colon and the choice. The choice may be spelled out
    // there: value 1 of index 22 is labelled GR but described as Gain Reduction.
    const Row rows[] = {
        { 0, 1, "On", "Master On/Off: On" },
        { 14, 3, "SAT", "Opto Position: SAT" },
        { 17, 0, "Off", "Tape On/Off: Off" },
        { 22, 1, "GR", "VU Meter Mode: Gain Reduction" },
        { 41, 2, "+-7.5 dB", "Emphasis Scale: +-7.5 dB" },
        { 56, 1, "On", "Tape Wow Wet/Dry Enabled: On" },
        { 58, 0, "60 Hz", "Tube Ripple Frequency: 60 Hz" },
    };
    for (const auto& row : rows)
    {
        const auto& info = parameterInfos[row.index];
        SCOPED_TRACE (info.name);
        // at() throws when the value is past the list, so a list that is too short fails the test
        // instead of being read out of bounds.
        EXPECT_STREQ (info.choiceLabels.at (row.value), row.label);
        EXPECT_STREQ (info.choiceDescriptions.at (row.value), row.description);
    }
    // Having no disabled value takes two forms in the table: an empty list here and a full list of
    // false at index 14. Code reading the flags has to accept both.
    EXPECT_TRUE (parameterInfos[17].disabledValues.empty());
    EXPECT_EQ (parameterInfos[14].disabledValues, std::vector<bool> (4, false));

    EXPECT_EQ (parameterInfos[22].localisedChoiceLabels,
               (std::map<std::string, std::vector<std::string>> { { "en", { "DRIVE", "GR", "OUT" } } }));
    EXPECT_EQ (indexesWhere ([] (const QMXParameterInfo& i) { return ! i.localisedChoiceLabels.empty(); }), (std::vector<int> { 22 }));
}

TEST (ParameterTable, ShortIdsAndUnits)
{
    // Indexes 25 and 28 share their second short id, so that one can't identify a parameter by
    // itself.
    EXPECT_STREQ (parameterInfos[25].shortIds.at (1), "frl");
    EXPECT_STREQ (parameterInfos[28].shortIds.at (1), "frl");
    EXPECT_STREQ (parameterInfos[28].shortIds.at (0), "ffh");
    EXPECT_EQ (parameterInfos[2].shortIds.size(), 1u);

    for (const int index : { 60, 61 })
    {
        EXPECT_EQ (parameterInfos[index].unitKind, QMXUnitKind::decibels);
        // The unit text is a null pointer although the unit kind is set, so code that shows the
        // text must test the pointer first.
        EXPECT_EQ (parameterInfos[index].unitText, nullptr);
    }
    EXPECT_STREQ (parameterInfos[51].unitText, "°");
    EXPECT_STREQ (parameterInfos[47].printfFormat, "%0.2f");
}

TEST (ParameterTable, DependencyKeysCompareExactly)
{
    const auto& tubeAmount = parameterInfos[2].inactiveParameters;
    // The key is a value of the parameter itself: at an amount of exactly 0 the listed parameters
    // are inactive, while 0.01 finds no entry. The assertion keeps the next line from reading
    // through an end iterator.
    ASSERT_NE (tubeAmount.find (0.0f), tubeAmount.end());
    EXPECT_EQ (tubeAmount.find (0.0f)->second, (std::vector<int> { 16, 6, 3, 4, 5, 57, 58, 59 }));
    EXPECT_EQ (tubeAmount.find (0.01f), tubeAmount.end());

    const auto& master = parameterInfos[0];
    ASSERT_NE (master.inactiveParameters.find (0.0f), master.inactiveParameters.end());
    // The master covers each index but its own. The list is sorted first because only its members
    // matter here, unlike the list above, which is compared in its stored order.
    EXPECT_EQ (sorted (master.inactiveParameters.at (0.0f)), inclusiveRange (1, 61));
    EXPECT_EQ (master.inactiveParameters.find (1.0f), master.inactiveParameters.end());
    EXPECT_EQ (master.inactiveElementsAll, (std::vector<int> { 6, 10, 12, 13 }));

    // The link switch at its default shows both followers inactive.
    const auto& link = parameterInfos[46];
    EXPECT_EQ (link.defaultValue, 1.0f);
    EXPECT_EQ (link.inactiveParameters.at (link.defaultValue), (std::vector<int> { 49, 50 }));

    // Two records make index 19 inactive at 0, so one of them leaving 0 doesn't by itself show
    // that 19 is free of the other.
    for (const int trim : { 24, 32 })
        EXPECT_EQ (parameterInfos[trim].inactiveParameters.at (0.0f), (std::vector<int> { 19 }));
    EXPECT_EQ (parameterInfos[21].inactiveElementsAll, (std::vector<int> { 12, 13 }));
    EXPECT_TRUE (parameterInfos[1].inactiveParameters.empty());
}

TEST (ParameterTable, TapeSpeedLinksAndMonoOverride)
{
    EXPECT_EQ (parameterInfos[46].switchLinks, (std::map<int, std::vector<int>> { { 47, { 49 } }, { 48, { 50 } } }));
    EXPECT_EQ (parameterInfos[46].linkKind(), QMXLinkKind::linkSwitch);
    EXPECT_EQ (parameterInfos[47].linkKind(), QMXLinkKind::leader);
    EXPECT_EQ (parameterInfos[49].metaKind, 0);

    // The switch, its two leaders and their two followers. The loop then requires the kind none
    // from the remaining records, so a new link must be added to this list.
    const std::vector<int> linked { 46, 47, 48, 49, 50 };
    for (const auto& info : parameterInfos)
    {
        if (std::find (linked.begin(), linked.end(), info.index) == linked.end())
        {
            EXPECT_EQ (info.linkKind(), QMXLinkKind::none) << info.name;
        }
    }

    const auto& overrides = parameterInfos[51].configurationOverrides;
    // The size check makes the entry read below the only one. Its value of 0 wouldn't show by
    // itself that the entry was filled in, so the action and the flag are checked too.
    ASSERT_EQ (overrides.size(), 1u);
    const auto& entry = overrides.at ({ 0, 0 });
    EXPECT_EQ (entry.action, QMXOverrideAction::setValue);
    EXPECT_EQ (entry.value, 0.0f);
    EXPECT_TRUE (entry.valid);
    EXPECT_EQ (indexesWhere ([] (const QMXParameterInfo& i) { return ! i.configurationOverrides.empty(); }), (std::vector<int> { 51 }));
}

TEST (ParameterTable, DisplaysAndFrequencyMarks)
{
    EXPECT_EQ (indexesWhere ([] (const QMXParameterInfo& i) { return i.sketchElement == 6; }), inclusiveRange (25, 31));
    EXPECT_EQ (indexesWhere ([] (const QMXParameterInfo& i) { return i.sketchElement == 10; }), inclusiveRange (35, 41));
    // The two ranges above hold seven records each, so a total of 14 proves that no record uses a
    // third element.
    EXPECT_EQ (indexesWhere ([] (const QMXParameterInfo& i) { return i.sketchElement != -1; }).size(), 14u);

    EXPECT_EQ (indexesWhere ([] (const QMXParameterInfo& i) { return ! i.frequencyMarks.empty(); }), (std::vector<int> { 25, 28, 35, 38 }));
    const auto& marks = parameterInfos[35].frequencyMarks;
    // Asserted first because the lines below read the front, the back and a fixed position. The
    // third mark is stored as 31, so a list built with 31.5 would fail.
    ASSERT_EQ (marks.size(), 31u);
    EXPECT_EQ (marks.front(), 20.0f);
    EXPECT_EQ (marks[2], 31.0f);
    EXPECT_EQ (marks.back(), 20000.0f);
    EXPECT_TRUE (std::is_sorted (marks.begin(), marks.end()));
}

TEST (ParameterTable, StatedDrawingAreas)
{
    struct Row
    {
        int index;
        QMXRect4 activeArea;
        QMXRect4 outline;
    };
    // The halves and whole numbers here are exact in binary floating point, so the rectangles can
    // be compared without a tolerance.
    const Row rows[] = {
        { 0, { 3, 3, 46, 46 }, { 1.5f, 1.5f, 49, 49 } },
        { 1, { 0, 18, 63, 225 }, { 1.5f, 2, 59.5f, 280 } },
        { 11, { 0, 18, 63, 225 }, { 2, 2, 59.5f, 280 } },
        { 2, { 16, 0, 226, 56 }, { 1.5f, 1.5f, 255, 53 } },
        { 3, { 3, 3, 107, 24 }, { 0.5f, 0.5f, 112, 29 } },
        { 15, { 64, 0, 192, 50 }, { 1.5f, 2, 280.5f, 46 } },
        { 25, { 6, 6, 306, 262 }, { 1.5f, 2, 314.5f, 270 } },
        { 38, { 6, 6, 306, 262 }, { 1.5f, 2, 314.5f, 270 } },
        { 32, { 0, 42, 42, 246 }, { 2, 2, 38.5f, 298 } },
        { 43, { 0, 0, 356, 27 }, { 1.5f, 1.5f, 353, 24 } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (parameterInfos[row.index].name);
        EXPECT_EQ (parameterInfos[row.index].activeArea, row.activeArea);
        EXPECT_EQ (parameterInfos[row.index].outline, row.outline);
    }

    struct ChoiceRow
    {
        int index;
        QMXRect4 area;
    };
    // One rectangle per row is enough because the choices of these parameters share a single area.
    const ChoiceRow choices[] = {
        { 0, QMXRect4::fromInts (412, 246, 46, 46) },
        { 3, QMXRect4::fromInts (78, 160, 107, 24) },
        { 12, QMXRect4::fromInts (4, 288, 82, 34) },
        { 31, QMXRect4::fromInts (472, 68, 306, 262) },
        { 58, QMXRect4::fromInts (1198, 42, 112, 30) },
    };
    for (const auto& row : choices)
    {
        const auto& info = parameterInfos[row.index];
        SCOPED_TRACE (info.name);
        // The loop below would pass without checking anything if the list were empty.
        ASSERT_FALSE (info.choiceAreas.empty());
        for (const auto& area : info.choiceAreas)
            EXPECT_EQ (area, row.area);
    }
    // Here each choice has its own area, side by side with gaps of 6: 471 + 112 = 583 and the next
    // starts at 589, then 589 + 113 = 702 and the last starts at 708. Changing one width moves the
    // areas to its right.
    EXPECT_EQ (parameterInfos[43].choiceAreas,
               (std::vector<QMXRect4> { QMXRect4::fromInts (471, 382, 112, 19), QMXRect4::fromInts (589, 382, 113, 19),
                                        QMXRect4::fromInts (708, 382, 113, 19) }));
}
