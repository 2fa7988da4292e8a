#pragma once
// The VST2 interface for JUCE's VST2 hosting, from fst-dev, with two records the host allocates made
// as large as plug-ins expect them:
// - fst declares the speaker arrangement's speakers as an open-ended array, while JUCE's host code
//   assumes room for eight speakers and writes into it: a fixed array of eight here;
// - fst's pin properties end at the short label, while plug-ins (JUCE's wrapper among them) write a
//   short label of up to nine bytes and the format reserves 48 bytes behind it: those bytes are here.
// Both keep fst's layout of the fields they share.
// Included by JUCE inside a namespace, so it includes nothing but fst itself.

#ifndef FST_DONT_DEPRECATE_UNKNOWN
 #define FST_DONT_DEPRECATE_UNKNOWN 1
#endif

#define VstSpeakerArrangement KyrOpenVstSpeakerArrangement
#define VstPinProperties KyrShortVstPinProperties
#include <pluginterfaces/fst/aeffectx.h>
#undef VstSpeakerArrangement
#undef VstPinProperties

struct VstPinProperties
{
    char label[64];
    int flags;
    int arrangementType;
    char shortLabel[8];
    char future[48];
};

static_assert (__builtin_offsetof (VstPinProperties, shortLabel)
                   == __builtin_offsetof (KyrShortVstPinProperties, shortLabel),
               "the pin record must match fst's layout");

struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};

static_assert (__builtin_offsetof (VstSpeakerArrangement, speakers)
                   == __builtin_offsetof (KyrOpenVstSpeakerArrangement, speakers),
               "the fixed record must match fst's layout");
