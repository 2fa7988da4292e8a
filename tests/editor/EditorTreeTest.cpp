// The editor's component tree after construction, and building and tearing down editors in turn.

#include "tests/support/EditorFixture.h"

#include <gtest/gtest.h>

// X11, its connection library, Fontconfig (which JUCE's X11 font lookup loads) and Mesa's software GL
// driver with its compiler (swrast_dri.so, libLLVM; loaded with the editor's OpenGL context) keep caches for the life
// of the process; those are theirs, not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\nleak:libxcb.so\nleak:libfontconfig.so\nleak:libLLVM\nleak:swrast_dri.so\n";
}

namespace
{
using editortest::EditorFixture;
using juce::Component;

class EditorTree : public EditorFixture
{
};

TEST_F (EditorTree, PanelsSitInTheirParentsInOrder)
{
    auto editor = makeEditor();
    auto& e = *editor;

    struct Row
    {
        const char* name;
        Component* component;
        Component* parent;
        juce::Rectangle<int> bounds;
        bool visible;
    };
    const Row rows[] = {
        { "content", &e.mContent, &e, { 0, 0, 466, 428 }, true },
        { "sketch host", &e.mSketchHost, &e.mContent, { 0, 0, 826, 428 }, true },
        { "advanced pane", &e.mAdvancedPane, &e.mContent, { 466, 0, 360, 428 }, false },
        { "page 0", e.mAdvancedPages.at (0).get(), &e.mAdvancedPane, { 0, 0, 360, 376 }, true },
        { "page 1", e.mAdvancedPages.at (1).get(), &e.mAdvancedPane, { 364, 0, 360, 376 }, false },
        { "page 2", e.mAdvancedPages.at (2).get(), &e.mAdvancedPane, { 728, 0, 360, 376 }, false },
        { "main panel", &e.mMainPanel, &e.mContent, { 0, 0, 404, 376 }, true },
        { "sidebar", &e.mSidebar, &e.mContent, { 404, 0, 62, 428 }, true },
        { "HUD", e.mHUDControl.get(), &e.mContent, { 0, 0, 0, 0 }, true },
        { "focus ring", e.mFocusRingParent.get(), &e.mContent, e.mFocusRingParent->getBounds(), true },
        { "modal viewer", e.mModalViewer.get(), &e.mContent, e.mModalViewer->getBounds(), false },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ASSERT_NE (row.component, nullptr);
        EXPECT_EQ (row.component->getParentComponent(), row.parent);
        EXPECT_EQ (row.component->getBounds(), row.bounds);
        EXPECT_EQ (row.component->isVisible(), row.visible);
    }

    EXPECT_EQ (e.getNumChildComponents(), 1);
    EXPECT_EQ (e.mContent.getChildComponent (0), &e.mSketchHost);
    EXPECT_EQ (e.mContent.getChildComponent (e.mContent.getNumChildComponents() - 1), e.mModalViewer.get());
    // the order in which the panels were added: a later one lies above an earlier one
    const Component* order[] = { &e.mSketchHost, &e.mAdvancedPane, &e.mMainPanel, &e.mSidebar, e.mHUDControl.get(), e.mFocusRingParent.get(),
                                 e.mModalViewer.get() };
    int previous = -1;
    for (const auto* component : order)
    {
        const int at = e.mContent.getIndexOfChildComponent (component);
        EXPECT_GT (at, previous);
        previous = at;
    }

    EXPECT_EQ (e.mMainLayout.getBounds(), juce::Rectangle<int> (0, 0, 826, 428));
    EXPECT_EQ (e.mAdvancedLayout.getBounds(), juce::Rectangle<int> (0, 0, 1554, 428));
    EXPECT_EQ (e.mMainLayout.getParentComponent(), nullptr);
    EXPECT_EQ (e.mAdvancedLayout.getParentComponent(), nullptr);
    EXPECT_EQ (e.mForm.getParentComponent(), nullptr);
    EXPECT_EQ (e.mContent.getScaffold()->mForceRenderTarget, 1);
    EXPECT_EQ (e.getBounds().getWidth(), 466);
    EXPECT_EQ (e.getBounds().getHeight(), 428);
}

// Counts the focus changes the desktop announces.
struct FocusProbe : juce::FocusChangeListener
{
    void globalFocusChanged (Component*) override { ++calls; }
    int calls = 0;
};

TEST_F (EditorTree, EditorsComeAndGoWithoutLeavingListenersOrQueues)
{
    auto& p = processor();
    FocusProbe probe;
    juce::Desktop::getInstance().addFocusChangeListener (&probe);
    Component window;
    window.setWantsKeyboardFocus (true);
    window.setBounds (0, 0, 50, 50);
    window.addToDesktop (0);
    window.setVisible (true);
    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE (round);
        {
            auto editor = makeEditor();
            EXPECT_EQ (editor->mControls.size(), 62u);
            // as the first tick does
            p.getEditorTimerQueue().setConsumerActive (true);
            p.getEditorRenderQueue().setConsumerActive (true);
        }
        EXPECT_FALSE (p.getEditorTimerQueue().post ([] (QMXProcessorEditorInterface*) {}));
        EXPECT_FALSE (p.getEditorRenderQueue().post ([] (QMXProcessorEditorInterface*) {}));
        // a focus change after the editor is gone reaches only the listeners still alive (ASan reports a
        // call into a destroyed editor)
        const int before = probe.calls;
        window.grabKeyboardFocus();
        editortest::pumpMessages();
        window.giveAwayKeyboardFocus();
        editortest::pumpMessages();
        EXPECT_GT (probe.calls, before);
    }
    juce::Desktop::getInstance().removeFocusChangeListener (&probe);
}
} // namespace
