#include "definition/QMXParameterHelpers.h"
#include "definition/QMXParameterTable.h"
#include "definition/QMXParameterText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>

using namespace QMXValueText;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
const std::string degree = "\xC2\xB0"; // U+00B0 in UTF-8

std::string hostText (unsigned index, float plain)
{
    return getText (index, normaliseParameterValue (index, plain), 1024).toStdString();
}

template <typename Call>
std::string outOfRangeText (Call&& call)
{
    try
    {
        call();
    }
    catch (const std::out_of_range& e)
    {
        return e.what();
    }
    return "no exception";
}
} // namespace

TEST (ParameterValueText, HostTextTable)
{
    struct Case
    {
        unsigned index;
        float plain;
        std::string expected;
    };
    const Case cases[] = {
        { 11, 0.0f, "0.0 dB" },
        { 11, -12.5f, "-12.5 dB" },
        { 32, 3.0f, "+3.0 dB" },
        { 32, 0.0f, "0.0 dB" },      // no plus sign on zero
        { 32, -3.0f, "-3.0 dB" },
        { 25, 125.0f, "125 Hz" },
        { 25, 999.0f, "999 Hz" },
        { 25, 4000.0f, "4.00 kHz" },
        { 25, 12500.0f, "12.5 kHz" },
        { 25, 20000.0f, "20.0 kHz" },
        { 15, 5.5f, "5.5 %" },       // finer below ten shows the extra decimal
        { 15, 55.0f, "55 %" },
        { 15, 0.0f, "0 %" },
        { 45, 0.0f, "0 %" },         // the skewed mapping's -0 reads as 0
        { 3, 2.0f, "5751 Hi" },
        { 3, 12.0f, "(Reserved 4)" }, // disabled value
        { 8, 9.0f, "8 Track Lo" },
        { 8, 10.0f, "(Reserved 1)" },
        { 47, 1.0f, "1.00 x" },
        { 47, 0.1f, "0.10 x" },
        { 16, 0.0f, "Off" },
        { 16, 1.0f, "On" },
        { 22, 1.0f, "GR" },
        { 31, 2.0f, "+-7.5 dB" },
        { 58, 0.0f, "60 Hz" },
        { 51, 180.0f, "180 " + degree },
        { 60, 15.0f, "+15.0" },       // unit kind dB without unit text
        { 60, 0.0f, "0.0" },
        { 33, -6.0f, "-6.0 dB" },
        { 2, 0.0f, "0 %" },           // the host gets the record's format, not the readout's "0"
    };
    for (const auto& c : cases)
        EXPECT_EQ (hostText (c.index, c.plain), c.expected) << "index " << c.index << ", plain " << c.plain;

    // The host's value is snapped first: a normalised value between steps shows the step's text.
    EXPECT_EQ (getText (11, 0.5011f, 0).toStdString(), "0.1 dB");
    EXPECT_EQ (getText (1, kNaN, 0).toStdString(), "-100 %");
    EXPECT_EQ (getText (25, kInf, 0).toStdString(), "20.0 kHz");
}

TEST (ParameterValueText, ControlReadoutTable)
{
    struct Case
    {
        unsigned index;
        float plain;
        std::string text;
        std::string unit;
    };
    const Case cases[] = {
        { 32, 0.0f, "0", "dB" },         // amount style: zero as "0", one character keeps its unit
        { 32, 3.0f, "+3.0", "" },        // longer readouts stand without unit
        { 32, -0.0f, "0", "dB" },
        { 2, 5.0f, "5", "%" },
        { 2, 50.0f, "50", "" },
        { 11, 0.0f, "0.0", "dB" },       // not an amount slider
        { 51, 5.0f, "5", degree },
        { 51, 45.0f, "45", "" },
        { 25, 12500.0f, "12.5", "kHz" },
        { 57, 5.0f, "5.0", "" },
        { 22, 2.0f, "OUT", "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (parameterValueToText (c.index, c.plain, false, 0, false).text.toStdString(), c.text)
            << "index " << c.index << ", plain " << c.plain;
        EXPECT_EQ (parameterUnitLabel (c.index, c.plain, false).toStdString(), c.unit)
            << "index " << c.index << ", plain " << c.plain;
    }
}

TEST (ParameterValueText, TextWithUnit)
{
    EXPECT_EQ (getTextWithUnit (3, 2.0f).toStdString(), "5751 Hi "); // the blank stays
    EXPECT_EQ (getTextWithUnit (11, -0.0f).toStdString(), "0.0 dB");
    EXPECT_EQ (getTextWithUnit (25, 4000.0f).toStdString(), "4.00 kHz");
    EXPECT_EQ (getTextWithUnit (15, 5.5f).toStdString(), "5.5 %");
    EXPECT_EQ (getTextWithUnit (32, 0.0f).toStdString(), "0.0 dB");
    EXPECT_EQ (getTextWithUnit (51, 90.0f).toStdString(), "90 " + degree);
}

TEST (ParameterValueText, DegreeSignIsOneUtf8Character)
{
    const auto unit = parameterUnitLabel (51, 0.0f, true);
    EXPECT_EQ (unit.length(), 1);
    EXPECT_EQ (unit.toStdString(), degree);
}

TEST (ParameterValueText, ChoiceLabelsAndLanguages)
{
    // VU Meter Mode has an "en" list; other languages fall back to the plain labels.
    EXPECT_EQ (parameterValueToText (22, 0.0f, false, 0, true).text.toStdString(), "DRIVE");
    EXPECT_EQ (parameterValueToText (22, 2.9f, false, 1, true).text.toStdString(), "OUT");

    auto vu = parameterInfos[22];
    vu.localisedChoiceLabels["en"] = { "Antrieb", "GR", "Aus" };
    vu.localisedChoiceLabels["ko"] = { "k0", "k1", "k2" };
    EXPECT_EQ (parameterValueToText (vu, 0.0f, false, 0, true).text.toStdString(), "Antrieb");
    EXPECT_EQ (parameterValueToText (vu, 2.0f, false, 1, true).text.toStdString(), "k2");
    EXPECT_EQ (parameterValueToText (vu, 0.0f, false, 2, true).text.toStdString(), "DRIVE");
    EXPECT_EQ (parameterValueToText (vu, 0.0f, false, -1, true).text.toStdString(), "DRIVE");
    EXPECT_EQ (outOfRangeText ([&] { parameterValueToText (vu, 3.0f, false, 0, true); }), "invalid vector subscript");

    // A one-entry list: a two-state switch reads On/Off unless the label is asked for.
    auto single = parameterInfos[16];
    single.choiceLabels = { "Bypass" };
    EXPECT_EQ (parameterValueToText (single, 1.0f, false, 0, true).text.toStdString(), "On");
    EXPECT_EQ (parameterValueToText (single, 0.0f, false, 0, true).text.toStdString(), "Off");
    EXPECT_EQ (parameterValueToText (single, 5.0f, true, 0, true).text.toStdString(), "Bypass");
    single.controlKind = QMXControlKind::choiceRow;
    EXPECT_EQ (parameterValueToText (single, 1.0f, false, 0, true).text.toStdString(), "Bypass");
}

TEST (ParameterValueText, BadPositionsAndIndexesThrow)
{
    EXPECT_EQ (outOfRangeText ([] { parameterValueToText (62, 0.0f, false, 0, true); }), "invalid array<T, N> subscript");
    EXPECT_EQ (outOfRangeText ([] { parameterUnitLabel (62, 0.0f, true); }), "invalid array<T, N> subscript");
    EXPECT_EQ (outOfRangeText ([] { getText (62, 0.0f, 0); }), "invalid array<T, N> subscript");
    for (float b : { 32.0f, -1.0f, kNaN, kInf, 4294967296.0f, 1e30f })
        EXPECT_EQ (outOfRangeText ([b] { parameterValueToText (3, b, false, 0, true); }), "invalid vector subscript")
            << "plain " << b;
    EXPECT_EQ (parameterValueToText (3, 31.9f, false, 0, true).text.toStdString(), "Reserved 23"); // truncation
}

TEST (ParameterValueText, NamedValuesAndTimeUnitOnFixtureRecords)
{
    auto gain = parameterInfos[11];
    gain.namedValues = { { -24.0f, "-inf" }, { 0.0f, "" } };
    const auto named = parameterValueToText (gain, -23.995f, false, 0, true);
    EXPECT_EQ (named.text.toStdString(), "-inf");
    EXPECT_TRUE (named.isNamedValue);
    EXPECT_EQ (parameterUnitLabel (gain, -23.995f, true).toStdString(), "");
    const auto outside = parameterValueToText (gain, -23.98f, false, 0, true);
    EXPECT_EQ (outside.text.toStdString(), "-24.0");
    EXPECT_FALSE (outside.isNamedValue);
    // An empty named text falls back to the number and keeps the unit.
    EXPECT_EQ (parameterValueToText (gain, 0.0f, false, 0, true).text.toStdString(), "0.0");
    EXPECT_EQ (parameterUnitLabel (gain, 0.0f, true).toStdString(), "dB");

    // Below ten, finer-below-ten formats take the precision of the step at the value (0.1 here).
    auto finer = parameterInfos[11];
    finer.finerBelowTen = true;
    const struct
    {
        const char* format;
        float plain;
        const char* expected;
    } finerCases[] = {
        { "+%0.3f", 5.5f, "+5.5" },
        { "+%0.3f", -5.5f, "-5.5" },
        { "+%0.3f", 12.0f, "+12.000" }, // ten and above keep the record's format
        { "+%0.3f", 0.0f, "0.000" },    // so does zero
        { "%12f", 5.5f, "    5.500000" }, // no precision to replace
        { "%0.2f.5f", 5.5f, "5.5.1f" },   // every match is replaced, also in literal text
    };
    for (const auto& c : finerCases)
    {
        finer.printfFormat = c.format;
        EXPECT_EQ (parameterValueToText (finer, c.plain, false, 0, true).text.toStdString(), c.expected) << c.format;
    }

    auto time = parameterInfos[11];
    time.unitKind = QMXUnitKind::time;
    time.unitText = "ms";
    EXPECT_EQ (parameterValueToText (time, 1500.0f, false, 0, true).text.toStdString(), "1.5000");
    EXPECT_EQ (parameterUnitLabel (time, 1500.0f, true).toStdString(), "s");
    EXPECT_EQ (parameterValueToText (time, 250.0f, false, 0, true).text.toStdString(), "250.0");
    EXPECT_EQ (parameterUnitLabel (time, 250.0f, true).toStdString(), "ms");
}

TEST (ParameterValueText, ValueForTextTable)
{
    struct Case
    {
        unsigned index;
        const char* text;
        float expected;
    };
    const Case cases[] = {
        { 11, "12.5 dB", (12.5f + 24.0f) / 48.0f },
        { 11, "-6", 18.0f / 48.0f },
        { 11, "  +3.0dB", 27.0f / 48.0f },
        { 11, "loud", 0.5f },                  // no number reads as 0
        { 11, "", 0.5f },
        { 1, "300 %", 1.0f },                  // limited to 0..1
        { 1, "-1e300", 0.0f },                 // beyond the float range
        { 1, "1e300", 1.0f },
        { 11, "inf", 1.0f },
        { 11, "nan", 0.0f },
        { 25, "0 Hz", 0.0f },                  // log of 0 is -inf, not a value
        { 25, "-5 Hz", 0.0f },                 // log of a negative is NaN
        { 25, "20000", normaliseParameterValue (25, 20000.0f) },
        { 47, "1", normaliseParameterValue (47, 1.0f) },
        { 45, "-12.5", 1.0f },                 // the skewed mapping's pole
        { 3, "12", 12.0f / 31.0f },            // not snapped, and disabled values parse too
    };
    for (const auto& c : cases)
        EXPECT_EQ (getValueForText (c.index, c.text), c.expected) << "index " << c.index << ", text " << c.text;
}

// A host that hands back the text it was given (typed entry, automation lanes, generic editors) gets
// the value that text came from, for every value of every discrete parameter.
TEST (ParameterValueText, EveryDiscreteValueTextReadsBackItsValue)
{
    for (unsigned index = 0; index < parameterInfos.size(); ++index)
    {
        const auto& info = parameterInfos[index];
        if (info.automationKind != QMXAutomationKind::discrete)
            continue;
        const int steps = static_cast<int> (info.numberOfSteps);
        for (int k = 0; k < steps; ++k)
        {
            const float v = steps > 1 ? static_cast<float> (k) / static_cast<float> (steps - 1) : 0.0f;
            const auto text = getText (index, v, 1024);
            const float expected = denormaliseAndSnapParameterValue (index, v);
            EXPECT_EQ (denormaliseAndSnapParameterValue (index, getValueForText (index, text)), expected)
                << "index " << index << " (" << info.name << "), text \"" << text << "\"";
            EXPECT_EQ (denormaliseAndSnapParameterValue (index, getValueForText (index, text.toUpperCase())), expected)
                << "index " << index << ", text \"" << text.toUpperCase() << "\"";
        }
    }
}

TEST (ParameterValueText, OwnTextsIgnoreCaseAndBlanksAndNumbersStillParse)
{
    const unsigned optoMode = 12, tapeType = 8;
    struct Case
    {
        unsigned index;
        const char* text;
        float expectedPlain;
    };
    const Case cases[] = {
        { optoMode, "LIMIT", 1.0f },
        { optoMode, "limit", 1.0f },
        { optoMode, "  Comp ", 0.0f },
        { tapeType, "C90 Hi", 2.0f },
        { tapeType, "c90 lo", 3.0f },
        { tapeType, "8 track lo", 9.0f },
        // a word that is no value's text still reads as the number it leads with
        { tapeType, "7 tracks", 7.0f },
        { tapeType, "C91 Hi", 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (denormaliseAndSnapParameterValue (c.index, getValueForText (c.index, c.text)), c.expectedPlain)
            << "index " << c.index << ", text \"" << c.text << "\"";

    // every two-state switch reads its own "On" and "Off"
    for (unsigned index = 0; index < parameterInfos.size(); ++index)
    {
        if (parameterInfos[index].controlKind != QMXControlKind::twoStateSwitch || getText (index, 1.0f, 1024) != "On")
            continue;
        EXPECT_EQ (getValueForText (index, "on"), 1.0f) << index;
        EXPECT_EQ (getValueForText (index, "OFF"), 0.0f) << index;
    }
}

TEST (ParameterValueText, AvailabilityTable)
{
    struct Case
    {
        unsigned index;
        float plain;
        bool available;
    };
    const Case cases[] = {
        { 3, 8.0f, true },   { 3, 9.0f, false },  { 3, 31.5f, false }, { 3, 8.4f, true },
        { 3, 8.6f, false },  { 3, -0.4f, false }, { 8, 9.0f, true },   { 8, 10.0f, false },
        { 1, -100.0f, true }, { 1, 100.0f, true }, { 1, 100.5f, false }, { 1, kNaN, false },
        { 1, kInf, false },  { 47, 0.1f, true },  { 47, 0.09f, false }, { 16, 1.0f, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isValueAvailable (c.index, c.plain), c.available) << "index " << c.index << ", plain " << c.plain;

    const std::unordered_set<float> excluded { 90.0f };
    const std::vector<bool> noneDisabled;
    EXPECT_FALSE (isValueAvailable (51, 90.0f, noneDisabled, excluded));
    EXPECT_TRUE (isValueAvailable (51, 90.5f, noneDisabled, excluded));
}

namespace
{
// Switches the whole process to a locale with a decimal comma, as a host may, and back.
class CommaLocale
{
public:
    CommaLocale()
    {
        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
        {
            if (std::setlocale (LC_ALL, name) != nullptr)
            {
                mName = name;
                std::locale::global (std::locale (name));
                return;
            }
        }
    }

    ~CommaLocale()
    {
        std::locale::global (mPreviousGlobal);
        std::setlocale (LC_ALL, mPreviousC.c_str());
    }

    bool active() const { return ! mName.empty(); }

private:
    std::string mPreviousC { std::setlocale (LC_ALL, nullptr) };
    std::locale mPreviousGlobal;
    std::string mName;
};
} // namespace

TEST (ParameterValueText, TextsAndParsingIgnoreACommaLocale)
{
    CommaLocale locale;
    if (! locale.active())
        GTEST_SKIP() << "no locale with a decimal comma is installed (scripts/setup generates de_DE.UTF-8)";

    char probe[16];
    std::snprintf (probe, sizeof (probe), "%0.1f", 0.5);
    ASSERT_STREQ (probe, "0,5") << "the locale in force does not use a decimal comma";

    EXPECT_EQ (hostText (11, 0.0f), "0.0 dB");
    EXPECT_EQ (hostText (32, 3.0f), "+3.0 dB");
    EXPECT_EQ (hostText (25, 4000.0f), "4.00 kHz");
    EXPECT_EQ (hostText (15, 5.5f), "5.5 %");
    EXPECT_EQ (hostText (47, 1.0f), "1.00 x");
    EXPECT_EQ (getTextWithUnit (51, 90.0f).toStdString(), "90 " + degree);
    EXPECT_EQ (getValueForText (11, "12.5 dB"), (12.5f + 24.0f) / 48.0f);
}

TEST (ParameterValueText, FrequencyTextsReadBackTheirValue)
{
    // the host shows 4000 Hz as "4.00 kHz"; reading that text back must not give 4 Hz
    for (float hz : { 20.0f, 440.0f, 4000.0f, 12500.0f, 20000.0f })
        EXPECT_NEAR (getValueForText (25, getTextWithUnit (25, hz)), normaliseParameterValue (25, hz), 1e-4f) << hz;
    EXPECT_NEAR (getValueForText (25, "4k"), normaliseParameterValue (25, 4000.0f), 1e-6f);
    EXPECT_NEAR (getValueForText (25, "1e3 Hz"), normaliseParameterValue (25, 1000.0f), 1e-6f);
    // a unit on another kind of parameter still does not scale
    EXPECT_EQ (getValueForText (11, "12 kdB"), (12.0f + 24.0f) / 48.0f);
}
