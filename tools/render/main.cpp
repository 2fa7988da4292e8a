// kyr_render: renders a generated signal or a WAV file through a built plug-in binary, writes the
// result as a float WAV and prints one summary line.

#include "tools/pluginhost/KyrAudioSummary.h"
#include "tools/pluginhost/KyrHostedPlugin.h"
#include "tools/pluginhost/KyrPresetValues.h"
#include "tools/pluginhost/KyrSavedState.h"
#include "tools/pluginhost/KyrTestSignals.h"
#include "tools/render/KyrProcessMemory.h"
#include "tools/render/KyrRenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <filesystem>

namespace
{
// Process exit codes, which a calling script can branch on. Code 4 is not an early abort: it is
// returned at the very end, after the output file and the summary have been written.
enum ExitCode
{
    done = 0,
    fileError = 1,
    badArguments = 2,
    loadFailure = 3,
    nonFiniteOutput = 4
};

// Hands the code back so that a caller can print the reason and leave main in one statement.
int fail (int code, const juce::String& message)
{
    std::fprintf (stderr, "kyr_render: %s\n", message.toRawUTF8());
    return code;
}

// Loads at most the given number of seconds into a buffer with the requested channel count; a
// shorter file gives a shorter buffer, without padding. The buffer and sampleRate are set only
// once the checks have passed, and each false return has filled error. It serves both the input
// and the reference file.
bool readInput (const juce::File& file, int channels, double seconds, juce::AudioBuffer<float>& buffer,
                double& sampleRate, juce::String& error)
{
    // Opening a FIFO or a device for reading can block for ever: only a regular file is opened.
    std::error_code statusError;
    // The error_code overload does not throw: a missing or inaccessible path simply yields false
    // and ends in the message below.
    if (! std::filesystem::is_regular_file (file.getFullPathName().toStdString(), statusError))
    {
        error = "not a regular file: " + file.getFullPathName();
        return false;
    }
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "cannot read audio from " + file.getFullPathName();
        return false;
    }
    // The header's length is only a claim: the samples must be in the file (the formats read here
    // store them uncompressed).
    const auto frameBytes = static_cast<juce::int64> (reader->numChannels) * ((reader->bitsPerSample + 7) / 8);
    // Bits are rounded up to whole bytes, so 24-bit stereo takes 2 * 3 = 6 bytes a frame and a
    // 6000-byte file can claim at most 1000 frames. Dividing the file size, rather than
    // multiplying the claimed length, keeps a huge claim from overflowing.
    if (reader->lengthInSamples < 0 || frameBytes <= 0 || reader->lengthInSamples > file.getSize() / frameBytes)
    {
        error = file.getFullPathName() + ": the header claims " + juce::String (reader->lengthInSamples)
                + " sample frames, more than the file's " + juce::String (file.getSize()) + " bytes hold";
        return false;
    }
    sampleRate = reader->sampleRate;
    const auto wanted = static_cast<juce::int64> (seconds * sampleRate);
    // Buffer lengths are int, so the frame count is capped at 2^30 before the narrowing cast.
    const auto length = static_cast<int> (juce::jmin (reader->lengthInSamples, wanted, (juce::int64) (1 << 30)));
    buffer.setSize (channels, length);
    buffer.clear();
    // a mono file feeds every channel; a file with more channels gives its first ones
    reader->read (&buffer, 0, length, 0, true, channels > 1 && reader->numChannels > 1);
    if (channels > 1 && reader->numChannels == 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, length);
    return true;
}
} // namespace

// Runs in a fixed order: options, input, plug-in, settings, block loop, output file, report. Each
// failing step returns its own exit code at once, so an output file is touched only after the
// whole render has run.
int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    // Checked before parsing, so a help flag wins even beside invalid arguments. Requested help
    // goes to stdout with code 0; an empty command line gets the same text on stderr with code 2.
    if (args.isEmpty() || args.contains ("--help") || args.contains ("-h"))
    {
        std::fputs (kyr::render::usage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? badArguments : done;
    }

    kyr::render::RenderOptions options;
    juce::String error;
    if (! kyr::render::parseRenderOptions (args, options, error))
    {
        std::fputs (kyr::render::usage, stderr);
        return fail (badArguments, error);
    }

    // Declared before the plug-in pointer and so destroyed after it: on every return path the
    // plug-in is gone before JUCE shuts down.
    juce::ScopedJuceInitialiser_GUI juce;

    // the input first: its rate is the rendering rate
    juce::AudioBuffer<float> input;
    double sampleRate = options.sampleRate;
    if (options.input != juce::File())
    {
        double fileRate = 0.0;
        if (! readInput (options.input, options.channels, options.seconds, input, fileRate, error))
            return fail (fileError, error);
        // The file's rate always wins, since nothing here resamples. A rate given explicitly must
        // match it exactly; one that was not given is ignored.
        if (options.rateGiven && fileRate != options.sampleRate)
            return fail (badArguments, "--rate differs from the input file's rate " + juce::String (fileRate));
        sampleRate = fileRate;
    }
    else
    {
        kyr::host::TestSignal signal {};
        kyr::host::testSignalFromName (options.signal, signal);
        input = kyr::host::makeTestSignal (signal, options.channels,
                                           static_cast<int> (options.seconds * sampleRate), sampleRate);
    }

    // the input and the output are in memory already (the output cleared, so its pages are resident):
    // what grows from here on is the plug-in's
    const int numSamples = input.getNumSamples();
    juce::AudioBuffer<float> output (options.channels, numSamples);
    output.clear();
    kyr::render::ProcessMemory memory;
    auto plugin = kyr::host::loadPlugin (options.plugin, sampleRate, options.blockSize, error);
    if (plugin == nullptr)
        return fail (loadFailure, error);
    if (! kyr::host::setMainChannels (*plugin, options.channels, options.channels))
        return fail (loadFailure, "the plug-in refuses " + juce::String (options.channels) + " channels");

    // Settings are applied from general to specific: saved state, then preset, then single
    // parameters. When the same index appears in several of them, the last one applied stands.
    if (options.stateFile != juce::File())
    {
        std::string state;
        if (! kyr::host::readSavedState (options.stateFile, state, error))
            return fail (fileError, error);
        // JUCE's hosts trust the lengths inside a saved state: it is checked before they see it.
        const auto refusal = kyr::host::checkSavedState (kyr::host::formatForFile (options.plugin), state, plugin->getCurrentProgram());
        if (refusal.isNotEmpty())
            return fail (fileError, options.stateFile.getFullPathName() + ": " + refusal);
        plugin->setStateInformation (state.data(), static_cast<int> (state.size()));
    }
    const auto parameters = plugin->getParameters();
    // setValue alone does not inform the parameter's listeners, hence the second call. An index
    // past the end of the plug-in's list is skipped without an error.
    const auto setParameter = [&] (int index, float hostValue) {
        if (index < parameters.size())
        {
            parameters[index]->setValue (hostValue);
            parameters[index]->sendValueChangedMessageToListeners (hostValue);
        }
    };
    if (options.presetFile != juce::File())
    {
        std::map<int, float> values;
        if (! kyr::host::readPresetValues (options.presetFile, options.presetName, values, error))
            return fail (fileError, error);
        for (const auto& [index, value] : values)
            setParameter (index, value);
    }
    // These values are in plain units and need converting first, whereas preset values are passed
    // on as host values.
    for (const auto& [index, plain] : options.params)
        setParameter (index, kyr::host::hostValueForPlain (index, plain));

    // Set before prepareToPlay, so the plug-in prepares for its real-time behaviour although this
    // loop runs as fast as it can.
    plugin->setNonRealtime (false);
    plugin->prepareToPlay (sampleRate, options.blockSize);
    kyr::host::pumpMessages (20);
    memory.sample();

    // processBlock works in place, so the block needs room for the larger of the input and output
    // counts. Channels beyond the rendered ones stay silent on input and are not copied out.
    const int channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels(), options.channels);
    juce::AudioBuffer<float> block (channels, options.blockSize);
    juce::MidiBuffer midi;
    juce::int64 ticks = 0;
    // a look at the memory every half second of audio, outside the timed calls
    const int memoryInterval = juce::jmax (1, static_cast<int> (sampleRate / 2.0) / options.blockSize) * options.blockSize;
    for (int start = 0; start < numSamples; start += options.blockSize)
    {
        // At 48000 Hz with blocks of 512 the interval is 46 * 512 = 23552, so samples fall at
        // start 512, 24064 and so on. The first one therefore comes right after the first block
        // has been processed.
        if (start % memoryInterval == options.blockSize % memoryInterval)
            memory.sample();
        const int n = juce::jmin (options.blockSize, numSamples - start);
        // The last block may be shorter: 1000 samples in blocks of 512 give 512 and 488. The final
        // argument keeps the existing allocation when the size shrinks.
        block.setSize (channels, n, false, false, true);
        block.clear();
        for (int c = 0; c < options.channels; ++c)
            block.copyFrom (c, 0, input, c, start, n);
        midi.clear();
        const auto before = juce::Time::getHighResolutionTicks();
        plugin->processBlock (block, midi);
        ticks += juce::Time::getHighResolutionTicks() - before;
        // Latency is reported but not compensated: with 100 samples of it, the first input sample
        // comes out at index 100 and the last 100 are cut off.
        for (int c = 0; c < options.channels; ++c)
            output.copyFrom (c, start, block, c, 0, n);
    }
    kyr::host::pumpMessages (20);
    memory.sample();
    // Must be read before the plug-in is destroyed two lines further down.
    const int latency = plugin->getLatencySamples();
    plugin->releaseResources();
    plugin.reset();

    // JUCE's file stream appends to an existing file, so an old one has to go first.
    options.output.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream (options.output.createOutputStream());
    if (stream == nullptr || stream->failedToOpen())
        return fail (fileError, "cannot write " + options.output.getFullPathName());
    juce::WavAudioFormat wav;
    // 32 bits makes JUCE write float samples, so peaks above full scale survive. The writer takes
    // the stream over only on success; until release() below, the unique_ptr still frees it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned> (options.channels), 32, {}, 0));
    if (writer == nullptr)
        return fail (fileError, "cannot write a WAV file to " + options.output.getFullPathName());
    stream.release(); // the writer owns it now
    if (! writer->writeFromAudioSampleBuffer (output, 0, numSamples) || ! writer->flush())
        return fail (fileError, "writing " + options.output.getFullPathName() + " failed");
    // Closes the file, so it is complete before the summary names it.
    writer.reset();

    const auto summary = kyr::host::summariseAudio (output);
    const double processSeconds = juce::Time::highResolutionTicksToSeconds (ticks);
    // Seconds of audio per second spent inside processBlock: 480000 samples at 48000 Hz processed
    // in 0.5 s give 20x. Zero measured time gives 0 instead of a division by zero.
    const double realtime = processSeconds > 0.0 ? (numSamples / sampleRate) / processSeconds : 0.0;
    std::printf ("%s: latency %d samples, peak %.2f dBFS, RMS %.2f dBFS, realtime %.1fx, non-finite %lld\n",
                 options.output.getFullPathName().toRawUTF8(), latency, summary.peakDb, summary.rmsDb, realtime,
                 static_cast<long long> (summary.nonFinite));
    std::printf ("memory: peak share %.1f MiB\n", memory.peakGrowthBytes() / (1024.0 * 1024.0));

    if (options.reference != juce::File())
    {
        juce::AudioBuffer<float> reference;
        double referenceRate = 0.0;
        // The huge duration means the whole reference is read, up to the frame cap in readInput.
        if (! readInput (options.reference, options.channels, 1e9, reference, referenceRate, error))
            return fail (fileError, error);
        const auto d = kyr::host::compareAudio (output, reference);
        std::printf ("compare: largest difference %.3g (channel %d, sample %d)%s against %s\n", d.largest, d.channel,
                     d.sample, d.sameShape && referenceRate == sampleRate ? "" : ", lengths, channels or rates differ",
                     options.reference.getFullPathName().toRawUTF8());
    }
    // The comparison is informative only: a difference, however large, does not change the exit
    // code.
    return summary.nonFinite > 0 ? nonFiniteOutput : done;
}
