#pragma once
// Menu item ids: every selectable entry of the editor's menus packs an action number and a value into
// one positive integer with the Cantor pairing function.

#include <string>

// value + (action + value)(action + value + 1) / 2
int cantorPair (int action, int value);

namespace QMXMenuIds
{
struct Decoded
{
    int action = 0;
    int value = 0;
};

// The inverse of cantorPair for an id above 0. The root is taken in single precision, which is exact
// for every id below 200000.
Decoded decode (int id);

// "Pitch Bend", "CC #7", "Note C4" ... for a MIDI map key (type 0, 1 or 2 and its number); a note above
// 127 gives "Note " alone.
std::string midiSourceText (int type, int number);

// Whether the system follows a light or dark desktop theme by itself: Windows 10 and later, macOS 14
// and later, and Linux, whose desktop theme JUCE reads.
bool offersAutomaticDarkMode (int family, int version);
} // namespace QMXMenuIds
