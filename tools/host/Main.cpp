// brevane-host: a small plug-in host on JUCE's own hosting classes, for checking the built VST3
// and LV2 bundles and the CLAP (through a format of our own, ClapHosting.h) the way a host sees
// them.
//
//   brevane-host PLUGIN IN.wav OUT.wav [--preset NAME] [--set NAME=TEXT]... [--block N]
//   brevane-host PLUGIN --fuzz-state SEED COUNT
//   brevane-host PLUGIN --crafted-state   (a state whose trailer claims more than it holds)
//   brevane-host PLUGIN --long-blocks | --audio-thread [--editor] [--lock-free] | --lifecycle COUNT
//
// PLUGIN is a .vst3 bundle path, an LV2 URI (LV2 bundles are found in ~/.lv2) or a .clap path. Loads the
// plug-in, lists its parameters, sets the given ones by their text, processes IN into OUT in
// 512-sample blocks (or N), and round-trips the state into a second instance. Prints one "key value"
// line per fact; exits non-zero when anything fails. --preset chooses a preset the way a host's
// preset menu does: for an LV2 the preset (a program of JUCE's LV2 host) with that label, for a
// VST3 a .vstpreset file (NAME is its path); the values it leaves are printed as
// "preset_parameter" lines, after one block has run.
//
// --fuzz-state damages a saved state and restores it: every single-bit flip and every truncation
// of the plug-in's own state bytes (for a VST3, the component state inside the host's blob),
// then COUNT random multi-bit flips from SEED. The cases run in worker processes of their own
// (--fuzz-worker), so a crash or a hang is counted against its case and the run goes on in a
// new worker. After each restore the worker processes a few blocks and checks that the output
// is finite and every parameter finite and within 0 .. 1. Prints the counts; exits non-zero when
// any case crashed, hung or failed a check.
#include "ClapHosting.h"
#include "RealTimeChecks.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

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

// The bytes of the plug-in's own state inside a host's state blob, and the way back. For a VST3
// the host's blob is XML whose "IComponent" element holds the component state in base64; any
// other format's blob is taken whole.
struct StatePayload
{
    std::unique_ptr<juce::XmlElement> hostXml;
    juce::MemoryBlock bytes;

    explicit StatePayload(const juce::MemoryBlock& hostState)
    {
        hostXml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(),
                                                         static_cast<int>(hostState.getSize()));
        auto* component = hostXml != nullptr ? hostXml->getChildByName("IComponent") : nullptr;
        if (component != nullptr && bytes.fromBase64Encoding(component->getAllSubText().trim()))
            return;
        hostXml.reset();
        bytes = hostState;
    }

    juce::MemoryBlock wrap(const juce::MemoryBlock& payload) const
    {
        if (hostXml == nullptr)
            return payload;
        juce::XmlElement copy(*hostXml);
        auto* component = copy.getChildByName("IComponent");
        component->deleteAllTextElements();
        component->addTextElement(payload.toBase64Encoding());
        juce::MemoryBlock out;
        juce::AudioProcessor::copyXmlToBinary(copy, out);
        return out;
    }
};

// Restores a state, processes a few blocks of noise and checks outputs and parameters.
// Returns 0, or 3 for non-finite or runaway audio, 4 for a parameter out of 0 .. 1.
int restoreAndCheck(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state, int channels)
{
    plugin.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    juce::AudioBuffer<float> block(channels, 512);
    juce::Random random(1);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 512; ++i)
            block.setSample(c, i, random.nextFloat() - 0.5f);
    juce::MidiBuffer midi;
    for (int round = 0; round < 4; ++round)
        plugin.processBlock(block, midi);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 512; ++i)
            if (!std::isfinite(block.getSample(c, i)) || std::abs(block.getSample(c, i)) > 1.0e4f)
                return 3;
    for (auto* p : plugin.getParameters())
    {
        const float v = p->getValue();
        if (!std::isfinite(v) || v < 0.0f || v > 1.0f)
            return 4;
    }
    return 0;
}

constexpr int fuzzChannels = 2;

void prepareForFuzzing(juce::AudioPluginInstance& plugin)
{
    plugin.setPlayConfigDetails(fuzzChannels, fuzzChannels, 48000.0, 512);
    plugin.prepareToPlay(48000.0, 512);
}

// The cases file: the host's undamaged blob, then each damaged payload, all length-prefixed.
std::vector<juce::MemoryBlock> readBlocks(const juce::File& file)
{
    std::vector<juce::MemoryBlock> blocks;
    juce::FileInputStream in(file);
    while (in.openedOk() && !in.isExhausted())
    {
        const auto size = static_cast<size_t>(in.readInt());
        juce::MemoryBlock block(size);
        in.read(block.getData(), static_cast<int>(size));
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// The worker: runs cases first .. end of the file on one instance, writing "case N" before each
// and "failed N status S" after a failed check to the progress file. A crash or a hang (20 s per
// case) ends the worker; the parent then knows the case from the progress file.
int fuzzWorker(juce::AudioPluginInstance& plugin, const juce::File& casesFile, int first,
               const juce::File& progressFile)
{
    prepareForFuzzing(plugin);
    const auto blocks = readBlocks(casesFile);
    const StatePayload payload(blocks.at(0));
    juce::FileOutputStream progress(progressFile);
    for (size_t i = static_cast<size_t>(first) + 1; i < blocks.size(); ++i)
    {
        progress << "case " << static_cast<int>(i - 1) << "\n";
        progress.flush();
        alarm(20);
        if (const int status = restoreAndCheck(plugin, payload.wrap(blocks[i]), fuzzChannels))
        {
            progress << "failed " << static_cast<int>(i - 1) << " status " << status << "\n";
            progress.flush();
        }
    }
    alarm(0);
    progress << "done\n";
    progress.flush();
    return 0;
}

// A state whose framework trailer ("JUCEPrivateData" and its size) claims more private data than
// the state holds: the wrapper's size arithmetic wrapped around and handed the processor 60,000
// bytes of a 120-byte state (which then applied the settings it found there, and read past the
// end of the data for the rest). Such a state must change nothing.
int craftedTrailer(juce::AudioPluginInstance& plugin)
{
    prepareForFuzzing(plugin);
    juce::AudioProcessorParameter* width = nullptr;
    for (auto* p : plugin.getParameters())
        if (p->getName(100) == "Width")
            width = p;
    if (width == nullptr)
        return fail("no Width parameter");
    width->setValueNotifyingHost(0.5f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    juce::MemoryBlock hostState;
    plugin.getStateInformation(hostState);
    const StatePayload payload(hostState);
    if (payload.hostXml == nullptr)
        return fail("not a component state");

    juce::MemoryBlock crafted;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML("<APVT><PARAM id=\"Width\" value=\"15\"/></APVT>"), crafted);
    const char magic[] = "JUCEPrivateData";
    const auto total = static_cast<juce::uint64>(crafted.getSize() + sizeof(juce::uint64) + std::strlen(magic));
    // What the wrapper would subtract to find the plain state: 60,000 bytes more than there are.
    const juce::uint64 privateSize = total - std::strlen(magic) - 2 * sizeof(juce::uint64) - 60000;
    crafted.append(&privateSize, sizeof(privateSize));
    crafted.append(magic, std::strlen(magic));
    std::cout << "crafted_state_bytes " << crafted.getSize() << std::endl;
    plugin.setStateInformation(payload.wrap(crafted).getData(), static_cast<int>(payload.wrap(crafted).getSize()));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    const bool unchanged = width->getValue() == 0.5f;
    std::cout << "crafted_state width " << width->getText(width->getValue(), 100) << (unchanged ? " unchanged" : " CHANGED")
              << std::endl;
    return unchanged ? 0 : 1;
}

int fuzzState(juce::AudioPluginInstance& plugin, const juce::String& pluginId, unsigned seed, int count)
{
    prepareForFuzzing(plugin);
    for (auto* p : plugin.getParameters())
        if (p->getName(100) == "Width")
            p->setValueNotifyingHost(0.8f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    juce::MemoryBlock hostState;
    plugin.getStateInformation(hostState);
    const StatePayload payload(hostState);
    const auto size = payload.bytes.getSize();
    std::cout << "state_bytes " << size << (payload.hostXml != nullptr ? " (component state)" : "")
              << std::endl;

    std::vector<juce::MemoryBlock> cases;
    std::vector<juce::String> names;
    auto add = [&](juce::MemoryBlock damaged, juce::String what)
    {
        cases.push_back(std::move(damaged));
        names.push_back(std::move(what));
    };
    auto flip = [](juce::MemoryBlock& block, size_t bit)
    { static_cast<unsigned char*>(block.getData())[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8)); };
    for (size_t bit = 0; bit < size * 8; ++bit)
    {
        auto damaged = payload.bytes;
        flip(damaged, bit);
        add(damaged, "bit " + juce::String(static_cast<int>(bit)));
    }
    for (size_t length = 0; length < size; ++length)
        add(juce::MemoryBlock(payload.bytes.getData(), length),
            "truncated to " + juce::String(static_cast<int>(length)));
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> anyBit(0, size * 8 - 1);
    std::uniform_int_distribution<int> flips(2, 16);
    for (int i = 0; i < count; ++i)
    {
        auto damaged = payload.bytes;
        juce::String what = "flips";
        for (int f = flips(random); f > 0; --f)
        {
            const auto bit = anyBit(random);
            flip(damaged, bit);
            what << " " << static_cast<int>(bit);
        }
        add(damaged, what);
    }

    const juce::TemporaryFile casesFile, progressFile;
    {
        juce::FileOutputStream out(casesFile.getFile());
        // Length-prefixed; an empty block (the state truncated to nothing) has no data to write.
        auto writeBlock = [&out](const juce::MemoryBlock& block)
        {
            out.writeInt(static_cast<int>(block.getSize()));
            if (block.getSize() > 0)
                out.write(block.getData(), block.getSize());
        };
        writeBlock(hostState);
        for (const auto& block : cases)
            writeBlock(block);
    }

    // Workers are fresh processes (fork, then exec at once: nothing of this one's threads), each
    // running the cases from where the last one stopped; a crash costs one case, not the run.
    int crashed = 0, failed = 0, next = 0;
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    while (next < static_cast<int>(cases.size()))
    {
        progressFile.getFile().deleteFile();
        const std::string args[] = {
            self.toStdString(),   pluginId.toStdString(),
            "--fuzz-worker",      casesFile.getFile().getFullPathName().toStdString(),
            std::to_string(next), progressFile.getFile().getFullPathName().toStdString()};
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0)
        {
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);

        int lastCase = next - 1;
        bool done = false;
        juce::StringArray lines;
        lines.addLines(progressFile.getFile().loadFileAsString());
        for (const auto& line : lines)
        {
            if (line.startsWith("case "))
                lastCase = line.fromFirstOccurrenceOf(" ", false, false).getIntValue();
            else if (line.startsWith("failed "))
            {
                ++failed;
                const int index = line.fromFirstOccurrenceOf(" ", false, false).getIntValue();
                std::cout << "failed " << names[static_cast<size_t>(index)] << " (" << line << ")"
                          << std::endl;
            }
            else if (line == "done")
                done = true;
        }
        if (done && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            break;
        if (lastCase < next)
        {
            std::cout << "error the worker did not start (status " << status << ")" << std::endl;
            return 1;
        }
        ++crashed;
        std::cout << "crash " << names[static_cast<size_t>(lastCase)]
                  << (WIFSIGNALED(status) ? " signal " + std::to_string(WTERMSIG(status))
                                          : std::string(" exit"))
                  << std::endl;
        next = lastCase + 1;
    }
    std::cout << "fuzz_cases " << cases.size() << "\nfuzz_crashed " << crashed << "\nfuzz_failed " << failed
              << std::endl;
    return crashed == 0 && failed == 0 ? 0 : 1;
}

// Chooses a preset as a host's preset menu does (see the usage above), runs one block so values the
// plug-in reports from the audio thread arrive, and prints every parameter's value.
int choosePreset(juce::AudioPluginInstance& plugin, const juce::String& preset, int channels, double rate)
{
    bool chosen = false;
    for (int i = 0; i < plugin.getNumPrograms() && !chosen; ++i)
        if (plugin.getProgramName(i) == preset)
        {
            plugin.setCurrentProgram(i);
            chosen = true;
        }
    if (!chosen)
    {
        struct PresetLoader : juce::ExtensionsVisitor
        {
            juce::MemoryBlock data;
            bool loaded = false;
            void visitVST3Client(const VST3Client& client) override { loaded = client.setPreset(data); }
        } loader;
        const juce::File file(juce::File::getCurrentWorkingDirectory().getChildFile(preset));
        if (!file.loadFileAsData(loader.data))
            return fail("no preset named " + preset);
        plugin.getExtensions(loader);
        if (!loader.loaded)
            return fail("the plug-in did not take the preset file " + file.getFullPathName());
    }
    plugin.setPlayConfigDetails(channels, channels, rate, 512);
    plugin.prepareToPlay(rate, 512);
    juce::AudioBuffer<float> silence(channels, 512);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock(silence, midi);
    plugin.releaseResources();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    for (auto* p : plugin.getParameters())
        std::cout << "preset_parameter " << p->getName(100) << " = " << p->getText(p->getValue(), 100) << std::endl;
    return 0;
}

// Sets parameters by their text, as a host's generic controls do. Returns false for an unknown name.
bool applySettings(juce::AudioPluginInstance& plugin, const juce::StringPairArray& settings)
{
    for (const auto& name : settings.getAllKeys())
    {
        bool set = false;
        for (auto* p : plugin.getParameters())
            if (p->getName(100) == name)
            {
                p->setValueNotifyingHost(p->getValueForText(settings[name]));
                std::cout << "set " << name << " = " << p->getText(p->getValue(), 100) << std::endl;
                set = true;
            }
        if (!set)
        {
            std::cout << "error no parameter named " << name << std::endl;
            return false;
        }
    }
    return true;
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
    const bool checkingOnly = argc == 3 && (juce::String(argv[2]) == "--long-blocks" || juce::String(argv[2]) == "--audio-thread" ||
                                            juce::String(argv[2]) == "--crafted-state");
    if (argc < 4 && !checkingOnly)
        return fail("usage: brevane-host PLUGIN IN.wav OUT.wav [--set NAME=TEXT]... | PLUGIN --fuzz-state "
                    "SEED COUNT | PLUGIN --crafted-state | PLUGIN --long-blocks | PLUGIN --audio-thread [--editor] [--lock-free] | PLUGIN "
                    "--lifecycle COUNT");
    const juce::String pluginId = juce::String::fromUTF8(argv[1]);
    const bool fuzzing = juce::String(argv[2]) == "--fuzz-state";
    const bool fuzzWorking = juce::String(argv[2]) == "--fuzz-worker";
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto inFile = cwd.getChildFile(juce::String::fromUTF8(argv[2]));
    const auto outFile = cwd.getChildFile(juce::String::fromUTF8(argv[checkingOnly ? 2 : 3]));
    juce::StringPairArray settings;
    juce::String preset;
    int blockSize = 512;
    for (int i = 4; i + 1 < argc; i += 2)
        if (juce::String(argv[i]) == "--block")
            blockSize = juce::jlimit(1, 8192, juce::String(argv[i + 1]).getIntValue());
        else if (juce::String(argv[i]) == "--preset")
            preset = juce::String::fromUTF8(argv[i + 1]);
        else if (juce::String(argv[i]) == "--set")
        {
            const juce::String assignment = juce::String::fromUTF8(argv[i + 1]);
            settings.set(assignment.upToFirstOccurrenceOf("=", false, false),
                         assignment.fromFirstOccurrenceOf("=", false, false));
        }

    juce::AudioPluginFormatManager formats;
    formats.addFormat(new juce::VST3PluginFormat());
    formats.addFormat(new juce::LV2PluginFormat());
    formats.addFormat(new ClapPluginFormat());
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
    const juce::String mode(argv[2]);
    if (mode == "--long-blocks" || mode == "--audio-thread" || mode == "--lifecycle")
    {
        const PluginFactory make = [&]
        {
            juce::String error;
            auto plugin = load(formats, description, 48000.0, error);
            if (plugin == nullptr)
                std::cout << "error cannot load: " << error << std::endl;
            return plugin;
        };
        if (mode == "--long-blocks")
            return checkLongBlocks(make);
        if (mode == "--audio-thread")
        {
            bool withEditor = false, lockFree = false;
            for (int i = 3; i < argc; ++i)
            {
                withEditor = withEditor || juce::String(argv[i]) == "--editor";
                lockFree = lockFree || juce::String(argv[i]) == "--lock-free";
            }
            return checkAudioThread(make, withEditor, lockFree);
        }
        return checkLifecycle(make, juce::String(argv[3]).getIntValue());
    }
    if (mode == "--crafted-state")
    {
        juce::String error;
        auto plugin = load(formats, description, 48000.0, error);
        return plugin == nullptr ? fail("cannot load: " + error) : craftedTrailer(*plugin);
    }
    if (fuzzing || fuzzWorking)
    {
        juce::String error;
        auto plugin = load(formats, description, 48000.0, error);
        if (plugin == nullptr)
            return fail("cannot load: " + error);
        if (fuzzWorking)
            return argc < 6 ? fail("usage: --fuzz-worker CASES FIRST PROGRESS")
                            : fuzzWorker(*plugin, juce::File(juce::String::fromUTF8(argv[3])),
                                         juce::String(argv[4]).getIntValue(),
                                         juce::File(juce::String::fromUTF8(argv[5])));
        std::cout << "parameters " << plugin->getParameters().size() << std::endl;
        return fuzzState(*plugin, pluginId, static_cast<unsigned>(juce::String(argv[3]).getIntValue()),
                         argc > 4 ? juce::String(argv[4]).getIntValue() : 0);
    }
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
    std::cout << "programs " << plugin->getNumPrograms() << std::endl;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        std::cout << "program " << i << " " << plugin->getProgramName(i) << std::endl;
    if (preset.isNotEmpty())
        if (const int status = choosePreset(*plugin, preset, channels, rate))
            return status;
    // JUCE's LV2 host makes a new instance in prepareToPlay, whose ports it gives the values of
    // the old one's state, not values set since; an LV2 is set after preparing (its first run
    // starts from its ports' values), a VST3 before (its first block starts from them).
    const bool isLv2 = description.pluginFormatName == "LV2";
    if (!isLv2 && !applySettings(*plugin, settings))
        return 1;
    plugin->setPlayConfigDetails(channels, channels, rate, blockSize);
    plugin->prepareToPlay(rate, blockSize);
    if (isLv2 && !applySettings(*plugin, settings))
        return 1;
    std::cout << "latency_before_processing " << plugin->getLatencySamples() << std::endl;

    juce::AudioBuffer<float> input(channels, length), output(channels, length);
    reader->read(&input, 0, length, 0, true, true);
    output.makeCopyOf(input);
    juce::MidiBuffer midi;
    for (int position = 0; position < length; position += blockSize)
    {
        juce::AudioBuffer<float> block(output.getArrayOfWritePointers(), channels, position,
                                       std::min(blockSize, length - position));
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
