// The painters of the text field and the link draw on a render thread while the message thread edits;
// the tooltip text is read while it is replaced.
#include "gui/textedit/QMXTextEditor.h"
#include "gui/widgets/QMXClickableLink.h"
#include "gui/widgets/QMXTooltipClient.h"
#include "support/TextTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Runs the given paint call in a loop on its own thread for as long as the object lives. The
// thread captures this, so the object must stay where it was built, and the scope around it in a
// test decides when painting ends.
struct RenderThread
{
    template <typename Paint>
    explicit RenderThread (Paint paint)
        : thread ([this, paint] {
              // The surface is made inside the thread, so its canvas is used by the render thread
              // alone and what is shared is the painter.
              auto surface = kyr::gui::test::makeSurface (200, 24);
              while (! stop.load())
              {
                  paint (surface->getCanvas());
                  ++frames;
              }
          })
    {
    }
    // Sets the flag and then joins, so the loop finishes its current frame before stop and frames
    // are destroyed. A std::thread destroyed while still joinable would end the program.
    ~RenderThread()
    {
        stop = true;
        thread.join();
    }
    std::atomic<bool> stop { false };
    std::atomic<int> frames { 0 };
    // Declared last because members are initialised in declaration order: the new thread reads
    // stop and raises frames at once, so both must exist first.
    std::thread thread;
};
} // namespace

TEST (PaintersThreads, EditorPaintsWhileTheMessageThreadTypesAndMoves)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::QMXTextEditor editor;
    editor.setSize (200, 24);
    editor.getScaffold()->mFocusState = 1;
    auto painter = editor.getPainter();
    {
        RenderThread render ([painter] (kyr::canvas::QMXCanvas* canvas) { painter->paint (canvas); });
        // Types 300 letters. The 43 shift+left presses select a letter that the next key replaces,
        // and the 28 backspaces delete one, so at least 300 - 71 = 229 characters remain, above
        // the 200 checked below.
        for (int i = 0; i < 300; ++i)
        {
            editor.keyPressed (juce::KeyPress ('a' + i % 26, {}, static_cast<juce::juce_wchar> ('a' + i % 26)));
            if (i % 7 == 0)
                editor.keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0));
            if (i % 11 == 0)
                editor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
            if (i % 50 == 0)
                editor.focusLost (juce::Component::focusChangedDirectly);
            editor.getCharIndexForPoint ({ i % 200, 10 });
        }
        // The edits may finish before the render thread has drawn much, so the block stays open
        // until ten frames are done.
        while (render.frames.load() < 10)
            std::this_thread::yield();
    }
    EXPECT_GT (editor.getTotalNumChars(), 200);
}

TEST (PaintersThreads, LinkReshapesOnTheRenderThreadWhileTextsChange)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::QMXClickableLink link;
    link.getScaffold()->mBounds = { 0, 0, 200, 24 };
    auto painter = link.getPainter();
    {
        RenderThread render ([painter] (kyr::canvas::QMXCanvas* canvas) { painter->paint (canvas); });
        for (int i = 0; i < 200; ++i)
            link.setLink ("Link " + std::to_string (i), "https://example.com/" + std::to_string (i));
        while (render.frames.load() < 5)
            std::this_thread::yield();
    }
    // the render thread has stopped: one more paint shows the last text
    auto surface = kyr::gui::test::makeSurface (200, 24);
    painter->paint (surface->getCanvas());
    EXPECT_EQ (painter->getLine().text(), "Link 199");
}

TEST (PaintersThreads, TooltipTextIsReadWhileReplaced)
{
    juce::QMXTooltipClient client;
    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 };
    std::thread reader ([&] {
        while (! stop.load())
        {
            const auto text = client.getTooltipText();
            // An empty text is allowed, since the reader may run before the first setTooltipText.
            // Other text must start with the shared prefix.
            if (text.isNotEmpty() && ! text.startsWith ("tip "))
                ++bad;
        }
    });
    for (int i = 0; i < 5000; ++i)
        client.setTooltipText ("tip " + juce::String (i));
    // The reader holds references to the locals here, so it is stopped and joined before they go
    // out of scope and before the results are checked.
    stop = true;
    reader.join();
    EXPECT_EQ (bad.load(), 0);
    EXPECT_EQ (client.getTooltipText(), "tip 4999");
}
