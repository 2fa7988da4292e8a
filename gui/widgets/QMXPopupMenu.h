#pragma once
// Menu rows of the framework for JUCE's pop-up menus: a bold title row (Header) and a row hosting a live
// component that refreshes itself every second and closes the menus a while after a click.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
class QMXLookAndFeel;

namespace QMXPopupMenu
{
// the component's own look and feel, else the nearest parent's, else JUCE's default, when it is ours
QMXLookAndFeel* findLookAndFeel (Component& component);

// A bold, non-selectable title row; its component name is the title.
class Header : public PopupMenu::CustomComponent
{
public:
    explicit Header (const String& title);

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void paint (Graphics& g) override;
};

// appends a Header row with item id -1 and the title as its text
void addHeader (PopupMenu& menu, const String& title);

// A row that hosts a component (such as a live diagnostics text).
class CustomComponent : public PopupMenu::CustomComponent, private Timer
{
public:
    // Owns the content, shown as its only child; a positive close delay (ms) dismisses every open menu
    // that long after a click. The row repaints every refreshMs while it exists.
    CustomComponent (std::unique_ptr<Component> content, int idealWidth, int idealHeight, int closeDelayMs,
                     int refreshMs = 1000);
    ~CustomComponent() override;

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void paint (Graphics& g) override;
    void mouseDown (const MouseEvent& event) override;

    Component* getContent() const noexcept { return mContent.get(); }

private:
    void timerCallback() override;

    std::unique_ptr<Component> mContent;
    int mIdealWidth;
    int mIdealHeight;
    int mCloseDelayMs;
};
} // namespace QMXPopupMenu
} // namespace juce
