/*
 * Splits a JUCE operating-system type into a family from the high byte and a version from the low
 * byte, using 0xFF where the version can't be told.
 */
#include "gui/core/QMXOS.h"

#include <juce_core/juce_core.h>

namespace QMXOS
{
namespace
{
constexpr int macOSFamily = 0x0100;
constexpr int windowsUnknown = 0x0200;
constexpr int unknownVersion = 0xFF;
} // namespace

std::pair<int, int> splitOSType (int type) { return { type & 0xFF00, type & 0xFF }; }

std::pair<int, int> familyAndVersionOf (int type)
{
    const int t = type & 0xFFFF;
    const auto [family, low] = splitOSType (t);
    // 0x0107 gives {0x0100, 7}, while 0x0106 gives {0x0100, 0xFF}.
    if (family == macOSFamily)
        return { family, low > 6 ? low : unknownVersion };
    return { family, t == windowsUnknown ? unknownVersion : low };
}

std::pair<int, int> getOSFamilyAndVersion() { return familyAndVersionOf (static_cast<int> (juce::SystemStats::getOperatingSystemType())); }
} // namespace QMXOS
