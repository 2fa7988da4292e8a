#pragma once
// Checks of the VST2 program and bank records (big-endian "CcnK" records; see vst2/.../vstfxstore.h)
// against the bytes actually there, before JUCE reads them: JUCE's readers trust the counts and sizes
// in these headers. Used by the VST3 plug-in for the bank inside a VST2-compatible state, and by hosting
// tools before they hand a saved VST2 state to JUCE's VST2 host.

#include <cstddef>
#include <string>
#include <string_view>

namespace QMXVst2Bank
{
// A program up to its parameters (or its chunk's byte count), a bank up to its programs (or its
// chunk's byte count).
inline constexpr std::size_t programHeaderBytes = 56;
inline constexpr std::size_t bankHeaderBytes = 156;

// The chunk of an opaque-chunk bank ("CcnK" ... "FBCh", the chunk's byte count at 156, the chunk at
// 160): "" with chunk set to it when the byte count is a count below 2^31 that the bytes hold, else why
// not (chunk untouched).
std::string chunkOfBank (std::string_view bank, std::string_view& chunk);

// A saved VST2 state as a VST2 host restores it: a bank of programs ("FxBk"), one program ("FxCk"), or
// an opaque-chunk bank or program ("FBCh", "FPCh"). "" when every program, parameter count and chunk
// size in it lies within the bytes (for a bank of programs, also the program at currentProgram, which
// JUCE's host restores last), else why not.
std::string checkSavedState (std::string_view state, int currentProgram);
} // namespace QMXVst2Bank
