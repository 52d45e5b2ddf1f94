// Offline rendering of an audio file through the real processor, for batch work and the command
// line. Parses the arguments, checks every input before touching the output, and writes the
// result to a temporary file that replaces the output only when the render succeeded.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <functional>
#include <juce_core/juce_core.h>
#include <optional>
#include <string>
#include <vector>

struct RenderOptions
{
    juce::File input;
    juce::File output;
    // A batch ("IN... -o DIR"): every input renders into DIR under its own file name; `jobs`
    // files at a time (0: as many as the machine has cores).
    juce::Array<juce::File> batchInputs;
    juce::File outputFolder;
    int jobs = 0;
    // --analyse: after rendering, the figures of input and output (analysis::Report); with
    // --analyse-only IN the input's alone, nothing rendered; --json prints them as JSON.
    bool analyse = false;
    bool analyseOnly = false;
    bool json = false;
    juce::Array<juce::File> analyseInputs; // --analyse-only IN...
    juce::File plotFile;                   // --plot FILE.png: the picture of the analysis (Plot.h)
    std::optional<float> width;
    std::optional<float> widthEq;
    std::optional<bool> eqOn;
    std::optional<bool> matchLoudness;
    // --match-loudness realtime: the matcher a host runs, which judges by the last five seconds
    // as the audio goes by (a host's export sounds so). --match-loudness on knows the whole file:
    // it widens, measures the whole output, and applies one gain that gives it the input's
    // integrated loudness.
    bool matchRealtime = false;
    std::optional<float> inputGain;
    std::optional<float> outputGain;
    juce::String preset; // empty: no preset
    int blockSize = 512;
    bool bypass = false;
    bool dither = true;           // TPDF dither when the output has 16 bits or fewer (--no-dither: none)
    bool identityNetwork = false; // measurement only: the rate conversion without the network
    // "-" as IN reads standard input, "-" as OUT writes standard output, in the format `type`
    // names (wav, aiff or flac; --type, as sox's -t).
    bool fromStandardInput = false, toStandardOutput = false;
    juce::String type = "wav";
    // A batch's --type: every output is NAME.type; empty: each keeps its input's name, or NAME.wav
    // where its format is not written (Ogg Vorbis).
    juce::String batchType;
};

// The name a batch gives the output of `input` (see batchType).
juce::String batchOutputName(const juce::File& input, const juce::String& type);

// Parses "IN OUT [--width W] [--width-eq E] [--eq on|off] [--input-gain dB] [--output-gain dB]
// [--match-loudness on|off|realtime] [--preset NAME] [--block N] [--bypass]", or "IN... -o DIR [-j N] [the
// same settings]" for a batch. On failure returns nothing and sets error to a one-line message.
std::optional<RenderOptions> parseRenderArguments(const juce::StringArray& args, juce::String& error);

// Renders options.input into options.output. Returns an empty string on success, otherwise a
// one-line error; on failure no output file is left behind. For files longer than ten seconds,
// progress (when given) is called with the fraction done (0 to 1) every 5 %. Warnings of a render
// that went through (a file shorter than its header, clipped samples, a mono file given a Width)
// go to `warnings`, one line each.
juce::String renderFile(const RenderOptions& options, const std::function<void(double)>& progress = {},
                        juce::StringArray* warnings = nullptr);

// The settings of a render in words ("Width 10.0, Width EQ 2.0 LM"), for the plot's heading.
juce::String describeSettings(const RenderOptions& options);

// One file of a batch and how it went: an empty error on success.
struct BatchResult
{
    juce::File input;
    juce::File output;
    juce::String error;
    juce::String note;          // not rendered, for a reason that is no failure (listed twice)
    juce::StringArray warnings; // as renderFile's
};

// Renders every input of a batch into the output folder (made when missing), options.jobs files at
// a time, each with exactly the samples a single render gives. A file whose output would be one of
// the inputs, or the output of an input before it (two inputs of the same name), fails; a file
// listed twice renders once; the others render.
// `progress` (when given) is called from the calling thread with the files rendered and failed
// so far (the rest are left).
std::vector<BatchResult> renderBatch(const RenderOptions& options,
                                     const std::function<void(int rendered, int failed, int total)>& progress = {});

// The analysis of the input (and of the output, when `withOutput`) as the command prints it: a
// table, or JSON with --json. Returns an empty string and sets error when a file cannot be read.
std::string analyseFiles(const RenderOptions& options, bool withOutput, juce::String& error);

juce::String renderUsage();
