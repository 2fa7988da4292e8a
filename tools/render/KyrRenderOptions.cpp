/*
 * Turns the argument list into RenderOptions in a single pass, then checks what depends on several
 * arguments together. An argument without a leading "--" is the plug-in; any other takes the next
 * argument as its value. Parsing stops at the first error, by which time earlier arguments have
 * already been stored, so options are complete only when the result is true.
 */
#include "tools/render/KyrRenderOptions.h"

#include <cmath>

namespace kyr::render
{
namespace
{
bool parseNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    // The permitted characters keep out words such as "nan" and "inf".
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return false;
    value = trimmed.getDoubleValue();
    return std::isfinite (value);
}

bool parseInteger (const juce::String& text, int& value)
{
    const auto trimmed = text.trim();
    // Nine digits reach at most 999999999, which fits an int. No sign is accepted, so the result
    // is never negative.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || trimmed.length() > 9)
        return false;
    value = trimmed.getIntValue();
    return true;
}
} // namespace

bool parseRenderOptions (const juce::StringArray& args, RenderOptions& options, juce::String& error)
{
    // The signal has a default, so its value alone cannot show whether the user chose one; these
    // flags can.
    bool haveSignal = false, haveInput = false;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto value = [&] (juce::String& out) {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            // Advancing the loop's own index keeps the value from being read as the next argument.
            out = args[++i];
            return true;
        };
        juce::String v;
        if (! arg.startsWith ("--"))
        {
            if (options.plugin != juce::File())
            {
                error = "more than one plug-in given: " + arg;
                return false;
            }
            // Relative paths are resolved against the working directory, while getChildFile takes
            // an absolute path as it is.
            options.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
            continue;
        }
        // The value is fetched before the option is recognised, so an unknown option standing last
        // is reported as needing a value.
        if (! value (v))
            return false;
        double number = 0.0;
        if (arg == "--in")
        {
            options.input = juce::File::getCurrentWorkingDirectory().getChildFile (v);
            haveInput = true;
        }
        else if (arg == "--signal")
        {
            // These names must stay in step with testSignalFromName, which accepts the same three.
            if (v != "pink" && v != "sweep" && v != "impulse")
            {
                error = "unknown signal: " + v;
                return false;
            }
            options.signal = v;
            haveSignal = true;
        }
        else if (arg == "--seconds")
        {
            if (! parseNumber (v, number) || number <= 0.0 || number > 3600.0)
            {
                error = "--seconds wants a number above 0 and at most 3600: " + v;
                return false;
            }
            options.seconds = number;
        }
        else if (arg == "--rate")
        {
            if (! parseNumber (v, number) || number < 8000.0 || number > 768000.0)
            {
                error = "--rate wants a sample rate from 8000 to 768000: " + v;
                return false;
            }
            options.sampleRate = number;
            // Lets the caller tell an explicit 48000 from the default.
            options.rateGiven = true;
        }
        else if (arg == "--block")
        {
            if (! parseInteger (v, options.blockSize) || options.blockSize < 1 || options.blockSize > 65536)
            {
                error = "--block wants a block size from 1 to 65536: " + v;
                return false;
            }
        }
        else if (arg == "--channels")
        {
            if (v != "1" && v != "2")
            {
                error = "--channels wants 1 or 2: " + v;
                return false;
            }
            options.channels = v.getIntValue();
        }
        else if (arg == "--preset")
        {
            // FILE[:NAME]; a colon inside the path is kept when no file of the shorter name exists
            auto file = juce::File::getCurrentWorkingDirectory().getChildFile (v);
            // The last colon splits, so "a:b.json:Lead" means preset "Lead" in "a:b.json" unless a
            // file has the full name. "b.json:" leaves the name empty, which readPresetValues
            // takes as the first preset.
            const int colon = v.lastIndexOfChar (':');
            if (! file.existsAsFile() && colon > 0)
            {
                file = juce::File::getCurrentWorkingDirectory().getChildFile (v.substring (0, colon));
                options.presetName = v.substring (colon + 1);
            }
            options.presetFile = file;
        }
        else if (arg == "--param")
        {
            const int equals = v.indexOfChar ('=');
            int index = -1;
            // For "44=1" the index is 44 and the number 1. A missing "=" gives -1 and an empty
            // index 0, both refused by the first test. The value's range is not checked here, as
            // it depends on the parameter.
            if (equals <= 0 || ! parseInteger (v.substring (0, equals), index) || index > 61
                || ! parseNumber (v.substring (equals + 1), number))
            {
                error = "--param wants INDEX=VALUE with INDEX 0..61: " + v;
                return false;
            }
            // Repeated indices are all kept, in command-line order.
            options.params.emplace_back (index, static_cast<float> (number));
        }
        else if (arg == "--state")
            options.stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (v);
        else if (arg == "--out")
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (v);
        else if (arg == "--compare")
            options.reference = juce::File::getCurrentWorkingDirectory().getChildFile (v);
        else
        {
            error = "unknown option: " + arg;
            return false;
        }
    }
    if (options.plugin == juce::File())
    {
        error = "no plug-in given";
        return false;
    }
    // Tested after the loop so that the order of the two options does not matter.
    if (haveInput && haveSignal)
    {
        error = "--in and --signal exclude each other";
        return false;
    }
    if (options.output == juce::File())
        options.output = juce::File::getCurrentWorkingDirectory().getChildFile ("render.wav");
    return true;
}
} // namespace kyr::render
