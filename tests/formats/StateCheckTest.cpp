/*
 * Feeds saved-state byte strings to the two state checks and compares the verdict with the
 * expected one: an empty error text means accepted, any other text means refused. Valid records
 * come from the builders in StateRecords.h. The refused ones are such records with a count, offset
 * or length spoilt, strings made by hand, or files from the corpus folder. The VST2 part also
 * covers the current-program index and the extraction of a chunk from a bank.
 */
#include "formats/state/QMXVST3StateCheck.h"
#include "formats/state/QMXVst2Bank.h"
#include "tests/formats/StateRecords.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace staterecords;

namespace
{
// A file that cannot be read gives an empty string and a recorded failure, but the caller carries
// on. checkSavedState refuses an empty string too, so without the expectation here a missing
// corpus file would pass as a correct refusal.
std::string corpus (const std::string& relative)
{
    std::ifstream in (std::string (KYR_TEST_CORPUS "/") + relative, std::ios::binary);
    std::string bytes { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    EXPECT_FALSE (bytes.empty()) << relative;
    return bytes;
}

struct Case
{
    // Printed with the error text when the verdict differs, to tell the failing row from the
    // others.
    const char* what;
    std::string bytes;
    bool passes;
};
} // namespace

// What JUCE's VST2 host reads from a saved bank or program: every count must lie within the bytes.
TEST (Vst2BankCheck, SavedStatesPassOnlyWhenEveryCountFits)
{
    // The chunk has 38 bytes: 4 of magic, 4 of length, 29 of text and a closing zero. chunkBank
    // puts 160 bytes in front, so a chunk size of 39 already ends one byte past the 198-byte bank.
    const auto payload = chunk();
    // A program takes 56 bytes plus 4 per value, here 56 + 248 = 304; counting 63 parameters would
    // need 308. The bank of two has 156 + 608 = 764 bytes.
    const auto programs = program (62, 62) + program (62, 62);
    const Case cases[] {
        { "opaque-chunk bank", chunkBank (payload), true },
        { "its chunk size one beyond", chunkBank (payload, payload.size() + 1), false },
        { "its chunk size 0x80000000", chunkBank (payload, 0x80000000u), false },
        { "opaque-chunk program", chunkProgram (payload, static_cast<std::uint32_t> (payload.size())), true },
        { "its chunk size one beyond", chunkProgram (payload, static_cast<std::uint32_t> (payload.size() + 1)), false },
        { "parameter program", program (62, 62), true },
        { "one parameter more than it holds", program (63, 62), false },
        { "a negative parameter count", program (0xffffffffu, 62), false },
        { "bank of two programs", programBank (2, programs), true },
        { "bank counting three", programBank (3, programs), false },
        { "bank of no programs still restores the current one", programBank (0, programs), true },
        { "bank whose second program counts more", programBank (2, program (62, 62) + program (64, 62)), false },
        { "corpus: program parameter count", corpus ("fxb/program-parameter-count.fxp"), false },
        { "corpus: bank program stride", corpus ("fxb/bank-program-stride.fxb"), false },
        { "corpus: chunk bank shorter than its header", corpus ("fxb/chunk-bank-shorter-than-its-header.fxb"), false },
        { "another magic", "CcnK" + bigEndian (8) + "FxXX" + std::string (200, '\0'), false },
        { "no magic", std::string (200, '\0'), false },
        { "empty", "", false },
    };
    for (const auto& c : cases)
    {
        const auto error = QMXVst2Bank::checkSavedState (c.bytes, 0);
        EXPECT_EQ (error.empty(), c.passes) << c.what << ": " << error;
    }
    // JUCE's host restores the current program last, also when the bank does not count it.
    EXPECT_TRUE (QMXVst2Bank::checkSavedState (programBank (2, programs), 1).empty());
    // Indices start at 0, so in this bank program 2 would begin at byte 764, the very end.
    EXPECT_FALSE (QMXVst2Bank::checkSavedState (programBank (2, programs), 2).empty());
    EXPECT_FALSE (QMXVst2Bank::checkSavedState (programBank (2, programs), -1).empty());

    std::string_view found;
    // The extra bytes show that the chunk ends where its count says and not with the data. The
    // bank needs a name of its own because found is a view and owns no bytes.
    const auto bank = chunkBank (payload) + "trailing";
    ASSERT_TRUE (QMXVst2Bank::chunkOfBank (bank, found).empty());
    EXPECT_EQ (found, payload);
}

// What JUCE's VST3 wrapper reads from a component state before the plug-in sees its chunk.
TEST (VST3StateCheck, StatesPassOnlyWhenEveryLayerFits)
{
    const auto payload = chunk();
    // From outside in: 16 bytes of VstW header, 160 of bank header, then 98 of chunk and private
    // data, 274 in all.
    const auto full = vstw (chunkBank (withPrivateData (payload)));
    const auto tree = juceTree();
    // The explicit length 16 keeps the zero that ends the tree's name. JUCE writes the counts that
    // follow as a byte count and then that many bytes, lowest first: 01 01 is 1, and 04 ff ff ff
    // 7f is 2^31 - 1.
    const auto treeWith = [&] (const std::string& properties, const std::string& children) {
        return std::string ("JUCEPrivateData\0", 16) + properties + children;
    };
    // Several rows sit right at a limit. Cutting the bank to 159 bytes removes the last byte of
    // its chunk size. The .vstpreset made from full has 48 + 274 + 28 = 350 bytes, so a component
    // at 48 with 274 + 29 bytes ends at 351. An offset and a size of 2^63 add up to 0 in 64 bits,
    // which a test of the plain sum would let through.
    const Case cases[] {
        { "what the wrapper writes", full, true },
        { "without private data (from a VST2 host)", vstw (chunkBank (payload)), true },
        { "a bare bank", chunkBank (withPrivateData (payload)), true },
        { "the plain chunk", payload, true },
        { "the plain chunk and private data", withPrivateData (payload), true },
        { "a .vstpreset file", vstpreset (full), true },
        { "nothing", "", true },

        { "VstW header size beyond the data", vstw (chunkBank (payload), static_cast<std::uint32_t> (chunkBank (payload).size() + 1)), false },
        { "VstW header shorter than 12 bytes", "VstW" + bigEndian (0), false },
        { "bank cut short", vstw (chunkBank (payload).substr (0, 159)), false },
        { "bank chunk size one beyond", vstw (chunkBank (payload, payload.size() + 1)), false },
        { "bank chunk size 0x80000000", vstw (chunkBank (payload, 0x80000000u)), false },
        { "not an opaque-chunk bank", vstw (program (62, 62) + std::string (200, '\0')), false },
        { "private data size one beyond", withPrivateData (payload, tree, payload.size() + tree.size() + 1), false },
        { "private data size far beyond", withPrivateData (payload, tree, 0x7fffffffffffffffull), false },
        { "private data announced in too few bytes", std::string (3, 'x') + littleEndian (0, 8) + "JUCEPrivateData", false },
        { "private data with a child", withPrivateData (payload, treeWith (std::string ("\x00", 1), std::string ("\x01\x01", 2) + tree)), false },
        { "private data with 2^31 - 1 children", withPrivateData (payload, treeWith (std::string ("\x00", 1), "\x04\xff\xff\xff\x7f")), false },
        { "private data with a blob", withPrivateData (payload, treeWith (std::string ("\x01\x01" "b\0" "\x01\x04\x08" "xyz", 10), std::string (1, '\0'))), false },
        { "private data with a string", withPrivateData (payload, treeWith (std::string ("\x01\x01" "s\0" "\x01\x03\x05" "xy", 9), std::string (1, '\0'))), true },
        { "private data whose name never ends", withPrivateData (payload, "JUCEPrivateData"), false },
        { "a broken character just before the end", payload + std::string (20, 'x') + "\xf0", false },
        { ".vstpreset list offset beyond the file", vstpreset (full).replace (40, 4, littleEndian (0x7fffff00, 4)), false },
        { ".vstpreset component beyond the file", vstpreset (full, 48, full.size() + 29), false },
        { ".vstpreset component offset wrapping around", vstpreset (full, 0x8000000000000000ull, 0x8000000000000000ull), false },
        { ".vstpreset component that is not a VstW block", vstpreset (chunkBank (payload)), false },
        { "larger than the limit", std::string (QMXVST3StateCheck::maxStateBytes + 1, 'x'), false },
    };
    for (const auto& c : cases)
    {
        const auto error = QMXVST3StateCheck::check (c.bytes);
        EXPECT_EQ (error.empty(), c.passes) << c.what << ": " << error;
    }
}

// An empty state counts as valid here, so a missing file fails twice: in corpus and in the check
// itself.
TEST (VST3StateCheck, CorpusStatesAreRefused)
{
    for (const char* name : { "vstw-header-size", "bank-chunk-size-80000000", "private-data-size", "private-data-child-count",
                              "vstpreset-list-offset", "bank-shorter-than-its-header" })
        EXPECT_FALSE (QMXVST3StateCheck::check (corpus (std::string ("vst3/") + name + ".vst3state")).empty()) << name;
}
