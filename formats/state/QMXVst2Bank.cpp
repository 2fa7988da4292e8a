/*
 * Follows the length fields of a record and checks each against the bytes present before a later
 * step relies on it. Opaque chunks go through chunkAfterCount and parameter records through
 * checkProgram, which a bank of programs runs once per slot. Failures come back as text, and an
 * empty string means success.
 */
#include "formats/state/QMXVst2Bank.h"

#include <cstdint>

namespace QMXVst2Bank
{
namespace
{
// The value stays signed, so a field of FF FF FF FF gives -1 and one test for negatives catches
// everything from 2^31 up.
std::int64_t bigEndian (std::string_view bytes, std::size_t at)
{
    // Without the unsigned char step, a byte such as 0x80 could sign-extend and overwrite the
    // higher bytes.
    const auto b = [&] (std::size_t k) { return static_cast<std::uint32_t> (static_cast<unsigned char> (bytes[at + k])); };
    return static_cast<std::int32_t> ((b (0) << 24) | (b (1) << 16) | (b (2) << 8) | b (3));
}

// substr throws when at lies past the end, so callers check the length first.
bool hasMagic (std::string_view bytes, std::size_t at, std::string_view magic) { return bytes.substr (at, 4) == magic; }

// A chunk whose byte count stands at countAt and whose bytes follow it.
std::string chunkAfterCount (std::string_view record, std::size_t countAt, std::string_view& chunk)
{
    if (record.size() < countAt + 4)
        return "shorter than its " + std::to_string (countAt + 4) + "-byte header";
    const auto count = bigEndian (record, countAt);
    // Cannot go negative after the length test above. A 170-byte bank with its count at 156 leaves
    // 10 bytes, so a count of 10 passes and 11 fails.
    const auto available = static_cast<std::int64_t> (record.size() - countAt - 4);
    if (count < 0 || count > available)
        return "its chunk size " + std::to_string (static_cast<std::uint32_t> (count)) + " is not within the "
               + std::to_string (available) + " bytes that follow";
    chunk = record.substr (countAt + 4, static_cast<std::size_t> (count));
    return {};
}

// The parameter program at offset: its header and as many parameters as it counts lie in the bytes.
std::string checkProgram (std::string_view state, std::int64_t offset, const std::string& what)
{
    if (offset < 0 || static_cast<std::uint64_t> (offset) + programHeaderBytes > state.size())
        return what + " lies beyond the data";
    const auto at = static_cast<std::size_t> (offset);
    if (! hasMagic (state, at, "CcnK") || ! hasMagic (state, at + 8, "FxCk"))
        return what + " is not a parameter program";
    const auto count = bigEndian (state, at + 24);
    // The offset check has shown that the header fits, so the subtraction cannot wrap.
    if (count < 0 || static_cast<std::uint64_t> (count) * 4 > state.size() - at - programHeaderBytes)
        return what + ": its parameter count " + std::to_string (count) + " is not within the data";
    return {};
}
} // namespace

std::string chunkOfBank (std::string_view bank, std::string_view& chunk)
{
    if (bank.size() < bankHeaderBytes + 4)
        return "a bank shorter than its " + std::to_string (bankHeaderBytes + 4) + "-byte header";
    if (! hasMagic (bank, 0, "CcnK") || ! hasMagic (bank, 8, "FBCh"))
        return "not an opaque-chunk bank";
    if (auto error = chunkAfterCount (bank, bankHeaderBytes, chunk); ! error.empty())
        return "a bank: " + error;
    return {};
}

std::string checkSavedState (std::string_view state, int currentProgram)
{
    if (state.size() < 12 || ! hasMagic (state, 0, "CcnK"))
        return "not a VST2 program or bank";
    std::string_view chunk;
    if (hasMagic (state, 8, "FBCh"))
        return chunkOfBank (state, chunk);
    if (hasMagic (state, 8, "FPCh"))
    {
        if (auto error = chunkAfterCount (state, programHeaderBytes, chunk); ! error.empty())
            return "a program: " + error;
        return {};
    }
    if (hasMagic (state, 8, "FxCk"))
        return checkProgram (state, 0, "the program");
    if (! hasMagic (state, 8, "FxBk"))
        return "not a VST2 program or bank";

    // JUCE's host steps through the programs by the length of the first one.
    if (state.size() < bankHeaderBytes + programHeaderBytes)
        return "a bank shorter than its header and first program";
    const auto programs = bigEndian (state, 24);
    if (programs < 0)
        return "a bank with a negative program count";
    if (auto error = checkProgram (state, bankHeaderBytes, "program 1"); ! error.empty())
        return error;
    // Program 1 has passed, so its count is not negative and the stride is at least 56, never a
    // zero divisor. Ten parameters give 96.
    const auto stride = static_cast<std::int64_t> (programHeaderBytes) + 4 * bigEndian (state, bankHeaderBytes + 24);
    // A coarse bound that stops huge counts before the loop. With a stride of 96 and 348 bytes,
    // room for two programs, 5 is refused here and 3 fails in checkProgram at offset 348.
    if (programs > static_cast<std::int64_t> (state.size()) / stride + 1)
        return "a bank whose " + std::to_string (programs) + " programs do not fit in it";
    for (std::int64_t i = 0; i < programs; ++i)
        if (auto error = checkProgram (state, static_cast<std::int64_t> (bankHeaderBytes) + i * stride, "program " + std::to_string (i + 1));
            ! error.empty())
            return error;
    if (currentProgram < 0)
        return "no current program";
    // The index comes from the caller, not from the bank, so the loop has not necessarily covered
    // it.
    return checkProgram (state, static_cast<std::int64_t> (bankHeaderBytes) + currentProgram * stride,
                         "the current program " + std::to_string (currentProgram + 1));
}
} // namespace QMXVst2Bank
