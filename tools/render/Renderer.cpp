/*
 * Turns command-line words into a RenderOptions, runs audio files through the plug-in's own
 * processor, and compares input and output in figures. parseRenderArguments settles which form of
 * the command was meant; renderFile then does one render, and renderBatch runs renderFile on
 * several threads, each with its own copy of the options. Failures travel as text: an empty string
 * means success, and a parse or analysis failure fills an `error` reference. A render writes to a
 * platform::OutputFile that gets its name only on commit, so the writer must be closed and the
 * file's error checked before that. analyseFiles reads finished files back from disk, so it has to
 * run after the render.
 */
#include "Renderer.h"

#include "FactoryPresets.h"
#include "Input.h"
#include "Loudness.h"
#include "LoudnessMatch.h"
#include "Platform.h"
#include "Plot.h"
#include "PluginProcessor.h"
#include "StereoImage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <juce_audio_formats/juce_audio_formats.h>
#include <limits>
#include <sstream>
#include <thread>

namespace
{
// Files longer than this report their progress.
constexpr double longFileSeconds = 10.0;
// The sample rates rendered: those the product is made and checked for (8 to 384 kHz). A header
// outside them is damage, not audio: at 1 Hz the chain's filters would span hours of samples, at
// hundreds of MHz its tables gigabytes.
constexpr double minSampleRate = 8000.0, maxSampleRate = 384000.0;

// The bounds of a numeric option, both of them allowed values: parseRanged refuses only what lies
// strictly outside, so --width 15 passes and 15.1 does not.
struct Range
{
    float low;
    float high;
};

// The text has to be a number from end to end: strtof stops at the first character it cannot use,
// and anything but the terminator there ("5dB") is a refusal. "nan", "inf" and values too large
// for a float ("1e99") do parse, and are turned away by the isfinite test. `value` may have been
// written even when the result is false.
bool parseNumber(const juce::String& text, float& value)
{
    const auto utf8 = text.trim().toStdString();
    // strtof reports success on empty text by leaving `end` at the start, which is also the
    // terminator, so without this test an empty value would count as 0.
    if (utf8.empty())
        return false;
    char* end = nullptr;
    value = std::strtof(utf8.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite(value);
}

// Sets exactly one of `target` and `error`: on failure the target keeps what it held, so an option
// left unset stays distinguishable from one set to 0. The message quotes the user's own text
// rather than the parsed number.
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

// Two existing files are compared by what the file system says they are, so a symbolic or hard
// link to the input is recognised under its other name. When one of them does not exist yet, as an
// output usually does not, only the resolved paths can be compared.
bool sameFile(const juce::File& a, const juce::File& b)
{
    // The error_code overloads keep std::filesystem from throwing; the callers expect a plain yes
    // or no.
    std::error_code ec;
    const std::filesystem::path pa(a.getFullPathName().toStdString());
    const std::filesystem::path pb(b.getFullPathName().toStdString());
    if (std::filesystem::exists(pa, ec) && std::filesystem::exists(pb, ec))
        return std::filesystem::equivalent(pa, pb, ec);
    return std::filesystem::weakly_canonical(pa, ec) == std::filesystem::weakly_canonical(pb, ec);
}

// The options the command knows, for suggestions.
const char* const knownOptions[] = {
    "--width",     "--width-eq",       "--eq",   "--input-gain", "--output-gain",  "--preset", "--block",
    "--bypass",    "--match-loudness", "--type", "--analyse",    "--analyse-only", "--json",   "--plot",
    "--no-dither", "--version",        "--help"};

// Levenshtein distance (insert, delete or replace one character at cost 1) held in a single row
// instead of a full table. Two swapped letters count as two replacements: "--widht" is 2 away from
// "--width".
int editDistance(const juce::String& a, const juce::String& b)
{
    // After round i, row[j] is the cost of turning the first i characters of `a` into the first j
    // of `b`. The starting row is for an empty `a`, where j insertions are needed.
    std::vector<int> row(static_cast<size_t>(b.length()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = static_cast<int>(j);
    for (int i = 1; i <= a.length(); ++i)
    {
        // The value up and to the left would be lost once row[j - 1] is overwritten, so it is
        // carried along in `diagonal`; `above` saves the old row[j] for the same purpose before
        // the next column needs it.
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.length(); ++j)
        {
            const int above = row[static_cast<size_t>(j)];
            row[static_cast<size_t>(j)] = std::min(
                {above + 1, row[static_cast<size_t>(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

// " (did you mean --width?)" for an option two edits or fewer from a known one, else nothing.
juce::String suggestion(const juce::String& given)
{
    const char* best = nullptr;
    // One more than the largest distance accepted, as the comparison below is strict. That also
    // means the earliest entry in knownOptions wins a tie.
    int bestDistance = 3;
    for (const char* known : knownOptions)
        if (const int d = editDistance(given, known); d < bestDistance)
        {
            best = known;
            bestDistance = d;
        }
    return best != nullptr ? juce::String(" (did you mean ") + best + "?)" : juce::String();
}

// A word after --bypass that is neither on/off nor a file name ("maybe", not "out.wav").
bool looksLikeAWord(const juce::String& text)
{
    // Lets `--bypass` stand in front of a file argument: "out.wav" and "dir/out" contain a dot or
    // slash, "-" and further options begin with a dash, and a bare name that exists on disk is
    // taken as a file. What remains, such as "maybe", is reported as a mistyped switch value.
    return !text.startsWith("-") && !text.containsAnyOf("./") &&
           !juce::File::getCurrentWorkingDirectory().getChildFile(text).exists();
}

// Expects the extension with its leading dot, as juce::File::getFileExtension gives it; renderFile
// adds the dot itself when the format comes from --type.
bool isWrittenExtension(const juce::String& extension)
{
    const auto e = extension.toLowerCase();
    return e == ".wav" || e == ".aif" || e == ".aiff" || e == ".flac";
}

// On/off switches as hosts and presets write them: any letter case.
std::optional<bool> readSwitch(const juce::String& text)
{
    // Anything but the two words gives nullopt rather than off, so that callers can report a bad
    // value or, for --bypass, leave the word to be read as a file name.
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
    // Asked before the open, so that a directory gets its own wording instead of whatever the
    // system says when one is opened as a file.
    if (file.isDirectory())
        return "is a directory";
    // Opened only to learn the outcome; the stream closes again on return, and AudioInput opens
    // the file anew.
    juce::FileInputStream in(file);
    return in.openedOk() ? juce::String() : in.getStatus().getErrorMessage();
}

// A block of the output as whole numbers of `bits` bits, left-justified in 32 (as the framework's
// writers take them), scaled by 2^(bits - 1) as its readers divide: a sample read from a file of
// that depth is written back as the same number. Counts the samples beyond full scale, which are
// clipped.
// TPDF dither for a reduced word length: the sum of two independent uniform values of one step
// each, so the rounding error is independent of the signal and its noise is steady (Lipshitz,
// Wannamaker and Vanderkooy, "Quantization and dither: a theoretical survey", JAES 1992). Seeded
// alike for every render, so a render gives the same file each time (a batch's, a pipe's).
class TpdfDither
{
public:
    // A value in (-1, 1) steps, triangular.
    double next() { return uniform() + uniform() - 1.0; }

private:
    // The top 53 bits of the product are kept, as many as a double's significand holds, and scaled
    // by 2^-53, so the largest result is 1 - 2^-53 and 1 itself is not reached.
    double uniform() // [0, 1), xorshift64*
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<double>((state * 2685821657736338717ull) >> 11) * 0x1.0p-53;
    }
    // Must not be zero: shifts and exclusive-ors of zero give zero again, and the dither would
    // then be a constant. From a nonzero start the steps cannot arrive at zero. A new TpdfDither
    // begins here each time, and renderFile makes one per call.
    juce::uint64 state = 0x9e3779b97f4a7c15ull;
};

// Reads `count` samples from `start` on but fills `out` from index 0, so each channel of `out`
// must hold at least `count` values. `clipped` is added to, not reset, and so runs over the whole
// render; a null `dither` means plain rounding.
void toWholeNumbers(const juce::AudioBuffer<float>& block, int start, int count, int bits,
                    std::vector<std::vector<int>>& out, juce::int64& clipped, TpdfDither* dither)
{
    // For 16 bits the scale is 32768 and the limits are -32768 and 32767. A sample of -1.0
    // therefore fits exactly, while 1.0 gives 32768, is counted as clipped and becomes 32767.
    const double scale = std::ldexp(1.0, bits - 1);
    const double highest = scale - 1.0, lowest = -scale;
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        auto& channel = out[static_cast<size_t>(c)];
        const float* samples = block.getReadPointer(c, start);
        for (int i = 0; i < count; ++i)
        {
            // The dither is added in units of one output step, after scaling and before rounding.
            // The limits are tested on the sum, so a sample just under full scale can be pushed
            // over by its dither and is then counted too.
            double v = std::nearbyint(static_cast<double>(samples[i]) * scale +
                                      (dither != nullptr ? dither->next() : 0.0));
            if (v > highest || v < lowest)
            {
                ++clipped;
                v = std::clamp(v, lowest, highest);
            }
            // Multiplied rather than shifted because the value may be negative, and in 64 bits so
            // that the factor also works out at every depth. At 16 bits, 16384 (a sample of 0.5)
            // times 65536 is 1073741824, and the lowest value, -32768, lands exactly on the lowest
            // int.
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
    // Nothing is buffered in this class: write() hands its bytes straight to the file.
    void flush() override {}
    bool setPosition(juce::int64 position) override { return file.setPosition(position); }
    juce::int64 getPosition() override { return file.getPosition(); }
    bool write(const void* data, size_t size) override { return file.write(data, size); }

private:
    // Has to outlive the writer, which still writes through this reference when it finishes its
    // header on destruction. renderFile declares the file before the writer, so even an early
    // return destroys them in the right order.
    platform::OutputFile& file;
};

// Keeps the input's depth where the output format offers it. Otherwise 24 bits are taken if
// available: a 32-bit input written to FLAC comes out at 24. The last entry of the format's list
// is the final resort.
int chooseBitDepth(juce::AudioFormat& format, const AudioInput& input)
{
    const auto depths = format.getPossibleBitDepths();
    // A lossy decoded input has no bit depth of its own: 24 bits keep it.
    const int wanted = input.isLossy ? 24 : input.bitsPerSample;
    if (depths.contains(wanted))
        return wanted;
    return depths.contains(24) ? 24 : depths.getLast();
}
} // namespace

// The ranges, names and defaults in this text are typed by hand and not derived from the parser,
// so a limit changed in parseRenderArguments, or an option added there, has to be changed here as
// well.
juce::String renderUsage()
{
    return "usage: brevane-render IN OUT [SETTINGS] [--analyse [--json] [--plot FILE.png]]\n"
           "       brevane-render IN... -o DIR [-j N] [--type T] [SETTINGS] [--analyse [--json]]\n"
           "       brevane-render --analyse-only IN... [--json] [--plot FILE.png]\n"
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
           "  --no-dither           16-bit (or shorter) output rounded without TPDF dither (a bypass\n"
           "                        render is never dithered: a 16-bit file gives its numbers back)\n"
           "  --type T              the format written to standard output (OUT is -) or by a batch:\n"
           "                        wav (the default for standard output), aiff or flac\n"
           "Options take their value after a space or an equals sign (--width=5); on and off in any case.\n"
           "\n"
           "analysis:\n"
           "  --analyse             after the render, the figures of input and output side by side:\n"
           "                        integrated loudness (LUFS), true peak (dBTP), then correlation, side\n"
           "                        over mid, the mono fold-down's level change and the left/right\n"
           "                        balance, broadband and per Width EQ band (n/a where there is no signal)\n"
           "  --analyse-only IN...  the same of each file, nothing rendered\n"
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
           "its own name, N at a time (default: one per core); with --type T as NAME.T, and an input\n"
           "whose format is not written (Ogg Vorbis) as NAME.wav.";
}

// Works in two stages. The loop reads options in any order and collects the file arguments; the
// checks after it, which need the complete set, decide between analysis only, a batch and a single
// render, in that order. A nullopt result comes with `error` set. No file's audio is read here,
// though a few paths are looked up on disk.
std::optional<RenderOptions> parseRenderArguments(const juce::StringArray& givenArgs, juce::String& error)
{
    RenderOptions options;
    juce::StringArray positional;
    // Tells a --type the user wrote from the default already in options.type: a batch without one
    // keeps each input's own format, and a named output file does not allow one at all.
    bool typeGiven = false;

    // "--width=5" is "--width 5".
    juce::StringArray split;
    // Only the first equals sign separates, so "--plot=a=b.png" becomes "--plot" and "a=b.png".
    // Single-dash options are left whole, which makes "-j=4" an unknown option, and a file name
    // containing "=" stays one argument.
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
        // A lone "-" is a file argument, standing for standard input or output by its position,
        // and must be caught before the test that treats a leading dash as an option.
        if (!arg.startsWith("-") || arg == "-")
        {
            positional.add(arg);
            continue;
        }
        // Negative numbers do not get here when they follow an option, since the option's branch
        // has consumed them already: in "--width -5" the -5 is taken as the value. A stray "-5" is
        // refused.
        if (!arg.startsWith("--") && arg != "-o" && arg != "-j")
        {
            error = "unknown option " + arg + suggestion(arg);
            return std::nullopt;
        }
        // "--bypass" alone is on; "--bypass on|off" as the other switches.
        if (arg == "--bypass")
        {
            options.bypass = true;
            // The value is optional, so the next word is inspected first and skipped only if it
            // really is on or off. In "--bypass out.wav" the file name stays in place and the next
            // turn of the loop collects it.
            if (i + 1 < args.size())
            {
                if (const auto on = readSwitch(args[i + 1]))
                {
                    options.bypass = *on;
                    ++i;
                }
                else if (looksLikeAWord(args[i + 1]))
                {
                    error = "--bypass takes on or off (or nothing), got '" + args[i + 1] + "'";
                    return std::nullopt;
                }
            }
            continue;
        }
        if (arg == "--no-dither")
        {
            options.dither = false;
            continue;
        }
        // Each plain flag is paired with the member it sets, so another flag without a value needs
        // just a line here, plus its entry in knownOptions and the usage text.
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
            // getChildFile resolves a relative name against the working directory and returns an
            // absolute one unchanged; the same holds for the other paths taken below.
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
            {
                options.outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile(value);
                // A folder that does not exist yet is accepted, because renderBatch creates it;
                // only an existing file under that name is an error.
                if (options.outputFolder.existsAsFile())
                {
                    error = "-o names the folder a batch renders into, and '" + value + "' is a file";
                    return std::nullopt;
                }
            }
            else
            {
                // Parsed into a local first, as a count has to pass the whole-number test before
                // it reaches the options. Whole numbers up to 256 are exact in a float, so
                // comparing with floor is reliable.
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
        // Every name listed here needs its own branch in the chain below. The closing else belongs
        // to --block, so a name without a branch would have its value read as a block length.
        static const juce::StringArray valueOptions{"--width",       "--width-eq", "--eq",    "--input-gain",
                                                    "--output-gain", "--preset",   "--block", "--match-loudness",
                                                    "--type"};
        if (!valueOptions.contains(arg))
        {
            error = "unknown option " + arg + suggestion(arg);
            return std::nullopt;
        }
        if (i + 1 >= args.size())
        {
            error = arg + " needs a value";
            return std::nullopt;
        }
        // Taken as it stands, even when it looks like another option: "--width --eq" fails with
        // "needs a number, got '--eq'" instead of silently dropping the width.
        const auto value = args[++i];
        bool ok = true;
        if (arg == "--width")
            ok = parseRanged(arg, value, {-15.0f, 15.0f}, options.width, error);
        else if (arg == "--width-eq")
        {
            // find_if returns the end when no band name matches, which makes `band` equal to the
            // size of the list and sends the text on to be read as a number. A match gives index
            // plus one, so the first name means 1. Numbers between bands, such as 2.5, are
            // accepted.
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
            // This branch stands ahead of the on/off one, since readSwitch does not know the word.
            // Both members are needed: matchLoudness turns the match on, matchRealtime leaves it
            // to the processor rather than to the two-pass render.
            options.matchLoudness = true;
            options.matchRealtime = true;
        }
        else if (arg == "--eq" || arg == "--match-loudness")
        {
            if (const auto on = readSwitch(value))
            {
                (arg == "--eq" ? options.eqOn : options.matchLoudness) = *on;
                // Clears an earlier "realtime", so that the last --match-loudness on the line
                // decides.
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
            // Brings ".WAV" and "aif" to the spellings compared below; renderFile and
            // batchOutputName build extensions from the result by putting a dot in front.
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
            // Checked here because setUp in renderFile looks the name up again and dereferences
            // the result. Options that do not come from this parser must also hold a known preset
            // name or an empty one.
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
        // The single way out for a bad value: each branch above has filled `error` by the time
        // `ok` is false.
        if (!ok)
            return std::nullopt;
    }

    // Can only be judged after the loop, since --json may be written before the --analyse it
    // depends on. A default-constructed juce::File stands for "not given".
    if ((options.json || options.plotFile != juce::File()) && !options.analyse && !options.analyseOnly)
    {
        error = "--json and --plot go with --analyse or --analyse-only";
        return std::nullopt;
    }
    if (options.analyseOnly)
    {
        if (positional.isEmpty())
        {
            error = "--analyse-only needs at least one input file";
            return std::nullopt;
        }
        if (positional.size() > 1 && options.plotFile != juce::File())
        {
            error = "--plot draws one file (--analyse-only IN --plot FILE.png)";
            return std::nullopt;
        }
        for (const auto& name : positional)
            options.analyseInputs.add(juce::File::getCurrentWorkingDirectory().getChildFile(name));
        // analyseFiles takes its single-file path, and the picture's heading, from options.input,
        // so it is filled in this form too.
        options.input = options.analyseInputs.getFirst();
        return options;
    }
    if (options.outputFolder != juce::File())
    {
        if (positional.isEmpty())
        {
            error = "needs at least one input file";
            return std::nullopt;
        }
        if (options.plotFile != juce::File())
        {
            error = "--plot draws one render (a batch takes --analyse, and --json)";
            return std::nullopt;
        }
        if (positional.contains("-"))
        {
            error = "a batch reads and writes files (no -)";
            return std::nullopt;
        }
        // An empty batchType tells batchOutputName to keep the names of inputs whose format can be
        // written.
        options.batchType = typeGiven ? options.type : juce::String();
        for (const auto& name : positional)
            options.batchInputs.add(juce::File::getCurrentWorkingDirectory().getChildFile(name));
        // options.input and options.output stay unset here; renderBatch fills them in for each
        // file in its own copy of the options.
        return options;
    }
    // Zero or less means no count was given, which renderBatch reads as one job per core.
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
    // The same sign means a different stream in each place, so "- -" renders from standard input
    // to standard output.
    options.toStandardOutput = positional[1] == "-";
    if (typeGiven && !options.toStandardOutput)
    {
        error = "--type is for standard output (-) or a batch; a file's extension names its format";
        return std::nullopt;
    }
    if (options.fromStandardInput && options.analyse)
    {
        error = "--analyse reads the input again, which standard input cannot give (render from a file, or "
                "--analyse-only the output)";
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
    {
        options.output = juce::File::getCurrentWorkingDirectory().getChildFile(positional[1]);
        // Refused while still parsing, before any audio is opened. renderFile tests the extension
        // again, because a batch and other callers reach it without passing this point.
        if (!isWrittenExtension(options.output.getFileExtension()))
        {
            error =
                "cannot write '" + positional[1] + "': unsupported output format (use .wav, .aiff or .flac)";
            return std::nullopt;
        }
    }
    return options;
}

static juce::String copyToStandardOutput(platform::OutputFile& file);

// Returns the gain in dB that brings the widened render to the source's integrated loudness. If
// the source is at -20 and the render at -17, the first guess is -3; should the render then
// measure -20.1 because the gate admits other blocks, the next guess is -2.9.
static double wholeFileMatchGainDb(const analysis::LoudnessMeter& source,
                                   const analysis::LoudnessMeter& widened)
{
    const double wanted = source.integrated();
    if (!std::isfinite(wanted) || !std::isfinite(widened.integrated()))
        return 0.0; // nothing above the gates: nothing to match
    // The gain moves the widened blocks across the absolute gate, so it is found again from the
    // blocks it lets in; a few rounds settle it.
    double gainDb = wanted - widened.integrated();
    // Stops early once a round moves the gain by less than a millionth of a dB. The cap ends the
    // search if the gate keeps letting blocks in and out, and the last gain found is used.
    for (int round = 0; round < 8; ++round)
    {
        // At a strong cut no block may be left above the gate and the loudness is no longer
        // finite; the gain found so far is then kept.
        const double reached = widened.integratedAtGain(gainDb);
        if (!std::isfinite(reached))
            break;
        const double next = gainDb + (wanted - reached);
        const bool settled = std::abs(next - gainDb) < 1e-6;
        gainDb = next;
        if (settled)
            break;
    }
    // Limited only at the end, so the search itself is free to pass beyond the range. At a limit
    // the render keeps a remaining difference from the input's loudness.
    return juce::jlimit(analysis::LoudnessMatch::maxCutDb, analysis::LoudnessMatch::maxBoostDb, gainDb);
}

// Checks the paths, opens the input, sets up the processor, then creates the output, so most
// refusals come before any output exists. The audio loop writes directly, or into a scratch file
// when the whole-file match needs a second pass. The result is empty on success, otherwise one
// line of error. `progress` may be an empty function and `warnings` may be null.
juce::String renderFile(const RenderOptions& options, const std::function<void(double)>& progress,
                        juce::StringArray* warnings)
{
    const auto inName = options.fromStandardInput ? juce::String("standard input")
                                                  : "'" + options.input.getFullPathName() + "'";
    const auto outName = options.toStandardOutput ? juce::String("standard output")
                                                  : "'" + options.output.getFullPathName() + "'";
    auto warn = [warnings](const juce::String& text)
    {
        if (warnings != nullptr)
            warnings->add(text);
    };

    if (!options.fromStandardInput)
    {
        if (!options.input.exists())
            return "cannot read " + inName + ": no such file";
        if (const auto why = whyUnreadable(options.input); why.isNotEmpty())
            return "cannot read " + inName + ": " + why;
    }
    if (!options.toStandardOutput)
    {
        // Compared before anything is created. Standard input has no path, so the test is skipped
        // for it.
        if (!options.fromStandardInput && sameFile(options.input, options.output))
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
    if (outputFormat == nullptr || !isWrittenExtension(extension))
        return "cannot write " + outName + ": unsupported output format (use .wav, .aiff or .flac)";

    juce::String why;
    const auto input = AudioInput::open(options.input, options.fromStandardInput, why);
    // The opener's text may carry its own "cannot render: " prefix. It is taken off and put back
    // with the name inside: "cannot render: X" becomes "cannot render 'in.wav': X". Any other text
    // is reported as a reading failure.
    if (input == nullptr)
        return why.startsWith("cannot render: ")
                   ? "cannot render " + inName + ": " + why.fromFirstOccurrenceOf(": ", false, false)
                   : "cannot read " + inName + ": " + why;
    const int numChannels = input->numChannels;

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    // The whole-file match renders twice: once to measure what the widening makes of the file,
    // once to write it at the gain that gives it the input's integrated loudness. Both runs are
    // the same fresh processor on the same samples, so the second is the first times one gain.
    const bool wholeFileMatch = options.matchLoudness.value_or(false) && !options.matchRealtime && !options.bypass;
    // Prepares a fresh processor; used a second time, with `measuring` set, for the whole-file
    // match. The order carries the meaning: the preset first, single settings over it, then the
    // overrides for measuring and bypass, and prepareToPlay after them all. The latency is read
    // only once this has returned.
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
        // In the whole-file form the processor's own matcher is switched off explicitly, or its
        // moving gain would be added to the one gain found afterwards.
        if (options.matchLoudness)
            setParameterValue(processor.valueTreeState, ParamIds::matchLoudness,
                              *options.matchLoudness && !wholeFileMatch ? 1.0f : 0.0f);
        if (options.inputGain)
            setParameterValue(processor.valueTreeState, ParamIds::inputGain, *options.inputGain);
        if (options.outputGain)
            setParameterValue(processor.valueTreeState, ParamIds::outputGain, *options.outputGain);
        // Must come after the preset and --output-gain, both of which would otherwise overwrite
        // the 0 dB.
        if (measuring) // the match is measured before the output gain, as the plug-in's is
            setParameterValue(processor.valueTreeState, ParamIds::outputGain, 0.0f);
        setParameterValue(processor.valueTreeState, ParamIds::bypass, options.bypass ? 1.0f : 0.0f);
        processor.getWidthEngine().setIdentityNetwork(options.identityNetwork);
        processor.prepareToPlay(input->sampleRate, options.blockSize);
        return {};
    };

    auto processor = std::make_unique<VelmoraAudioProcessor>();
    if (const auto why = setUp(*processor, false); why.isNotEmpty())
        return why;

    // The processor's output runs `latency` samples behind its input: render that much further
    // and drop the first `latency` samples, so the file lines up with its input.
    const juce::int64 latency = processor->getLatencySamples();
    // The width is read back from the processor instead of from the options, so a width that came
    // from a preset or from the default also triggers the warning.
    if (numChannels == 1 &&
        std::abs(processor->valueTreeState.getRawParameterValue(ParamIds::width)->load()) > 0.0f &&
        !options.bypass)
        warn(
            inName +
            " is mono: it has no side to widen, so Width changes nothing (the output is the Width 0 render)");

    // The whole-file match measures the widened output of the whole file before it can write the
    // first sample: the input is read once (it may be a pipe), a second processor (at output gain
    // 0 dB, where the match is measured) runs beside the one whose output is kept in a scratch file,
    // and the kept output is then written at the one gain found.
    std::unique_ptr<VelmoraAudioProcessor> measuring;
    std::unique_ptr<platform::OutputFile> widenedStore;
    if (wholeFileMatch)
    {
        measuring = std::make_unique<VelmoraAudioProcessor>();
        if (const auto failed = setUp(*measuring, true); failed.isNotEmpty())
            return failed;
        std::string whyNot;
        widenedStore = platform::createScratchFile(whyNot);
        if (widenedStore == nullptr)
            return "cannot keep the widened output for the loudness match: " + juce::String(whyNot);
    }
    // Read from the measuring processor's parameter, which already reflects either the preset or
    // --input-gain. The source meter is fed before the processor runs, so the loop has to apply
    // this gain by hand.
    const float inputGain =
        measuring ? juce::Decibels::decibelsToGain(
                        measuring->valueTreeState.getRawParameterValue(ParamIds::inputGain)->load())
                  : 1.0f;
    analysis::LoudnessMeter source(input->sampleRate, numChannels), widened(input->sampleRate, numChannels);

    // Progress goes by the header's length (a stream that does not say has none).
    const juce::int64 expected = input->announcedFrames;
    // The announced length is used for this display alone; where the render ends is decided by
    // what read() delivers. At 48 kHz the threshold is 480000 frames.
    const bool reportProgress =
        progress && expected > 0 && static_cast<double>(expected) > longFileSeconds * input->sampleRate;
    const int passes = wholeFileMatch ? 2 : 1;
    // Below any real fraction by more than one step, so that the first call reports.
    double lastReported = -1.0;
    auto report = [&](int pass, juce::int64 done)
    {
        if (!reportProgress)
            return;
        // Each pass takes an equal share of the bar: halfway through the second of two passes
        // gives (1 + 0.5) / 2 = 0.75. `done` is capped because the first pass runs past the input
        // by the latency, and because a stream may be longer than it announced.
        const double fraction =
            (pass + static_cast<double>(std::min(done, expected)) / static_cast<double>(expected)) / passes;
        // Reports in steps of at least 5 percent, plus the end, which passes once even if it
        // follows closely on the last step.
        if (fraction - lastReported >= 0.05 || (fraction >= 1.0 && lastReported < 1.0))
        {
            progress(std::min(fraction, 1.0));
            lastReported = fraction;
        }
    };

    // The output takes its name only when finished (Platform.h): a failure, an interrupt or a crash
    // leaves nothing under any name. Standard output gets a finished scratch file copied to it (the
    // writers finish their headers last).
    std::string whyNot;
    auto file = options.toStandardOutput
                    ? platform::createScratchFile(whyNot)
                    : platform::createOutputFile(options.output.getFullPathName().toStdString(), whyNot);
    if (file == nullptr)
        return "cannot write " + outName + ": " + juce::String(whyNot);
    // The writer can refuse data without the file having failed, in which case there is no system
    // message to quote.
    auto fileFailure = [&]() -> juce::String
    { return file->error().empty() ? juce::String("write error") : juce::String(file->error()); };
    std::unique_ptr<juce::AudioFormatWriter> writer(outputFormat->createWriterFor(
        new PlatformOutputStream(*file), input->sampleRate, static_cast<unsigned int>(numChannels),
        chooseBitDepth(*outputFormat, *input), {}, 0));
    if (writer == nullptr)
        return "cannot write " + outName + ": the format does not take this sample rate or layout";

    // Whole-number formats get whole numbers of ours (toWholeNumbers); float formats the floats.
    // Down to 16 bits or fewer the rounding is dithered, as sox does, unless --no-dither; a bypassed
    // render is not (a 16-bit file gives its own numbers back).
    const int blockSize = options.blockSize;
    // Zero marks the floating-point path: no rounding, no dither and no clipping count.
    const int wholeBits = writer->isFloatingPoint() ? 0 : writer->getBitsPerSample();
    // Sized once to the block length, which suffices because no call to `write` passes more than
    // blockSize samples.
    std::vector<std::vector<int>> whole(static_cast<size_t>(numChannels),
                                        std::vector<int>(static_cast<size_t>(blockSize)));
    // One entry more than there are channels: JUCE's writers take a list of channel pointers that
    // ends in a null.
    std::vector<const int*> wholePointers(static_cast<size_t>(numChannels) + 1, nullptr);
    juce::int64 clipped = 0;
    TpdfDither dither;
    const bool dithered = wholeBits > 0 && wholeBits <= 16 && options.dither && !options.bypass;
    auto write = [&](juce::AudioBuffer<float>& block, int first, int count) -> juce::String
    {
        bool ok = true;
        if (wholeBits > 0)
        {
            toWholeNumbers(block, first, count, wholeBits, whole, clipped, dithered ? &dither : nullptr);
            for (size_t c = 0; c < whole.size(); ++c)
                wholePointers[c] = whole[c].data();
            ok = writer->write(wholePointers.data(), count);
        }
        else
            ok = writer->writeFromAudioSampleBuffer(block, first, count);
        // Both are asked, because the writer's own result need not show a failure that the file
        // has recorded.
        return ok && file->error().empty() ? juce::String()
                                           : "cannot write " + outName + ": " + fileFailure();
    };

    // The input front to back, in blocks of blockSize, then the latency's worth of silence.
    juce::AudioBuffer<float> buffer(numChannels, blockSize), measured(numChannels, blockSize);
    std::vector<float> interleaved;
    juce::MidiBuffer midi;
    juce::int64 length = -1; // known once the input has ended
    // With 1000 frames, blocks of 512 and a latency of 100, the turns process 512, 512 and 76
    // samples. The first 100 outputs are dropped, so 412 + 512 + 76 = 1000 are written, as many as
    // were read.
    for (juce::int64 position = 0; length < 0 || position < length + latency;)
    {
        // Whatever read() does not fill stays silent: the rest of the last partial block, and the
        // whole blocks that push the latency's remainder out.
        buffer.clear();
        if (length < 0)
        {
            const int got = input->read(buffer, blockSize, why);
            if (got < 0)
                return "cannot read " + inName + ": " + why;
            // A short block marks the end. When the length is an exact multiple of the block size,
            // one further read returns 0 and sets the length to the current position.
            if (got < blockSize)
                length = position + got;
            if (measuring)
            {
                // The input at the input gain, as the widening starts from it: samples that are
                // not numbers reach the engine as silence, and so they reach the meter.
                for (int c = 0; c < numChannels; ++c)
                {
                    float* to = measured.getWritePointer(c);
                    const float* from = buffer.getReadPointer(c);
                    for (int i = 0; i < got; ++i)
                        to[i] = std::isfinite(from[i]) ? from[i] * inputGain : 0.0f;
                }
                // Only the `got` samples really read are counted; the silence added for the
                // latency would otherwise enter the source's loudness.
                source.add(measured.getArrayOfReadPointers(), got);
            }
        }
        const int count = static_cast<int>(
            length < 0 ? blockSize : std::min<juce::int64>(blockSize, length + latency - position));
        // Reached when the input ended exactly on a block boundary and the processor has no
        // latency, which leaves nothing to process.
        if (count <= 0)
            break;
        // A view of the first `count` samples of `buffer`, not a copy, so processing it changes
        // `buffer` in place.
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), numChannels, count);
        if (measuring)
        {
            // The copy has to be taken before the main processor overwrites the input. `measured`
            // is free for reuse here, as the source meter has already read it.
            for (int c = 0; c < numChannels; ++c)
                measured.copyFrom(c, 0, buffer, c, 0, count);
            juce::AudioBuffer<float> other(measured.getArrayOfWritePointers(), numChannels, count);
            measuring->processBlock(other, midi);
        }
        processor->processBlock(block, midi);

        // Output sample `position + i` belongs to input sample `position + i - latency`.
        const int skip = static_cast<int>(std::clamp<juce::int64>(latency - position, 0, count));
        if (skip < count)
        {
            if (!measuring)
            {
                if (const auto failed = write(block, skip, count - skip); failed.isNotEmpty())
                    return failed;
            }
            else
            {
                std::vector<const float*> from(static_cast<size_t>(numChannels));
                for (int c = 0; c < numChannels; ++c)
                    from[static_cast<size_t>(c)] = measured.getReadPointer(c, skip);
                // The meter takes the measuring processor's output with the same samples skipped,
                // so both meters cover the same stretch of audio.
                widened.add(from.data(), count - skip);
                // What is kept comes from the main processor, with the output gain in it, while
                // the meter saw the render without it. The gain found therefore leaves
                // --output-gain effective on top of the match.
                interleaved.resize(static_cast<size_t>((count - skip) * numChannels));
                for (int i = skip; i < count; ++i)
                    for (int c = 0; c < numChannels; ++c)
                        interleaved[static_cast<size_t>((i - skip) * numChannels + c)] =
                            block.getSample(c, i);
                if (!widenedStore->write(interleaved.data(), interleaved.size() * sizeof(float)))
                    return "cannot keep the widened output for the loudness match: " +
                           juce::String(widenedStore->error());
            }
        }
        position += count;
        report(0, position);
    }
    // Asked after the loop, since only reading to the end shows how much the input really held.
    if (const auto shortfall = input->shortfall(inName); shortfall.isNotEmpty())
        warn(shortfall);

    if (measuring)
    {
        // The one gain that gives the output, as the gates see it at that gain, the input's loudness.
        const float matchGain =
            static_cast<float>(juce::Decibels::decibelsToGain(wholeFileMatchGainDb(source, widened)));
        // The scratch file was written front to back, so its position stands at the end and must
        // be rewound before the second pass.
        if (!widenedStore->setPosition(0))
            return "cannot read the widened output back: " + juce::String(widenedStore->error());
        // Runs to `length` without the latency: the first pass has already dropped those samples
        // before storing.
        for (juce::int64 done = 0; done < length;)
        {
            const int count = static_cast<int>(std::min<juce::int64>(blockSize, length - done));
            interleaved.resize(static_cast<size_t>(count * numChannels));
            const auto bytes = static_cast<juce::int64>(interleaved.size() * sizeof(float));
            // A short read counts as a failure too, since the scratch file must hold exactly
            // `length` frames; accepting less would leave old values in `interleaved`.
            if (widenedStore->read(interleaved.data(), interleaved.size() * sizeof(float)) != bytes)
                return "cannot read the widened output back: " + juce::String(widenedStore->error());
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < numChannels; ++c)
                    buffer.setSample(c, i, interleaved[static_cast<size_t>(i * numChannels + c)] * matchGain);
            if (const auto failed = write(buffer, 0, count); failed.isNotEmpty())
                return failed;
            done += count;
            report(1, done);
        }
    }

    writer.reset(); // the header finished: its writes are checked as the samples' were
    if (!file->error().empty())
        return "cannot write " + outName + ": " + fileFailure();
    // For standard output the scratch file is never committed, so it gets no name. The copy starts
    // only after the writer is closed, when the header holds its final values.
    if (options.toStandardOutput)
    {
        if (const auto copied = copyToStandardOutput(*file); copied.isNotEmpty())
            return copied;
    }
    else if (!file->commit())
        return "cannot write " + outName + ": " + fileFailure();
    // Comes last, so the warning is given only for an output that was actually delivered. The
    // count stays 0 for floating-point output.
    if (clipped > 0)
        warn(outName + ": " + juce::String(clipped) + (clipped == 1 ? " sample" : " samples") +
             " clipped at full scale (lower the gain, or write 32-bit float .wav, which does not "
             "clip)");
    return {};
}

// Copies from the start in pieces of 64 KiB, so the memory used does not grow with the length of
// the render. A read of 0 bytes is the end of the file, a negative one an error.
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

// Names only the settings that were given, for the heading of the picture: a width of 5 with the
// EQ on reads "Width 5.0, EQ on". Settings left to the processor do not appear, and with none
// given at all the text is "default settings".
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

// Without a type, "a.flac" keeps its name and "a.ogg" becomes "a.wav"; with the type "aiff" both
// become "a.aiff". Different inputs can thus arrive at one name, which renderBatch has to catch.
juce::String batchOutputName(const juce::File& input, const juce::String& type)
{
    if (type.isNotEmpty())
        return input.getFileNameWithoutExtension() + "." + type;
    if (isWrittenExtension(input.getFileExtension()))
        return input.getFileName();
    return input.getFileNameWithoutExtension() + ".wav";
}

// The results stand in the order of the inputs, and the vector does not change size once the
// workers run. Each worker writes only the entry whose index it drew, so the entries need no lock.
// `progress` is called from the calling thread alone, and one file's failure does not stop the
// others.
std::vector<BatchResult> renderBatch(const RenderOptions& options,
                                     const std::function<void(int rendered, int failed, int total)>& progress)
{
    std::vector<BatchResult> results;
    for (const auto& input : options.batchInputs)
        results.push_back({input,
                           options.outputFolder.getChildFile(batchOutputName(input, options.batchType)),
                           {},
                           {},
                           {}});

    // Before any work: the folder (made when missing), an output that is an input, an input listed
    // twice (rendered once), or an output that an earlier input already renders to.
    if (!options.outputFolder.isDirectory())
    {
        // If the folder cannot be made, every entry gets the error and the workers pass over them
        // all, so the caller still receives one result per input.
        const auto made = options.outputFolder.createDirectory();
        if (made.failed() || !options.outputFolder.isDirectory())
            for (auto& result : results)
                result.error = "cannot make the folder '" + options.outputFolder.getFullPathName() + "': " +
                               made.getErrorMessage();
    }
    // Only the later of two listings is marked. It carries a note rather than an error, so it is
    // skipped without being counted as failed.
    for (size_t i = 0; i < results.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (results[i].error.isEmpty() && results[i].note.isEmpty() && sameFile(results[i].input, results[j].input))
                results[i].note = "listed more than once: rendered once";
    for (size_t i = 0; i < results.size(); ++i)
    {
        if (results[i].note.isNotEmpty())
            continue;
        // Every input is compared, not just the entry's own: an output that replaced an input
        // still waiting its turn would destroy it before it was read.
        for (const auto& input : options.batchInputs)
            if (results[i].error.isEmpty() && sameFile(results[i].output, input))
                results[i].error = "refusing to overwrite the input file '" + input.getFullPathName() + "'";
        // With a/x.wav and b/x.wav both leading to x.wav in the folder, the first keeps the name
        // and the second is refused. Settling this before the threads start keeps two workers from
        // rendering to one path.
        for (size_t j = 0; j < i; ++j)
            if (results[i].error.isEmpty() && results[j].note.isEmpty() && results[j].output == results[i].output)
                results[i].error = "its output '" + results[i].output.getFullPathName() +
                                   "' is also the output of '" + results[j].input.getFullPathName() + "'";
    }

    const int total = static_cast<int>(results.size());
    // No more workers than files: 3 inputs on 8 cores give 3. The lower limit of 1 also covers an
    // empty list.
    const int jobs = juce::jlimit(1, juce::jmax(1, total),
                                  options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus());
    std::atomic<int> next{0}, finished{0}, failedSoFar{0};
    auto work = [&]
    {
        // The atomic increment hands each index to exactly one worker, so a worker that finishes a
        // short file simply draws the next one.
        for (int i = next++; i < total; i = next++)
        {
            auto& result = results[static_cast<size_t>(i)];
            if (result.error.isEmpty() && result.note.isEmpty())
            {
                // A private copy, because input and output differ per file while `options` is
                // shared by the workers.
                auto single = options;
                single.input = result.input;
                single.output = result.output;
                // An exception that leaves a std::thread's function ends the whole program, so it
                // is turned into this file's error.
                try
                {
                    result.error = renderFile(single, {}, &result.warnings);
                }
                catch (const std::exception& e)
                {
                    result.error = juce::String("internal error: ") + e.what();
                }
            }
            // Raised before `finished`, so that by the time all files count as finished every
            // failure has been counted too.
            if (result.error.isNotEmpty())
                ++failedSoFar;
            ++finished;
        }
    };
    std::vector<std::thread> workers;
    // A single job starts no thread at all, and the work runs on the calling thread below.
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
        // A worker may have counted its failure but not yet its finish, giving for instance 1
        // failed of 0 done. The min keeps the rendered count at 0 instead of -1.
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
    // The workers use this function's locals by reference, so they must all have ended before the
    // results are handed back.
    for (auto& worker : workers)
        worker.join();
    // Forces one closing call with the final counts, even if the loop has already reported the
    // same number of finished files.
    reported = -1;
    report();
    return results;
}

namespace
{
// A file's samples held whole for the analysis, grown by what is read: a header's claimed length
// sizes nothing. Empty, with `error` set, when the file cannot be read.
std::unique_ptr<AudioInput> readWhole(const juce::File& file, juce::AudioBuffer<float>& signal,
                                      juce::String& error)
{
    // Returns the opened input for its sample rate and channel count; the samples themselves go
    // into `signal`, cut to the length really read.
    juce::String why;
    auto input = AudioInput::open(file, false, why);
    if (input == nullptr)
    {
        error = "cannot analyse '" + file.getFullPathName() + "': " +
                (why.startsWith("cannot render: ") ? why.fromFirstOccurrenceOf(": ", false, false) : why);
        return nullptr;
    }
    constexpr int chunk = 1 << 16;
    juce::AudioBuffer<float> block(input->numChannels, chunk);
    signal.setSize(input->numChannels, chunk);
    juce::int64 held = 0;
    // `got` starts at a full chunk just to enter the loop; the first short read ends it, after its
    // samples have been added.
    for (int got = chunk; got == chunk;)
    {
        got = input->read(block, chunk, why);
        // AudioBuffer counts its samples in an int, so the total is checked in 64 bits before
        // anything is narrowed to that type.
        if (got < 0 || held + got > std::numeric_limits<int>::max())
        {
            error = "cannot analyse '" + file.getFullPathName() +
                    "': " + (got < 0 ? why : juce::String("longer than 2^31 frames"));
            return nullptr;
        }
        // Grows to about double, so long files are not copied at every chunk: at 65536 frames held
        // and 65536 more read, the new size is 196608, which also has room for the next chunk. The
        // `true` after the size keeps the samples already held.
        if (held + got > signal.getNumSamples())
            signal.setSize(
                input->numChannels,
                static_cast<int>(std::min<juce::int64>(std::numeric_limits<int>::max(), held * 2 + got)),
                true, false, true);
        for (int c = 0; c < input->numChannels; ++c)
            signal.copyFrom(c, static_cast<int>(held), block, c, 0, got);
        held += got;
    }
    signal.setSize(input->numChannels, static_cast<int>(held), true, false, true);
    return input;
}

std::string jsonString(const juce::String& text)
{
    // JUCE's JSON writer adds the surrounding quotes and escapes the characters that need it, such
    // as the backslashes and quotes a file name may contain.
    return juce::JSON::toString(juce::var(text)).toStdString();
}

// The settings a render was given, as JSON: each value given, null where the processor's own
// default applied.
std::string settingsJson(const RenderOptions& options)
{
    // `number` ends every value with a comma, so something must always follow it; the object
    // closes with the block length, written without one.
    std::ostringstream out;
    auto number = [&out](const char* name, const std::optional<float>& v)
    {
        out << "\"" << name << "\": ";
        if (v)
            out << *v;
        else
            out << "null";
        out << ", ";
    };
    number("width", options.width);
    number("width_eq", options.widthEq);
    out << "\"eq\": " << (options.eqOn ? (*options.eqOn ? "true" : "false") : "null") << ", ";
    number("input_gain_db", options.inputGain);
    number("output_gain_db", options.outputGain);
    out << "\"match_loudness\": "
        << (!options.matchLoudness    ? "null"
            : !*options.matchLoudness ? "\"off\""
            : options.matchRealtime   ? "\"realtime\""
                                      : "\"on\"")
        << ", \"preset\": " << (options.preset.isEmpty() ? std::string("null") : jsonString(options.preset))
        << ", \"bypass\": " << (options.bypass ? "true" : "false")
        << ", \"dither\": " << (options.dither ? "true" : "false") << ", \"block\": " << options.blockSize;
    return "{" + out.str() + "}";
}
} // namespace

// Measures each file in turn and returns the text to print, as JSON or as a table. On failure the
// result is empty and `error` is set. The picture is written before the text is composed, so a
// picture that fails yields no figures either.
std::string analyseFiles(const RenderOptions& options, bool withOutput, juce::String& error)
{
    struct Analysed
    {
        std::string label; // "input", "output", or the file's name when several are analysed
        juce::File file;
        analysis::Report report;
        double sampleRate = 0.0;
        int channels = 0;
        juce::int64 frames = 0;
    };
    std::vector<Analysed> reports;
    std::vector<analysis::Series> series;
    std::vector<std::pair<std::string, juce::File>> files;
    // Several files are labelled by their names; in the other forms the label is "input", joined
    // by "output" when the render's result is measured too. These labels become the JSON keys and
    // the column heads.
    if (options.analyseOnly && options.analyseInputs.size() > 1)
        for (const auto& file : options.analyseInputs)
            files.emplace_back(file.getFileName().toStdString(), file);
    else
        files.emplace_back("input", options.input);
    if (withOutput)
        files.emplace_back("output", options.output);
    for (const auto& [label, file] : files)
    {
        // Declared inside the loop so that one file's samples are released before the next file is
        // read.
        juce::AudioBuffer<float> signal;
        const auto input = readWhole(file, signal, error);
        if (input == nullptr)
            return {};
        reports.push_back({label, file, analysis::analyse(signal, input->sampleRate), input->sampleRate,
                           input->numChannels, signal.getNumSamples()});
        if (options.plotFile != juce::File())
            series.push_back(analysis::seriesOf(signal, input->sampleRate));
    }
    if (options.plotFile != juce::File())
    {
        const auto heading = options.analyseOnly
                                 ? options.input.getFileName()
                                 : options.input.getFileName() + " -> " + options.output.getFileName() + " (" +
                                       describeSettings(options) + ")";
        // series[0] is the input, as `files` lists it first. A second series is drawn over it as
        // the output.
        error = writePlot(options.plotFile, series[0], series.size() > 1 ? &series[1] : nullptr, heading);
        if (error.isNotEmpty())
            return {};
    }

    std::ostringstream out;
    if (options.json)
    {
        // The file and its layout, then the figures.
        auto entry = [](const Analysed& a)
        {
            // A stream of its own, so that the fixed notation set for the duration does not carry
            // over to the next entry's sample rate.
            std::ostringstream e;
            // substr(1) drops the opening brace of the report's own JSON, so its members continue
            // this object and its closing brace ends it.
            e << "{\"file\": " << jsonString(a.file.getFullPathName())
              << ", \"sample_rate\": " << a.sampleRate << ", \"channels\": " << a.channels
              << ", \"frames\": " << a.frames << ", \"duration_s\": " << std::fixed << std::setprecision(6)
              << static_cast<double>(a.frames) / a.sampleRate << ", " << analysis::toJson(a.report).substr(1);
            return e.str();
        };
        out << "{\"version\": \"" << JucePlugin_VersionString << "\"";
        if (!options.analyseOnly)
            out << ", \"settings\": " << settingsJson(options);
        // Several analysed files form an array, since file names may repeat and would clash as
        // keys. Otherwise each report stands under its label.
        if (options.analyseOnly && reports.size() > 1)
        {
            out << ", \"inputs\": [";
            for (size_t i = 0; i < reports.size(); ++i)
                out << (i > 0 ? ", " : "") << entry(reports[i]);
            out << "]}";
            return out.str();
        }
        for (const auto& r : reports)
            out << ", \"" << r.label << "\": " << entry(r);
        out << "}";
        return out.str();
    }
    // With more than two files the columns are headed by numbers, and this list says which path
    // each number stands for; full names would not fit a column of 12.
    if (reports.size() > 2)
        for (size_t i = 0; i < reports.size(); ++i)
            out << std::setw(2) << i + 1 << ": " << reports[i].file.getFullPathName() << "\n";
    // Prints one line of the table: the label in 30 columns, then the figure `value` picks from
    // each report in 12. A value that is not a number shows as n/a, and one at or beyond 200 in
    // size as inf or -inf.
    auto row = [&](const std::string& label, auto value)
    {
        out << std::left << std::setw(30) << label << std::right;
        for (const auto& report : reports)
        {
            const double v = value(report.report);
            out << std::setw(12);
            if (std::isfinite(v) &&
                std::abs(v) < 200.0) // the figures' floors for no signal are +-200 dB or lower
                out << std::fixed << std::setprecision(2) << v;
            else if (std::isnan(v))
                out << "n/a";
            else
                out << (v > 0.0 ? "inf" : "-inf");
        }
        out << "\n";
    };
    out << std::left << std::setw(30) << "" << std::right;
    for (size_t i = 0; i < reports.size(); ++i)
        out << std::setw(12) << (reports.size() > 2 ? std::to_string(i + 1) : reports[i].label);
    out << "\n";
    row("integrated loudness (LUFS)", [](const analysis::Report& r) { return r.integratedLufs; });
    row("true peak (dBTP)", [](const analysis::Report& r) { return r.truePeakDb; });
    // Adds the stereo figures of one region, with `where` in front of each label. `pick` selects
    // the broadband or a band's figures from a report, so both kinds share the same rows.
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
