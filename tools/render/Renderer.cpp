#include "Renderer.h"

#include "FactoryPresets.h"
#include "Loudness.h"
#include "LoudnessMatch.h"
#include "Platform.h"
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
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// Files longer than this report their progress.
constexpr double longFileSeconds = 10.0;
// The sample rates rendered: those the product is made and checked for (8 to 384 kHz). A header
// outside them is damage, not audio: at 1 Hz the chain's filters would span hours of samples, at
// hundreds of MHz its tables gigabytes.
constexpr double minSampleRate = 8000.0, maxSampleRate = 384000.0;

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

// On/off switches as hosts and presets write them: any letter case.
std::optional<bool> readSwitch(const juce::String& text)
{
    const auto word = text.trim().toLowerCase();
    if (word == "on")
        return true;
    if (word == "off")
        return false;
    return std::nullopt;
}

// Why a file cannot be opened for reading, in the system's words ("Permission denied"), or an
// empty string when it can.
juce::String whyUnreadable(const juce::File& file)
{
    if (file.isDirectory())
        return "is a directory";
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    return {};
}

// What a WAV file's header says of its samples, read from its chunks (the framework's reader does
// not say): the sample format and size, the channels and rate as the header has them (unsigned),
// whether a data chunk was found, and how many frames the header announces and the file holds,
// counted as the readers count them (channels times bytes per sample, whatever the block-align
// field says). Nothing for files that are not RIFF WAVE.
struct WavFacts
{
    bool isFloat = false, hasData = false;
    int bitsPerSample = 0;
    juce::uint32 channels = 0, rate = 0;
    juce::int64 framesAnnounced = 0, framesPresent = 0;
};

std::optional<WavFacts> readWavFacts(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return std::nullopt;
    char tag[4];
    if (in.read(tag, 4) != 4 || std::memcmp(tag, "RIFF", 4) != 0)
        return std::nullopt;
    in.readInt();
    if (in.read(tag, 4) != 4 || std::memcmp(tag, "WAVE", 4) != 0)
        return std::nullopt;
    WavFacts facts;
    juce::int64 frameBytes = 0;
    while (!in.isExhausted())
    {
        if (in.read(tag, 4) != 4)
            break;
        const auto size = static_cast<juce::int64>(static_cast<juce::uint32>(in.readInt()));
        const auto start = in.getPosition();
        if (std::memcmp(tag, "fmt ", 4) == 0)
        {
            const int formatTag = in.readShort() & 0xffff;
            facts.channels = static_cast<juce::uint32>(in.readShort() & 0xffff);
            facts.rate = static_cast<juce::uint32>(in.readInt());
            const auto bytesPerSecond = static_cast<juce::int64>(static_cast<juce::uint32>(in.readInt()));
            in.readShort(); // block align: the readers go by channels and sample size instead
            facts.bitsPerSample = in.readShort() & 0xffff;
            frameBytes = facts.bitsPerSample > 64 && facts.rate != 0
                             ? bytesPerSecond / facts.rate
                             : static_cast<juce::int64>(facts.channels) * facts.bitsPerSample / 8;
            int subFormat = formatTag;
            if (formatTag == 0xfffe && size >= 26)
            {
                in.readShort(); // extension size
                in.readShort(); // valid bits
                in.readInt();   // channel mask
                subFormat = in.readShort() & 0xffff;
            }
            facts.isFloat = subFormat == 3;
        }
        else if (std::memcmp(tag, "data", 4) == 0)
        {
            facts.hasData = true;
            if (frameBytes > 0)
            {
                facts.framesAnnounced = size / frameBytes;
                facts.framesPresent = std::min(size, in.getTotalLength() - start) / frameBytes;
            }
            return facts;
        }
        in.setPosition(start + size + (size & 1));
    }
    // The chunk list ended (or ran past the end of the file) before any data chunk.
    return facts;
}

// A block of the output as whole numbers of `bits` bits, left-justified in 32 (as the framework's
// writers take them), scaled by 2^(bits - 1) as its readers divide: a sample read from a file of
// that depth is written back as the same number. Counts the samples beyond full scale, which are
// clipped.
void toWholeNumbers(const juce::AudioBuffer<float>& block, int start, int count, int bits,
                    std::vector<std::vector<int>>& out, juce::int64& clipped)
{
    const double scale = std::ldexp(1.0, bits - 1);
    const double highest = scale - 1.0, lowest = -scale;
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        auto& channel = out[static_cast<size_t>(c)];
        const float* samples = block.getReadPointer(c, start);
        for (int i = 0; i < count; ++i)
        {
            double v = std::nearbyint(static_cast<double>(samples[i]) * scale);
            if (v > highest || v < lowest)
            {
                ++clipped;
                v = std::clamp(v, lowest, highest);
            }
            channel[static_cast<size_t>(i)] = static_cast<int>(static_cast<juce::int64>(v) * (juce::int64{1} << (32 - bits)));
        }
    }
}

// The framework's writers over an output file of ours (not owned: the writer deletes the stream,
// the render keeps the file to commit it). Every failure is kept in the file.
class PlatformOutputStream final : public juce::OutputStream
{
public:
    explicit PlatformOutputStream(platform::OutputFile& f) : file(f) {}
    void flush() override {}
    bool setPosition(juce::int64 position) override { return file.setPosition(position); }
    juce::int64 getPosition() override { return file.getPosition(); }
    bool write(const void* data, size_t size) override { return file.write(data, size); }

private:
    platform::OutputFile& file;
};

int chooseBitDepth(juce::AudioFormat& format, const juce::AudioFormatReader& reader)
{
    const auto depths = format.getPossibleBitDepths();
    // A lossy decoded input has no bit depth of its own (the reader says 16): 24 bits keep it.
    const bool lossy = reader.getFormatName().containsIgnoreCase("Ogg");
    const int wanted = lossy ? 24 : static_cast<int>(reader.bitsPerSample);
    if (depths.contains(wanted))
        return wanted;
    return depths.contains(24) ? 24 : depths.getLast();
}
} // namespace

juce::String renderUsage()
{
    return "usage: brevane-render IN OUT [SETTINGS] [--analyse [--json] [--plot FILE.png]]\n"
           "       brevane-render IN... -o DIR [-j N] [SETTINGS]\n"
           "       brevane-render --analyse-only IN [--json] [--plot FILE.png]\n"
           "       brevane-render --version | --help\n"
           "\n"
           "settings (applied after a preset, which is applied first):\n"
           "  --width W             -15 (mono, with the EQ off) to 15 (widest); 0 leaves the image\n"
           "  --width-eq E          1 to 4, or the band LF, LM, HM or HF (120 Hz, 490 Hz, 2 kHz, 8 kHz)\n"
           "  --eq on|off           the Width EQ switch (off: the whole band is widened alike)\n"
           "  --input-gain dB       -20 to 20          --output-gain dB      -20 to 20\n"
           "  --match-loudness on|off|realtime\n"
           "                        on: the whole file's output gets the input's integrated loudness\n"
           "                        (one gain, measured over the whole render); realtime: the matcher\n"
           "                        the plug-in runs in a host, judging by the last five seconds as\n"
           "                        the audio goes by, as a host's export renders it\n"
           "  --bypass [on|off]\n"
           "  --preset NAME         Default, Magically Wide, Super Wide, Extremely Wide, More Color\n"
           "  --block N             the block length the processor gets (1 to 16384, default 512)\n"
           "  --type T              the format written to standard output (OUT is -): wav (default),\n"
           "                        aiff or flac\n"
           "Options take their value after a space or an equals sign (--width=5); on and off in any case.\n"
           "\n"
           "analysis:\n"
           "  --analyse             after the render, the figures of input and output side by side:\n"
           "                        integrated loudness (LUFS), true peak (dBTP), then correlation, side\n"
           "                        over mid, the mono fold-down's level change and the left/right\n"
           "                        balance, broadband and per Width EQ band (n/a where there is no signal)\n"
           "  --analyse-only IN     the same of one file, nothing rendered\n"
           "  --json                the figures as JSON (null where there is no signal)\n"
           "  --plot FILE.png       the mid and side spectra and the correlation over time\n"
           "\n"
           "Files: WAV, AIFF, FLAC or Ogg Vorbis in, mono or stereo, at 8 kHz to 384 kHz; WAV, AIFF or\n"
           "FLAC out, as its extension says. The output keeps the input's rate, channels and bit depth\n"
           "(16 or 24 bits; 32-bit input, integer or float, is written as 32-bit float, which does not\n"
           "clip; Ogg Vorbis, which has none, as 24 bits). IN or OUT may be - for standard input or\n"
           "output, as sox and ffmpeg take them; a closed pipe ends the render with status 141 and\n"
           "leaves no file behind. The output lines up with\n"
           "the input sample for sample and is never written over it; a failed or interrupted render\n"
           "leaves no file behind. The batch form renders every input into DIR (made when missing) under\n"
           "its own name, N at a time (default: one per core).";
}

std::optional<RenderOptions> parseRenderArguments(const juce::StringArray& givenArgs, juce::String& error)
{
    RenderOptions options;
    juce::StringArray positional;
    bool typeGiven = false;

    // "--width=5" is "--width 5".
    juce::StringArray split;
    for (const auto& arg : givenArgs)
        if (arg.startsWith("--") && arg.containsChar('='))
        {
            split.add(arg.upToFirstOccurrenceOf("=", false, false));
            split.add(arg.fromFirstOccurrenceOf("=", false, false));
        }
        else
            split.add(arg);
    const auto& args = split;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (!arg.startsWith("--") && arg != "-o" && arg != "-j")
        {
            positional.add(arg);
            continue;
        }
        // "--bypass" alone is on; "--bypass on|off" as the other switches.
        if (arg == "--bypass")
        {
            options.bypass = true;
            if (i + 1 < args.size())
                if (const auto on = readSwitch(args[i + 1]))
                {
                    options.bypass = *on;
                    ++i;
                }
            continue;
        }
        const std::pair<const char*, bool*> switches[] = {{"--analyse", &options.analyse},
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
        static const juce::StringArray valueOptions{"--width",       "--width-eq", "--eq",    "--input-gain",
                                                    "--output-gain", "--preset",   "--block", "--match-loudness",
                                                    "--type"};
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
        {
            const int band = static_cast<int>(std::distance(
                analysis::bandNames.begin(),
                std::find_if(analysis::bandNames.begin(), analysis::bandNames.end(),
                             [&value](const char* name) { return value.trim().equalsIgnoreCase(name); })));
            if (band < static_cast<int>(analysis::bandNames.size()))
                options.widthEq = static_cast<float>(band + 1);
            else
                ok = parseRanged(arg, value, {1.0f, 4.0f}, options.widthEq, error);
        }
        else if (arg == "--input-gain")
            ok = parseRanged(arg, value, {-20.0f, 20.0f}, options.inputGain, error);
        else if (arg == "--output-gain")
            ok = parseRanged(arg, value, {-20.0f, 20.0f}, options.outputGain, error);
        else if (arg == "--match-loudness" && (value.trim().equalsIgnoreCase("realtime") ||
                                                 value.trim().equalsIgnoreCase("real-time")))
        {
            options.matchLoudness = true;
            options.matchRealtime = true;
        }
        else if (arg == "--eq" || arg == "--match-loudness")
        {
            if (const auto on = readSwitch(value))
            {
                (arg == "--eq" ? options.eqOn : options.matchLoudness) = *on;
                if (arg == "--match-loudness")
                    options.matchRealtime = false;
            }
            else
            {
                error = arg + " takes on or off" + (arg == "--eq" ? "" : " or realtime") + ", got '" + value + "'";
                ok = false;
            }
        }
        else if (arg == "--type")
        {
            options.type = value.trim().toLowerCase().trimCharactersAtStart(".");
            if (options.type == "aif")
                options.type = "aiff";
            if (options.type != "wav" && options.type != "aiff" && options.type != "flac")
            {
                error = "--type takes wav, aiff or flac, got '" + value + "'";
                ok = false;
            }
            typeGiven = true;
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

    if ((options.json || options.plotFile != juce::File()) && !options.analyse && !options.analyseOnly)
    {
        error = "--json and --plot go with --analyse or --analyse-only";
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
        if (options.analyse)
        {
            error = "--analyse is for a single render (each file alone: --analyse-only IN)";
            return std::nullopt;
        }
        if (positional.contains("-") || typeGiven)
        {
            error = "a batch reads and writes files (no -, no --type)";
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
    // "-": standard input or output, as sox and ffmpeg take it.
    options.fromStandardInput = positional[0] == "-";
    options.toStandardOutput = positional[1] == "-";
    if (typeGiven && !options.toStandardOutput)
    {
        error = "--type is for standard output (-); a file's extension names its format";
        return std::nullopt;
    }
    if (options.toStandardOutput && options.analyse)
    {
        error = "--analyse prints to standard output, which carries the audio here";
        return std::nullopt;
    }
    if (!options.fromStandardInput)
        options.input = juce::File::getCurrentWorkingDirectory().getChildFile(positional[0]);
    if (!options.toStandardOutput)
        options.output = juce::File::getCurrentWorkingDirectory().getChildFile(positional[1]);
    return options;
}

static juce::String copyToStandardOutput(platform::OutputFile& file);

static double wholeFileMatchGainDb(const analysis::LoudnessMeter& source, const analysis::LoudnessMeter& widened)
{
    const double wanted = source.integrated();
    if (!std::isfinite(wanted) || !std::isfinite(widened.integrated()))
        return 0.0; // nothing above the gates: nothing to match
    // The gain moves the widened blocks across the absolute gate, so it is found again from the
    // blocks it lets in; a few rounds settle it.
    double gainDb = wanted - widened.integrated();
    for (int round = 0; round < 8; ++round)
    {
        const double reached = widened.integratedAtGain(gainDb);
        if (!std::isfinite(reached))
            break;
        const double next = gainDb + (wanted - reached);
        const bool settled = std::abs(next - gainDb) < 1e-6;
        gainDb = next;
        if (settled)
            break;
    }
    return juce::jlimit(analysis::LoudnessMatch::maxCutDb, analysis::LoudnessMatch::maxBoostDb, gainDb);
}

juce::String renderFile(const RenderOptions& options, const std::function<void(double)>& progress,
                        juce::StringArray* warnings)
{
    const auto inName = "'" + options.input.getFullPathName() + "'";
    const auto outName =
        options.toStandardOutput ? juce::String("standard output") : "'" + options.output.getFullPathName() + "'";
    auto warn = [warnings](const juce::String& text)
    {
        if (warnings != nullptr)
            warnings->add(text);
    };

    if (!options.input.exists())
        return "cannot read " + inName + ": no such file";
    if (const auto why = whyUnreadable(options.input); why.isNotEmpty())
        return "cannot read " + inName + ": " + why;
    if (!options.toStandardOutput)
    {
        if (sameFile(options.input, options.output))
            return "refusing to overwrite the input file " + inName;
        if (options.output.isDirectory())
            return "cannot write " + outName + ": it is a directory";
        if (!options.output.getParentDirectory().isDirectory())
            return "cannot write " + outName + ": no such directory";
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto extension =
        options.toStandardOutput ? "." + options.type : options.output.getFileExtension().toLowerCase();
    auto* outputFormat = formats.findFormatForFileExtension(extension);
    if (outputFormat == nullptr ||
        !(extension == ".wav" || extension == ".aif" || extension == ".aiff" || extension == ".flac"))
        return "cannot write " + outName + ": unsupported output format (use .wav, .aiff or .flac)";

    const auto wavFacts = readWavFacts(options.input);
    if (wavFacts && wavFacts->isFloat && wavFacts->bitsPerSample == 64)
        return "cannot read " + inName + ": 64-bit float is not supported (32-bit float is; sox IN -b 32 OUT converts)";
    if (wavFacts && !wavFacts->hasData)
        return "cannot read " + inName + ": no audio data found (its chunk list is damaged or cut short)";
    // The header's own numbers, before any reader works on them (the framework's reads them
    // signed, and sizes its buffers by them).
    auto checkLayout = [&](juce::int64 channels, double rate) -> juce::String
    {
        if (channels != 1 && channels != 2)
            return "cannot render " + inName + ": " + juce::String(channels) +
                   " channels (only mono and stereo are supported)";
        if (!(rate >= minSampleRate && rate <= maxSampleRate))
            return "cannot render " + inName + ": its sample rate is " + juce::String(std::llround(rate)) +
                   " Hz (supported: " + juce::String(std::llround(minSampleRate)) + " to " +
                   juce::String(std::llround(maxSampleRate)) + " Hz)";
        return {};
    };
    if (wavFacts)
        if (const auto why = checkLayout(wavFacts->channels, wavFacts->rate); why.isNotEmpty())
            return why;
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(options.input));
    if (reader == nullptr)
        return "cannot read " + inName + ": not a readable WAV, AIFF, FLAC or Ogg Vorbis file";
    if (const auto why = checkLayout(static_cast<juce::int64>(reader->numChannels), reader->sampleRate);
        why.isNotEmpty())
        return why;
    const int numChannels = static_cast<int>(reader->numChannels);
    if (reader->sampleRate <= 0.0 || reader->lengthInSamples < 0)
        return "cannot read " + inName + ": invalid header";
    if (wavFacts && wavFacts->framesAnnounced > 0 && reader->lengthInSamples == 0)
        return "cannot read " + inName + ": its header promises " + juce::String(wavFacts->framesAnnounced) +
               " frames the reader cannot read";

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    // The whole-file match renders twice: once to measure what the widening makes of the file,
    // once to write it at the gain that gives it the input's integrated loudness. Both runs are
    // the same fresh processor on the same samples, so the second is the first times one gain.
    const bool wholeFileMatch = options.matchLoudness.value_or(false) && !options.matchRealtime && !options.bypass;
    auto setUp = [&](VelmoraAudioProcessor& processor, bool measuring) -> juce::String
    {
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
            setParameterValue(processor.valueTreeState, ParamIds::matchLoudness,
                              *options.matchLoudness && !wholeFileMatch ? 1.0f : 0.0f);
        if (options.inputGain)
            setParameterValue(processor.valueTreeState, ParamIds::inputGain, *options.inputGain);
        if (options.outputGain)
            setParameterValue(processor.valueTreeState, ParamIds::outputGain, *options.outputGain);
        if (measuring) // the match is measured before the output gain, as the plug-in's is
            setParameterValue(processor.valueTreeState, ParamIds::outputGain, 0.0f);
        setParameterValue(processor.valueTreeState, ParamIds::bypass, options.bypass ? 1.0f : 0.0f);
        processor.getWidthEngine().setIdentityNetwork(options.identityNetwork);
        processor.prepareToPlay(reader->sampleRate, options.blockSize);
        return {};
    };

    auto processor = std::make_unique<VelmoraAudioProcessor>();
    if (const auto why = setUp(*processor, false); why.isNotEmpty())
        return why;
    const int blockSize = options.blockSize;

    // The processor's output runs `latency` samples behind its input: render that much further
    // and drop the first `latency` samples, so the file lines up with its input.
    const juce::int64 latency = processor->getLatencySamples();
    juce::int64 length = reader->lengthInSamples;
    // A file cut short (an interrupted copy or download) holds fewer frames than its header
    // says: those are rendered, and the output is as long.
    if (wavFacts && wavFacts->framesPresent < wavFacts->framesAnnounced && wavFacts->framesPresent < length)
    {
        warn(inName + " holds " + juce::String(wavFacts->framesPresent) + " frames where its header says " +
             juce::String(wavFacts->framesAnnounced) + "; the output has the " +
             juce::String(wavFacts->framesPresent) + " found");
        length = wavFacts->framesPresent;
    }
    if (numChannels == 1 && std::abs(processor->valueTreeState.getRawParameterValue(ParamIds::width)->load()) > 0.0f &&
        !options.bypass)
        warn(inName + " is mono: it has no side to widen, so Width changes nothing (the output is the Width 0 render)");

    juce::AudioBuffer<float> buffer(numChannels, blockSize);
    juce::MidiBuffer midi;
    double lastReported = -1.0;
    const int passes = wholeFileMatch ? 2 : 1;
    // Runs the file through `p`; `take` gets each block of output lined up with the input (the
    // block, its first sample that belongs to the input, how many do) and returns an error or
    // nothing; `read` sees each block of input as read.
    auto run = [&](VelmoraAudioProcessor& p, int pass, const std::function<void(const juce::AudioBuffer<float>&, int)>& read,
                   const std::function<juce::String(juce::AudioBuffer<float>&, int, int)>& take) -> juce::String
    {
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
                if (read)
                    read(block, available);
            }
            p.processBlock(block, midi);

            // Output sample `position + i` belongs to input sample `position + i - latency`.
            const juce::int64 skip = std::max<juce::int64>(0, latency - position);
            if (skip < count)
                if (const auto why = take(block, static_cast<int>(skip), count - static_cast<int>(skip));
                    why.isNotEmpty())
                    return why;

            if (progress && static_cast<double>(length) > longFileSeconds * reader->sampleRate)
            {
                const double done = (pass + static_cast<double>(std::min(position + count, length)) /
                                                static_cast<double>(length)) / passes;
                if (done - lastReported >= 0.05 || done >= 1.0)
                {
                    progress(done);
                    lastReported = done;
                }
            }
        }
        return {};
    };

    float matchGain = 1.0f;
    if (wholeFileMatch)
    {
        // The input at the input gain (what the widening starts from) and the widened output
        // before the output gain, each measured whole; then the one gain that gives the output,
        // as the gates see it at that gain, the input's loudness.
        auto measuring = std::make_unique<VelmoraAudioProcessor>();
        if (const auto why = setUp(*measuring, true); why.isNotEmpty())
            return why;
        const float inputGain =
            juce::Decibels::decibelsToGain(measuring->valueTreeState.getRawParameterValue(ParamIds::inputGain)->load());
        analysis::LoudnessMeter source(reader->sampleRate, numChannels), widened(reader->sampleRate, numChannels);
        juce::AudioBuffer<float> scaled(numChannels, blockSize);
        const auto why = run(
            *measuring, 0,
            [&](const juce::AudioBuffer<float>& block, int available)
            {
                for (int c = 0; c < numChannels; ++c)
                    scaled.copyFrom(c, 0, block.getReadPointer(c), available, inputGain);
                source.add(scaled.getArrayOfReadPointers(), available);
            },
            [&](juce::AudioBuffer<float>& block, int first, int count) -> juce::String
            {
                std::vector<const float*> from(static_cast<size_t>(numChannels));
                for (int c = 0; c < numChannels; ++c)
                    from[static_cast<size_t>(c)] = block.getReadPointer(c, first);
                widened.add(from.data(), count);
                return {};
            });
        if (why.isNotEmpty())
            return why;
        matchGain = static_cast<float>(juce::Decibels::decibelsToGain(wholeFileMatchGainDb(source, widened)));
    }

    // The output takes its name only when finished (Platform.h): a failure, an interrupt or a crash
    // leaves nothing under any name. Standard output gets a finished scratch file copied to it (the
    // writers finish their headers last).
    std::string whyNot;
    auto file = options.toStandardOutput ? platform::createScratchFile(whyNot)
                                         : platform::createOutputFile(options.output.getFullPathName().toStdString(), whyNot);
    if (file == nullptr)
        return "cannot write " + outName + ": " + juce::String(whyNot);
    auto fileFailure = [&]() -> juce::String
    { return file->error().empty() ? juce::String("write error") : juce::String(file->error()); };
    std::unique_ptr<juce::AudioFormatWriter> writer(outputFormat->createWriterFor(
        new PlatformOutputStream(*file), reader->sampleRate, static_cast<unsigned int>(numChannels),
        chooseBitDepth(*outputFormat, *reader), {}, 0));
    if (writer == nullptr)
        return "cannot write " + outName + ": the format does not take this sample rate or layout";

    // Whole-number formats get whole numbers of ours (toWholeNumbers); float formats the floats.
    const int wholeBits = writer->isFloatingPoint() ? 0 : writer->getBitsPerSample();
    std::vector<std::vector<int>> whole(static_cast<size_t>(numChannels), std::vector<int>(static_cast<size_t>(blockSize)));
    std::vector<const int*> wholePointers(static_cast<size_t>(numChannels) + 1, nullptr);
    juce::int64 clipped = 0;
    const auto why = run(*processor, passes - 1, {},
                         [&](juce::AudioBuffer<float>& block, int first, int written) -> juce::String
                         {
                             if (matchGain != 1.0f)
                                 block.applyGain(first, written, matchGain);
                             bool ok = true;
                             if (wholeBits > 0)
                             {
                                 toWholeNumbers(block, first, written, wholeBits, whole, clipped);
                                 for (size_t c = 0; c < whole.size(); ++c)
                                     wholePointers[c] = whole[c].data();
                                 ok = writer->write(wholePointers.data(), written);
                             }
                             else
                                 ok = writer->writeFromAudioSampleBuffer(block, first, written);
                             return ok && file->error().empty() ? juce::String()
                                                                : "cannot write " + outName + ": " + fileFailure();
                         });
    if (why.isNotEmpty())
        return why;

    writer.reset(); // the header finished: its writes are checked as the samples' were
    if (!file->error().empty())
        return "cannot write " + outName + ": " + fileFailure();
    if (options.toStandardOutput)
    {
        if (const auto copied = copyToStandardOutput(*file); copied.isNotEmpty())
            return copied;
    }
    else if (!file->commit())
        return "cannot write " + outName + ": " + fileFailure();
    if (clipped > 0)
        warn(outName + ": " + juce::String(clipped) + " samples clipped at full scale (lower the gain, or write 32-bit float .wav, which does not clip)");
    return {};
}

juce::String spoolStandardInput(std::unique_ptr<juce::TemporaryFile>& spooled)
{
    juce::MemoryBlock data;
    {
        juce::MemoryOutputStream collected(data, false);
        char chunk[65536];
        for (;;)
        {
            const auto got = ::read(STDIN_FILENO, chunk, sizeof(chunk));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return juce::String("cannot read standard input: ") + juce::String(std::strerror(errno));
            if (got == 0)
                break;
            collected.write(chunk, static_cast<size_t>(got));
        }
    }
    if (data.getSize() == 0)
        return "cannot read standard input: it is empty";
    // The readers go by the file's extension: name it for what its first bytes say it is.
    const auto* bytes = static_cast<const char*>(data.getData());
    auto startsWith = [&](const char* magic)
    { return data.getSize() >= std::strlen(magic) && std::memcmp(bytes, magic, std::strlen(magic)) == 0; };
    const char* extension = startsWith("RIFF") || startsWith("RF64") ? ".wav"
                            : startsWith("FORM")                     ? ".aiff"
                            : startsWith("fLaC")                     ? ".flac"
                            : startsWith("OggS")                     ? ".ogg"
                                                                     : ".wav";
    spooled = std::make_unique<juce::TemporaryFile>(juce::String("brevane-render-input") + extension);
    const platform::UnfinishedFile unfinished(spooled->getFile().getFullPathName().toStdString());
    if (!spooled->getFile().replaceWithData(data.getData(), data.getSize()))
        return "cannot keep standard input in " + spooled->getFile().getFullPathName();
    return {};
}

static juce::String copyToStandardOutput(platform::OutputFile& file)
{
    if (!file.setPosition(0))
        return "cannot read the finished output back: " + juce::String(file.error());
    std::vector<char> chunk(1 << 16);
    for (;;)
    {
        const auto got = file.read(chunk.data(), chunk.size());
        if (got < 0)
            return "cannot read the finished output back: " + juce::String(file.error());
        if (got == 0)
            return {};
        std::string why;
        if (!platform::writeStandardOutput(chunk.data(), static_cast<size_t>(got), why))
            return "cannot write standard output: " + juce::String(why);
    }
}

juce::String describeSettings(const RenderOptions& options)
{
    juce::StringArray parts;
    if (options.preset.isNotEmpty())
        parts.add("preset " + options.preset);
    auto number = [&parts](const char* name, const std::optional<float>& v)
    {
        if (v)
            parts.add(juce::String(name) + " " + juce::String(*v, 1));
    };
    number("Width", options.width);
    if (options.widthEq)
        parts.add("Width EQ " + widthEqText(*options.widthEq));
    if (options.eqOn)
        parts.add(juce::String("EQ ") + (*options.eqOn ? "on" : "off"));
    number("input gain", options.inputGain);
    number("output gain", options.outputGain);
    if (options.matchLoudness)
        parts.add(juce::String("Match Loudness ") + (*options.matchLoudness ? "on" : "off"));
    if (options.bypass)
        parts.add("bypass");
    return parts.isEmpty() ? juce::String("default settings") : parts.joinIntoString(", ");
}

std::vector<BatchResult> renderBatch(const RenderOptions& options,
                                     const std::function<void(int rendered, int failed, int total)>& progress)
{
    std::vector<BatchResult> results;
    for (const auto& input : options.batchInputs)
        results.push_back({input, options.outputFolder.getChildFile(input.getFileName()), {}, {}, {}});

    // Before any work: the folder (made when missing), an output that is an input, an input listed
    // twice (rendered once), or an output that an earlier input already renders to.
    if (!options.outputFolder.isDirectory())
    {
        const auto made = options.outputFolder.createDirectory();
        if (made.failed() || !options.outputFolder.isDirectory())
            for (auto& result : results)
                result.error = "cannot make the folder '" + options.outputFolder.getFullPathName() + "': " +
                               made.getErrorMessage();
    }
    for (size_t i = 0; i < results.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (results[i].error.isEmpty() && results[i].note.isEmpty() && sameFile(results[i].input, results[j].input))
                results[i].note = "listed more than once: rendered once";
    for (size_t i = 0; i < results.size(); ++i)
    {
        if (results[i].note.isNotEmpty())
            continue;
        for (const auto& input : options.batchInputs)
            if (results[i].error.isEmpty() && sameFile(results[i].output, input))
                results[i].error = "refusing to overwrite the input file '" + input.getFullPathName() + "'";
        for (size_t j = 0; j < i; ++j)
            if (results[i].error.isEmpty() && results[j].note.isEmpty() && results[j].output == results[i].output)
                results[i].error = "its output '" + results[i].output.getFullPathName() +
                                   "' is also the output of '" + results[j].input.getFullPathName() + "'";
    }

    const int total = static_cast<int>(results.size());
    const int jobs = juce::jlimit(1, juce::jmax(1, total),
                                  options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus());
    std::atomic<int> next{0}, finished{0}, failedSoFar{0};
    auto work = [&]
    {
        for (int i = next++; i < total; i = next++)
        {
            auto& result = results[static_cast<size_t>(i)];
            if (result.error.isEmpty() && result.note.isEmpty())
            {
                auto single = options;
                single.input = result.input;
                single.output = result.output;
                try
                {
                    result.error = renderFile(single, {}, &result.warnings);
                }
                catch (const std::exception& e)
                {
                    result.error = juce::String("internal error: ") + e.what();
                }
            }
            if (result.error.isNotEmpty())
                ++failedSoFar;
            ++finished;
        }
    };
    std::vector<std::thread> workers;
    for (int j = 0; jobs > 1 && j < jobs; ++j)
        workers.emplace_back(work);
    // The calling thread reports progress while the workers render (or renders itself when alone).
    if (workers.empty())
        work();
    // Rendered and failed counted apart: a failed file is no rendered one. (The pair is read as
    // the workers left it: failedSoFar first, so a file is never counted twice.)
    int reported = -1;
    auto report = [&]
    {
        const int failed = failedSoFar.load(), done = finished.load();
        if (progress && done != reported)
            progress(done - std::min(failed, done), std::min(failed, done), total);
        reported = done;
    };
    while (finished.load() < total)
    {
        report();
        juce::Thread::sleep(50);
    }
    for (auto& worker : workers)
        worker.join();
    reported = -1;
    report();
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
        const auto heading = options.analyseOnly
                                 ? options.input.getFileName()
                                 : options.input.getFileName() + " -> " + options.output.getFileName() + " (" +
                                       describeSettings(options) + ")";
        error = writePlot(options.plotFile, series[0], series.size() > 1 ? &series[1] : nullptr, heading);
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
            else if (std::isnan(v))
                out << "n/a";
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
