#include "Renderer.h"

#include "FactoryPresets.h"
#include "Plot.h"
#include "PluginProcessor.h"
#include "StereoImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <sstream>
#include <filesystem>
#include <thread>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// Files longer than this report their progress.
constexpr double longFileSeconds = 10.0;

struct Range
{
    float low;
    float high;
};

bool parseNumber(const juce::String& text, float& value)
{
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty())
        return false;
    char* end = nullptr;
    value = std::strtof(utf8.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite(value);
}

bool parseRanged(const juce::String& flag, const juce::String& text, Range range,
                 std::optional<float>& target, juce::String& error)
{
    float value = 0.0f;
    if (!parseNumber(text, value))
    {
        error = flag + " needs a number, got '" + text + "'";
        return false;
    }
    if (value < range.low || value > range.high)
    {
        error = flag + " " + text + " is out of range (" + juce::String(range.low) + " to " +
                juce::String(range.high) + ")";
        return false;
    }
    target = value;
    return true;
}

bool sameFile(const juce::File& a, const juce::File& b)
{
    std::error_code ec;
    const std::filesystem::path pa(a.getFullPathName().toStdString());
    const std::filesystem::path pb(b.getFullPathName().toStdString());
    if (std::filesystem::exists(pa, ec) && std::filesystem::exists(pb, ec))
        return std::filesystem::equivalent(pa, pb, ec);
    return std::filesystem::weakly_canonical(pa, ec) == std::filesystem::weakly_canonical(pb, ec);
}

int chooseBitDepth(juce::AudioFormat& format, const juce::AudioFormatReader& reader)
{
    const auto depths = format.getPossibleBitDepths();
    const int wanted = static_cast<int>(reader.bitsPerSample);
    if (depths.contains(wanted))
        return wanted;
    return depths.contains(24) ? 24 : depths.getLast();
}
} // namespace

juce::String renderUsage()
{
    return "usage: brevane-render IN OUT [SETTINGS]\n"
           "       brevane-render IN... -o DIR [-j N] [SETTINGS]\n"
           "settings: [--width W] [--width-eq E] [--eq on|off] [--input-gain dB] [--output-gain dB]\n"
           "          [--match-loudness on|off] [--preset NAME] [--block N] [--bypass]\n"
           "       brevane-render IN OUT [SETTINGS] --analyse [--json] [--plot FILE.png]\n"
           "       brevane-render --analyse-only IN [--json] [--plot FILE.png]\n"
           "The second form renders every input into DIR under its own name, N at a time (default:\n"
           "one per core); inputs are never overwritten. --analyse prints, for input and output, the\n"
           "integrated loudness (LUFS), true peak (dBTP), correlation, side over mid, the mono fold-down's\n"
           "level change and the left/right balance, broadband and per Width EQ band; --plot draws the\n"
           "mid and side spectra and the correlation over time.";
}

std::optional<RenderOptions> parseRenderArguments(const juce::StringArray& args, juce::String& error)
{
    RenderOptions options;
    juce::StringArray positional;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (!arg.startsWith("--") && arg != "-o" && arg != "-j")
        {
            positional.add(arg);
            continue;
        }
        const std::pair<const char*, bool*> switches[] = {{"--bypass", &options.bypass},
                                                          {"--analyse", &options.analyse},
                                                          {"--analyse-only", &options.analyseOnly},
                                                          {"--json", &options.json}};
        if (const auto* flag = std::find_if(std::begin(switches), std::end(switches),
                                            [&arg](const auto& s) { return arg == s.first; });
            flag != std::end(switches))
        {
            *flag->second = true;
            continue;
        }
        if (arg == "--plot")
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return std::nullopt;
            }
            options.plotFile = juce::File::getCurrentWorkingDirectory().getChildFile(args[++i]);
            if (!options.plotFile.hasFileExtension("png"))
            {
                error = "--plot writes a .png file, got '" + args[i] + "'";
                return std::nullopt;
            }
            continue;
        }
        if (arg == "-o" || arg == "-j")
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return std::nullopt;
            }
            const auto value = args[++i];
            if (arg == "-o")
                options.outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile(value);
            else
            {
                std::optional<float> jobs;
                if (!parseRanged(arg, value, {1.0f, 256.0f}, jobs, error))
                    return std::nullopt;
                if (*jobs != std::floor(*jobs))
                {
                    error = "-j needs a whole number, got '" + value + "'";
                    return std::nullopt;
                }
                options.jobs = static_cast<int>(*jobs);
            }
            continue;
        }
        static const juce::StringArray valueOptions{"--width",       "--width-eq", "--eq",   "--input-gain",
                                                    "--output-gain", "--preset",   "--block", "--match-loudness"};
        if (!valueOptions.contains(arg))
        {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        if (i + 1 >= args.size())
        {
            error = arg + " needs a value";
            return std::nullopt;
        }
        const auto value = args[++i];
        bool ok = true;
        if (arg == "--width")
            ok = parseRanged(arg, value, {-15.0f, 15.0f}, options.width, error);
        else if (arg == "--width-eq")
            ok = parseRanged(arg, value, {1.0f, 4.0f}, options.widthEq, error);
        else if (arg == "--input-gain")
            ok = parseRanged(arg, value, {-20.0f, 20.0f}, options.inputGain, error);
        else if (arg == "--output-gain")
            ok = parseRanged(arg, value, {-20.0f, 20.0f}, options.outputGain, error);
        else if (arg == "--eq" || arg == "--match-loudness")
        {
            if (value == "on" || value == "off")
                (arg == "--eq" ? options.eqOn : options.matchLoudness) = value == "on";
            else
            {
                error = arg + " takes on or off, got '" + value + "'";
                ok = false;
            }
        }
        else if (arg == "--preset")
        {
            if (findFactoryPreset(value) == nullptr)
            {
                juce::StringArray names;
                for (const auto& preset : factoryPresets)
                    names.add(preset.name);
                error = "unknown preset '" + value + "' (one of: " + names.joinIntoString(", ") + ")";
                ok = false;
            }
            options.preset = value;
        }
        else // --block
        {
            std::optional<float> block;
            ok = parseRanged(arg, value, {1.0f, 16384.0f}, block, error);
            if (ok && *block != std::floor(*block))
            {
                error = "--block needs a whole number, got '" + value + "'";
                ok = false;
            }
            if (ok)
                options.blockSize = static_cast<int>(*block);
        }
        if (!ok)
            return std::nullopt;
    }

    if (options.analyseOnly)
    {
        if (positional.size() != 1)
        {
            error = "--analyse-only takes one input file";
            return std::nullopt;
        }
        options.input = juce::File::getCurrentWorkingDirectory().getChildFile(positional[0]);
        return options;
    }
    if (options.outputFolder != juce::File())
    {
        if (positional.isEmpty())
        {
            error = "needs at least one input file";
            return std::nullopt;
        }
        for (const auto& name : positional)
            options.batchInputs.add(juce::File::getCurrentWorkingDirectory().getChildFile(name));
        return options;
    }
    if (options.jobs > 0)
    {
        error = "-j is for a batch (-o DIR)";
        return std::nullopt;
    }
    if (positional.size() != 2)
    {
        error = positional.size() < 2 ? "needs an input and an output file" : "too many file arguments";
        return std::nullopt;
    }
    options.input = juce::File::getCurrentWorkingDirectory().getChildFile(positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile(positional[1]);
    return options;
}

juce::String renderFile(const RenderOptions& options, const std::function<void(double)>& progress)
{
    const auto inName = "'" + options.input.getFullPathName() + "'";
    const auto outName = "'" + options.output.getFullPathName() + "'";

    if (!options.input.existsAsFile())
        return "cannot read " + inName + ": no such file";
    if (sameFile(options.input, options.output))
        return "refusing to overwrite the input file " + inName;
    if (options.output.isDirectory())
        return "cannot write " + outName + ": it is a directory";
    if (!options.output.getParentDirectory().isDirectory())
        return "cannot write " + outName + ": no such directory";

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* outputFormat = formats.findFormatForFileExtension(options.output.getFileExtension());
    const auto extension = options.output.getFileExtension().toLowerCase();
    if (outputFormat == nullptr ||
        !(extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac"))
        return "cannot write " + outName + ": unsupported output format (use .wav, .aiff or .flac)";

    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(options.input));
    if (reader == nullptr)
        return "cannot read " + inName + ": not a readable WAV, AIFF or FLAC file";
    const int numChannels = static_cast<int>(reader->numChannels);
    if (numChannels != 1 && numChannels != 2)
        return "cannot render " + inName + ": " + juce::String(numChannels) +
               " channels (only mono and stereo are supported)";
    if (reader->sampleRate <= 0.0 || reader->lengthInSamples < 0)
        return "cannot read " + inName + ": invalid header";

    VelmoraAudioProcessor processor;
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    if (!processor.setBusesLayout(layout))
        return "cannot set up a " + juce::String(numChannels) + "-channel processor";
    processor.setNonRealtime(true);

    if (options.preset.isNotEmpty())
    {
        const auto* preset = findFactoryPreset(options.preset);
        setParameterValue(processor.valueTreeState, ParamIds::inputGain, preset->inputGain);
        setParameterValue(processor.valueTreeState, ParamIds::outputGain, preset->outputGain);
        setParameterValue(processor.valueTreeState, ParamIds::ioLinkSwitch, preset->ioLink ? 1.0f : 0.0f);
        setParameterValue(processor.valueTreeState, ParamIds::width, preset->width);
        setParameterValue(processor.valueTreeState, ParamIds::widthEq, preset->widthEq);
        setParameterValue(processor.valueTreeState, ParamIds::widthEqSwitch,
                          preset->widthEqSwitch ? 1.0f : 0.0f);
    }
    if (options.width)
        setParameterValue(processor.valueTreeState, ParamIds::width, *options.width);
    if (options.widthEq)
        setParameterValue(processor.valueTreeState, ParamIds::widthEq, *options.widthEq);
    if (options.eqOn)
        setParameterValue(processor.valueTreeState, ParamIds::widthEqSwitch, *options.eqOn ? 1.0f : 0.0f);
    if (options.matchLoudness)
        setParameterValue(processor.valueTreeState, ParamIds::matchLoudness, *options.matchLoudness ? 1.0f : 0.0f);
    if (options.inputGain)
        setParameterValue(processor.valueTreeState, ParamIds::inputGain, *options.inputGain);
    if (options.outputGain)
        setParameterValue(processor.valueTreeState, ParamIds::outputGain, *options.outputGain);
    setParameterValue(processor.valueTreeState, ParamIds::bypass, options.bypass ? 1.0f : 0.0f);

    const int blockSize = options.blockSize;
    processor.getWidthEngine().setIdentityNetwork(options.identityNetwork);
    processor.prepareToPlay(reader->sampleRate, blockSize);

    // The processor's output runs `latency` samples behind its input: render that much further
    // and drop the first `latency` samples, so the file lines up with its input.
    const juce::int64 latency = processor.getLatencySamples();
    const juce::int64 length = reader->lengthInSamples;

    juce::TemporaryFile temporary(options.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = std::make_unique<juce::FileOutputStream>(temporary.getFile());
        if (stream->failedToOpen())
            return "cannot write " + outName + ": " + stream->getStatus().getErrorMessage();
        writer.reset(outputFormat->createWriterFor(stream.get(), reader->sampleRate,
                                                   static_cast<unsigned int>(numChannels),
                                                   chooseBitDepth(*outputFormat, *reader), {}, 0));
        if (writer == nullptr)
            return "cannot write " + outName + ": the format does not take this sample rate or layout";
        stream.release(); // now owned by the writer
    }

    juce::AudioBuffer<float> buffer(numChannels, blockSize);
    juce::MidiBuffer midi;
    double lastReported = -1.0;
    for (juce::int64 position = 0; position < length + latency; position += blockSize)
    {
        const int count = static_cast<int>(std::min<juce::int64>(blockSize, length + latency - position));
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), numChannels, count);
        block.clear();
        if (position < length)
        {
            const int available = static_cast<int>(std::min<juce::int64>(count, length - position));
            if (!reader->read(&block, 0, available, position, true, numChannels > 1))
                return "cannot read " + inName + ": read error at sample " + juce::String(position);
        }
        processor.processBlock(block, midi);

        // Output sample `position + i` belongs to input sample `position + i - latency`.
        const juce::int64 skip = std::max<juce::int64>(0, latency - position);
        if (skip < count && !writer->writeFromAudioSampleBuffer(block, static_cast<int>(skip),
                                                                count - static_cast<int>(skip)))
            return "cannot write " + outName + ": write error";

        if (progress && static_cast<double>(length) > longFileSeconds * reader->sampleRate)
        {
            const double done =
                static_cast<double>(std::min(position + count, length)) / static_cast<double>(length);
            if (done - lastReported >= 0.05 || done >= 1.0)
            {
                progress(done);
                lastReported = done;
            }
        }
    }

    writer.reset(); // flushes and closes the file
    if (!temporary.overwriteTargetFileWithTemporary())
        return "cannot write " + outName + ": could not move the finished file into place";
    return {};
}

std::vector<BatchResult> renderBatch(const RenderOptions& options,
                                     const std::function<void(int finished, int total)>& progress)
{
    std::vector<BatchResult> results;
    for (const auto& input : options.batchInputs)
        results.push_back({input, options.outputFolder.getChildFile(input.getFileName()), {}});

    // Before any work: an output that is an input, or that an earlier input already renders to.
    if (!options.outputFolder.isDirectory())
        for (auto& result : results)
            result.error = "cannot write into '" + options.outputFolder.getFullPathName() + "': no such directory";
    for (size_t i = 0; i < results.size(); ++i)
    {
        for (const auto& input : options.batchInputs)
            if (results[i].error.isEmpty() && sameFile(results[i].output, input))
                results[i].error = "refusing to overwrite the input file '" + input.getFullPathName() + "'";
        for (size_t j = 0; j < i; ++j)
            if (results[i].error.isEmpty() && results[j].output == results[i].output)
                results[i].error = "its output '" + results[i].output.getFullPathName() +
                                   "' is also the output of '" + results[j].input.getFullPathName() + "'";
    }

    const int total = static_cast<int>(results.size());
    const int jobs = juce::jlimit(1, juce::jmax(1, total),
                                  options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus());
    std::atomic<int> next{0}, finished{0};
    auto work = [&]
    {
        for (int i = next++; i < total; i = next++)
        {
            auto& result = results[static_cast<size_t>(i)];
            if (result.error.isEmpty())
            {
                auto single = options;
                single.input = result.input;
                single.output = result.output;
                try
                {
                    result.error = renderFile(single);
                }
                catch (const std::exception& e)
                {
                    result.error = juce::String("internal error: ") + e.what();
                }
            }
            ++finished;
        }
    };
    std::vector<std::thread> workers;
    for (int j = 0; jobs > 1 && j < jobs; ++j)
        workers.emplace_back(work);
    // The calling thread reports progress while the workers render (or renders itself when alone).
    if (workers.empty())
        work();
    int reported = -1;
    while (finished.load() < total)
    {
        if (progress && finished.load() != reported)
            progress(reported = finished.load(), total);
        juce::Thread::sleep(50);
    }
    for (auto& worker : workers)
        worker.join();
    if (progress)
        progress(total, total);
    return results;
}

std::string analyseFiles(const RenderOptions& options, bool withOutput, juce::String& error)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::vector<std::pair<const char*, analysis::Report>> reports;
    std::vector<analysis::Series> series;
    for (const auto& [name, file] : {std::pair<const char*, juce::File>{"input", options.input},
                                     std::pair<const char*, juce::File>{"output", options.output}})
    {
        if (std::string(name) == "output" && !withOutput)
            break;
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
        if (reader == nullptr || reader->lengthInSamples > std::numeric_limits<int>::max() ||
            reader->numChannels < 1 || reader->numChannels > 2)
        {
            error = "cannot analyse '" + file.getFullPathName() + "': not a readable mono or stereo WAV, AIFF or FLAC file";
            return {};
        }
        juce::AudioBuffer<float> signal(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
        reader->read(&signal, 0, signal.getNumSamples(), 0, true, true);
        reports.emplace_back(name, analysis::analyse(signal, reader->sampleRate));
        if (options.plotFile != juce::File())
            series.push_back(analysis::seriesOf(signal, reader->sampleRate));
    }
    if (options.plotFile != juce::File())
    {
        error = writePlot(options.plotFile, series[0], series.size() > 1 ? &series[1] : nullptr);
        if (error.isNotEmpty())
            return {};
    }

    std::ostringstream out;
    if (options.json)
    {
        out << "{";
        for (size_t i = 0; i < reports.size(); ++i)
            out << (i > 0 ? ", " : "") << "\"" << reports[i].first << "\": " << analysis::toJson(reports[i].second);
        out << "}";
        return out.str();
    }
    auto row = [&](const std::string& label, auto value)
    {
        out << std::left << std::setw(30) << label << std::right;
        for (const auto& report : reports)
        {
            const double v = value(report.second);
            out << std::setw(12);
            if (std::isfinite(v))
                out << std::fixed << std::setprecision(2) << v;
            else
                out << "-inf";
        }
        out << "\n";
    };
    out << std::left << std::setw(30) << "" << std::right;
    for (const auto& report : reports)
        out << std::setw(12) << report.first;
    out << "\n";
    row("integrated loudness (LUFS)", [](const analysis::Report& r) { return r.integratedLufs; });
    row("true peak (dBTP)", [](const analysis::Report& r) { return r.truePeakDb; });
    auto image = [&](const std::string& where, auto pick)
    {
        row(where + "correlation", [&](const analysis::Report& r) { return pick(r).correlation; });
        row(where + "side over mid (dB)", [&](const analysis::Report& r) { return pick(r).sideToMidDb; });
        row(where + "mono fold-down change (dB)", [&](const analysis::Report& r) { return pick(r).foldDownChangeDb; });
        row(where + "balance L/R (dB)", [&](const analysis::Report& r) { return pick(r).balanceDb; });
    };
    image("", [](const analysis::Report& r) -> const analysis::ImageFigures& { return r.broadband; });
    for (size_t b = 0; b < analysis::bandNames.size(); ++b)
        image(std::string(analysis::bandNames[b]) + " ",
              [b](const analysis::Report& r) -> const analysis::ImageFigures& { return r.bands[b]; });
    return out.str();
}
