#pragma once
// The VST2 interface for JUCE's VST2 hosting, from fst-dev. fst declares the speaker arrangement's
// speakers as an open-ended array, while JUCE's host code assumes room for eight speakers in the
// record and writes into it; the host side therefore gets a record with a fixed array of eight,
// laid out exactly like fst's (type, channel count, then the speakers).
// Included by JUCE inside a namespace, so it includes nothing but fst itself.

#ifndef FST_DONT_DEPRECATE_UNKNOWN
 #define FST_DONT_DEPRECATE_UNKNOWN 1
#endif

#define VstSpeakerArrangement KyrOpenVstSpeakerArrangement
#include <pluginterfaces/fst/aeffectx.h>
#undef VstSpeakerArrangement

struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};

static_assert (__builtin_offsetof (VstSpeakerArrangement, speakers)
                   == __builtin_offsetof (KyrOpenVstSpeakerArrangement, speakers),
               "the fixed record must match fst's layout");
