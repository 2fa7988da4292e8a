#pragma once
// PopupInfo: where an editor menu was opened, carried to the menu's result handler so that an action
// knows which control (or group of controls) it applies to.

#include <cstdint>

namespace juce
{
class QMXComponent;

struct PopupInfo
{
    // the anchor's component when it is one of ours; its hover is cleared once the menu closes
    QMXComponent* target = nullptr;
    std::uint32_t parameterIndex = 0;
    bool onControl = false;
    // the GUI-element key of a clicked sketch control
    std::int32_t groupId = 0;
    // the action applies to every parameter of that element
    bool isGroup = false;
};
} // namespace juce
