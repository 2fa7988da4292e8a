// The tooltip client and window, and the framework's menu rows.
#include "gui/core/QMXLookAndFeel.h"
#include "gui/widgets/QMXDrawableCustomComponent.h"
#include "gui/widgets/QMXPopupMenu.h"
#include "gui/widgets/QMXTooltipClient.h"
#include "gui/widgets/QMXTooltipWindow.h"

#include <gtest/gtest.h>

namespace
{
// gtest builds a new fixture object for each test, so JUCE's GUI side is up before the test body
// creates a component and goes down after the body's locals are gone.
struct Tooltips : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_F (Tooltips, ClientShowsItsTextOnlyWhileShowingAndReplacesItAtOnce)
{
    juce::QMXTooltipClient client;
    client.setTooltipText ("Drive");
    EXPECT_EQ (client.getTooltip(), "");

    client.show(); // not hovered: nothing
    EXPECT_EQ (client.getTooltip(), "");

    client.setHovered (true);
    client.show();
    EXPECT_TRUE (client.isShowing());
    EXPECT_EQ (client.getTooltip(), "Drive");

    // No second show() is needed: while the client is showing, a new text goes straight through to
    // getTooltip().
    client.setTooltipText ("Drive: 3.5 dB");
    EXPECT_EQ (client.getTooltip(), "Drive: 3.5 dB");
    EXPECT_EQ (client.getTooltipText(), "Drive: 3.5 dB");

    client.hide();
    client.setHovered (false);
    EXPECT_FALSE (client.isShowing());
    EXPECT_EQ (client.getTooltip(), "");
    // a new text while hidden is stored but not shown
    client.setTooltipText ("Bias");
    EXPECT_EQ (client.getTooltip(), "");
    EXPECT_EQ (client.getTooltipText(), "Bias");
}

TEST_F (Tooltips, SettingTheSameTextAgainChangesNothing)
{
    juce::QMXTooltipClient client;
    client.setHovered (true);
    client.setTooltipText ("Drive");
    client.show();
    // the shown string was changed behind the client's back: the same text must not touch it
    client.juce::SettableTooltipClient::setTooltip ("marker");
    client.setTooltipText ("Drive");
    EXPECT_EQ (client.getTooltip(), "marker");
    client.setTooltipText ("Other");
    EXPECT_EQ (client.getTooltip(), "Other");
}

TEST_F (Tooltips, PublishWhileDisabledOrTwiceChangesNothing)
{
    juce::QMXTooltipClient client;
    client.setTooltipText ("Tape Speed");
    client.publishTooltip();
    EXPECT_FALSE (client.isShowing());
    EXPECT_EQ (client.getTooltip(), "");

    client.setHovered (true);
    client.publishTooltip();
    EXPECT_EQ (client.getTooltip(), "Tape Speed");
    // The marker is written past the client, so a second publish that set the text again would
    // replace it and be noticed.
    client.juce::SettableTooltipClient::setTooltip ("marker");
    client.publishTooltip();
    EXPECT_EQ (client.getTooltip(), "marker");
}

TEST_F (Tooltips, WindowBorderNeverTakesTheMouse)
{
    juce::QMXTooltipWindow window;
    window.setSize (20, 20);
    // The border is 12 pixels wide on each side. In a 20 by 20 window the inside would have to
    // start at 12 and end before 8, so no point is left to hit.
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 20; ++y)
            EXPECT_FALSE (window.hitTest (x, y)) << x << "," << y;

    window.setSize (100, 40);
    // At 100 by 40 the inside covers x 12 to 87 and y 12 to 27: 100 - 12 = 88 and 40 - 12 = 28 are
    // the first coordinates outside again.
    EXPECT_FALSE (window.hitTest (11, 20));
    EXPECT_FALSE (window.hitTest (88, 20));
    EXPECT_FALSE (window.hitTest (50, 28));
    EXPECT_TRUE (window.hitTest (12, 12));
    EXPECT_TRUE (window.hitTest (87, 27));
}

TEST_F (Tooltips, EmptyDrawableRowMeasuresSixteenByZero)
{
    QMXDrawingList empty;
    juce::QMXDrawableCustomComponent row (juce::PopupMenu::Item ("x"), empty, empty);
    // Starting at -1 proves that the zero height below was written by getIdealSize().
    int w = -1, h = -1;
    row.getIdealSize (w, h);
    EXPECT_EQ (w, 16);
    EXPECT_EQ (h, 0);
}

TEST_F (Tooltips, DrawableRowBoundsUseStoredBoundsElsePathBounds)
{
    QMXDrawingList list;
    QMXDrawingItem stored;
    stored.mBounds = { 2.0f, 3.0f, 10.0f, 4.0f };
    QMXDrawingItem fromPath;
    fromPath.mPath.addRect ({ 5.0f, 1.0f, 30.5f, 6.0f });
    QMXDrawingItem nothing; // no bounds, empty path: skipped
    list.mItems = { stored, fromPath, nothing };
    list.mAlpha = 0.5f;

    const auto b = juce::QMXDrawableCustomComponent::getBounds (list);
    EXPECT_EQ (b, (kyr::canvas::QMXRect { 2.0f, 1.0f, 30.5f, 7.0f }));
    const auto copy = juce::QMXDrawableCustomComponent::copyDrawing (list);
    EXPECT_EQ (copy.mItems.size(), 3u);
    EXPECT_EQ (copy.mAlpha, 0.5f);

    juce::QMXDrawableCustomComponent row (juce::PopupMenu::Item ("x"), list, list);
    int w = 0, h = 0;
    row.getIdealSize (w, h);
    // The width 30.5 becomes 31, then 16 is added as for the empty row; the height gets no
    // addition.
    EXPECT_EQ (w, 31 + 16);
    EXPECT_EQ (h, 7);
}

TEST_F (Tooltips, HeaderSizeComesThroughTheLookAndFeel)
{
    juce::QMXLookAndFeel look;
    juce::QMXPopupMenu::Header header ("Tape");
    int w = -1, h = -1;
    // JUCE's default look and feel is not ours here: the sizes stay as they were
    juce::LookAndFeel_V4 plain;
    header.setLookAndFeel (&plain);
    header.getIdealSize (w, h);
    EXPECT_EQ (w, -1);
    EXPECT_EQ (h, -1);

    header.setLookAndFeel (&look);
    header.getIdealSize (w, h);
    int ew = 0, eh = 0;
    // The look and feel is asked directly for the same title, so the test needs no font-dependent
    // numbers and only requires the header to pass the answer on unchanged.
    look.getIdealMenuItemSize ("Tape", false, ew, eh, juce::PopupMenu::Options(), true);
    EXPECT_EQ (w, ew);
    EXPECT_EQ (h, eh);
    EXPECT_GT (h, 7);
    // JUCE expects no component to refer to a look and feel that is being destroyed, so the header
    // lets go while both still exist.
    header.setLookAndFeel (nullptr);
}

TEST_F (Tooltips, AddHeaderAppendsANonSelectableTitleRow)
{
    juce::PopupMenu menu;
    juce::QMXPopupMenu::addHeader (menu, "Presets");
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    const auto& item = it.getItem();
    // JUCE reports 0 for a menu dismissed without a choice, so a row's ID has to differ from 0.
    EXPECT_EQ (item.itemID, -1);
    EXPECT_EQ (item.text, "Presets");
    EXPECT_EQ (item.subMenu, nullptr);
    ASSERT_NE (item.customComponent, nullptr);
    EXPECT_EQ (item.customComponent->getName(), "Presets");
    // A click does not choose a custom row that is not triggered automatically, which is what
    // makes the title non-selectable.
    EXPECT_FALSE (item.customComponent->isTriggeredAutomatically());
}
