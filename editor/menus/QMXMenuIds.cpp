/*
 * Packs menu choices into single integer ids and unpacks them again, turns MIDI map keys into menu
 * text, and tells by operating system and version whether dark mode can follow the system.
 */
#include "editor/menus/QMXMenuIds.h"

#include <cmath>

int cantorPair (int action, int value)
{
    const int sum = action + value;
    return value + sum * (sum + 1) / 2;
}

namespace QMXMenuIds
{
Decoded decode (int id)
{
    // For id 8 the root is about 8.06, so w is 3; value is then 8 - 6 = 2 and action 3 - 2 = 1.
    const float root = std::sqrt (8.0f * static_cast<float> (id) + 1.0f);
    const int w = static_cast<int> (std::floor ((root - 1.0f) / 2.0f));
    const int value = id - w * (w + 1) / 2;
    return { w - value, value };
}

std::string midiSourceText (int type, int number)
{
    static const char* const names[] { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
    switch (type)
    {
        case 0: return "Pitch Bend";
        case 1: return "CC #" + std::to_string (number);
        case 2:
            // A negative remainder would index before the start of names.
            if (number < 0 || number > 127)
                return "Note ";
            return std::string ("Note ") + names[number % 12] + std::to_string (number / 12 - 1);
        default: return {};
    }
}

bool offersAutomaticDarkMode (int family, int version)
{
    constexpr int macOSFamily = 0x0100, windowsFamily = 0x0200, linuxFamily = 0x0400;
    return (family == windowsFamily && version >= 7) || (family == macOSFamily && version >= 14) || family == linuxFamily;
}
} // namespace QMXMenuIds
