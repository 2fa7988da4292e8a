#pragma once
// Where the editor's links go: the system's default browser, or whatever a test installs instead.

#include <juce_core/juce_core.h>

#include <functional>

namespace QMXURLOpener
{
using Opener = std::function<void (const juce::URL&)>;

// opens the address with the installed opener
void open (const juce::URL& url);
// installs an opener (empty: the default browser) and returns the previous one
Opener exchange (Opener opener);
} // namespace QMXURLOpener
