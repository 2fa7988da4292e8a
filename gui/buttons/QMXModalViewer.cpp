/*
 * Stretches one content component over the whole overlay and reports the wish to close it through
 * dismissRequested, from the button or from Escape; closing is left to whoever listens. The order
 * of calls matters: clearContent resets the settings, show stores new ones and setContent reads
 * them to decide on the Dismiss button. To replace a content and keep that button, call them in
 * that order, since setContent itself clears a content that is still up.
 */
#include "gui/buttons/QMXModalViewer.h"

#include <algorithm>
#include <cmath>

namespace juce
{
namespace
{
// In a viewer 800 wide the button starts at x = 800 - 32 - 8 = 760.
constexpr int dismissSize = 32;
constexpr int dismissInset = 8;
} // namespace

std::optional<std::string> QMXModalViewer::ModalSettings::getString (int key) const
{
    const auto found = values.find (key);
    if (found == values.end())
        return std::nullopt;
    return found->second.toString().toStdString();
}

QMXModalViewer::QMXModalViewer()
{
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);

    dismissButton = std::make_shared<QMXTextButton> (0, 1);
    dismissButton->cycleOnClick = false;
    dismissButton->dirty = true;
    dismissButton->setShape (QMXTextButton::roundedRectangle);
    dismissButton->setText ("\xee\xa4\x86", QMXTextStyle (3, 21.0f, getColour (0x3000003), 1, 0xff111111u, 0.0f));
    dismissButton->setTooltipText ("Dismiss");
    dismissButton->clicked.connect (this, &QMXModalViewer::dismissClicked);

    painter = std::make_shared<Painter> (scaffold);
    setPainter (painter);
}

QMXModalViewer::~QMXModalViewer()
{
    // A release queued by clearContent must not reach a viewer that is being destroyed; the
    // retired contents then go with their vector.
    cancelPendingUpdate();
    removeAllChildren();
}

void QMXModalViewer::dismissClicked()
{
    dismissRequested.emit();
}

void QMXModalViewer::setContent (std::shared_ptr<Component> newContent)
{
    if (content != nullptr)
        clearContent();
    content = std::move (newContent);
    if (content == nullptr)
        return;
    if (auto framework = std::dynamic_pointer_cast<QMXComponent> (content))
        addChild (framework, true);
    else
        addAndMakeVisible (*content);
    // Without a size yet, the bounds are left to the first resized.
    if (getWidth() > 0 && getHeight() > 0)
        content->setBounds (0, 0, getWidth(), getHeight());
    // The button is added after the content, which keeps the content at child index 0, where
    // resized expects it.
    if (settings.dismissable)
    {
        dismissButton->stopAnimations();
        addChild (dismissButton, true);
        // Adding a child does not resize the viewer, so the button is placed by hand.
        resized();
    }
}

void QMXModalViewer::show (ModalSettings newSettings)
{
    settings = std::move (newSettings);
    dismissButton->setVisible (settings.dismissable);
    repaint();
    markNeedsRepaint();
}

void QMXModalViewer::clearContent()
{
    removeAllChildren();
    ownedChildren.clear();
    settings.dismissable = false;
    settings.values.clear();
    // The caller may be the content itself, so ownership moves to the retired list and ends in
    // handleAsyncUpdate.
    if (content != nullptr)
        retiredContents.push_back (std::move (content));
    content.reset();
    triggerAsyncUpdate();
}

void QMXModalViewer::handleAsyncUpdate()
{
    retiredContents.clear();
}

void QMXModalViewer::resized()
{
    if (getNumChildComponents() > 0)
        getChildComponent (0)->setBounds (0, 0, getWidth(), getHeight());
    // the Dismiss button sits in the top-right corner
    dismissButton->setBounds (getWidth() - dismissSize - dismissInset, dismissInset, dismissSize, dismissSize);
}

bool QMXModalViewer::keyPressed (const KeyPress& key)
{
    // Escape is consumed just for a dismissable content; otherwise it goes to the content like
    // other keys.
    if (settings.dismissable && key.getKeyCode() == KeyPress::escapeKey)
    {
        dismissRequested.emit();
        return true;
    }
    return content != nullptr && content->keyPressed (key);
}

QMXModalViewer::Painter::Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold) : mScaffold (scaffold) {}

void QMXModalViewer::Painter::paint (kyr::canvas::QMXCanvas* canvas)
{
    const auto scaffold = mScaffold.lock();
    if (canvas == nullptr || scaffold == nullptr)
        return;
    // A level of 0.5 gives 127.5, rounded to 128; the clamp keeps levels outside 0 to 1 from
    // spilling into other bits.
    const auto alpha = static_cast<std::uint32_t> (std::clamp (std::lround (dimLevel.load() * 255.0f), 0L, 255L));
    const std::uint32_t colour = (scaffold->getColour (0x3000002) & 0x00ffffffu) | (alpha << 24);
    canvas->drawColor (colour, kyr::canvas::QMXBlendMode::src);
}
} // namespace juce
