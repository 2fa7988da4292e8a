// The window's size: the host's scale times the user's percent, the advanced pane's width, and the
// content scaled to fill whatever that gives.

#include "editor/QMXAudioProcessorEditor.h"

#include "editor/QMXUIScale.h"
#include "editor/input/QMXMidiLearnOverlay.h"
#include "gui/core/QMXGPUContext.h"

#include <cmath>

namespace juce
{
void QMXAudioProcessorEditor::setScaleFactor (float newScale)
{
    // A scale that is not a finite positive number would make every size and transform meaningless;
    // the last good one stays.
    if (! std::isfinite (newScale) || newScale <= 0.0f)
        return;
    if (newScale == mHostScale.load())
        return;
    mHostScale.store (newScale);
    applyWindowSize (static_cast<float> (mPrefs.mUIScale.mValue) * 0.01f, mAdvancedPaneOpen);
}

void QMXAudioProcessorEditor::setUIScalePercent (float percent)
{
    const int rounded = static_cast<int> (std::lround (percent));
    mPrefs.mUIScale.set (rounded);
    mLookAndFeel->uiScale.store (rounded);
    applyWindowSize (static_cast<float> (rounded) * 0.01f, mAdvancedPaneOpen);
}

void QMXAudioProcessorEditor::applyWindowSize (float scale, bool advancedPaneOpen)
{
    const int minimumWidth = QMXUIScale::minimumWindowWidth (static_cast<int> (mProcessor.wrapperType));
    const auto size = QMXUIScale::computeWindowSize (mHostScale.load(), scale, advancedPaneOpen, minimumWidth);
    // the render thread hands mUIScale to its compositing context at every frame: that context is the
    // render thread's own, which it replaces when a GL context is created
    mUIScale.store (size.uiScale);
    mWindowSize = { size.width, size.height };
    setBounds (getX(), getY(), size.width, size.height);

    updateZoomButtons (minimumWidth, advancedPaneOpen ? designWidth : closedWidth);
}

void QMXAudioProcessorEditor::resized()
{
    if (getWidth() != mWindowSize.width || getHeight() != mWindowSize.height)
        setBounds (getX(), getY(), mWindowSize.width, mWindowSize.height);
    const float k = mUIScale.load() * mHostScale.load();
    mContent.setTransform (AffineTransform::scale (k, k));

    if (mMidiLearnOverlay != nullptr)
        mMidiLearnOverlay->setBounds (0, 0, mContent.getWidth(), mContent.getHeight());
}
} // namespace juce
