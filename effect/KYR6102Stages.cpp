#include "effect/KYR6102Stages.h"

#include "vector/vKYR_Functions.h"

#include <utility>

namespace
{
void scale (KYRAudioBuffer<double>& buffer, double gain, unsigned n) noexcept
{
    for (unsigned c = 0; c < buffer.getNumChannels(); ++c)
        vKYR_vMulScalar (buffer.getReadPointer (c), gain, buffer.getWritePointer (c), n);
}
} // namespace

KYR6102Stages::KYR6102Stages (unsigned maxBlockSize, double sampleRate, unsigned numChannels,
                              std::shared_ptr<KYRResetter> resetter, unsigned seed, bool oversampled,
                              std::shared_ptr<KYREasingFloat<double>> compensation)
    : mTape (maxBlockSize, sampleRate, numChannels, resetter, seed, oversampled, compensation),
      mTube (maxBlockSize, sampleRate, numChannels, resetter, seed, oversampled, std::move (compensation)),
      // the tape and tube stages are built by now, so their latencies are known
      mOpto (maxBlockSize, sampleRate, numChannels, resetter, oversampled, getOptoGainDelay()),
      mCaptureA (maxBlockSize, numChannels),
      mCaptureB (maxBlockSize, numChannels),
      mStageMeter (numChannels, maxBlockSize)
{
    mCaptureB.setEnabled (true);
    mReady = 1;
}

void KYR6102Stages::setWow (std::shared_ptr<KYR6117DSP> wow)
{
    const unsigned wowLatency = wow ? wow->getLatencySamples() : 0u;
    mTape.setWow (std::move (wow));
    mOpto.setGainDelay (getOptoGainDelay() + wowLatency);
}

void KYR6102Stages::reset()
{
    // distortion picture, model one's state, the pre-stage and the model-two delay line
    mTape.reset();
    // detectors, filters, converters and the response equaliser; its latency delay survives that
    mTube.reset();
    mTube.clearLatencyDelay();
    mOpto.reset();
    mOpto.clearLatencyDelay();
}

void KYR6102Stages::processTape (KYRAudioBuffer<double>& buffer, unsigned n)
{
    scale (buffer, kTapeInputGain, n);
    mTape.process (buffer, &mCaptureA, n);
    scale (buffer, kTapeOutputGain, n);
}
