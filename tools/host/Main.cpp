// brevane-host: a small plug-in host on JUCE's own hosting classes, for checking the built VST3
// and LV2 bundles the way a host sees them.
//
//   brevane-host PLUGIN IN.wav OUT.wav [--set NAME=TEXT]...
//
// PLUGIN is a .vst3 bundle path or an LV2 URI (LV2 bundles are found in ~/.lv2). Loads the
// plug-in, lists its parameters, sets the given ones by their text, processes IN into OUT in
// 512-sample blocks, and round-trips the state into a second instance. Prints one "key value"
// line per fact; exits non-zero when anything fails.
#include <cmath>
#include <iostream>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

namespace
{
int fail(const juce::String& message)
{
    std::cout << "error " << message << std::endl;
    return 1;
}

double sideToMidDb(const juce::AudioBuffer<float>& b, int start)
{
    double side = 0.0, mid = 0.0;
    for (int i = start; i < b.getNumSamples(); ++i)
    {
        const double l = b.getSample(0, i), r = b.getSample(b.getNumChannels() > 1 ? 1 : 0, i);
        mid += 0.25 * (l + r) * (l + r);
        side += 0.25 * (l - r) * (l - r);
    }
    return 10.0 * std::log10((side + 1e-30) / (mid + 1e-30));
}

std::unique_ptr<juce::AudioPluginInstance> load(juce::AudioPluginFormatManager& formats,
                                                const juce::PluginDescription& description, double rate,
                                                juce::String& error)
{
    return formats.createPluginInstance(description, rate, 512, error);
}
} // namespace

int main(int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    if (argc < 4)
        return fail("usage: brevane-host PLUGIN IN.wav OUT.wav [--set NAME=TEXT]...");
    const juce::String pluginId = juce::String::fromUTF8(argv[1]);
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto inFile = cwd.getChildFile(juce::String::fromUTF8(argv[2]));
    const auto outFile = cwd.getChildFile(juce::String::fromUTF8(argv[3]));
    juce::StringPairArray settings;
    for (int i = 4; i + 1 < argc; i += 2)
        if (juce::String(argv[i]) == "--set")
        {
            const juce::String assignment = juce::String::fromUTF8(argv[i + 1]);
            settings.set(assignment.upToFirstOccurrenceOf("=", false, false),
                         assignment.fromFirstOccurrenceOf("=", false, false));
        }

    juce::AudioPluginFormatManager formats;
    formats.addFormat(new juce::VST3PluginFormat());
    formats.addFormat(new juce::LV2PluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : formats.getFormats())
        if (format->fileMightContainThisPluginType(pluginId))
        {
            format->findAllTypesForFile(found, pluginId);
            if (!found.isEmpty())
                break;
        }
    if (found.isEmpty())
        return fail("no plug-in found at " + pluginId);
    const auto& description = *found[0];
    std::cout << "format " << description.pluginFormatName << "\nname " << description.name
              << "\nmanufacturer " << description.manufacturerName << "\nversion " << description.version
              << "\nmidi " << (description.isInstrument ? "yes" : "no") << std::endl;

    juce::AudioFormatManager audioFormats;
    audioFormats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(audioFormats.createReaderFor(inFile));
    if (reader == nullptr)
        return fail("cannot read " + inFile.getFullPathName());
    const double rate = reader->sampleRate;
    const int channels = static_cast<int>(reader->numChannels);
    const int length = static_cast<int>(reader->lengthInSamples);

    juce::String error;
    auto plugin = load(formats, description, rate, error);
    if (plugin == nullptr)
        return fail("cannot load: " + error);

    const auto& parameters = plugin->getParameters();
    std::cout << "parameters " << parameters.size() << std::endl;
    for (auto* p : parameters)
        std::cout << "parameter " << p->getName(100) << " = " << p->getText(p->getValue(), 100)
                  << " (default " << p->getText(p->getDefaultValue(), 100) << ")" << std::endl;
    for (const auto& name : settings.getAllKeys())
    {
        bool set = false;
        for (auto* p : parameters)
            if (p->getName(100) == name)
            {
                p->setValueNotifyingHost(p->getValueForText(settings[name]));
                std::cout << "set " << name << " = " << p->getText(p->getValue(), 100) << std::endl;
                set = true;
            }
        if (!set)
            return fail("no parameter named " + name);
    }

    plugin->setPlayConfigDetails(channels, channels, rate, 512);
    plugin->prepareToPlay(rate, 512);
    std::cout << "latency_before_processing " << plugin->getLatencySamples() << std::endl;

    juce::AudioBuffer<float> input(channels, length), output(channels, length);
    reader->read(&input, 0, length, 0, true, true);
    output.makeCopyOf(input);
    juce::MidiBuffer midi;
    for (int position = 0; position < length; position += 512)
    {
        juce::AudioBuffer<float> block(output.getArrayOfWritePointers(), channels, position,
                                       std::min(512, length - position));
        plugin->processBlock(block, midi);
    }
    plugin->releaseResources();
    // Formats report a latency that changed at activation asynchronously, once a block has run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    const int latency = plugin->getLatencySamples();
    std::cout << "latency " << latency << std::endl;

    bool finite = true;
    double residual = 0.0, reference = 0.0;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
        {
            finite = finite && std::isfinite(output.getSample(c, i));
            if (i >= latency)
            {
                const double d = output.getSample(c, i) - input.getSample(c, i - latency);
                residual += d * d;
                reference +=
                    static_cast<double>(input.getSample(c, i - latency)) * input.getSample(c, i - latency);
            }
        }
    std::cout << "finite " << (finite ? "yes" : "no") << "\nresidual_db "
              << (residual > 0.0 ? 10.0 * std::log10(residual / reference) : -999.0) << std::endl;
    if (channels == 2)
        std::cout << "side_to_mid_in_db " << sideToMidDb(input, 0) << "\nside_to_mid_out_db "
                  << sideToMidDb(output, latency) << std::endl;

    outFile.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream>(outFile);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, static_cast<unsigned int>(channels), 32, {}, 0));
    if (writer == nullptr)
        return fail("cannot write " + outFile.getFullPathName());
    stream.release();
    writer->writeFromAudioSampleBuffer(output, 0, length);
    writer.reset();

    // State: save from this instance, restore into a fresh one, compare every parameter.
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    auto second = load(formats, description, rate, error);
    if (second == nullptr)
        return fail("cannot load a second instance: " + error);
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // Some formats pass restored values back to the host from the audio thread: run one block.
    second->setPlayConfigDetails(channels, channels, rate, 512);
    second->prepareToPlay(rate, 512);
    juce::AudioBuffer<float> silence(channels, 512);
    silence.clear();
    second->processBlock(silence, midi);
    second->releaseResources();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    int restored = 0;
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto* a = parameters[i];
        const auto* b = second->getParameters()[i];
        if (a->getText(a->getValue(), 100) == b->getText(b->getValue(), 100))
            ++restored;
        else
            std::cout << "state_mismatch " << a->getName(100) << " " << a->getText(a->getValue(), 100)
                      << " vs " << b->getText(b->getValue(), 100) << std::endl;
    }
    std::cout << "state_restored " << restored << " of " << parameters.size() << std::endl;
    return finite && restored == parameters.size() ? 0 : 1;
}
