/*
 * Checks how long the shared look and feel lives and when a Skia component's repaint flag is
 * raised. The first test takes two handles to the one instance, finds it installed as JUCE's
 * default, then drops them and expects the default to be JUCE's own again until the next
 * getShared. The second reads the flag by exchanging it with zero, as a render pass would, so each
 * step starts from a cleared flag.
 */
#include "gui/core/QMXLookAndFeel.h"
#include "gui/core/QMXSkiaComponent.h"

#include <gtest/gtest.h>

namespace
{
TEST (SharedLookAndFeel, OneInstanceWhileHeldAndAFreshOneAfterwards)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::LookAndFeel* before = &juce::LookAndFeel::getDefaultLookAndFeel();
    auto first = juce::QMXLookAndFeel::getShared();
    auto again = juce::QMXLookAndFeel::getShared();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, again);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first.get());
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), before);

    {
        // components share it through their scaffolds
        juce::QMXSkiaComponent component;
        // The scaffold shares ownership, so this scope has to end before the handles are reset, or
        // the instance would not expire.
        EXPECT_EQ (component.getScaffold()->mLookAndFeel, first);
        EXPECT_TRUE (component.isOpaque());
        EXPECT_EQ (component.getColour (0x3000001), 0xffd22d72u);
    }

    const std::weak_ptr<juce::QMXLookAndFeel> watch = first;
    first.reset();
    again.reset();
    EXPECT_TRUE (watch.expired());
    // JUCE falls back to its own look and feel instead of pointing at the destroyed one
    const auto& fallback = juce::LookAndFeel::getDefaultLookAndFeel();
    // Tests the type, not the address, since a new object may reuse the freed memory.
    EXPECT_EQ (dynamic_cast<const juce::QMXLookAndFeel*> (&fallback), nullptr);
    EXPECT_EQ (fallback.findColour (0x1000700).getARGB(), juce::LookAndFeel_V4().findColour (0x1000700).getARGB());

    auto fresh = juce::QMXLookAndFeel::getShared();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), fresh.get());
    EXPECT_EQ (fresh->themeMode.load(), QMXThemeMode::notSet);
}

TEST (SkiaComponent, RepaintFlagIsSetOnceForTwoRequests)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::QMXSkiaComponent component;
    auto& flag = component.getScaffold()->mNeedsRepaint;
    flag = 0; // as after a render pass
    // The return value is the flag's earlier state: false for the first request, true when one is
    // already pending.
    EXPECT_FALSE (component.markNeedsRepaint());
    EXPECT_TRUE (component.markNeedsRepaint());
    // the render pass takes one repaint and finds none left
    EXPECT_EQ (flag.exchange (0), 1);
    EXPECT_EQ (flag.exchange (0), 0);

    component.setAlpha (0.5f);
    EXPECT_EQ (flag.exchange (0), 1);
    // JUCE components start out invisible, so this is a real change.
    component.setVisible (true);
    EXPECT_EQ (flag.exchange (0), 1);

    struct Painter : juce::QMXSkiaComponent::PainterBase
    {
        void paint (kyr::canvas::QMXCanvas*) override {}
    };
    auto painter = std::make_shared<Painter>();
    component.setPainter (painter);
    EXPECT_EQ (component.getScaffold()->mPainter.load(), painter);
    EXPECT_EQ (flag.exchange (0), 1);
}
} // namespace
