#pragma once
// Shared by the audio processor tests: a processor without preset files, a recording effect graph that
// passes audio through and logs what the DSP host handed it per sub-block, chunk helpers and a play head.

#include "definition/QMXParameterRanges.h"
#include "effect/KYRPublicDSP.h"
#include "processor/QMXAudioProcessor.h"
#include "tests/processor/PresetTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace proctest
{
// Without preset files every parameter starts at its definition default.
inline std::unique_ptr<juce::QMXAudioProcessor> makeProcessor()
{
    return std::make_unique<juce::QMXAudioProcessor> (QMXPresetLocations {});
}

// What the DSP host handed the graph for one process call.
struct SubBlockRecord
{
    unsigned numSamples = 0;
    double seconds = 0.0;
    double ppq = 0.0;
    double bpm = 0.0;
    int frameRate = 0;
    bool playing = false;
    float master = 0.0f;
    float tubeAmount = 0.0f;
    float hqMode = 0.0f;
    float stereoPhase = 0.0f;
};

struct GraphLog
{
    GraphLog() { records.reserve (4096); }
    std::vector<SubBlockRecord> records;
    int builds = 0;
    // Written into the graph's host meter after every block.
    float hostMeterValue = 0.5f;
    bool nonRealtime = false;
};

// out = in on every channel (one input channel feeds all outputs); one host meter.
class RecordingGraph : public KYRAbstractDSP
{
public:
    RecordingGraph (const HostConfig& config, unsigned factor, std::shared_ptr<GraphLog> log)
        : KYRAbstractDSP (config, factor, parameterRanges.data(), numParameterRanges, 1, 1, nullptr, nullptr), mLog (std::move (log))
    {
        setLatency (factor > 0 ? 6 : 2);
    }

    void process (const KYRAudioBuffer<float>& in, KYRAudioBuffer<float>& out, const KYRAudioBuffer<float>*, unsigned n) override
    {
        for (unsigned c = 0; c < out.getNumChannels(); ++c)
        {
            const float* x = in.getReadPointer (std::min (c, in.getNumChannels() - 1));
            std::copy (x, x + n, out.getWritePointer (c));
        }
        if (mLog->records.size() < mLog->records.capacity())
            mLog->records.push_back ({ n, mTimeInSeconds, mPpqPosition, mBpm, mFrameRate, mIsPlaying.value, mParameters[0].value,
                                       mParameters[2].value, mParameters[44].value, mParameters[51].value });
        mLog->nonRealtime = mNonRealtime;
        mHostMeterValues[0] = mLog->hostMeterValue;
    }

private:
    std::shared_ptr<GraphLog> mLog;
};

inline juce::QMXAudioProcessor::DSPGraphFactory recordingFactory (std::shared_ptr<GraphLog> log)
{
    return [log] (const KYRAbstractDSP::HostConfig& config, unsigned factor) -> std::shared_ptr<KYRAbstractDSP> {
        ++log->builds;
        return std::make_shared<RecordingGraph> (config, factor, log);
    };
}

// A play head whose position the test sets.
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;
};

inline juce::MemoryBlock chunkOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

inline juce::MemoryBlock stateOf (juce::QMXAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (juce::QMXAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}
} // namespace proctest
