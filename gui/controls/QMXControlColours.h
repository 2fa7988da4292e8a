#pragma once
// The colours the controls take from the theme: a parameter's accent for the current theme and the
// colour of value texts.

#include "gui/controls/QMXControlRecord.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace juce
{
class QMXControl;
}

namespace QMXControlColours
{
// the record's darkColour for theme 1, else its lightColour, opaque
juce::Colour accentColour (const QMXControlRecord& record, int themeMode);
// what QMXLookAndFeel::getControlColour answers: the accent of the control's parameter; an index of
// 62 or more throws std::out_of_range
juce::Colour controlColour (const juce::QMXControl& control, int themeMode);
// white, or the accent for value texts drawn on the control's own colour (sliders of style 1 and 11,
// number controls of style 1, 9 and 11); alpha 0 with the transparent flag
std::uint32_t accentTextColourForParameter (const QMXControlRecord& record, int themeMode, bool transparent) noexcept;
} // namespace QMXControlColours
