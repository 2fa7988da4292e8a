#pragma once
// Linked controls: a Shift- or Ctrl-click on a control copies its value to the controls of the same link
// group. A record's link group is three numbers: group and subgroup (the low and high half of its 64-bit
// link value) and variant (its 32-bit link value); all zero means no group.

#include "gui/controls/QMXControl.h"

#include <cstdint>

namespace QMXLinkGroups
{
struct LinkGroup
{
    std::uint32_t group = 0;
    std::uint32_t subgroup = 0;
    std::uint32_t variant = 0;

    bool isEmpty() const noexcept { return group == 0 && subgroup == 0 && variant == 0; }
};

LinkGroup linkGroupOf (const QMXControlRecord& record) noexcept;

// A control takes part in linked copies when its record has a link group and is not momentary.
bool isLinkable (const QMXControlRecord& record) noexcept;

// Whether a click on clicked copies to other: another parameter, linkable, of the same group; Ctrl
// alone also asks for the same variant, Shift alone for the same subgroup, both for the group only.
bool isCopyTarget (const juce::QMXControl& clicked, const juce::QMXControl& other, bool shift, bool ctrl) noexcept;

// Hands value to the host as a complete mouse gesture on the parameter.
void setLinkedValue (juce::QMXAudioParameter& parameter, float normalisedValue);

// Copies the clicked control's value to its targets among controls (any range of control pointers), in
// their order; returns how many were set.
template <typename Controls>
int copyToLinkedControls (const juce::QMXControl& clicked, const Controls& controls, bool shift, bool ctrl)
{
    if (! isLinkable (clicked.getRecord()))
        return 0;
    const float value = clicked.getParameter().getValue();
    int copied = 0;
    for (const auto& control : controls)
        if (control != nullptr && isCopyTarget (clicked, *control, shift, ctrl))
        {
            setLinkedValue (control->getParameter(), value);
            ++copied;
        }
    return copied;
}
} // namespace QMXLinkGroups
