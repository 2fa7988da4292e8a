#pragma once
// How a host channel configuration constrains the parameters: a configuration override pins a
// parameter to a value (and may hide it), and a value-availability list excludes the plain values that
// a configuration does not allow. Applied by the processor when it prepares a new DSP host.

#include "definition/QMXAudioParameter.h"
#include "definition/QMXParameterInfo.h"

// Applies the first override of record that matches (input code, output code), (input code, any),
// (any, output code), (any, any). Throws "KYRChecked: value not valid" for a pinning override without
// a value.
void applyConfigurationOverride (juce::QMXAudioParameter& parameter, const QMXParameterInfo& record,
                                 int inputLayoutCode, int outputLayoutCode);

// Rebuilds the parameter's excluded values from record's availability lists for the channel counts.
void applyValueAvailability (juce::QMXAudioParameter& parameter, const QMXParameterInfo& record,
                             int numInputChannels, int numOutputChannels);
