#pragma once
// QMXProcessorEditorInterface: the calls that the processor's two editor queues carry from the audio
// thread to the editor (its timer and its render callback). The editor implements it; the processor
// knows the editor only through this interface.

class QMXProcessorEditorInterface
{
public:
    virtual ~QMXProcessorEditorInterface() = default;

    // Timer queue: the host's tempo in beats per minute, for the editor's change-tracked tempo value.
    virtual void hostTempoChanged (double bpm) = 0;
    // Render queue: the host's beat position (quarter notes) and tempo, for the transport record.
    virtual void hostBeatAndTempoChanged (double beatPosition, double bpm) = 0;
    // Render queue: playback started; the product sketch restarts its animation clock.
    virtual void restartSketchClock() = 0;
    // Render queue: the processor was reset; the product sketch resets its meters and takes the whole
    // state again.
    virtual void resetSketch() = 0;
};
