// A host that restores the plug-in's state while the editor is open (a project reload, the host's undo,
// its A/B comparison) leaves the preset selection as a newly opened editor would show it: the restored
// preset's name, stepping from that preset, and "modified" judged against it.

#include "editor/toolbar/QMXMainToolbar.h"
#include "tests/support/EditorFixture.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestTime.h"

#include <gtest/gtest.h>

#include <ostream>
#include <thread>

namespace
{
using editortest::EditorFixture;

constexpr int presetParameter = 2;
constexpr int otherParameter = 5;

// What the editor shows of the preset selection, and where stepping starts from.
struct Shown
{
    juce::String name;
    bool modified = false;
    juce::String current;
    bool operator== (const Shown& other) const { return name == other.name && modified == other.modified && current == other.current; }
};

void PrintTo (const Shown& s, std::ostream* os)
{
    *os << "{ \"" << s.name << "\"" << (s.modified ? " modified" : "") << ", current " << s.current << " }";
}

class HostRestore : public EditorFixture
{
protected:
    HostRestore()
    {
        // a user preset whose value of one parameter differs from the factory presets
        std::array<float, 62> values {};
        for (unsigned i = 0; i < values.size(); ++i)
            values[i] = parameterDefaultValue (i);
        values[presetParameter] = parameterMaximum (presetParameter);
        controller().createUserPreset ("Warm", "", "", values);
        // saving makes the new preset current without applying it
        controller().selectPreset (indexOf ("Default"), 0, true);
    }

    QMXPresetController& controller() { return *processor().getPresetController(); }
    unsigned indexOf (const juce::String& name)
    {
        const auto& presets = controller().getPresets();
        for (unsigned i = 0; i < presets.size(); ++i)
            if (presets[i].name == name)
                return i;
        ADD_FAILURE() << "no preset " << name;
        return 0;
    }
    juce::MemoryBlock saveState()
    {
        juce::MemoryBlock chunk;
        processor().getStateInformation (chunk);
        return chunk;
    }
    void restoreState (const juce::MemoryBlock& chunk) { processor().setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize())); }
    void setParameter (int index, float plain)
    {
        processor().getParameterArray()[static_cast<std::size_t> (index)]->setValueNotifyingHost (normaliseParameterValue (static_cast<unsigned> (index), plain));
    }

    // Lets the editor's timer see the values and the toolbar's label settle (becoming modified shows late).
    Shown settledShown (juce::QMXAudioProcessorEditor& editor)
    {
        auto& toolbar = *editor.mMainToolbar;
        testsupport::pumpMessagesFor (testsupport::scaledMs (100));
        testsupport::pumpMessagesUntil ([&] { return ! toolbar.isLabelTimerRunning(); }, testsupport::scaledMs (5000));
        const auto& presets = controller().getPresets();
        return { toolbar.getShownName(), toolbar.isShownModified(),
                 controller().hasCurrentPreset() && controller().getCurrentIndex() < presets.size() ? presets[controller().getCurrentIndex()].name : "none" };
    }

    // What a window opened now would show.
    Shown shownByANewEditor()
    {
        auto fresh = makeEditor();
        return settledShown (*fresh);
    }

    // Two states saved on "Warm": one as stored, one with another parameter moved.
    void saveWarmStates()
    {
        ASSERT_TRUE (controller().selectPreset (indexOf ("Warm"), 1, true));
        warmClean = saveState();
        setParameter (otherParameter, parameterMaximum (otherParameter));
        warmModified = saveState();
        ASSERT_TRUE (controller().selectPreset (indexOf ("Default"), 1, true));
    }

    juce::MemoryBlock warmClean, warmModified;
};

TEST_F (HostRestore, TheOpenEditorShowsTheRestoredPresetAsANewWindowWould)
{
    saveWarmStates();
    auto editor = makeEditor();
    ASSERT_EQ (settledShown (*editor), (Shown { "Default", false, "Default" }));

    struct Case
    {
        const juce::MemoryBlock* chunk;
        Shown expected;
    };
    const Case cases[] = {
        { &warmModified, { "Warm", true, "Warm" } },
        { &warmClean, { "Warm", false, "Warm" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected.modified ? "modified" : "as stored");
        controller().selectPreset (indexOf ("Default"), 1, true);
        ASSERT_EQ (settledShown (*editor), (Shown { "Default", false, "Default" }));
        restoreState (*c.chunk);
        EXPECT_EQ (settledShown (*editor), c.expected);
        EXPECT_EQ (shownByANewEditor(), c.expected);
    }

    // the next-preset button steps on from the restored preset (no other editor opened in between)
    controller().selectPreset (indexOf ("Default"), 1, true);
    restoreState (warmClean);
    const auto& presets = controller().getPresets();
    const auto next = presets[(indexOf ("Warm") + 1) % presets.size()].name;
    editor->toolbarButtonClicked (8, 0);
    EXPECT_EQ (settledShown (*editor), (Shown { next, false, next }));
}

TEST_F (HostRestore, ARestoreOnAHostThreadReachesTheOpenEditorOnTheMessageThread)
{
    saveWarmStates();
    auto editor = makeEditor();
    ASSERT_EQ (settledShown (*editor), (Shown { "Default", false, "Default" }));

    std::thread host ([&] { restoreState (warmModified); });
    host.join();
    testsupport::pumpMessagesUntil ([&] { return editor->mMainToolbar->getShownName() == "Warm"; }, testsupport::scaledMs (5000));
    EXPECT_EQ (settledShown (*editor), (Shown { "Warm", true, "Warm" }));
    EXPECT_EQ (shownByANewEditor(), (Shown { "Warm", true, "Warm" }));
}

TEST_F (HostRestore, ARestoreWithTheEditorClosedSelectsTheRestoredPreset)
{
    saveWarmStates();
    restoreState (warmClean);
    EXPECT_EQ (controller().getCurrentIndex(), indexOf ("Warm"));
    EXPECT_FALSE (controller().isModified());
    restoreState (warmModified);
    EXPECT_EQ (controller().getCurrentIndex(), indexOf ("Warm"));
    EXPECT_TRUE (controller().isModified());
}
} // namespace
