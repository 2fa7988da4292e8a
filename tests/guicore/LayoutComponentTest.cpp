/*
 * Paints the layout component into an in-memory image and checks when its two drawing lists are
 * rebuilt. Counting readers stand in for the real ones: the component calls them for the labels
 * and the background, and they record their arguments and return one coloured square each. Call
 * counts then show what a setter invalidated, and pixels show what was drawn. The last test uses
 * the built-in readers and checks the colours of both modes.
 */
#include "gui/core/QMXLayoutComponent.h"

#include <gtest/gtest.h>

namespace
{
struct LayoutComponent : ::testing::Test
{
    // JUCE must be initialised before a component is created and shut down after the last one is
    // gone; as a fixture member it outlives the locals of each test body.
    juce::ScopedJuceInitialiser_GUI gui;
};

// readers that count their calls and return one small square each
struct CountingReaders
{
    int labelCalls = 0, backgroundCalls = 0;
    // -1 is no argument the tests pass, so a reader that was not called cannot be mistaken for one
    // that was.
    int lastLanguage = -1, lastLayer = -1;
    bool lastAdvanced = false;
    std::set<int> lastParameters;

    static QMXDrawingList square (std::uint32_t colour, float x)
    {
        kyr::canvas::QMXPath path;
        path.addRect (kyr::canvas::QMXRect::makeXYWH (x, 0.0f, 4.0f, 4.0f));
        QMXDrawingList list;
        list.mItems.push_back (QMXDrawingItem::fromPath (path, colour));
        return list;
    }

    // The lambdas capture this, so the CountingReaders object must outlive the layout that holds
    // them. The tests therefore declare it first.
    juce::QMXLayoutComponent::Readers readers()
    {
        juce::QMXLayoutComponent::Readers r;
        r.labels = [this] (const auto&, int language, int layer, bool advanced, const auto& parameters) {
            ++labelCalls;
            lastLanguage = language;
            lastLayer = layer;
            lastAdvanced = advanced;
            lastParameters = parameters;
            return square (0xff0000ff, 4.0f);
        };
        r.background = [this] (const auto&, int layer, bool advanced, const auto&) {
            ++backgroundCalls;
            lastLayer = layer;
            lastAdvanced = advanced;
            return square (0xffff0000, 0.0f);
        };
        return r;
    }
};

struct Target
{
    // The image is cleared to transparent, so a pixel of 0 means nothing was drawn there. It must
    // be declared before g, which draws into it.
    juce::Image image { juce::Image::ARGB, 900, 440, true };
    juce::Graphics g { image };
};

TEST_F (LayoutComponent, OnlyTheListsWhoseInputsChangedAreRebuilt)
{
    CountingReaders counting;
    juce::QMXLayoutComponent layout (2, 0, 1, counting.readers());
    // 16 by 8 is large enough for both squares: the background covers x 0 to 4 and the labels x 4
    // to 8, so each list has a pixel of its own to test.
    layout.setSize (16, 8);
    EXPECT_FALSE (layout.getWantsKeyboardFocus());
    Target target;

    // paints once and gives how many times each reader ran so far
    const auto paintCounting = [&] {
        layout.paint (target.g);
        return std::pair { counting.labelCalls, counting.backgroundCalls };
    };
    using Calls = std::pair<int, int>;

    EXPECT_EQ (paintCounting(), Calls (1, 1));
    EXPECT_EQ (counting.lastLanguage, 2);
    EXPECT_TRUE (counting.lastAdvanced);
    EXPECT_EQ (target.image.getPixelAt (1, 1).getARGB(), 0xffff0000u);
    EXPECT_EQ (target.image.getPixelAt (5, 1).getARGB(), 0xff0000ffu); // labels over the background

    EXPECT_EQ (paintCounting(), Calls (1, 1));

    layout.setLanguage (5);
    // The language goes to the labels reader alone, so only the first count rises.
    EXPECT_EQ (paintCounting(), Calls (2, 1));
    EXPECT_EQ (counting.lastLanguage, 5);
    EXPECT_EQ (layout.drawnLanguage, 5);

    layout.setDarkMode (1);
    // The mode and the set of visible parameters feed both readers, so these changes raise both
    // counts by one.
    EXPECT_EQ (paintCounting(), Calls (3, 2));
    EXPECT_EQ (counting.lastLayer, 1);

    layout.setVisibleParameters ({ 3, 7 });
    EXPECT_EQ (paintCounting(), Calls (4, 3));
    EXPECT_EQ (counting.lastParameters, (std::set<int> { 3, 7 }));

    // setting a value that is already drawn rebuilds nothing
    layout.setLanguage (5);
    EXPECT_EQ (paintCounting(), Calls (4, 3));
}

TEST_F (LayoutComponent, AnEmptyLayoutDrawsNothingAndHoldsNoImage)
{
    CountingReaders counting;
    juce::QMXLayoutComponent layout (0, 0, 0, counting.readers());
    Target target;
    layout.paint (target.g);
    // With a size of 0 by 0 the paint must return before it allocates an image or surface and
    // before it asks the readers for anything.
    EXPECT_FALSE (layout.image.isValid());
    EXPECT_EQ (layout.surface, nullptr);
    EXPECT_EQ (counting.labelCalls + counting.backgroundCalls, 0);
    EXPECT_EQ (target.image.getPixelAt (0, 0).getARGB(), 0u);
}

TEST_F (LayoutComponent, APanelPixelShowsTheGeneratedPanelColour)
{
    juce::QMXLayoutComponent layout (0, 0, 0);
    layout.setSize (826, 428);
    Target target;
    layout.paint (target.g);
    // inside the mix tile, clear of its control's track and label; the base colour under the toolbar
    EXPECT_EQ (target.image.getPixelAt (12, 360).getARGB(), 0xfff4f2eeu);
    EXPECT_EQ (target.image.getPixelAt (2, 400).getARGB(), 0xffdad6cfu);

    // The same component is painted again over the same target, so the new colour also shows that
    // the light picture was not reused.
    layout.setDarkMode (1);
    layout.paint (target.g);
    EXPECT_EQ (target.image.getPixelAt (12, 360).getARGB(), 0xff202226u);
}
} // namespace
