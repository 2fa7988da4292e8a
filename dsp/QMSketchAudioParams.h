#pragma once
// QMSketchAudioParams: the audio facts the displays are built for (block sizes, sample rates, channel
// counts, latency, layout codes). The processor publishes them with its meter transport; a display's
// audio meter payload is sized by the processing block size.

#include <cstdint>

struct QMSketchAudioParams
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

    bool operator== (const QMSketchAudioParams&) const = default;
};
