/*
 * Checks how eleven preferences are loaded from a settings store, repaired, written back and
 * labelled. Constructing the preferences object does the reading and repairing, so a test seeds
 * the store first, constructs the object, then compares the values in memory with what the store
 * now holds. Most preferences live under a maker-wide key, while the window size and the
 * always-open pane belong to a product key. Later changes go through set, which writes at once.
 * The last tests make the store refuse writes, give it an unusable root or damage one of its
 * files, and expect usable values without an exception.
 */
#include "editor/QMXUserPrefs.h"

#include "tests/platform/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <variant>
#include <vector>

namespace
{
using Prefs = QMXUserPrefs::Prefs;
using Stored = std::variant<std::monostate, int, std::string>;

// The store keeps each key in a file of its own, so damage to one leaves the other readable.
const std::string makerKey = "SOFTWARE\\Corvantis";
const std::string productKey = "SOFTWARE\\Corvantis\\6102";

// Every preference's value by id, as an int.
std::array<int, 11> valuesOf (const QMXUserPrefs& p)
{
    // The order has to match the numbers of the Prefs ids, because the tests change a single
    // expected entry by using the id as the index: UIScale is entry 6 and Language entry 7.
    return { static_cast<int> (p.mAlwaysOpenAdvPane.mValue), static_cast<int> (p.mDarkMode.mValue),
             static_cast<int> (p.mMetering.mValue),          static_cast<int> (p.mDoubleClickKeyEntry.mValue),
             static_cast<int> (p.mScrolling.mValue),         static_cast<int> (p.mTooltips.mValue),
             p.mUIScale.mValue,                               static_cast<int> (p.mLanguage.mValue),
             static_cast<int> (p.mHoverMarkers.mValue),      static_cast<int> (p.mGranularity.mValue),
             static_cast<int> (p.mGPUAcceleration.mValue) };
}

// Defaults by id, with GPU acceleration allowed.
constexpr std::array<int, 11> defaults { 0, 2, 1, 0, 1, 1, 100, 12, 1, 0, 1 };

// An empty value writes nothing, which is how a table row says that the entry is missing. A failed
// ASSERT leaves only this helper; the calling test runs on.
void seedInto (const kyr::platform::SettingsStore& store, const std::string& keyPath, const std::string& name, const Stored& value)
{
    if (const int* number = std::get_if<int> (&value))
    {
        ASSERT_TRUE (store.writeNumber (keyPath, name, *number));
    }
    else if (const auto* text = std::get_if<std::string> (&value))
    {
        ASSERT_TRUE (store.writeText (keyPath, name, *text));
    }
}

// What the store holds under name: a number, a text, or nothing.
Stored readBack (const kyr::platform::SettingsStore& store, const std::string& keyPath, const std::string& name)
{
    // The number is tried first. A text such as "1" does not read as a number, so it comes back as
    // text and the two kinds stay distinguishable.
    if (const auto number = store.readNumber (keyPath, name))
        return *number;
    if (const auto text = store.readText (keyPath, name))
        return *text;
    // The empty alternative, which equals a row's {} when nothing is stored under the name.
    return {};
}

// A settings store in a fresh temporary folder.
class UserPrefsTest : public ::testing::Test
{
protected:
    // Makes a new store object over the same folder at each call, so a check looks at the folder
    // and not at the object the preferences were given.
    kyr::platform::SettingsStore store() const { return kyr::platform::SettingsStore (mFolder.path()); }
    void seed (const std::string& keyPath, const std::string& name, const Stored& value) const { seedInto (store(), keyPath, name, value); }
    Stored stored (const std::string& keyPath, const std::string& name) const { return readBack (store(), keyPath, name); }

    // GoogleTest makes a new fixture for each test, so no test sees another's values.
    TemporaryFolder mFolder;
};

struct StoredCase
{
    const char* what;
    const std::string* keyPath;
    const char* name;
    Prefs id;
    // What is in the store before the preferences are constructed; its kind may be wrong on
    // purpose, such as a text where a number belongs.
    Stored seeded;
    int expectedValue;
    // Kept apart from the value in memory because a language is a number there but a name in the
    // store: 12 is stored as "None".
    Stored expectedStored;
};
} // namespace

TEST_F (UserPrefsTest, AnEmptyStoreGetsEveryDefaultWrittenUnderItsKey)
{
    struct Row
    {
        const std::string* keyPath;
        const char* name;
        Stored expected;
    };
    for (const bool allowed : { true, false })
    {
        SCOPED_TRACE (allowed ? "acceleration allowed" : "adapter blocklisted");
        // Each round needs its own folder. In a shared one the second round would find the
        // GPUAcceleration value of 1 that the first had written and would not use its default.
        TemporaryFolder folder;
        const kyr::platform::SettingsStore fresh (folder.path());
        // Constructing the object is enough to write all the defaults; no preference is set here.
        const QMXUserPrefs prefs (allowed, fresh);

        // Only the language is stored as text. The GPU default is the one that depends on the
        // constructor's flag.
        const Row rows[] {
            { &makerKey, "DarkMode", 2 },        { &makerKey, "Metering", 1 },
            { &makerKey, "DoubleClickKeyEntry", 0 }, { &makerKey, "GPUAcceleration", allowed ? 1 : 0 },
            { &makerKey, "Language", std::string ("None") }, { &makerKey, "Scrolling", 1 },
            { &makerKey, "Tooltips", 1 },        { &makerKey, "HoverMarkers", 1 },
            { &makerKey, "Granularity", 0 },     { &productKey, "AlwaysOpenAdvPane", 0 },
            { &productKey, "UIScale", 100 },
        };
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.name);
            EXPECT_EQ (readBack (fresh, *row.keyPath, row.name), row.expected);
        }
        // Product values stay out of the maker-wide key and the other way round.
        EXPECT_FALSE (fresh.readNumber (makerKey, "UIScale"));
        // A missing number reads as an empty optional, so these checks fail if a value is written
        // under both keys.
        EXPECT_FALSE (fresh.readNumber (makerKey, "AlwaysOpenAdvPane"));
        EXPECT_FALSE (fresh.readNumber (productKey, "DarkMode"));

        auto expected = defaults;
        expected[static_cast<int> (Prefs::GPUAcceleration)] = allowed ? 1 : 0;
        EXPECT_EQ (valuesOf (prefs), expected);
    }
}

TEST_F (UserPrefsTest, StoredValuesAreReadAndTheirCanonicalFormWrittenBack)
{
    // Dark mode accepts 0 to 2, and the window size 50 to 400 with both ends included, so 49 and
    // 401 turn into 100. A value of the wrong kind counts as unusable even if its text looks
    // right. Language names must match exactly: lower case or a trailing space gives None. In each
    // case the store ends up with the value that is in use.
    const StoredCase cases[] {
        { "dark mode 5", &makerKey, "DarkMode", Prefs::DarkMode, 5, 2, 2 },
        { "dark mode -1", &makerKey, "DarkMode", Prefs::DarkMode, -1, 2, 2 },
        { "dark mode 0 kept", &makerKey, "DarkMode", Prefs::DarkMode, 0, 0, 0 },
        { "dark mode as text", &makerKey, "DarkMode", Prefs::DarkMode, std::string ("1"), 2, 2 },
        { "two-state 0 kept", &makerKey, "Metering", Prefs::Metering, 0, 0, 0 },
        { "two-state 5", &makerKey, "Metering", Prefs::Metering, 5, 1, 1 },
        { "two-state off default", &makerKey, "HoverMarkers", Prefs::HoverMarkers, 2, 1, 1 },
        { "two-choice 1 kept", &makerKey, "DoubleClickKeyEntry", Prefs::DoubleClickKeyEntry, 1, 1, 1 },
        { "two-choice 3", &makerKey, "Granularity", Prefs::Granularity, 3, 0, 0 },
        { "language lower case", &makerKey, "Language", Prefs::Language, std::string ("english"), 12, std::string ("None") },
        { "language with a trailing space", &makerKey, "Language", Prefs::Language, std::string ("Hebrew "), 12, std::string ("None") },
        { "language empty", &makerKey, "Language", Prefs::Language, std::string (""), 12, std::string ("None") },
        { "language as a number", &makerKey, "Language", Prefs::Language, 3, 12, std::string ("None") },
        { "language Hebrew", &makerKey, "Language", Prefs::Language, std::string ("Hebrew"), 11, std::string ("Hebrew") },
        { "language ChineseTraditional", &makerKey, "Language", Prefs::Language, std::string ("ChineseTraditional"), 9,
          std::string ("ChineseTraditional") },
        { "language None", &makerKey, "Language", Prefs::Language, std::string ("None"), 12, std::string ("None") },
        { "window size custom", &productKey, "UIScale", Prefs::UIScale, 110, 110, 110 },
        { "window size 50", &productKey, "UIScale", Prefs::UIScale, 50, 50, 50 },
        { "window size 400", &productKey, "UIScale", Prefs::UIScale, 400, 400, 400 },
        { "window size 0", &productKey, "UIScale", Prefs::UIScale, 0, 100, 100 },
        { "window size -1", &productKey, "UIScale", Prefs::UIScale, -1, 100, 100 },
        { "window size 49", &productKey, "UIScale", Prefs::UIScale, 49, 100, 100 },
        { "window size 401", &productKey, "UIScale", Prefs::UIScale, 401, 100, 100 },
        { "window size 100000", &productKey, "UIScale", Prefs::UIScale, 100000, 100, 100 },
        { "window size 2^31-1", &productKey, "UIScale", Prefs::UIScale, INT_MAX, 100, 100 },
        { "window size INT_MIN", &productKey, "UIScale", Prefs::UIScale, INT_MIN, 100, 100 },
        { "window size as text", &productKey, "UIScale", Prefs::UIScale, std::string ("120"), 100, 100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TemporaryFolder folder;
        const kyr::platform::SettingsStore caseStore (folder.path());
        // Must come before the constructor below, which reads the store and replaces unusable
        // entries.
        seedInto (caseStore, *c.keyPath, c.name, c.seeded);

        const QMXUserPrefs prefs (true, caseStore);

        // The preference takes its value; every other one keeps its default.
        auto expected = defaults;
        // Only the seeded entry differs from the defaults, so a bad value that disturbed another
        // preference would show up here.
        expected[static_cast<int> (c.id)] = c.expectedValue;
        EXPECT_EQ (valuesOf (prefs), expected);

        // Shows the repair on disk: a seeded dark mode of 5 is now 2, while a legal window size of
        // 110 is still 110.
        EXPECT_EQ (readBack (caseStore, *c.keyPath, c.name), c.expectedStored);
    }
}

TEST_F (UserPrefsTest, AlwaysOpenAdvPaneFallsBackToTheMakerWideKeyButWritesTheProductKey)
{
    struct Row
    {
        const char* what;
        Stored product;
        Stored makerWide;
        int expectedValue;
        Stored productAfter;
        Stored makerWideAfter;
    };
    // The maker-wide value counts only if the product has none. A legal one is used without being
    // copied, so the product entry stays empty; an unusable one, such as 7, gives 0, which is
    // written to the product key. A product value of 9 also gives 0 and does not fall back to the
    // maker-wide 1.
    const Row rows[] {
        { "maker-wide 1 only", {}, 1, 1, {}, 1 },
        { "maker-wide 7 only", {}, 7, 0, 0, 7 },
        { "maker-wide 0 only", {}, 0, 0, {}, 0 },
        { "maker-wide text only", {}, std::string ("1"), 0, 0, std::string ("1") },
        { "product wins", 1, 0, 1, 1, 0 },
        { "product out of range", 9, 1, 0, 0, 1 },
        { "neither", {}, {}, 0, 0, {} },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        TemporaryFolder folder;
        const kyr::platform::SettingsStore caseStore (folder.path());
        // Rows with {} leave the entry missing, which is different from storing 0: a stored 0
        // stops the fallback.
        seedInto (caseStore, productKey, "AlwaysOpenAdvPane", row.product);
        seedInto (caseStore, makerKey, "AlwaysOpenAdvPane", row.makerWide);

        const QMXUserPrefs prefs (true, caseStore);
        EXPECT_EQ (static_cast<int> (prefs.mAlwaysOpenAdvPane.mValue), row.expectedValue);

        EXPECT_EQ (readBack (caseStore, productKey, "AlwaysOpenAdvPane"), row.productAfter);
        // The maker-wide entry keeps its seeded value in every row, even an unusable one.
        EXPECT_EQ (readBack (caseStore, makerKey, "AlwaysOpenAdvPane"), row.makerWideAfter);
    }
}

TEST_F (UserPrefsTest, OnlyTheWindowSizeIsTakenFromTheProductKey)
{
    // A maker-wide window size (another product's) and a product dark mode are not this product's.
    seed (makerKey, "UIScale", 200);
    seed (productKey, "DarkMode", 0);
    // Both seeded values are legal and differ from the defaults, so using either of them from the
    // wrong key would show.
    const QMXUserPrefs prefs (true, store());
    EXPECT_EQ (prefs.mUIScale.mValue, 100);
    // Auto is the default; the 0 under the product key would have meant Off.
    EXPECT_EQ (prefs.mDarkMode.mValue, QMXUserPrefs::DarkMode::Auto);
    // The value that was ignored is also left as it was, neither repaired nor removed.
    EXPECT_EQ (stored (makerKey, "UIScale"), Stored (200));
}

TEST_F (UserPrefsTest, TitlesAndLabelsByIdAndEmptyForAnUnknownId)
{
    struct Row
    {
        Prefs id;
        const char* title;
        std::vector<const char*> labels;
    };
    // The position of a label is the value it belongs to, so the order matters: "Auto" is dark
    // mode 2 and "None" is language 12. The window size has no list because its labels are built
    // from the percentage.
    const Row rows[] {
        { Prefs::AlwaysOpenAdvPane, "Always Open Advanced Pane", { "Disabled", "Enabled" } },
        { Prefs::DarkMode, "Dark Mode", { "Off", "On", "Auto" } },
        { Prefs::Metering, "Enable Metering", { "Disabled", "Enabled" } },
        { Prefs::DoubleClickKeyEntry, "Keyboard Focus", { "Single-Click", "Double-Click" } },
        { Prefs::Scrolling, "Enable Scroll Input", { "Disabled", "Enabled" } },
        { Prefs::Tooltips, "Enable Tooltips", { "Disabled", "Enabled" } },
        { Prefs::UIScale, "Window Size", {} },
        { Prefs::Language, "Language",
          { "English", "Korean", "Japanese", "Portuguese", "French", "Italian", "Spanish", "Arabic", "ChineseSimplified",
            "ChineseTraditional", "Asemic", "Hebrew", "None" } },
        { Prefs::HoverMarkers, "Enable Hover Markers", { "Disabled", "Enabled" } },
        { Prefs::Granularity, "Control Granularity", { "Standard", "Coarse" } },
        { Prefs::GPUAcceleration, "GPU Acceleration", { "Reduced", "Enabled" } },
    };
    const QMXUserPrefs prefs (true, store());
    // Eleven entries make 0 to 10 the known ids, which is why 11 serves as the first unknown one
    // below.
    ASSERT_EQ (prefs.mPrefMap.size(), 11u);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.title);
        EXPECT_EQ (prefs.getTitle (row.id), row.title);
        for (size_t value = 0; value < row.labels.size(); ++value)
            EXPECT_EQ (prefs.getLabel (row.id, static_cast<int> (value)), row.labels[value]);
        if (! row.labels.empty())
        {
            // One past the last label, for example dark mode 3, gives an empty text and not a read
            // beyond the list.
            EXPECT_EQ (prefs.getLabel (row.id, static_cast<int> (row.labels.size())), "");
        }
    }
    // Ids just above and just below the known range give empty texts and do not throw.
    EXPECT_EQ (prefs.getTitle (static_cast<Prefs> (11)), "");
    EXPECT_EQ (prefs.getLabel (static_cast<Prefs> (11), 0), "");
    EXPECT_EQ (prefs.getTitle (static_cast<Prefs> (-1)), "");
    EXPECT_EQ (prefs.mDarkMode.getCurrentLabel(), "Auto");
    EXPECT_EQ (prefs.mLanguage.getCurrentLabel(), "None");
}

TEST_F (UserPrefsTest, WindowSizeLabelsNameTheStepAndShowTheFactorToOneDecimal)
{
    // Only an exact step gets a name: 104 shows the same 1.0x as 100 but is still "Custom". The
    // factor is rounded, not cut, so 116 becomes 1.2x.
    const std::pair<int, const char*> rows[] {
        { 100, "Standard (1.0x)" }, { 80, "Small (0.8x)" },   { 120, "Large (1.2x)" },   { 140, "Extra Large (1.4x)" },
        { 200, "XXL (2.0x)" },      { 110, "Custom (1.1x)" }, { 50, "Custom (0.5x)" },   { 400, "Custom (4.0x)" },
        { 116, "Custom (1.2x)" },   { 333, "Custom (3.3x)" }, { 104, "Custom (1.0x)" },
    };
    const QMXUserPrefs prefs (true, store());
    for (const auto& [percent, label] : rows)
        EXPECT_EQ (prefs.getLabel (Prefs::UIScale, percent), label) << percent;

    // Seeded after the first object, whose constructor wrote 100 to the empty store. That object
    // has already read its value, so a second one is needed to see 110.
    seed (productKey, "UIScale", 110);
    const QMXUserPrefs custom (true, store());
    EXPECT_EQ (custom.mUIScale.getCurrentLabel(), "Custom (1.1x)");
}

TEST_F (UserPrefsTest, SetWritesThroughAtOnceInTheStoredForm)
{
    QMXUserPrefs prefs (true, store());
    prefs.mDarkMode.set (QMXUserPrefs::DarkMode::On);
    prefs.mLanguage.set (QMXLanguage::Japanese);
    prefs.mUIScale.set (140);
    prefs.mAlwaysOpenAdvPane.set (QMXUserPrefs::AlwaysOpenAdvPane::Enabled);
    // The object is still alive here, so the values must have been written by set itself and not
    // at destruction.
    EXPECT_EQ (stored (makerKey, "DarkMode"), Stored (1));
    // The language is stored by name, which keeps the entry independent of the numbering.
    EXPECT_EQ (stored (makerKey, "Language"), Stored (std::string ("Japanese")));
    EXPECT_EQ (stored (productKey, "UIScale"), Stored (140));
    EXPECT_EQ (stored (productKey, "AlwaysOpenAdvPane"), Stored (1));
    EXPECT_EQ (prefs.mUIScale.getCurrentLabel(), "Extra Large (1.4x)");

    // The two-state rule stores 0 or 1, the two-choice rule stores the value as it is.
    prefs.mMetering.set (static_cast<QMXUserPrefs::Metering> (3));
    // This leaves 3, which is no valid choice, both in memory and in the store until the
    // preferences are next read.
    prefs.mGranularity.set (static_cast<QMXUserPrefs::Granularity> (3));
    EXPECT_EQ (stored (makerKey, "Metering"), Stored (1));
    EXPECT_EQ (stored (makerKey, "Granularity"), Stored (3));
    // Tooltips are on by default, so reading 0 back shows that the change was stored.
    prefs.mTooltips.set (QMXUserPrefs::Tooltips::Disabled);
    EXPECT_EQ (stored (makerKey, "Tooltips"), Stored (0));

    // A second object reads everything again, as the next start would; the first one is still open
    // and holds its own values.
    const QMXUserPrefs reopened (true, store());
    EXPECT_EQ (reopened.mDarkMode.mValue, QMXUserPrefs::DarkMode::On);
    EXPECT_EQ (reopened.mLanguage.mValue, QMXLanguage::Japanese);
    EXPECT_EQ (reopened.mUIScale.mValue, 140);
    EXPECT_EQ (reopened.mAlwaysOpenAdvPane.mValue, QMXUserPrefs::AlwaysOpenAdvPane::Enabled);
    EXPECT_EQ (reopened.mTooltips.mValue, QMXUserPrefs::Tooltips::Disabled);
    // The out-of-range choice is mended on the next reading.
    EXPECT_EQ (reopened.mGranularity.mValue, QMXUserPrefs::Granularity::Standard);
    // Constructing the second object has also replaced the stored 3 with 0, the default.
    EXPECT_EQ (stored (makerKey, "Granularity"), Stored (0));
}

TEST_F (UserPrefsTest, AStoreThatRefusesWritesKeepsValuesInMemoryAndReportsNothing)
{
    // Differs from the default of 2, so the test can tell a value that was read from one that was
    // filled in.
    seed (makerKey, "DarkMode", 1);
    // The file's bytes are kept for the comparison at the end, which would notice a rewrite even
    // if the values were the same.
    const auto before = TemporaryFolder::read (store().fileFor (makerKey));
    // Writes fail as in a read-only folder (the tests may run as root, where permissions do not hold).
    const kyr::platform::SettingsStore readOnly (
        mFolder.path(), kyr::platform::AtomicFileWriter ([] (kyr::platform::AtomicWriteStep) { return true; }));

    // Reading still works through this store, so dark mode comes out as 1. The constructor cannot
    // write the missing defaults, yet it carries on with them in memory; false makes the GPU
    // default 0.
    QMXUserPrefs prefs (false, readOnly);
    auto expected = defaults;
    expected[static_cast<int> (Prefs::DarkMode)] = 1;
    expected[static_cast<int> (Prefs::GPUAcceleration)] = 0;
    EXPECT_EQ (valuesOf (prefs), expected);

    // The failed write must not throw, and the new value has to hold for as long as the object
    // lives.
    EXPECT_NO_THROW (prefs.mDarkMode.set (QMXUserPrefs::DarkMode::Off));
    EXPECT_NO_THROW (prefs.mUIScale.set (200));
    EXPECT_EQ (prefs.mDarkMode.mValue, QMXUserPrefs::DarkMode::Off);
    EXPECT_EQ (prefs.mUIScale.mValue, 200);
    EXPECT_EQ (TemporaryFolder::read (store().fileFor (makerKey)), before);
    // Only the maker-wide key was seeded through a working store, so the product file would exist
    // only if one of the refused writes had gone through.
    EXPECT_FALSE (std::filesystem::exists (store().fileFor (productKey)));
}

TEST_F (UserPrefsTest, ARootThatIsAFileGivesTheDefaults)
{
    // The root path exists but is a plain file, so no key file can be found or created beneath it:
    // reading and writing both fail.
    const auto root = mFolder.path() / "not-a-folder";
    TemporaryFolder::write (root, "x");
    QMXUserPrefs prefs (true, kyr::platform::SettingsStore (root));
    EXPECT_EQ (valuesOf (prefs), defaults);
    // As with refused writes, the change takes effect in memory and the failure is not reported.
    EXPECT_NO_THROW (prefs.mScrolling.set (QMXUserPrefs::Scrolling::Disabled));
    EXPECT_EQ (prefs.mScrolling.mValue, QMXUserPrefs::Scrolling::Disabled);
}

TEST_F (UserPrefsTest, ACorruptFileReadsAsDefaultsAndLeavesTheOtherKeyAlone)
{
    // In turn: an object cut off before its closing brace, plain text, an array and a bare string
    // in place of an object, an empty file, and a well-formed object whose values are out of range
    // or of the wrong type. The first holds a readable dark mode of 1, but nothing is rescued from
    // a broken file, so the default of 2 is expected.
    const char* corrupt[] { "{\"DarkMode\": 1, \"Metering\": 0", "not json at all", "[0, 1, 2]", "\"DarkMode\"", "",
                            "{\"DarkMode\": 1e40, \"Metering\": -1e300, \"Language\": [\"English\"], \"Tooltips\": null}" };
    for (const char* bytes : corrupt)
    {
        SCOPED_TRACE (bytes);
        TemporaryFolder folder;
        const kyr::platform::SettingsStore caseStore (folder.path());
        // Puts a healthy value in the product file, so the test can show that damage to the
        // maker-wide file does not reach it.
        ASSERT_TRUE (caseStore.writeNumber (productKey, "UIScale", 120));
        std::filesystem::create_directories (folder.path());
        // Replaces the whole maker-wide file, and must happen before the preferences are
        // constructed and read it.
        TemporaryFolder::write (caseStore.fileFor (makerKey), bytes);

        const QMXUserPrefs prefs (true, caseStore);
        auto expected = defaults;
        // The window size of 120 survives, while every maker-wide preference falls back to its
        // default.
        expected[static_cast<int> (Prefs::UIScale)] = 120;
        EXPECT_EQ (valuesOf (prefs), expected);
        // The defaults were written in place of what could not be read.
        EXPECT_EQ (caseStore.readNumber (makerKey, "DarkMode"), 2);
        // A number and a text are both checked, since the repaired file has to be readable again
        // for either kind.
        EXPECT_EQ (caseStore.readText (makerKey, "Language"), "None");
    }
}
