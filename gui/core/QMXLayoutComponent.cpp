/*
 * Paints a panel's background and labels from two cached drawing lists. The setters change the
 * data in dataMover and request a repaint; paintSkia reads that data, compares it with the values
 * last drawn and rebuilds only the lists affected.
 */
#include "gui/core/QMXLayoutComponent.h"

namespace juce
{
QMXLayoutComponent::Readers QMXLayoutComponent::defaultReaders()
{
    return { &QMDrawingData::buildClumpLabels, &QMDrawingData::buildBackground };
}

QMXLayoutComponent::QMXLayoutComponent (int language, int darkMode, int variantIndex, Readers readers)
    : variant (variantIndex), drawnLanguage (language), drawnDarkMode (darkMode), drawingData (QMDrawingData::SharedHolder::get()),
      mReaders (std::move (readers))
{
    // Clicks pass through the layer and its children to what lies behind.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    auto& staged = dataMover.getStaged();
    staged.language = language;
    staged.darkMode = darkMode;
    staged.visibleParameters.clear();
    dataMover.commit();
}

void QMXLayoutComponent::setLanguage (int language)
{
    change ([language] (Data& d) { d.language = language; });
}

void QMXLayoutComponent::setDarkMode (int darkMode)
{
    change ([darkMode] (Data& d) { d.darkMode = darkMode; });
}

void QMXLayoutComponent::setVisibleParameters (std::set<int> visibleParameters)
{
    // change() runs the lambda once before it returns, so the parameter can be captured by
    // reference and moved from.
    change ([&visibleParameters] (Data& d) { d.visibleParameters = std::move (visibleParameters); });
}

void QMXLayoutComponent::paintSkia (kyr::canvas::QMXCanvas* canvas)
{
    const Data* d = dataMover.read();
    if (d == nullptr || canvas == nullptr)
        return;
    const auto& document = drawingData != nullptr ? drawingData->getJSON() : QMDrawingData::DocumentPtr {};
    const bool advanced = variant == 1;
    const bool inputsChanged = d->darkMode != drawnDarkMode || d->visibleParameters != drawnVisibleParameters;
    // If no setter ran before the first paint, nothing differs from the constructor's values and
    // the empty list triggers the build; a list that comes back empty is built again at the next
    // paint.
    if (inputsChanged || d->language != drawnLanguage || labels.mItems.empty())
        labels = mReaders.labels (document, d->language, d->darkMode, advanced, d->visibleParameters);
    // the language does not touch the background
    if (inputsChanged || background.mItems.empty())
        background = mReaders.background (document, d->darkMode, advanced, d->visibleParameters);

    // Background first, because the labels lie over it.
    background.draw (*canvas);
    labels.draw (*canvas);
    drawnLanguage = d->language;
    drawnDarkMode = d->darkMode;
    drawnVisibleParameters = d->visibleParameters;
}
} // namespace juce
