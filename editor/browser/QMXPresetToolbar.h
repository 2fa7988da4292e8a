#pragma once
// juce::QMXPresetToolbar: the preset browser's title bar, "Presets" over a bar whose soft shadow falls
// over the top of the list. It takes no clicks, so they reach the list below the shadow.

#include "editor/browser/QMXScaffoldPainter.h"
#include "gui/core/QMXComponent.h"

namespace juce
{
class QMXPresetToolbar : public QMXComponent
{
public:
    class Painter;

    static constexpr int barHeight = 24;

    QMXPresetToolbar();

private:
    std::shared_ptr<Painter> mPainter;
};

class QMXPresetToolbar::Painter : public QMXScaffoldPainter
{
public:
    explicit Painter (std::shared_ptr<QMXSkiaComponent::Scaffold> scaffold);
    void paint (kyr::canvas::QMXCanvas* canvas) override;
};
} // namespace juce
