#pragma once
// KYR6102Stages: the effect graph's saturation and dynamics stages (tape, tube, opto) with the meter
// captures they feed, built, reset and called together so that their latencies and levels line up.

#include "dsp/KYRAudioBuffer.h"
#include "dsp/KYREasingFloat.h"
#include "dsp/KYRResetter.h"
#include "effect/KYR6102MeterCapture.h"
#include "effect/KYR6102Opto.h"
#include "effect/tape/KYR6102Tape.h"
#include "effect/tube/KYR6102AnalogTube.h"

#include <cstdint>
#include <memory>

class KYR6102Stages
{
public:
    // The tape stage runs 4.5 dB below the graph's level and is raised by exactly as much afterwards.
    static constexpr double kTapeInputGain = 0.5956621435290104;
    static constexpr double kTapeOutputGain = 1.6788040181225605;

    // Block size, rate and channel count of the graph's processing rate; seed: the graph's parameter
    // seed; compensation: the graph's gain-compensation ramp, shared with the tape and tube stages.
    KYR6102Stages (unsigned maxBlockSize, double sampleRate, unsigned numChannels,
                   std::shared_ptr<KYRResetter> resetter, unsigned seed, bool oversampled,
                   std::shared_ptr<KYREasingFloat<double>> compensation);
    KYR6102Stages (const KYR6102Stages&) = delete;
    KYR6102Stages& operator= (const KYR6102Stages&) = delete;

    // Every stage back to rest, including the delays that keep the stages' latencies constant; used by
    // the graph's reset and at every routing switch.
    void reset();

    // Stores the graph's wow engine in the tape stage. The engine runs inside the tape call, so the
    // opto's detect-only gain is delayed by its latency too. Construction time only (allocates).
    void setWow (std::shared_ptr<KYR6117DSP> wow);

    // The tape stage at -4.5 dB, in place, n <= the maximum block size; feeds capture A.
    void processTape (KYRAudioBuffer<double>& buffer, unsigned n);

    // What the tape and tube stages delay the signal by (0 in the plain graph); with the wow engine's
    // latency, the delay between the opto's detect-only pass and the graph's division by its gain.
    unsigned getOptoGainDelay() const noexcept { return mTape.getLatency() + unsigned (mTube.getLatency()); }
    bool isReady() const noexcept { return mReady != 0; }

    KYR6102AnalogTape::Tape mTape;
    KYR6102AnalogTube mTube;
    KYR6102Opto mOpto;
    // Combined gain change of tube, tape and opto; enabled by the graph in the gain-reduction VU mode.
    KYR6102MeterCapture mCaptureA;
    // The opto's gain change; always enabled.
    KYR6102MeterCapture mCaptureB;
    // Sum of the tape's and the tube's distortion pictures, for the drive VU meter.
    KYRAudioBuffer<float> mStageMeter;
    uint8_t mReady = 0;
};
