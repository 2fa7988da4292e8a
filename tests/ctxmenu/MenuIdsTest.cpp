// Item ids, MIDI source texts and the dark-mode question of the editor's menus.
#include "editor/QMXAudioProcessorEditor.h"
#include "editor/menus/QMXMenuIds.h"

#include <gtest/gtest.h>

namespace
{
using Action = juce::QMXAudioProcessorEditor::MenuAction;

// An item id is the Cantor pair of action and value: s * (s + 1) / 2 + value, with s = action +
// value. For darkMode with value 2, 27 * 28 / 2 + 2 gives 380, so its action number is 25. The ids
// are literals, so a renumbered action fails here.
TEST (MenuIds, PairsActionsAndValues)
{
    struct Row
    {
        Action action;
        int value;
        int id;
    };
    const Row rows[] = {
        { Action::copyURLToClipboard, 0, 1 },  { Action::keyboardFocus, 1, 92 }, { Action::enableMetering, 0, 91 },
        { Action::darkMode, 2, 380 },          { Action::readManual, 0, 378 },   { Action::gpuAcceleration, 1, 436 },
        { Action::midiLearn, 0, 435 },         { Action::language, 0, 276 },     { Action::windowSize200, 0, 253 },
        { Action::lockWhenSwitchingPresets, 0, 300 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        EXPECT_EQ (cantorPair (static_cast<int> (row.action), row.value), row.id);
        const auto decoded = QMXMenuIds::decode (row.id);
        EXPECT_EQ (decoded.action, static_cast<int> (row.action));
        EXPECT_EQ (decoded.value, row.value);
    }
}

TEST (MenuIds, DecodeInvertsThePairingBelowTheLargestUsableId)
{
    // Starts at 1 because a JUCE menu returns 0 when it is dismissed without a choice.
    for (int id = 1; id < 200000; ++id)
    {
        const auto decoded = QMXMenuIds::decode (id);
        ASSERT_GE (decoded.value, 0) << id;
        ASSERT_GE (decoded.action, 0) << id;
        ASSERT_EQ (cantorPair (decoded.action, decoded.value), id);
    }
}

TEST (MenuIds, MidiSourceTexts)
{
    // The octave is number / 12 - 1: for 127 that is 10 - 1 = 9, and the remainder 7 is G. 128 is
    // past the last MIDI note and leaves the bare prefix.
    EXPECT_EQ (QMXMenuIds::midiSourceText (2, 60), "Note C4");
    EXPECT_EQ (QMXMenuIds::midiSourceText (2, 0), "Note C-1");
    EXPECT_EQ (QMXMenuIds::midiSourceText (2, 61), "Note Db4");
    EXPECT_EQ (QMXMenuIds::midiSourceText (2, 127), "Note G9");
    EXPECT_EQ (QMXMenuIds::midiSourceText (2, 128), "Note ");
    EXPECT_EQ (QMXMenuIds::midiSourceText (1, 7), "CC #7");
    EXPECT_EQ (QMXMenuIds::midiSourceText (0, -1), "Pitch Bend");
}

TEST (MenuIds, AutomaticDarkModeBySystem)
{
    EXPECT_TRUE (QMXMenuIds::offersAutomaticDarkMode (0x0400, 0));
    // The least accepted second argument depends on the first: 7 for 0x0200, 14 for 0x0100. 0xFF
    // shows that large values still count as above it.
    EXPECT_TRUE (QMXMenuIds::offersAutomaticDarkMode (0x0200, 7));
    EXPECT_TRUE (QMXMenuIds::offersAutomaticDarkMode (0x0200, 0xFF));
    EXPECT_FALSE (QMXMenuIds::offersAutomaticDarkMode (0x0200, 6));
    EXPECT_TRUE (QMXMenuIds::offersAutomaticDarkMode (0x0100, 14));
    EXPECT_FALSE (QMXMenuIds::offersAutomaticDarkMode (0x0100, 13));
    EXPECT_FALSE (QMXMenuIds::offersAutomaticDarkMode (0, 0));
}
} // namespace
