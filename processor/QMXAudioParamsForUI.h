#pragma once
// QMXAudioParamsForUI: what the editor needs to know about the running DSP set-up (the audio facts of
// QMSketchAudioParams) and a weak handle on the active graph's meter messaging.
// The processor publishes it through two triple buffers, one per editor thread.

#include "dsp/MeterMessaging.h"
#include "dsp/QMSketchAudioParams.h"

#include <memory>

struct QMXAudioParamsForUI : QMSketchAudioParams
{
    std::weak_ptr<MeterMessaging> meterMessaging;
};
