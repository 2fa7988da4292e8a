#pragma once
// JUCE's VST2 host includes the VST2 interface under this name.
#include "KyrHostVst2.h"
