// The editor's pictures: every state in both themes at UI scale 100 and 200 %, captured from the
// window once it draws (<state>-<light|dark>-s<1|2>.png), and an index of them all (index.png).
// scripts/screenshots lists the states every editor feature adds.

#include "EditorWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using namespace editorgl;
using juce::QMXAudioProcessorEditor;

struct Shot
{
    const char* state;
    bool paneOpen;
    int page;
};

constexpr Shot shots[] = {
    { "main", false, 0 },
    { "page0", true, 0 },
    { "page1", true, 1 },
    { "page2", true, 2 },
};

TEST (EditorShots, EveryStateInBothThemesAtBothScales)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    EditorWindow window (*processor);
    window.open();
    ASSERT_TRUE (window.waitForFrames (3));
    auto& editor = *window;

    juce::StringArray written;
    for (const auto& look : pictureLooks)
        for (const auto& shot : shots)
        {
            const juce::String name = shot.state + look.suffix();
            SCOPED_TRACE (name);
            ASSERT_TRUE (window.setLook (look));
            ASSERT_TRUE (onMessageThread ([&] {
                editor.setAdvancedPaneOpen (shot.paneOpen, true);
                processor->getParameterArray()[QMXAudioProcessorEditor::advancedPageParameter]->setValueNotifyingHost (static_cast<float> (shot.page) / 2.0f);
            }));
            // the slide has finished and a few frames show the new state
            ASSERT_TRUE (waitUntil ([&] { return editor.mAdvancedPagePosition == static_cast<float> (shot.page); }));
            ASSERT_TRUE (window.waitForFrames (4));
            const auto image = window.capture (name);
            ASSERT_TRUE (image.isValid());
            const int width = (shot.paneOpen ? QMXAudioProcessorEditor::designWidth : QMXAudioProcessorEditor::closedWidth) * look.scale;
            EXPECT_EQ (image.getWidth(), width);
            EXPECT_EQ (image.getHeight(), QMXAudioProcessorEditor::designHeight * look.scale);
            written.add (artefactFolder().getChildFile (name).getFullPathName().quoted ('\''));
        }
    window.close();

    const auto index = artefactFolder().getChildFile ("index.png");
    const auto command = "montage -font DejaVu-Sans -label '%t' -geometry '413x214+4+4' -tile 4x -background '#222' -fill '#ddd' "
                         + written.joinIntoString (" ") + " " + index.getFullPathName().quoted ('\'') + " 2>/dev/null";
    EXPECT_EQ (std::system (command.toRawUTF8()), 0);
    EXPECT_TRUE (index.existsAsFile());
}
} // namespace
