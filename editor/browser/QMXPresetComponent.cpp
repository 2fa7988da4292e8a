/*
 * Builds the preset list as a vertical stack of section headers and steps the selection with the
 * arrow keys. A preset change or a header's size signal leads to layoutForWidth, which measures
 * the rows, sizes each header and then the list; resized() only stacks what has been sized.
 * mLayingOut keeps the headers' signals from re-entering that pass.
 */
#include "editor/browser/QMXPresetComponent.h"

#include "processor/state/QMXPresetController.h"

namespace juce
{
QMXPresetComponent::QMXPresetComponent (std::shared_ptr<QMXPresetController> controller) : mController (std::move (controller))
{
    setInterceptsMouseClicks (true, true);
    mController->onPresetIndexChanged.connect (this, &QMXPresetComponent::currentPresetChanged);
    const auto sectionCount = mController->getSections().size();
    for (unsigned i = 0; i < sectionCount; ++i)
    {
        auto header = std::make_shared<QMXHeaderElement> (i, mController);
        mHeaders.push_back (header);
        addChild (header, true);
        header->mSizeChanged.connect (this, &QMXPresetComponent::sectionSizeChanged);
    }
}

void QMXPresetComponent::currentPresetChanged()
{
    layoutForWidth (getWidth());
    markChildrenNeedRepaint();
}

void QMXPresetComponent::sectionSizeChanged()
{
    // a header resized by the layout below tells us again; that pass is already running
    if (! mLayingOut)
        layoutForWidth (getWidth());
}

void QMXPresetComponent::layoutForWidth (int width)
{
    const ScopedValueSetter<bool> guard (mLayingOut, true);
    int total = 0;
    for (const auto& header : mHeaders)
    {
        // A closed header ends up 20 + 1 = 21 high; an open one with two 24-pixel rows gets 20 +
        // 48 + 1 + 1 = 70.
        int b = QMXHeaderElement::titleHeight;
        if (header->isOpen())
        {
            for (const auto& row : header->getRows())
                b += row->layoutForWidth (width);
            b += 1;
        }
        header->setSize (width, b + 1);
        total += b + 1;
    }
    setSize (width, total);
    // Called explicitly because heights can shift between headers while the total stays equal, and
    // an unchanged size triggers no resize.
    resized();
}

void QMXPresetComponent::resized()
{
    int y = 0;
    for (const auto& header : mHeaders)
    {
        header->setTopLeftPosition (0, y);
        header->resized();
        y += header->getHeight();
    }
}

bool QMXPresetComponent::keyPressed (const KeyPress& key)
{
    const int code = key.getKeyCode();
    const auto& c = *mController;
    // At either end of the list this returns false without selecting, so the key counts as
    // unhandled: with 5 presets, index 4 fails 5 < 5.
    if (code == KeyPress::leftKey || code == KeyPress::upKey)
        return c.hasCurrentPreset() && c.getCurrentIndex() > 0 && mController->selectPreset (c.getCurrentIndex() - 1, 1, true);
    if (code == KeyPress::rightKey || code == KeyPress::downKey)
        return c.hasCurrentPreset() && c.getCurrentIndex() + 1 < c.getPresets().size()
               && mController->selectPreset (c.getCurrentIndex() + 1, 1, true);
    return false;
}
} // namespace juce
