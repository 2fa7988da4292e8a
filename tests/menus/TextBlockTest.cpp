// The text block: joined lines, bounds from the laid-out paragraph, hand-over to the painter.
#include "gui/textedit/QMXTextBlock.h"
#include "support/TextTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// GoogleTest builds a new fixture for each test, so JUCE is initialised before the test body
// creates a block and shut down after the block is gone.
struct TextBlock : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_F (TextBlock, LinesAreJoinedWithSpacesUnlessTheyEndInANewline)
{
    // The space is added after a line, not between two lines, so the last line gets one too: "C"
    // becomes "C " and a single empty line becomes " ".
    EXPECT_EQ (juce::QMXTextBlock::joinLines ({ "A", "B\n", "C" }), "A B\nC ");
    EXPECT_EQ (juce::QMXTextBlock::joinLines ({}), "");
    EXPECT_EQ (juce::QMXTextBlock::joinLines ({ "" }), " ");

    juce::QMXTextBlock block;
    block.setLines ({ "A", "B\n", "C" });
    ASSERT_NE (block.getParagraph(), nullptr);
    EXPECT_FALSE (block.getParagraph()->isEmpty());
}

TEST_F (TextBlock, BoundsForWidthTakeTheParagraphHeightAndHandItToThePainter)
{
    juce::QMXTextBlock block;
    block.setBoundsForWidth (1, 2, 300, 20, 10); // nothing collected: nothing happens
    EXPECT_EQ (block.getBounds(), juce::Rectangle<int>());

    block.setText ("A longer explanation that wraps over more than one line when the block is narrow enough.");
    // Keeps hold of the paragraph, because setBoundsForWidth passes it to the painter and leaves
    // the block with none.
    const auto paragraph = block.getParagraph();
    block.setBoundsForWidth (10, 20, 160, 20, 12);
    ASSERT_NE (paragraph->getRecord(), nullptr);
    EXPECT_GT (paragraph->getRecord()->lines().size(), 1u);
    // The text is wrapped to the width less the fourth argument: 160 - 20 = 140.
    EXPECT_LE (paragraph->getLongestLine(), 140.0f);
    // The block keeps the full width of 160. Its height is the paragraph's height plus the fifth
    // argument, 12, with the fraction cut off.
    EXPECT_EQ (block.getBounds(), juce::Rectangle<int> (10, 20, 160, static_cast<int> (paragraph->getHeight() + 12.0f)));
    EXPECT_EQ (block.getPainter()->getParagraph(), paragraph);
    EXPECT_EQ (block.getParagraph(), nullptr);

    // the next text starts a new paragraph; the painter keeps the old one until the next hand-over
    block.setText ("Short");
    ASSERT_NE (block.getParagraph(), nullptr);
    EXPECT_NE (block.getParagraph(), paragraph);
    EXPECT_EQ (block.getPainter()->getParagraph(), paragraph);
}

TEST_F (TextBlock, PainterPaintsTheHandedParagraph)
{
    juce::QMXTextBlock block;
    auto surface = kyr::gui::test::makeSurface (200, 60);
    // A painter that has not been handed a paragraph must cope with that and leave the surface
    // blank.
    block.getPainter()->paint (surface->getCanvas());
    EXPECT_EQ (kyr::gui::test::inkedPixels (*surface), 0);

    block.setText ("Visible words");
    block.setBoundsForWidth (0, 0, 200, 0, 0);
    block.getPainter()->paint (surface->getCanvas());
    EXPECT_GT (kyr::gui::test::inkedPixels (*surface), 50);
}
