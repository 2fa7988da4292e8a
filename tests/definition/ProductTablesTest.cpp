/*
 * Pins constant product tables to literal expected values, so an edit to a table that is not
 * mirrored here fails a test. The tables are read through accessor functions, and the checks
 * mostly pair a completeness test (the exact set of ids) with spot checks of single entries.
 * Several tests also cross-check tables against each other: the focus order against the parameter
 * records, and the band links against the parameters of the display that shows them. Only reads
 * take place, so the tests share no changing state and can run in any order.
 */
#include "definition/QMXGuiElements.h"
#include "definition/QMXParameterTable.h"
#include "definition/QMXProductTables.h"
#include "vector/KYRCheckedAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <string>

namespace
{
// Gives count consecutive integers starting at first, so iota (-1, 26) is -1 to 24. Comparing a
// whole key list with it catches gaps, extras and duplicates in one step.
std::vector<int> iota (int first, int count)
{
    std::vector<int> v (size_t (count), 0);
    std::iota (v.begin(), v.end(), first);
    return v;
}

template <typename Map>
void expectMissingKey (const Map& map, typename Map::key_type key)
{
    // The lookup has to throw std::out_of_range with exactly this text. ADD_FAILURE is reached
    // only when the lookup returned, and it is not fatal, so a caller's loop goes on to its next
    // key.
    try
    {
        kyr::checkedAt (map, key);
        ADD_FAILURE() << "key " << key << " was found";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ (e.what(), "invalid map<K, T> key");
    }
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool startsWith (const std::string& s, const std::string& prefix) { return s.rfind (prefix, 0) == 0; }
bool endsWith (const std::string& s, const std::string& suffix)
{
    // The length test must come first: with a suffix longer than s the unsigned subtraction would
    // wrap and compare would throw.
    return s.size() >= suffix.size() && s.compare (s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST (ProductTablesTest, KeyboardFocusOrderIsAPermutationWithMasterAtPosition24)
{
    // auto makes a copy, so sorting leaves the table's own order untouched for the position checks
    // below.
    auto sorted = keyboardFocusOrder();
    std::sort (sorted.begin(), sorted.end());
    EXPECT_EQ (sorted, iota (0, 62));
    EXPECT_EQ (keyboardFocusOrder().at (24), 0);
    EXPECT_EQ (keyboardFocusOrder().front(), 1);
    EXPECT_EQ (keyboardFocusOrder().back(), 61);
    // The records carry the inverse: each parameter's own position in this list.
    for (int position = 0; position < 62; ++position)
        EXPECT_EQ (parameterInfos[keyboardFocusOrder()[size_t (position)]].focusPosition, position) << position;
}

TEST (ProductTablesTest, LanguagesAreOrderedForTheMenu)
{
    auto sorted = languageDisplayOrder();
    std::sort (sorted.begin(), sorted.end());
    EXPECT_EQ (sorted, iota (0, 13));

    auto position = [] (int language) {
        // Subtracting these iterators works only because each call refers to the same container.
        // An id that is absent would give the list's size, 13, instead of an error; the
        // permutation check above rules that out.
        return std::find (languageDisplayOrder().begin(), languageDisplayOrder().end(), language) - languageDisplayOrder().begin();
    };
    EXPECT_LT (position (11), position (8)); // Hebrew before both Chinese variants
    EXPECT_LT (position (11), position (9));
    EXPECT_EQ (languageDisplayOrder().front(), 0);
    EXPECT_EQ (availableLanguages(), std::vector<int> { 0 });
}

TEST (ProductTablesTest, TaskButtonsExistForEveryIdButOneAndFifteen)
{
    // Builds the 19 expected ids: 0, then 2 to 20 without 15.
    std::vector<int> present = { 0 };
    for (int id = 2; id <= 20; ++id)
        if (id != 15)
            present.push_back (id);

    for (int id : present)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (kyr::checkedAt (taskButtonLayout(), id).id, id);
    }
    // Each expected id was looked up above, so an equal size proves there are no further entries.
    EXPECT_EQ (taskButtonLayout().size(), present.size());
    for (int id : { -1, 1, 15, 21 })
        expectMissingKey (taskButtonLayout(), id);
}

TEST (ProductTablesTest, TaskButtonsSitInTheirRowsWithoutOverlapping)
{
    // Side column x 404..466 beside the 376-pixel main panel; the two toolbars below the panel.
    const std::set<int> sideColumn { 0, 2, 3, 20 };
    for (const auto& [id, b] : taskButtonLayout())
    {
        SCOPED_TRACE (id);
        // Comparing two truth values tests both directions: side column buttons are in row 0, and
        // no other button is.
        EXPECT_EQ (b.row == 0, sideColumn.count (id) == 1);
        if (b.row == 0)
        {
            EXPECT_GE (b.x, 404.0f);
            EXPECT_LE (b.x + b.width, 466.0f);
        }
        else
        {
            EXPECT_GE (b.y, 376.0f);
            EXPECT_LE (b.x + b.width, 404.0f);
        }
        EXPECT_GT (b.textSize, 0);
    }

    for (const auto& [idA, a] : taskButtonLayout())
        for (const auto& [idB, b] : taskButtonLayout())
        {
            // Visits each pair once and skips a button paired with itself, which would count as an
            // overlap.
            if (idA >= idB)
                continue;
            // Strict comparisons let buttons share an edge: one ending at x 434 and another
            // starting there do not overlap.
            const bool overlap = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
            EXPECT_FALSE (overlap) << "buttons " << idA << " and " << idB;
        }
}

TEST (ProductTablesTest, ChannelCountsCoverLayoutIdsMinusOneTo24)
{
    std::vector<int> keys;
    for (const auto& entry : channelCountForLayout())
        keys.push_back (entry.first);
    EXPECT_EQ (keys, iota (-1, 26));

    // The channel count does not rise steadily with the layout id (8 gives 10, but 9 gives 6), so
    // it has to be looked up, not computed.
    const std::pair<int, int> pairs[] = { { -1, -1 }, { 0, 1 }, { 1, 2 }, { 3, 4 }, { 4, 4 }, { 7, 8 }, { 8, 10 },
                                          { 9, 6 },   { 13, 9 }, { 15, 13 }, { 16, 8 }, { 22, 15 }, { 24, 16 } };
    for (const auto& [layout, channels] : pairs)
        EXPECT_EQ (kyr::checkedAt (channelCountForLayout(), layout), channels) << "layout " << layout;
    expectMissingKey (channelCountForLayout(), 25);
    expectMissingKey (channelCountForLayout(), -2);
}

TEST (ProductTablesTest, GuiElementsAreIdsZeroToThirteen)
{
    std::vector<int> ids;
    for (const auto& [id, element] : guiElements())
    {
        ids.push_back (id);
        EXPECT_EQ (element.id, id);
        // The key is the name without its blanks.
        std::string name = element.name;
        std::erase (name, ' ');
        EXPECT_EQ (name, element.key);
        EXPECT_TRUE (element.localisedTexts.empty());
        // Element 3 is the only one with a payload.
        EXPECT_EQ (element.payload.empty(), id != 3);
    }
    EXPECT_EQ (ids, iota (0, 14));
    expectMissingKey (guiElements(), 14);
    expectMissingKey (guiElements(), -1);
}

TEST (ProductTablesTest, GuiElementFieldsFollowTheirRoles)
{
    // The elements the sketches subscribe to are exactly those fed with meter data.
    const std::set<int> metered { 0, 1, 2, 4, 6, 8, 10, 13 };
    // Maps element id to parameter index; elements not listed here must hold no valid parameter.
    const std::map<int, int> covered { { 0, 1 }, { 1, 11 }, { 2, 13 }, { 7, 32 }, { 8, 33 }, { 11, 42 } };

    for (const auto& [id, e] : guiElements())
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (e.receivesMeterData, metered.count (id) == 1);
        if (covered.count (id))
            EXPECT_EQ (e.parameter.get(), covered.at (id));
        else
            EXPECT_FALSE (e.parameter.isValid());

        EXPECT_EQ (e.inAdvancedPane, id >= 5);
        EXPECT_EQ (e.panelGroup, id >= 5 ? 4 : (id == 4 ? 1 : 0));
        // Ids below 5 have no page (-1); 5 to 8 are on page 0, 9 to 11 on page 1, and 12 and 13 on
        // page 2.
        EXPECT_EQ (e.advancedPage, id < 5 ? -1 : (id <= 8 ? 0 : (id <= 11 ? 1 : 2)));

        const bool filterDisplay = id == 6 || id == 10;
        EXPECT_EQ (std::string (e.sectionKey), filterDisplay ? std::string ("section-") + e.key : "");
        EXPECT_EQ (e.sectionParameters.empty(), ! filterDisplay);
    }

    const auto& title = kyr::checkedAt (guiElements(), 3);
    EXPECT_EQ (title.bounds, QMXRect4::fromFloats (0.0f, 0.0f, 404.0f, 376.0f));
    // Colour channels are stored as fractions of 255, so the byte 0xE4 (228) becomes about 0.894.
    EXPECT_FLOAT_EQ (title.primaryColour.r, 0xE4 / 255.0f);
    EXPECT_FLOAT_EQ (title.primaryColour.g, 0x82 / 255.0f);
    EXPECT_FLOAT_EQ (title.primaryColour.b, 0x67 / 255.0f);
    EXPECT_FLOAT_EQ (title.secondaryColour.r, 0x74 / 255.0f);
    EXPECT_FLOAT_EQ (title.secondaryColour.b, 0x3E / 255.0f);
    EXPECT_EQ (kyr::checkedAt (guiElements(), 13).bounds, QMXRect4::fromInts (1194, 134, 180, 242));
    // Vector equality includes order, so rearranging these parameters fails the test as well.
    EXPECT_EQ (kyr::checkedAt (guiElements(), 6).sectionParameters, (std::vector<int> { 27, 25, 26, 28, 29, 30, 31 }));
    EXPECT_EQ (kyr::checkedAt (guiElements(), 10).sectionParameters, (std::vector<int> { 37, 35, 36, 38, 39, 40, 41 }));
}

TEST (ProductTablesTest, BandInfosLinkTheirFilterParameters)
{
    struct Case
    {
        const std::vector<QMXBandInfo>* table;
        int displayId;
        int band, frequency, resonance, lowSlope, highSlope; // -1: no link
    };
    const Case cases[] = {
        { &filterBandInfos(), 6, 0, 25, 26, 27, -1 },
        { &filterBandInfos(), 6, 1, 28, 29, -1, 30 },
        { &emphasisBandInfos(), 10, 0, 35, 36, 37, -1 },
        { &emphasisBandInfos(), 10, 1, 38, 39, -1, 40 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.displayId) + "/" + std::to_string (c.band));
        // Fatal on purpose, since the at() below needs both bands to exist.
        ASSERT_EQ (c.table->size(), 2u);
        const auto& b = c.table->at (size_t (c.band));
        EXPECT_EQ (b.band, c.band);
        EXPECT_EQ (b.name, "Band");
        EXPECT_EQ (b.fixedFrequency, 24000.0f);
        EXPECT_FALSE (b.heightRange.isValid());

        // The position in this array is the slot in parameterLinks: frequency, resonance, low
        // slope, high slope, and a fifth slot that stays unlinked in every case.
        const int expected[5] = { c.frequency, c.resonance, c.lowSlope, c.highSlope, -1 };
        const auto& sectionParameters = kyr::checkedAt (guiElements(), c.displayId).sectionParameters;
        for (int slot = 0; slot < 5; ++slot)
        {
            const auto& link = b.parameterLinks[size_t (slot)];
            EXPECT_EQ (link.isValid(), expected[slot] >= 0) << "slot " << slot;
            if (! link.isValid())
            {
                // The inner catch checks the message and then rethrows; without the rethrow
                // EXPECT_THROW would see no exception and fail.
                EXPECT_THROW (
                    {
                        try { link.get(); }
                        catch (const std::runtime_error& e) { EXPECT_STREQ (e.what(), "KYRChecked: value not valid"); throw; }
                    },
                    std::runtime_error);
                continue;
            }
            EXPECT_EQ (link.get(), expected[slot]);
            // every linked parameter is one the display edits
            EXPECT_NE (std::find (sectionParameters.begin(), sectionParameters.end(), link.get()), sectionParameters.end());
        }
    }
}

TEST (ProductTablesTest, ColourRampHasOneEntryOfThreeSixteenPointLists)
{
    // Must stop the test on failure, because front() on an empty list is undefined.
    ASSERT_EQ (colourRamp().size(), 1u);
    const auto& ramp = colourRamp().front();
    for (const auto& list : ramp)
        EXPECT_EQ (list.size(), 16u);
    EXPECT_FLOAT_EQ (ramp[0].front(), 420.0f);
    EXPECT_FLOAT_EQ (ramp[0][2], 407.449f);
    EXPECT_FLOAT_EQ (ramp[0].back(), 180.0f);
    // The last of the 16 points is left out of the order check. Equal neighbours pass, since
    // is_sorted objects only to a later value that is greater.
    EXPECT_TRUE (std::is_sorted (ramp[0].begin(), ramp[0].end() - 1, std::greater<float>())); // hue falls, then turns
    for (size_t k = 1; k < 3; ++k)
        for (float v : ramp[k])
        {
            EXPECT_GE (v, 0.0f);
            EXPECT_LE (v, 1.0f);
        }
    EXPECT_FLOAT_EQ (ramp[1][14], 0.904f);
    EXPECT_FLOAT_EQ (ramp[2][7], 0.308f);
}

TEST (ProductTablesTest, ProductConstantsAndFileLocations)
{
    ASSERT_EQ (hostMeters().size(), 1u);
    EXPECT_STREQ (hostMeters()[0].name, "Gain Reduction");
    EXPECT_EQ (hostMeters()[0].meterType, 2);

    EXPECT_EQ (productDisplayNames().front(), "Kyr Quenfel 3 R7");
    EXPECT_EQ (productDisplayNames().back(), "Q");
    // Names run from longest to shortest, with equal lengths allowed. Starting at 1 gives each
    // name a predecessor to compare with.
    for (size_t k = 1; k < productDisplayNames().size(); ++k)
        EXPECT_LE (productDisplayNames()[k].size(), productDisplayNames()[k - 1].size()) << k;
    EXPECT_STREQ (productSlugs[0], "qnfl");
    EXPECT_STREQ (productSlugs[1], "quenfel");

    const std::string dataDir = KYR_DATA_DIR;
    // Fatal because the expected paths below are all built on this directory.
    ASSERT_TRUE (endsWith (dataDir, "/share/Corvantis"));
    EXPECT_EQ (std::string (variableTextFontPaths[0]), dataDir + "/.assets/.text2v.1");
    EXPECT_EQ (std::string (variableTextFontPaths[1]), dataDir + "/.assets/.textv.1");
    // The expected path is assembled from the version and product code constants, so it follows a
    // change to either, unlike the manual's number below, which is written out and has to be
    // updated by hand.
    EXPECT_EQ (std::string (translationFilePath), dataDir + "/v" + versionString + "/" + productCode + "_i18n.gz");

    const std::string page = productPageURL, manual = manualURL;
    EXPECT_TRUE (startsWith (page, "https://"));
    EXPECT_TRUE (endsWith (page, "/quenfel"));
    EXPECT_EQ (manual, page + "/manual/3.14");
}
} // namespace
