/*
 * Turns a control's record and the current theme into the colours it is drawn with. The
 * look-and-feel method reads the atomic themeMode once and hands it down through the index check
 * to the record's accent, so one call cannot mix two themes. The value-text function starts from
 * white and packs the result as ARGB; no state is kept here.
 */
#include "gui/controls/QMXControlColours.h"

#include "gui/controls/QMXControl.h"
#include "gui/core/QMXLookAndFeel.h"

#include "vector/KYRCheckedAccess.h"

#include <stdexcept>

namespace QMXControlColours
{
juce::Colour accentColour (const QMXControlRecord& record, int themeMode)
{
    const auto& c = record.accent (themeMode);
    return juce::Colour::fromFloatRGBA (c.r, c.g, c.b, 1.0f);
}

juce::Colour controlColour (const juce::QMXControl& control, int themeMode)
{
    if (control.getIndex() >= 62)
        throw std::out_of_range ("invalid array<T, N> subscript");
    return accentColour (control.getRecord(), themeMode);
}

std::uint32_t accentTextColourForParameter (const QMXControlRecord& record, int themeMode, bool transparent) noexcept
{
    std::uint32_t argb = 0xffffffffu;
    const int style = record.controlStyle;
    const bool onOwnColour = (record.controlKind == QMXControlKind::slider && (style == 1 || style == 11))
                             || (record.controlKind == QMXControlKind::number && (style == 1 || style == 9 || style == 11));
    if (onOwnColour)
        argb = accentColour (record, themeMode).getARGB();
    // Clears the alpha byte alone, so white 0xffffffff becomes 0x00ffffff and the accent keeps its
    // RGB.
    if (transparent)
        argb &= 0x00FFFFFFu;
    return argb;
}
} // namespace QMXControlColours

juce::Colour juce::QMXLookAndFeel::getControlColour (const QMXControl& control)
{
    return QMXControlColours::controlColour (control, themeMode.load());
}
