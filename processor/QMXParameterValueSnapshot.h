#pragma once
// QMXParameterValueSnapshot: the plain values of the 62 host parameters as handed to the DSP for one
// sub-block, together with the block's bypass state. Captured and pushed on the audio thread.

#include "definition/QMXAudioParameter.h"
#include "vector/KYRChecked.h"

#include <array>
#include <span>

class QMXParameterValueSnapshot
{
public:
    static constexpr int numParameters = 62;

    // Every value snapped to its parameter's range and step. With applyBypass the bypass state must be
    // valid (else "KYRChecked: value not valid" is thrown) and a bypassed block hands Master On/Off as 0;
    // without it parameter 0 is left out.
    void capture (std::span<juce::QMXAudioParameter* const> parameters, bool applyBypass);

    // Hands every valid value to dsp.setParameter (index, value) in index order, then marks all invalid.
    template <typename DSP>
    void pushToDSP (DSP& dsp)
    {
        for (unsigned i = 0; i < static_cast<unsigned> (numParameters); ++i)
        {
            auto& v = current[i];
            if (v.isValid())
                dsp.setParameter (i, v.get());
            v = {};
        }
    }

    std::array<KYRChecked<float>, numParameters> current {};
    // 0 when the host bypasses the plug-in, 1 otherwise.
    KYRChecked<int> bypassState;
};
