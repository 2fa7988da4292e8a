// The MIDI-learn glow in the real editor window at UI scale 100 and 200 %, in both themes
// (midi-learn-<light|dark>-s<1|2>.png): pink along the window's edge, the centre as before.

#include "EditorWindow.h"

#include <gtest/gtest.h>

namespace
{
using namespace editorgl;

TEST (MidiLearnShots, GlowAlongTheEdgeAtBothScales)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    EditorWindow window (*processor);
    window.open();
    ASSERT_TRUE (window.waitForFrames (3));
    for (const auto& look : pictureLooks)
    {
        const auto suffix = look.suffix();
        SCOPED_TRACE (suffix);
        ASSERT_TRUE (window.setLook (look));
        ASSERT_TRUE (window.waitForFrames (4));
        const auto before = window.capture();
        ASSERT_TRUE (onMessageThread ([&] { window->toggleMidiLearn(); }));
        ASSERT_TRUE (window.waitForFrames (4));
        const auto learning = window.capture ("midi-learn" + suffix);
        ASSERT_TRUE (onMessageThread ([&] { window->toggleMidiLearn(); }));
        ASSERT_TRUE (learning.isValid() && before.isValid());

        // pinkish at the edge: red pulls away from green by far more than before, blue stays below red
        const auto edge = learning.getPixelAt (1, learning.getHeight() / 2);
        const auto plain = before.getPixelAt (1, learning.getHeight() / 2);
        const auto redOverGreen = [] (juce::Colour c) { return static_cast<int> (c.getRed()) - static_cast<int> (c.getGreen()); };
        EXPECT_GT (redOverGreen (edge), redOverGreen (plain) + 30) << edge.toDisplayString (true) << " over " << plain.toDisplayString (true);
        EXPECT_GT (edge.getRed(), edge.getBlue()) << edge.toDisplayString (true);
        const int cx = learning.getWidth() / 2, cy = learning.getHeight() / 2;
        EXPECT_EQ (learning.getPixelAt (cx, cy), before.getPixelAt (cx, cy));
    }
    window.close();
}
} // namespace
