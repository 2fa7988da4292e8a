#pragma once
// The command line of kyr_render, parsed and checked.

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace kyr::render
{
struct RenderOptions
{
    juce::File plugin;
    juce::File input;            // --in; unset means a generated signal
    juce::String signal = "pink";
    double seconds = 10.0;
    double sampleRate = 48000.0;
    bool rateGiven = false;
    int blockSize = 512;
    int channels = 2;
    juce::File presetFile;
    juce::String presetName;
    std::vector<std::pair<int, float>> params; // index, plain value
    juce::File stateFile;
    juce::File output;
    juce::File reference; // --compare: a render to measure the output against
};

inline constexpr const char* usage =
    "usage: kyr_render PLUGIN [--in WAV | --signal pink|sweep|impulse] [--seconds S] [--rate R] [--block N]\n"
    "                  [--channels 1|2] [--preset FILE[:NAME]] [--param INDEX=VALUE]... [--state FILE] [--out WAV]\n"
    "                  [--compare WAV]\n"
    "  PLUGIN   a .vst3 bundle or a VST2 .so\n"
    "  --param  a parameter's plain value in its own unit (as in preset files), e.g. --param 44=1 for HQ\n"
    "  --state  a state saved from a host instance of the same format, restored before rendering\n"
    "  --out    float WAV to write (default render.wav)\n"
    "  --compare  a WAV rendered before (e.g. by another build): prints the largest sample difference\n"
    "  Prints the summary line, then the peak memory share: the growth of the process's proportional\n"
    "  set size from before the plug-in was loaded to its largest value while it ran.\n"
    "exit codes: 0 done, 1 file error, 2 bad arguments, 3 plug-in failed to load, 4 non-finite output\n";

// False with the reason in error for anything it cannot use.
bool parseRenderOptions (const juce::StringArray& args, RenderOptions& options, juce::String& error);
} // namespace kyr::render
