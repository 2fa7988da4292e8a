/*
 * Decides which controls a modified click copies to and how the value reaches each parameter. The
 * header's copyToLinkedControls asks isCopyTarget about each control, then calls setLinkedValue
 * for those accepted.
 */
#include "editor/input/QMXLinkGroups.h"

namespace QMXLinkGroups
{
LinkGroup linkGroupOf (const QMXControlRecord& record) noexcept
{
    // A 64-bit link of 0x0000000200000005 gives group 5 and subgroup 2.
    return { static_cast<std::uint32_t> (record.groupLink64 & 0xffffffffu), static_cast<std::uint32_t> (record.groupLink64 >> 32),
             record.groupLink32 };
}

bool isLinkable (const QMXControlRecord& record) noexcept { return ! linkGroupOf (record).isEmpty() && record.momentary != 1; }

bool isCopyTarget (const juce::QMXControl& clicked, const juce::QMXControl& other, bool shift, bool ctrl) noexcept
{
    // A click without Shift or Ctrl never copies, whatever the groups.
    if (other.getIndex() == clicked.getIndex() || ! isLinkable (other.getRecord()) || ! (shift || ctrl))
        return false;
    const auto a = linkGroupOf (clicked.getRecord());
    const auto b = linkGroupOf (other.getRecord());
    if (a.group != b.group)
        return false;
    if (ctrl && ! shift)
        return a.variant == b.variant;
    if (shift && ! ctrl)
        return a.subgroup == b.subgroup;
    // With both keys held, neither subgroup nor variant is compared.
    return true;
}

void setLinkedValue (juce::QMXAudioParameter& parameter, float normalisedValue)
{
    parameter.beginGesture (juce::QMXAudioParameter::mouseGesture);
    parameter.endGesture (juce::QMXAudioParameter::mouseGesture);
    parameter.setValueNotifyingHost (normalisedValue);
}
} // namespace QMXLinkGroups
