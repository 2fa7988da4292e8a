#pragma once
// QMXPreset, QMXPresetSection: the in-memory records of the presets read from the user and factory
// preset files, in one list where each section owns a contiguous run of presets.

#include "vector/KYRChecked.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

struct QMXPreset
{
    // Index of its section in the section list.
    std::uint32_t sectionIndex = 0;
    juce::String name;
    juce::String note;
    // Dashed lowercase identifier; empty when the file gives none.
    juce::String uuid;
    // Normalised value per parameter, valid only where the file holds a usable number.
    std::vector<KYRChecked<float>> values;
    // 0 factory, 1 user.
    std::uint32_t source = 0;
    // Where the preset stands in its file ("sections" element, "presets" element), so that a change
    // finds this very preset even when its identifier is empty or shared.
    std::uint32_t fileSection = 0;
    std::uint32_t filePosition = 0;
};

struct QMXPresetSection
{
    juce::String name;
    // Whether the browser shows the section expanded.
    bool opened = false;
    std::uint32_t firstPresetIndex = 0;
    std::uint32_t presetCount = 0;
    // firstPresetIndex + presetCount.
    std::uint32_t endIndex = 0;
    std::uint32_t source = 0;
};
