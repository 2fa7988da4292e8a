#pragma once
// QMXOS: the operating-system family and version in the form the menus and font handling compare.

#include <utility>

namespace QMXOS
{
// {type with its low byte cleared, low byte of type}
std::pair<int, int> splitOSType (int type);
// {family, version} of a JUCE operating-system type: the version is 0xFF when unknown (macOS below 7,
// Windows of unknown version)
std::pair<int, int> familyAndVersionOf (int type);
// of the running system (Linux is {0x0400, 0})
std::pair<int, int> getOSFamilyAndVersion();
} // namespace QMXOS
