#pragma once
// DiagnosticRun: one styled piece of the diagnostics text. The report is an ordered list of runs: the
// clipboard takes their texts joined, the menu item lays them out as paragraphs.

#include "gui/text/QMXTextStyle.h"

#include <juce_core/juce_core.h>

#include <vector>

struct DiagnosticRun
{
    juce::String text;
    QMXTextStyle style;
};

using DiagnosticRuns = std::vector<DiagnosticRun>;
