#pragma once
// juce::QMXScaffoldPainter: the base of the preset browser's painters: it reaches its component's
// Scaffold (size, colours, look and feel) without keeping it alive.

#include "gui/core/QMXSkiaComponent.h"

#include <memory>

namespace juce
{
class QMXScaffoldPainter : public QMXSkiaComponent::PainterBase
{
public:
    explicit QMXScaffoldPainter (const std::shared_ptr<QMXSkiaComponent::Scaffold>& scaffold) : mScaffold (scaffold) {}

protected:
    // null once the component is gone
    std::shared_ptr<QMXSkiaComponent::Scaffold> lockScaffold() const { return mScaffold.lock(); }

private:
    std::weak_ptr<QMXSkiaComponent::Scaffold> mScaffold;
};
} // namespace juce
