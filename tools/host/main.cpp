// Command-line VST3 and LV2 host for tests, demos and benchmarks. <plugin> is a VST3 bundle's
// path or an installed LV2 plug-in's URI (http://lv2plug.in/plugins/eg-amp).
//
//   host info <plugin> [options]          parameters as they read after --state-in,
//                                         --plugin-state, --program and --param
//   host render <plugin> [options]
//   host bench <plugin> [options]         CPU time of the processing calls per second of audio
//   host roundtrip <plugin> [options]     state of an instance restored into a fresh one
//   host careless <plugin> [options]      every parameter against NaN, infinities, values
//                                         outside 0..1 and nonsense typed texts; --seconds per case
//   host restore <plugin> [options]       state saved, --param values sent, state restored
//
// Options: --rate Hz, --block n, --signal impulse|noise|sine:Hz|drums|silence, --in file.wav,
// --sidechain file.wav, --seconds s, --channels 1|2, --tempo bpm, --playing, --offline, --program n,
// --param key=normalised (repeatable; key: parameter ID, name or #index), --state-in file,
// --state-out file, --plugin-state file (the plug-in's own state bytes, such as a preset
// document, restored as a host restores a project), --midi events.txt, --out file.wav.
// Results are printed as JSON.
#include "PluginHost.h"

#include <iostream>

namespace
{

int fail (const juce::String& message)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("error", message);
    std::cout << juce::JSON::toString (juce::var (object.release()), true) << std::endl;
    return 1;
}

juce::File argumentFile (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

bool parseOptions (const juce::StringArray& args, host::RenderSettings& settings, juce::String& error)
{
    for (int i = 3; i < args.size(); ++i)
    {
        const auto option = args[i];
        const auto needsValue = option != "--playing" && option != "--offline";
        if (needsValue && i + 1 >= args.size())
        {
            error = "missing value after " + option;
            return false;
        }
        const auto value = needsValue ? args[++i] : juce::String();

        if (option == "--rate")            settings.sampleRate = value.getDoubleValue();
        else if (option == "--block")      settings.blockSize = value.getIntValue();
        else if (option == "--signal")     settings.signal = value;
        else if (option == "--in")         settings.inputFile = argumentFile (value);
        else if (option == "--sidechain")  settings.sidechainFile = argumentFile (value);
        else if (option == "--seconds")    settings.seconds = value.getDoubleValue();
        else if (option == "--channels")   settings.numChannels = value.getIntValue();
        else if (option == "--tempo")      settings.tempo = value.getDoubleValue();
        else if (option == "--playing")    settings.playing = true;
        else if (option == "--offline")    settings.offline = true;
        else if (option == "--program")    settings.program = value.getIntValue();
        else if (option == "--state-in")   settings.stateIn = argumentFile (value);
        else if (option == "--state-out")  settings.stateOut = argumentFile (value);
        else if (option == "--plugin-state") settings.pluginStateIn = argumentFile (value);
        else if (option == "--out")        settings.output = argumentFile (value);
        else if (option == "--param")
            settings.parameters.set (value.upToFirstOccurrenceOf ("=", false, false),
                                     value.fromFirstOccurrenceOf ("=", false, false));
        else if (option == "--midi")
        {
            settings.midiEvents = host::parseMidiEvents (argumentFile (value).loadFileAsString(), error);
            if (error.isNotEmpty())
                return false;
        }
        else
        {
            error = "unknown option " + option;
            return false;
        }
    }

    if (settings.sampleRate <= 0 || settings.blockSize <= 0 || settings.seconds < 0
        || settings.numChannels < 1 || settings.numChannels > 2)
    {
        error = "rate, block, seconds or channels out of range";
        return false;
    }
    return true;
}

int run (const juce::StringArray& args)
{
    if (args.size() < 3)
        return fail ("usage: host info|render|bench|roundtrip|careless|restore <bundle.vst3 or LV2 URI> [options]");

    const auto command = args[1];
    const auto plugin = host::PluginHost::isLv2Uri (args[2]) ? args[2] : argumentFile (args[2]).getFullPathName();

    host::RenderSettings settings;
    juce::String error;
    if (! parseOptions (args, settings, error))
        return fail (error);

    host::PluginHost pluginHost;
    error = pluginHost.load (plugin, settings.sampleRate, settings.blockSize);
    if (error.isNotEmpty())
        return fail (error);

    juce::var result;
    if (command == "info")
    {
        if (pluginHost.applySettings (settings, error))
            result = pluginHost.describe();
    }
    else if (command == "render")
        result = pluginHost.render (settings, error);
    else if (command == "bench")
        result = pluginHost.measureCpu (settings, error);
    else if (command == "careless")
        result = pluginHost.sendCarelessValues (settings, error);
    else if (command == "restore")
        result = pluginHost.restoreAfterChanges (settings, error);
    else if (command == "roundtrip")
    {
        settings.seconds = 0.0;
        pluginHost.render (settings, error);
        if (error.isEmpty())
            result = pluginHost.roundTripState (plugin, error);
    }
    else
        return fail ("unknown command " + command);

    if (error.isNotEmpty())
        return fail (error);
    std::cout << juce::JSON::toString (result, true) << std::endl;
    return 0;
}

} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 0; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return run (args);
}
