#pragma once
// JUCE's VST2 wrapper includes the VST2 interface under this name; fst-dev provides it. fst marks
// the values it is unsure of as deprecated (and with #warning, which the VST2 target turns off).
#ifndef FST_DONT_DEPRECATE_UNKNOWN
 #define FST_DONT_DEPRECATE_UNKNOWN 1
#endif
#include <pluginterfaces/fst/aeffectx.h>
