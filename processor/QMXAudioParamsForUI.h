#pragma once
// QMXAudioParamsForUI: what the editor needs to know about the running DSP set-up (block sizes, sample
// rates, channel counts, latency, layout codes) and a weak handle on the active graph's meter messaging.
// The processor publishes it through two triple buffers, one per editor thread.

#include "dsp/MeterMessaging.h"

#include <cstdint>
#include <memory>

struct QMXAudioParamsForUI
{
    // Processing block size of the active graph: the host block size times the oversampling factor.
    std::int32_t dspBlockSize = 0;
    std::int32_t hostBlockSize = 0;
    double dspSampleRate = 0.0;
    double hostSampleRate = 0.0;
    std::int32_t inputChannels = 0;
    std::int32_t outputChannels = 0;
    // Reported latency in samples.
    std::int32_t latency = 0;
    std::int32_t inputLayoutCode = -1;
    std::int32_t outputLayoutCode = -1;
    std::weak_ptr<MeterMessaging> meterMessaging;
};
