#include "Renderer.h"
#include "TestHelpers.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>
#include <limits>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class RenderTest : public ::testing::Test
{
protected:
    // Supplies only an unused path in the temp directory; nothing exists there until SetUp makes a
    // folder of that name. GoogleTest builds a new fixture for each test, so tests do not see each
    // other's files and may reuse names such as in.wav.
    juce::TemporaryFile folderName;
    juce::File folder;

    void SetUp() override
    {
        folder = folderName.getFile();
        folder.createDirectory();
    }
    // Deletes the contents as well, which the TemporaryFile destructor would not do for a folder
    // that still holds files.
    void TearDown() override { folder.deleteRecursively(); }

    // Writes noise to a WAV file in the scratch folder and returns its path. The name must be new
    // within the test: juce::FileOutputStream opens an existing file at its end, so a second call
    // with the same name would append to the first file instead of replacing it. A bit depth of 32
    // gives a float file, lower depths whole numbers.
    juce::File writeWav(const juce::String& name, int channels, double sampleRate, int length, int bits = 24,
                        float amplitude = 0.3f)
    {
        const auto file = folder.getChildFile(name);
        auto signal = makeNoise(channels, length, amplitude, 9);
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned int>(channels), bits, {}, 0));
        // The writer now owns the stream and deletes it, so the unique_ptr has to let go or the
        // stream would be freed twice. The writer is destroyed when the function returns, which
        // completes the file before the caller uses it.
        stream.release();
        writer->writeFromAudioSampleBuffer(signal, 0, length);
        return file;
    }

    // What a finished renderer process leaves: its exit code, and stdout and stderr merged into
    // one text, so a test can look for a message without knowing which stream carried it.
    struct Run
    {
        int exitCode;
        juce::String output;
    };

    // Runs the real executable with the given arguments and waits for it to end. It returns a
    // value, so a failed start is reported with EXPECT_TRUE; the ASSERT macros need a function
    // that returns void.
    static Run runRenderer(const juce::StringArray& args)
    {
        juce::ChildProcess process;
        juce::StringArray command{BREVANE_RENDER_EXE};
        command.addArray(args);
        EXPECT_TRUE(process.start(command, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut));
        // Read before waiting: this drains the pipe until the process closes it. Waiting first
        // could hang, because a renderer that fills the pipe blocks on its next write and does not
        // exit. The exit code is asked for last, once the process has ended.
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish(60000);
        return {static_cast<int>(process.getExitCode()), output};
    }
};

// One command line for the parser and the outcome it must have, either acceptance or an error
// containing the given fragment. Matching a fragment leaves the rest of the wording free to
// change.
struct ArgumentCase
{
    juce::StringArray args;
    const char* errorContains; // nullptr: the arguments are valid
};

TEST_F(RenderTest, ArgumentsAreCheckedBeforeAnyWork)
{
    const ArgumentCase cases[] = {
        {{"in.wav", "out.wav"}, nullptr},
        {{"in.wav", "out.wav", "--width", "-15", "--width-eq", "4", "--eq", "off", "--input-gain", "20",
          "--output-gain", "-20", "--preset", "super wide", "--block", "64", "--bypass", "--match-loudness", "on"},
         nullptr},
        {{"in.wav"}, "needs an input and an output"},
        {{"a.wav", "b.wav", "c.wav"}, "too many"},
        {{"in.wav", "out.wav", "--width", "15.1"}, "out of range"},
        {{"in.wav", "out.wav", "--width-eq", "0.5"}, "out of range"},
        {{"in.wav", "out.wav", "--input-gain", "-21"}, "out of range"},
        {{"in.wav", "out.wav", "--output-gain", "nan"}, "needs a number"},
        {{"in.wav", "out.wav", "--width", "wide"}, "needs a number"},
        {{"in.wav", "out.wav", "--eq", "maybe"}, "on or off"},
        {{"in.wav", "out.wav", "--match-loudness", "1"}, "on or off"},
        {{"in.wav", "out.wav", "--preset", "Ultra Wide"}, "unknown preset"},
        {{"in.wav", "out.wav", "--block", "0"}, "out of range"},
        {{"in.wav", "out.wav", "--block", "12.5"}, "whole number"},
        {{"in.wav", "out.wav", "--width"}, "needs a value"},
        {{"in.wav", "out.wav", "--loud"}, "unknown option"},
        {{"a.wav", "b.wav", "c.wav", "-o", "renders", "-j", "3", "--width", "4"}, nullptr},
        {{"-o", "renders"}, "at least one input"},
        {{"a.wav", "-o"}, "needs a value"},
        {{"a.wav", "-o", "renders", "-j", "0"}, "out of range"},
        {{"a.wav", "-o", "renders", "-j", "1.5"}, "whole number"},
        {{"a.wav", "b.wav", "-j", "2"}, "for a batch"},
        {{"--analyse-only", "in.wav", "--json"}, nullptr},
        {{"--analyse-only", "in.wav", "other.wav"}, nullptr},
        {{"--analyse-only"}, "at least one input file"},
        {{"--analyse-only", "in.wav", "other.wav", "--plot", "image.png"}, "draws one file"},
        {{"a.wav", "b.wav", "-o", "renders", "--analyse", "--json"}, nullptr},
        {{"a.wav", "b.wav", "-o", "renders", "--analyse", "--plot", "image.png"}, "draws one render"},
        {{"in.wav", "out.wav", "--analyse"}, nullptr},
        {{"in.wav", "out.wav", "--analyse", "--plot", "image.jpg"}, "writes a .png"},
        // As users type them: an equals sign, any letter case, the bands by name, --bypass on|off.
        {{"in.wav", "out.wav", "--width=5", "--eq", "ON", "--width-eq", "HF", "--match-loudness=Off"}, nullptr},
        {{"in.wav", "out.wav", "--bypass", "on"}, nullptr},
        {{"in.wav", "out.wav", "--bypass", "off", "--width", "3"}, nullptr},
        {{"in.wav", "out.wav", "--width-eq", "XF"}, "needs a number"},
        // Analysis options that would otherwise be ignored are refused.
        {{"in.wav", "out.wav", "--json"}, "go with --analyse"},
        {{"in.wav", "out.wav", "--plot", "image.png"}, "go with --analyse"},
        // As sox and ffmpeg answer them: an unknown short option, a word after --bypass, a typing
        // slip, an output format that is not written (usage errors, exit 2).
        {{"in.wav", "out.wav", "-x"}, "unknown option -x"},
        {{"in.wav", "out.wav", "--bypass", "maybe"}, "--bypass takes on or off"},
        {{"in.wav", "out.wav", "--widht", "3"}, "unknown option --widht (did you mean --width?)"},
        {{"in.wav", "out.wav", "--match-loudnes", "on"}, "did you mean --match-loudness?"},
        {{"in.wav", "out.mp3"}, "unsupported output format"},
        {{"in.wav", "out.wav", "--no-dither"}, nullptr},
        {{"-", "out.wav", "--analyse"}, "standard input cannot give"},
    };
    for (const auto& c : cases)
    {
        juce::String error;
        const auto options = parseRenderArguments(c.args, error);
        if (options && c.args.contains("HF"))
        {
            EXPECT_EQ(*options->width, 5.0f);
            EXPECT_EQ(*options->widthEq, 4.0f);
            EXPECT_TRUE(*options->eqOn);
            EXPECT_FALSE(*options->matchLoudness);
        }
        if (options && c.args.contains("--bypass"))
        {
            EXPECT_EQ(options->bypass, c.args[c.args.indexOf("--bypass") + 1] != "off") << c.args.joinIntoString(" ");
        }
        if (c.errorContains == nullptr)
            EXPECT_TRUE(options.has_value()) << c.args.joinIntoString(" ") << ": " << error;
        else
        {
            EXPECT_FALSE(options.has_value()) << c.args.joinIntoString(" ");
            EXPECT_TRUE(error.contains(c.errorContains)) << error;
        }
    }
}

// Two inputs that differ in channels, rate and length go through the executable, and each output
// must match its input in all three. The stereo file is written as WAV, AIFF and FLAC, the output
// name's extension being all that tells these runs apart.
TEST_F(RenderTest, KeepsRateLengthAndChannelsInEveryFormat)
{
    const auto stereo = writeWav("stereo.wav", 2, 44100.0, 30000);
    const auto mono = writeWav("mono.wav", 1, 96000.0, 20000);
    struct Case
    {
        juce::File input;
        const char* outputName;
        int channels;
        double sampleRate;
        int length;
    };
    const Case cases[] = {{stereo, "out.wav", 2, 44100.0, 30000},
                          {stereo, "out.aiff", 2, 44100.0, 30000},
                          {stereo, "out.flac", 2, 44100.0, 30000},
                          {mono, "mono-out.wav", 1, 96000.0, 20000}};
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& c : cases)
    {
        const auto output = folder.getChildFile(c.outputName);
        const auto run = runRenderer({c.input.getFullPathName(), output.getFullPathName(), "--width", "7"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(output));
        // Has to stop the test when it fails, since the lines below dereference the reader.
        ASSERT_NE(reader, nullptr) << c.outputName;
        EXPECT_EQ(static_cast<int>(reader->numChannels), c.channels) << c.outputName;
        EXPECT_EQ(reader->sampleRate, c.sampleRate) << c.outputName;
        EXPECT_EQ(reader->lengthInSamples, c.length) << c.outputName;
    }
}

// Each row breaks one thing, in the input, the options or the output path, and must produce a
// nonzero exit, a single line of text and no file. The inputs are real files on disk, so the
// surround file, for example, opens as a valid WAV and is turned down for its 3 channels.
TEST_F(RenderTest, FailuresGiveOneLineAndLeaveNoOutput)
{
    const auto input = writeWav("in.wav", 2, 48000.0, 4800);
    const auto surround = writeWav("surround.wav", 3, 48000.0, 4800);
    const auto garbage = folder.getChildFile("garbage.wav");
    garbage.replaceWithText("this is not audio");
    const auto existing = folder.getChildFile("existing.wav");
    existing.replaceWithText("keep me");

    struct Case
    {
        juce::StringArray args;
        const char* errorContains;
        // The output path of the row, checked after the run. Several rows share out.wav, so a file
        // left by one row would also fail the rows after it.
        juce::File mustNotExist;
    };
    const auto out = folder.getChildFile("out.wav");
    const Case cases[] = {
        {{folder.getChildFile("missing.wav").getFullPathName(), out.getFullPathName()}, "no such file", out},
        {{garbage.getFullPathName(), out.getFullPathName()}, "not a readable", out},
        {{surround.getFullPathName(), out.getFullPathName()}, "3 channels", out},
        {{input.getFullPathName(), out.getFullPathName(), "--preset", "Loud"}, "unknown preset", out},
        {{input.getFullPathName(), out.getFullPathName(), "--width", "99"}, "out of range", out},
        {{input.getFullPathName(), folder.getChildFile("out.mp3").getFullPathName()},
         "unsupported output format",
         folder.getChildFile("out.mp3")},
        {{input.getFullPathName(), folder.getChildFile("nowhere/out.wav").getFullPathName()},
         "no such directory",
         folder.getChildFile("nowhere/out.wav")},
    };
    for (const auto& c : cases)
    {
        const auto run = runRenderer(c.args);
        EXPECT_NE(run.exitCode, 0) << c.args.joinIntoString(" ");
        // The closing newline is trimmed because fromLines would count an empty line after it,
        // giving 2 for a one-line message. A renderer that fails without a word gives 0 lines and
        // is caught too.
        const auto lines = juce::StringArray::fromLines(run.output.trimEnd());
        EXPECT_EQ(lines.size(), 1) << run.output;
        EXPECT_TRUE(run.output.contains(c.errorContains)) << run.output;
        EXPECT_FALSE(c.mustNotExist.exists()) << c.args.joinIntoString(" ");
    }

    // A failed render leaves an existing output file as it was.
    const auto failed = runRenderer({garbage.getFullPathName(), existing.getFullPathName()});
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_EQ(existing.loadFileAsString(), "keep me");
    // Looks in the scratch folder for temporary files left by any of the failed runs above, not
    // just the last one.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, "*.tmp*").size(), 0);
}

// The three click positions fall differently in 300-sample blocks: 1000 is 100 samples into a
// block, 7777 is 277 in, and 15000 is the first sample of one. An offset that depends on the
// position within a block would therefore show at some clicks and not at others.
TEST_F(RenderTest, OutputLinesUpWithTheInput)
{
    // Through the rate conversion alone (the network replaced by a pass-through), impulses come
    // out where they went in: the renderer drops the processor's reported latency.
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        const auto input = folder.getChildFile("clicks.wav");
        // The name is reused for each rate, and the output stream would append to the clicks of
        // the previous rate if the file were still there.
        input.deleteFile();
        {
            juce::AudioBuffer<float> clicks(2, 20000);
            clicks.clear();
            for (int at : {1000, 7777, 15000})
                for (int c = 0; c < 2; ++c)
                    clicks.setSample(c, at, 0.5f);
            juce::WavAudioFormat wav;
            auto stream = std::make_unique<juce::FileOutputStream>(input);
            std::unique_ptr<juce::AudioFormatWriter> writer(
                wav.createWriterFor(stream.get(), rate, 2, 32, {}, 0));
            stream.release();
            writer->writeFromAudioSampleBuffer(clicks, 0, clicks.getNumSamples());
        }
        RenderOptions options;
        options.input = input;
        options.output = folder.getChildFile("aligned.wav");
        options.identityNetwork = true;
        options.blockSize = 300;
        ASSERT_EQ(renderFile(options), "");

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(options.output));
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->lengthInSamples, 20000);
        juce::AudioBuffer<float> out(2, 20000);
        reader->read(&out, 0, 20000, 0, true, true);
        for (int at : {1000, 7777, 15000})
        {
            // The search starts at the left edge of the window and moves only to a strictly louder
            // sample. Around a click at 1000 it covers 980 to 1020; if that stretch is silent,
            // loudest stays at 980, 20 samples off, and the test fails instead of passing by
            // default. One sample of tolerance is left for a resampled peak that falls between two
            // samples.
            int loudest = at - 20;
            for (int i = at - 20; i <= at + 20; ++i)
                if (std::abs(out.getSample(0, i)) > std::abs(out.getSample(0, loudest)))
                    loudest = i;
            EXPECT_LE(std::abs(loudest - at), 1) << rate << " Hz, click at " << at;
        }
    }
}

// The input's bytes are compared before and after both attempts, because a message and a nonzero
// exit alone would not show whether the file had already been opened for writing and truncated.
TEST_F(RenderTest, RefusesToOverwriteItsInput)
{
    const auto input = writeWav("in.wav", 2, 48000.0, 4800);
    juce::MemoryBlock before;
    input.loadFileAsData(before);
    folder.getChildFile("sub").createDirectory();
    for (const auto& target :
         {input.getFullPathName(), folder.getChildFile("sub/../in.wav").getFullPathName()})
    {
        const auto run = runRenderer({input.getFullPathName(), target});
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.output.contains("refusing to overwrite")) << run.output;
    }
    juce::MemoryBlock after;
    input.loadFileAsData(after);
    EXPECT_EQ(after, before);
}
} // namespace

namespace
{
TEST_F(RenderTest, BypassedRenderNullsAgainstItsInput)
{
    // Regression: the bypassed render skipped the latency compensation and came out 47 samples
    // late at 48 kHz, though the bypassed processor is latency-aligned like the processed one.
    // Regression: 24-bit samples above half scale came back 1 LSB off (written with 2^23 - 1,
    // read with 2^23); every integer must come back, at 16 and 24 bits, near full scale.
    struct Case
    {
        double rate;
        int bits;
    };
    for (const auto [rate, bits] : {Case{44100.0, 24}, Case{48000.0, 16}, Case{48000.0, 24}, Case{192000.0, 24}})
    {
        const auto input = writeWav("dry" + juce::String(static_cast<int>(rate)) + "-" + juce::String(bits) + ".wav", 2,
                                    rate, 30000, bits, 0.95f);
        RenderOptions options;
        options.input = input;
        options.output = folder.getChildFile("bypassed.wav");
        options.output.deleteFile();
        options.bypass = true;
        options.blockSize = 333;
        ASSERT_EQ(renderFile(options), "");

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> in(formats.createReaderFor(input)),
            out(formats.createReaderFor(options.output));
        ASSERT_TRUE(in != nullptr && out != nullptr);
        ASSERT_EQ(out->lengthInSamples, in->lengthInSamples);
        juce::AudioBuffer<float> a(2, 30000), b(2, 30000);
        in->read(&a, 0, 30000, 0, true, true);
        out->read(&b, 0, 30000, 0, true, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 30000; ++i)
                ASSERT_EQ(a.getSample(c, i), b.getSample(c, i)) << rate << " Hz, " << bits << " bits, sample " << i;
    }
}
// A batch renders each file as a single render would, in parallel; a failing file is named in a
// one-line summary and the others still render; no output may land on an input.
TEST_F(RenderTest, BatchRendersEachFileAsASingleRenderDoes)
{
    const auto first = writeWav("first.wav", 2, 48000.0, 20000);
    const auto second = writeWav("second.wav", 1, 44100.0, 15000);
    const auto renders = folder.getChildFile("renders");
    ASSERT_TRUE(renders.createDirectory());
    const auto missing = folder.getChildFile("missing.wav");
    const auto clash = renders.getChildFile("third.wav"); // an input whose output is itself
    first.copyFileTo(clash);

    const auto run = runRenderer({first.getFullPathName(), missing.getFullPathName(), second.getFullPathName(),
                                  clash.getFullPathName(), "-o", renders.getFullPathName(), "-j", "2",
                                  "--width", "9"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(run.output.contains(missing.getFullPathName() + ": cannot read")) << run.output;
    EXPECT_TRUE(run.output.contains(clash.getFullPathName() + ": refusing to overwrite")) << run.output;
    EXPECT_TRUE(run.output.contains("2 of 4 files failed")) << run.output;
    EXPECT_FALSE(renders.getChildFile("missing.wav").exists());
    // The progress counts honestly: a failed file is no rendered one (it said "rendered 4 of 4").
    EXPECT_TRUE(run.output.contains("rendered 2 of 4, 2 failed, 0 left")) << run.output;
    EXPECT_FALSE(run.output.contains("rendered 3 of 4") || run.output.contains("rendered 4 of 4")) << run.output;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& input : {first, second})
    {
        RenderOptions single;
        single.input = input;
        single.output = folder.getChildFile("single-" + input.getFileName());
        single.width = 9.0f;
        ASSERT_EQ(renderFile(single), "");
        std::unique_ptr<juce::AudioFormatReader> a(formats.createReaderFor(single.output)),
            b(formats.createReaderFor(renders.getChildFile(input.getFileName())));
        ASSERT_TRUE(a != nullptr && b != nullptr) << input.getFileName();
        ASSERT_EQ(a->lengthInSamples, b->lengthInSamples);
        const int length = static_cast<int>(a->lengthInSamples), channels = static_cast<int>(a->numChannels);
        juce::AudioBuffer<float> x(channels, length), y(channels, length);
        a->read(&x, 0, length, 0, true, true);
        b->read(&y, 0, length, 0, true, true);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ(x.getSample(c, i), y.getSample(c, i)) << input.getFileName() << " sample " << i;
    }
    // The clashing input is untouched.
    EXPECT_EQ(clash.getSize(), first.getSize());
}
// --analyse prints the figures of input and output; --analyse-only those of one file; --json the
// same as JSON. A widened render reads wider than its input, and a file that is not audio fails.
TEST_F(RenderTest, AnalysisPrintsTheFiguresOfInputAndOutput)
{
    const auto input = writeWav("in.wav", 2, 48000.0, 48000 * 2);
    const auto output = folder.getChildFile("wide.wav");
    const auto run = runRenderer({input.getFullPathName(), output.getFullPathName(), "--width", "15", "--eq", "off",
                                  "--analyse", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto json = juce::JSON::parse(run.output.fromFirstOccurrenceOf("{", true, false));
    ASSERT_TRUE(json.isObject()) << run.output;
    const auto in = json["input"], out = json["output"];
    EXPECT_GT(static_cast<double>(out["broadband"]["side_to_mid_db"]),
              static_cast<double>(in["broadband"]["side_to_mid_db"]) + 9.0);
    EXPECT_LT(static_cast<double>(out["broadband"]["correlation"]), static_cast<double>(in["broadband"]["correlation"]));
    const double loudness = static_cast<double>(in["integrated_lufs"]);
    EXPECT_TRUE(loudness > -20.0 && loudness < -5.0) << loudness; // noise of 0.3 peak

    const auto picture = folder.getChildFile("image.png");
    const auto plotted =
        runRenderer({input.getFullPathName(), output.getFullPathName(), "--width", "15", "--analyse", "--plot",
                     picture.getFullPathName()});
    ASSERT_EQ(plotted.exitCode, 0) << plotted.output;
    const auto image = juce::ImageFileFormat::loadFrom(picture);
    EXPECT_EQ(image.getWidth(), 960);
    EXPECT_EQ(image.getHeight(), 634) << "the panels and the heading above them";

    const auto table = runRenderer({"--analyse-only", input.getFullPathName()});
    ASSERT_EQ(table.exitCode, 0) << table.output;
    for (const char* row : {"integrated loudness (LUFS)", "true peak (dBTP)", "correlation", "HF balance L/R (dB)"})
        EXPECT_TRUE(table.output.contains(row)) << row;

    const auto text = folder.getChildFile("text.wav");
    text.replaceWithText("not audio");
    const auto failed = runRenderer({"--analyse-only", text.getFullPathName()});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.output.contains("cannot analyse")) << failed.output;
}
} // namespace

// What a user meets on the command line: plain reasons for files it cannot take, warnings for
// renders that go through but are not what the user may think, the version, progress without
// carriage returns in a log, and a batch that makes its folder and renders a repeated file once.
TEST_F(RenderTest, SpeaksPlainlyAboutFilesAndRenders)
{
    const auto input = writeWav("in.wav", 2, 48000.0, 48000);
    const auto out = folder.getChildFile("out.wav");
    const auto adir = folder.getChildFile("adir.wav");
    ASSERT_TRUE(adir.createDirectory());
    // A 64-bit float WAV: the framework's writer makes none, so its header is written here.
    const auto wide = folder.getChildFile("f64.wav");
    {
        juce::MemoryOutputStream m;
        m.write("RIFF", 4);
        m.writeInt(36 + 16);
        m.write("WAVEfmt ", 8);
        m.writeInt(16);
        m.writeShort(3);
        m.writeShort(2);
        m.writeInt(48000);
        m.writeInt(48000 * 16);
        m.writeShort(16);
        m.writeShort(64);
        m.write("data", 4);
        m.writeInt(16);
        m.writeDouble(0.5);
        m.writeDouble(-0.5);
        wide.replaceWithData(m.getData(), m.getDataSize());
    }
    struct Case
    {
        juce::StringArray args;
        const char* says;
    };
    const Case failures[] = {
        {{adir.getFullPathName(), out.getFullPathName()}, "is a directory"},
        {{wide.getFullPathName(), out.getFullPathName()}, "64-bit float is not supported"},
    };
    for (const auto& c : failures)
    {
        const auto run = runRenderer(c.args);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.output.contains(c.says)) << run.output;
        EXPECT_FALSE(out.exists());
    }

    // A file cut short renders what it holds, and says so.
    const auto cut = folder.getChildFile("cut.wav");
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(input.loadFileAsData(bytes));
        cut.replaceWithData(bytes.getData(), bytes.getSize() / 2);
    }
    auto run = runRenderer({cut.getFullPathName(), out.getFullPathName()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.contains("frames where its header says 48000")) << run.output;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    {
        std::unique_ptr<juce::AudioFormatReader> rendered(formats.createReaderFor(out));
        ASSERT_NE(rendered, nullptr);
        EXPECT_LT(rendered->lengthInSamples, 48000);
        EXPECT_TRUE(run.output.contains("holds " + juce::String(rendered->lengthInSamples) + " frames")) << run.output;
    }

    // Clipped samples of a whole-number output are counted; a float output does not clip.
    const auto loud = writeWav("loud.wav", 2, 48000.0, 48000, 24, 0.9f);
    run = runRenderer({loud.getFullPathName(), out.getFullPathName(), "--input-gain", "12"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains("samples clipped")) << run.output;
    const auto floatInput = writeWav("loud32.wav", 2, 48000.0, 48000, 32, 0.9f);
    run = runRenderer(
        {floatInput.getFullPathName(), folder.getChildFile("f.wav").getFullPathName(), "--input-gain", "12"});
    EXPECT_FALSE(run.output.contains("clipped")) << run.output;

    // A mono file has no side to widen.
    const auto mono = writeWav("mono.wav", 1, 48000.0, 4800);
    run = runRenderer({mono.getFullPathName(), out.getFullPathName(), "--width", "10"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains("no side to widen")) << run.output;

    run = runRenderer({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.startsWith("brevane-render 1.")) << run.output;

    // A batch into a folder that does not exist yet, one file listed twice, output to a pipe:
    // the folder is made, the file rendered once, and progress comes in lines.
    const auto renders = folder.getChildFile("new/renders");
    const auto longer = writeWav("long.wav", 2, 48000.0, 48000 * 12);
    run = runRenderer({input.getFullPathName(), longer.getFullPathName(), input.getFullPathName(), "-o",
                       renders.getFullPathName()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(renders.getChildFile("in.wav").existsAsFile());
    EXPECT_TRUE(run.output.contains("listed more than once: rendered once")) << run.output;
    EXPECT_FALSE(run.output.containsChar('\r')) << run.output;
    run = runRenderer({longer.getFullPathName(), out.getFullPathName()});
    EXPECT_FALSE(run.output.containsChar('\r')) << run.output;
}

// An empty file has no image: n/a in the table, null in JSON, not a correlation of 1.
TEST_F(RenderTest, AnalysisOfAnEmptyFileSaysNotApplicable)
{
    const auto empty = writeWav("empty.wav", 2, 48000.0, 0);
    auto run = runRenderer({"--analyse-only", empty.getFullPathName()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The leading newline picks the row that begins with the word, not a line that mentions it
    // elsewhere. If there is no such row the result is an empty string, which does not start with
    // n/a, so the check fails.
    EXPECT_TRUE(run.output.fromFirstOccurrenceOf("\ncorrelation", false, false).trim().startsWith("n/a")) << run.output;
    run = runRenderer({"--analyse-only", empty.getFullPathName(), "--json"});
    // The whole output is parsed, without skipping to the first brace, so nothing else may be
    // printed ahead of the JSON here. A JSON null becomes a void var.
    const auto json = juce::JSON::parse(run.output);
    ASSERT_TRUE(json.isObject()) << run.output;
    EXPECT_TRUE(json["input"]["broadband"]["correlation"].isVoid()) << run.output;
}

// Ctrl-C, a SIGTERM or a closed terminal during a render (single, batch or from standard input)
// leaves no unfinished file behind, and the renderer ends with the signal's status; so does a crash
// (a decoding library's SIGFPE or SIGSEGV, an abort), which left a 0-byte out_tempXXXX.wav, and
// an interrupted render from standard input, which left its whole copy of the input in TMPDIR.
TEST_F(RenderTest, AnInterruptedRenderLeavesNothingBehind)
{
    // A minute of audio in 1-sample blocks renders for seconds.
    const auto input = writeWav("long.wav", 2, 48000.0, 48000 * 60, 16);
    const auto renders = folder.getChildFile("renders");
    const auto tmp = folder.getChildFile("tmp");
    ASSERT_TRUE(tmp.createDirectory());
    enum class From
    {
        file,
        batch,
        standardInput
    };
    const std::pair<int, From> cases[] = {
        {SIGINT, From::file},   {SIGINT, From::batch},          {SIGTERM, From::file},
        {SIGTERM, From::batch}, {SIGTERM, From::standardInput}, {SIGHUP, From::standardInput},
        {SIGFPE, From::file},   {SIGSEGV, From::batch},         {SIGABRT, From::standardInput}};
    for (const auto& [signalNumber, from] : cases)
    {
        const auto what = "signal " + std::to_string(signalNumber) +
                          (from == From::batch           ? " in a batch"
                           : from == From::standardInput ? " from standard input"
                                                         : "");
        SCOPED_TRACE(what);
        const std::string exe = BREVANE_RENDER_EXE, in = input.getFullPathName().toStdString(),
                          out = folder.getChildFile("out.wav").getFullPathName().toStdString(),
                          dir = renders.getFullPathName().toStdString();
        std::vector<std::string> args{exe, from == From::standardInput ? "-" : in};
        if (from == From::batch)
            args.insert(args.end(), {"-o", dir});
        else
            args.push_back(out);
        args.insert(args.end(), {"--block", "1"});
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string tmpdir = "TMPDIR=" + tmp.getFullPathName().toStdString();
        std::vector<char*> env{tmpdir.data()};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "TMPDIR=", 7) != 0)
                env.push_back(*e);
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (from == From::standardInput)
            posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        juce::Thread::sleep(700);
        kill(pid, signalNumber);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;
        // Nothing but the input: no partial output under any name, nothing in the temporary folder.
        const auto left = folder.findChildFiles(juce::File::findFiles, true);
        EXPECT_EQ(left.size(), 1) << left.getLast().getFullPathName();
        EXPECT_FALSE(folder.getChildFile("out.wav").exists());
        EXPECT_FALSE(renders.getChildFile("long.wav").exists());
    }
}

namespace
{
// A 16-bit stereo WAV of `frames` frames whose header fields may be damaged: the rate, the
// channel count and the block-align field as given, a chunk before the data whose size may point
// past the end of the file.
juce::MemoryBlock craftedWav(juce::uint32 rate, juce::uint16 channels, juce::uint16 blockAlign, int frames,
                             juce::uint32 junkChunkSize = 4)
{
    juce::MemoryOutputStream out;
    const juce::uint32 dataBytes = static_cast<juce::uint32>(frames) * 4;
    out.write("RIFF", 4);
    out.writeInt(static_cast<int>(4 + 24 + 12 + 8 + dataBytes));
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    out.writeInt(16);
    out.writeShort(1);
    out.writeShort(static_cast<short>(channels));
    out.writeInt(static_cast<int>(rate));
    out.writeInt(static_cast<int>(rate * 4));
    out.writeShort(static_cast<short>(blockAlign));
    out.writeShort(16);
    out.write("junk", 4);
    out.writeInt(static_cast<int>(junkChunkSize));
    out.writeInt(0);
    out.write("data", 4);
    out.writeInt(static_cast<int>(dataBytes));
    juce::Random random(3);
    for (int i = 0; i < frames * 2; ++i)
        out.writeShort(static_cast<short>(random.nextInt(2000) - 1000));
    return out.getMemoryBlock();
}
} // namespace

// Damaged headers: absurd rates are refused at once (1 Hz ran for minutes, 4 GHz filled memory),
// a channel count is named as the header has it, a broken chunk list fails instead of writing an
// empty file, and a damaged block-align field does not shorten the output.
TEST_F(RenderTest, DamagedHeadersAreRefusedOrReadAsTheReadersReadThem)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock file;
        const char* errorContains; // nullptr: renders
    };
    const Case cases[] = {
        {"1hz.wav", craftedWav(1, 2, 4, 4800), "sample rate is 1 Hz (supported: 8000 to 384000 Hz)"},
        {"2hz.wav", craftedWav(2, 2, 4, 4800), "sample rate is 2 Hz"},
        {"268mhz.wav", craftedWav(268435456u, 2, 4, 4800), "sample rate is 268435456 Hz"},
        {"4ghz.wav", craftedWav(4000000000u, 2, 4, 4800), "sample rate is 4000000000 Hz"},
        {"40000ch.wav", craftedWav(48000, 40000, 4, 4800), "40000 channels"},
        {"lost-chunks.wav", craftedWav(48000, 2, 4, 4800, 0x7ffffff0u), "no audio data found"},
        {"block-align.wav", craftedWav(48000, 2, 133, 4800), nullptr},
        {"768khz.wav", craftedWav(768000, 2, 4, 4800), "sample rate is 768000 Hz"},
        {"384khz.wav", craftedWav(384000, 2, 4, 4800), nullptr},
        {"8khz.wav", craftedWav(8000, 2, 4, 4800), nullptr},
    };
    for (const auto& c : cases)
    {
        const auto in = folder.getChildFile(c.name);
        ASSERT_TRUE(in.replaceWithData(c.file.getData(), c.file.getSize()));
        const auto out = folder.getChildFile(juce::String("out-") + c.name);
        const auto run = runRenderer({in.getFullPathName(), out.getFullPathName()});
        if (c.errorContains != nullptr)
        {
            EXPECT_NE(run.exitCode, 0) << c.name;
            EXPECT_TRUE(run.output.contains(c.errorContains)) << c.name << ": " << run.output;
            EXPECT_FALSE(out.exists()) << c.name;
            continue;
        }
        EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.output;
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(out));
        ASSERT_NE(reader, nullptr) << c.name;
        EXPECT_EQ(reader->lengthInSamples, 4800) << c.name;
    }
}

namespace
{
// The exit status of a shell pipeline's stage (PIPESTATUS), and what the pipeline printed.
struct Piped
{
    int status;
    juce::String output;
};

Piped runPipeline(const juce::String& pipeline, const juce::File& tmp)
{
    juce::ChildProcess process;
    const juce::String script = "export TMPDIR='" + tmp.getFullPathName() + "'; " + pipeline +
                                "; echo \"status ${PIPESTATUS[@]}\"";
    EXPECT_TRUE(process.start(juce::StringArray{"bash", "-c", script},
                              juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut));
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish(120000);
    return {static_cast<int>(process.getExitCode()), output};
}

juce::AudioBuffer<float> readAll(const juce::File& file, juce::String* formatName = nullptr, int* bits = nullptr)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return {};
    if (formatName != nullptr)
        *formatName = reader->getFormatName();
    if (bits != nullptr)
        *bits = static_cast<int>(reader->bitsPerSample);
    juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

bool sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples() || a.getNumSamples() == 0)
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample(c, i) != b.getSample(c, i))
                return false;
    return true;
}
} // namespace

// "-" is standard input and output, as sox and ffmpeg take it ("cannot read '.../-'" before), in
// the format --type names; a reader that goes away ends the render with SIGPIPE's status and
// leaves no temporary file (NAME_tempXXXX.wav stayed behind).
TEST_F(RenderTest, WorksInPipesAsSoxAndFfmpegDo)
{
    const auto input = writeWav("in.wav", 2, 48000.0, 48000);
    const auto reference = folder.getChildFile("reference.wav");
    ASSERT_EQ(runRenderer({input.getFullPathName(), reference.getFullPathName(), "--width", "10"}).exitCode, 0);
    const auto tmp = folder.getChildFile("tmp");
    ASSERT_TRUE(tmp.createDirectory());
    const juce::String render = juce::String("'") + BREVANE_RENDER_EXE + "'";

    struct Case
    {
        const char* name;
        juce::String pipeline; // writes piped.* in the folder
        const char* file;
        const char* format;
    };
    const auto in = "'" + input.getFullPathName() + "'";
    const auto out = [&](const char* name) { return "'" + folder.getChildFile(name).getFullPathName() + "'"; };
    const Case cases[] = {
        {"both ends", "cat " + in + " | " + render + " - - --width 10 > " + out("piped.wav"), "piped.wav", "WAV"},
        {"standard input", "cat " + in + " | " + render + " - " + out("piped-in.wav") + " --width 10", "piped-in.wav", "WAV"},
        {"standard output as FLAC", render + " " + in + " - --width=10 --type flac > " + out("piped.flac"), "piped.flac",
         "FLAC"},
    };
    for (const auto& c : cases)
    {
        const auto run = runPipeline(c.pipeline, tmp);
        EXPECT_TRUE(run.output.contains("status 0")) << c.name << ": " << run.output;
        juce::String format;
        const auto got = readAll(folder.getChildFile(c.file), &format);
        EXPECT_TRUE(format.containsIgnoreCase(c.format)) << c.name << ": " << format;
        EXPECT_TRUE(sameSamples(got, readAll(reference))) << c.name;
    }

    // A reader that closes early: status 141 (128 + SIGPIPE), nothing left in the temporary folder.
    const auto longInput = writeWav("long.wav", 2, 48000.0, 48000 * 20);
    // Reading standard input too (its whole copy stayed in TMPDIR).
    const auto longName = "'" + longInput.getFullPathName() + "'";
    for (const auto& pipeline : {render + " " + longName + " - | head -c 1000 > /dev/null",
                                 "cat " + longName + " | " + render + " - - | head -c 1000 > /dev/null"})
    {
        const auto broken = runPipeline(pipeline, tmp);
        EXPECT_TRUE(broken.output.contains("141 0")) << pipeline << ": " << broken.output;
        EXPECT_EQ(tmp.findChildFiles(juce::File::findFilesAndDirectories, true).size(), 0)
            << pipeline << ": "
            << tmp.findChildFiles(juce::File::findFiles, true).getFirst().getFullPathName();
    }

    // --type goes with standard output only, and names one of the formats written.
    for (const auto& args : {juce::StringArray{input.getFullPathName(), "-", "--type", "mp3"},
                             juce::StringArray{input.getFullPathName(), folder.getChildFile("x.wav").getFullPathName(),
                                               "--type", "flac"}})
        EXPECT_EQ(runRenderer(args).exitCode, 2) << args.joinIntoString(" ");
}

// Ogg Vorbis is read (through the same reader as the rest) and, having no bit depth of its own,
// written as 24 bits, as --help and the man page say.
TEST_F(RenderTest, ReadsOggVorbisAndWritesIt24Bit)
{
    const auto ogg = folder.getChildFile("in.ogg");
    {
        auto signal = makeNoise(2, 48000, 0.3f, 4);
        juce::OggVorbisAudioFormat format;
        auto stream = std::make_unique<juce::FileOutputStream>(ogg);
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(stream.get(), 48000.0, 2, 16, {}, 5));
        ASSERT_NE(writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer(signal, 0, signal.getNumSamples());
    }
    const auto out = folder.getChildFile("out.wav");
    const auto run = runRenderer({ogg.getFullPathName(), out.getFullPathName(), "--width", "5"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    int bits = 0;
    EXPECT_EQ(readAll(out, nullptr, &bits).getNumSamples(), 48000);
    EXPECT_EQ(bits, 24);
    const auto help = runRenderer({"--help"});
    EXPECT_TRUE(help.output.contains("Ogg Vorbis")) << help.output;
}

// --match-loudness on knows the whole file: one gain, measured over the whole render, gives the
// output the input's integrated loudness on any file (a fade, a short file, a quiet one), where
// the plug-in's matcher, judging by the last five seconds as the audio goes by, cannot know a
// fade's end at its start (realtime, kept for what a host's export gives).
TEST_F(RenderTest, WholeFileMatchGivesTheInputsLoudnessOnAnyFile)
{
    struct Case
    {
        const char* what;
        double seconds;
        float fadeSeconds; // in and out
        float amplitude;
        const char* width;
        const char* extra;
    };
    const Case cases[] = {
        {"a 4 s fade in and out of 6 s", 6.0, 4.0f, 0.2f, "15", nullptr},
        {"a short file", 0.6, 0.0f, 0.2f, "15", nullptr},
        {"a quiet file (-57 LUFS)", 3.0, 0.5f, 0.002f, "15", nullptr},
        {"narrowed, Width EQ at LF", 5.0, 1.0f, 0.2f, "-15", "--eq=on"},
        {"an input gain that drives the colour", 3.0, 0.0f, 0.5f, "10", "--input-gain=9"},
    };
    auto loudness = [](const juce::AudioBuffer<float>& x, double rate)
    {
        analysis::LoudnessMeter meter(rate, x.getNumChannels());
        meter.add(x.getArrayOfReadPointers(), x.getNumSamples());
        return meter.integrated();
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int length = static_cast<int>(c.seconds * 48000.0);
        auto signal = makeNoise(2, length, c.amplitude, 5);
        // Partly correlated: a mid for the widening to leave alone and a side to change.
        for (int i = 0; i < length; ++i)
        {
            const float t = static_cast<float>(i) / 48000.0f;
            const float fade = c.fadeSeconds > 0.0f ? juce::jlimit(0.0f, 1.0f, juce::jmin(t, static_cast<float>(c.seconds) - t) / c.fadeSeconds) : 1.0f;
            const float l = signal.getSample(0, i), r = signal.getSample(1, i);
            signal.setSample(0, i, fade * (l + 0.5f * r));
            signal.setSample(1, i, fade * (r + 0.5f * l));
        }
        const auto input = folder.getChildFile("in.wav");
        input.deleteFile(); // a file stream adds to what is there
        {
            juce::WavAudioFormat wav;
            auto stream = std::make_unique<juce::FileOutputStream>(input);
            std::unique_ptr<juce::AudioFormatWriter> writer(
                wav.createWriterFor(stream.get(), 48000.0, 2, 32, {}, 0));
            stream.release();
            writer->writeFromAudioSampleBuffer(signal, 0, length);
        }
        const double inputGain = juce::String(c.extra).startsWith("--input-gain") ? 9.0 : 0.0;
        const double wanted = loudness(signal, 48000.0) + inputGain;
        double reached[2] = {};
        const char* modes[2] = {"on", "realtime"};
        for (int m = 0; m < 2; ++m)
        {
            const auto output = folder.getChildFile(juce::String("out-") + modes[m] + ".wav");
            juce::StringArray args{input.getFullPathName(), output.getFullPathName(), "--width", c.width,
                                   "--match-loudness", modes[m]};
            if (c.extra != nullptr)
                args.add(c.extra);
            const auto run = runRenderer(args);
            ASSERT_EQ(run.exitCode, 0) << run.output;
            reached[m] = loudness(readAll(output), 48000.0);
        }
        EXPECT_NEAR(reached[0], wanted, 0.1) << "the whole-file match";
        EXPECT_NE(reached[0], reached[1]) << "realtime is the plug-in's own matcher, not the whole-file one";
    }
}

namespace
{
// `signal` written in `format` into memory, at `bits`.
juce::MemoryBlock encoded(juce::AudioFormat& format, const juce::AudioBuffer<float>& signal, int bits)
{
    juce::MemoryBlock data;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream>(data, false);
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
            stream.get(), 48000.0, static_cast<unsigned int>(signal.getNumChannels()), bits, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release();
        writer->writeFromAudioSampleBuffer(signal, 0, signal.getNumSamples());
    }
    return data;
}

size_t chunkAt(const juce::MemoryBlock& data, const char* tag)
{
    const auto* bytes = static_cast<const char*>(data.getData());
    for (size_t i = 12; i + 4 <= data.getSize(); ++i)
        if (std::memcmp(bytes + i, tag, 4) == 0)
            return i;
    return 0;
}

void putBigEndian(juce::MemoryBlock& data, size_t at, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        data[at + static_cast<size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
}

// A FLAC's stream information claiming `frames` (its 36-bit total, bytes 18 to 25 of the file).
void claimFlacFrames(juce::MemoryBlock& data, juce::uint64 frames)
{
    juce::uint64 packed = 0;
    for (size_t i = 18; i < 26; ++i)
        packed = (packed << 8) | static_cast<juce::uint8>(data[i]);
    packed = (packed & ~((juce::uint64{1} << 36) - 1)) | frames;
    for (size_t i = 0; i < 8; ++i)
        data[25 - i] = static_cast<char>((packed >> (8 * i)) & 0xff);
}

juce::MemoryBlock cut(const juce::MemoryBlock& data, size_t size)
{
    return {data.getData(), std::min(size, data.getSize())};
}
} // namespace

// A header's length is a claim, not a fact: the renderer reads what the data holds and says so
// when the header claims more (as for a WAV cut short). Before, a piped AIFF (sox writes a length
// of 3 hours into a header it cannot finish) became a 2.1 GB file, an AIFF or FLAC cut short was
// padded to its header's length with silence, a FLAC claiming 2^36 frames rendered for an hour,
// --analyse-only on a FLAC claiming 2^31 frames allocated 17 GB, and a WAV with an smpl or bext
// chunk sized 0xFFFFFF00 after its data crashed the framework's reader under an address-space limit.
TEST_F(RenderTest, HeaderLengthsAreClaimsNotFacts)
{
    const int frames = 48000;
    const auto noise = makeNoise(2, frames, 0.3f, 6);
    juce::AudioBuffer<float> quiet(2, frames); // silence: an 8 KiB FLAC holds all of it
    quiet.clear();
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::WavAudioFormat wav;

    auto streamedAiff = encoded(aiff, noise, 16); // as sox writes it to a pipe
    putBigEndian(streamedAiff, 4, 0x7f00004cu);
    putBigEndian(streamedAiff, chunkAt(streamedAiff, "COMM") + 10, 0x152aaaaau);
    putBigEndian(streamedAiff, chunkAt(streamedAiff, "SSND") + 4, 0x7f000000u);
    auto streamedWav = encoded(wav, noise, 16); // as ffmpeg writes it to a pipe: no length at all
    for (const size_t at : {size_t{4}, chunkAt(streamedWav, "data") + 4})
        for (size_t i = 0; i < 4; ++i)
            streamedWav[at + i] = static_cast<char>(0xff);
    const auto fullFlac = encoded(flac, noise, 24);
    auto hugeFlac = encoded(flac, quiet, 16);
    claimFlacFrames(hugeFlac, (juce::uint64{1} << 36) - 1);
    auto tallFlac = encoded(flac, quiet, 16);
    claimFlacFrames(tallFlac, (juce::uint64{1} << 31) - 1);
    ASSERT_LT(hugeFlac.getSize(), 8192u);
    auto withChunkAfterData = [&](const char* tag)
    {
        auto data = encoded(wav, noise, 24);
        juce::MemoryOutputStream out(data, true);
        out.write(tag, 4);
        out.writeInt(static_cast<int>(0xffffff00u));
        out.writeRepeatedByte(0, 64);
        out.flush();
        const auto riffSize = static_cast<juce::uint32>(data.getSize() - 8);
        for (int i = 0; i < 4; ++i)
            data[4 + static_cast<size_t>(i)] = static_cast<char>((riffSize >> (8 * i)) & 0xff);
        return data;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock file;
        bool piped;          // given on standard input
        bool analyseOnly;    // --analyse-only instead of a render
        juce::int64 written; // frames the output holds; -1: fewer than `frames`, more than none
        const char* warning; // in what it prints; nullptr: no warning
    };
    const Case cases[] = {
        {"piped AIFF with sox's placeholder length", streamedAiff, true, false, frames,
         "where its header says 355117738"},
        {"piped WAV with ffmpeg's unknown length", streamedWav, true, false, frames, nullptr},
        {"AIFF cut in half",
         cut(encoded(aiff, noise, 24), chunkAt(encoded(aiff, noise, 24), "SSND") + 16 + frames * 3), false,
         false, frames / 2, "where its header says 48000"},
        {"FLAC cut in half", cut(fullFlac, fullFlac.getSize() / 2), false, false, -1,
         "where its header says 48000"},
        {"FLAC claiming 2^36 - 1 frames", hugeFlac, false, false, frames,
         "where its header says 68719476735"},
        {"FLAC claiming 2^36 - 1 frames, piped", hugeFlac, true, false, frames,
         "where its header says 68719476735"},
        {"WAV with an smpl chunk of 0xFFFFFF00 after its data", withChunkAfterData("smpl"), false, false,
         frames, nullptr},
        {"WAV with a bext chunk of 0xFFFFFF00 after its data", withChunkAfterData("bext"), false, false,
         frames, nullptr},
        {"--analyse-only on a FLAC claiming 2^31 - 1 frames", tallFlac, false, true, 0, nullptr},
    };
    const juce::String render = juce::String("'") + BREVANE_RENDER_EXE + "'";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto in = folder.getChildFile("claims.in");
        ASSERT_TRUE(in.replaceWithData(c.file.getData(), c.file.getSize()));
        const auto out = folder.getChildFile("claims-out.wav");
        out.deleteFile();
        const auto inName = "'" + in.getFullPathName() + "'", outName = "'" + out.getFullPathName() + "'";
        // An address-space limit as in the field (the framework's reader crashed under it); a child
        // still running after 60 s counts as a failure.
        const auto command = c.analyseOnly ? render + " --analyse-only " + inName
                             : c.piped     ? "cat " + inName + " | " + render + " - " + outName
                                           : render + " " + inName + " " + outName;
        const auto run = runPipeline(
            "ulimit -v 3000000; timeout 60 " +
                juce::String(c.piped ? "bash -c \"" + command.replace("\"", "\\\"") + "\"" : command),
            folder);
        ASSERT_TRUE(run.output.contains("status 0")) << run.output;
        if (c.warning != nullptr)
            EXPECT_TRUE(run.output.contains(c.warning)) << run.output;
        else
            EXPECT_FALSE(run.output.contains("warning")) << run.output;
        if (c.analyseOnly)
            continue;
        const auto got = readAll(out).getNumSamples();
        if (c.written >= 0)
            EXPECT_EQ(got, c.written);
        else
            EXPECT_TRUE(got > 0 && got < frames) << got;
        EXPECT_TRUE(c.warning == nullptr || run.output.contains("holds " + juce::String(got) + " frames"))
            << run.output;
    }
}

// One sample that is not a number (at 0.5 s) reaches the engine as silence, and so it reaches the
// whole-file match's measurement: the render is as loud as the clean file's (it was 4.78 dB quieter).
TEST_F(RenderTest, WholeFileMatchIsNotThrownByANanSample)
{
    // Quiet for the first second, then loud: a measurement that stopped at the NaN would find the
    // quiet start alone.
    auto signal = makeNoise(2, 48000 * 4, 0.3f, 8);
    signal.applyGain(0, 48000, 0.1f);
    juce::WavAudioFormat wav;
    const auto clean = folder.getChildFile("clean.wav"), damaged = folder.getChildFile("nan.wav");
    auto data = encoded(wav, signal, 32);
    ASSERT_TRUE(clean.replaceWithData(data.getData(), data.getSize()));
    for (int c = 0; c < 2; ++c)
        signal.setSample(c, 24000, std::numeric_limits<float>::quiet_NaN());
    data = encoded(wav, signal, 32);
    ASSERT_TRUE(damaged.replaceWithData(data.getData(), data.getSize()));
    double reached[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        const auto in = i == 0 ? clean : damaged, out = folder.getChildFile("out-" + in.getFileName());
        const auto run = runRenderer(
            {in.getFullPathName(), out.getFullPathName(), "--width", "12", "--match-loudness", "on"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto rendered = readAll(out);
        analysis::LoudnessMeter meter(48000.0, 2);
        meter.add(rendered.getArrayOfReadPointers(), rendered.getNumSamples());
        reached[i] = meter.integrated();
    }
    EXPECT_NEAR(reached[1], reached[0], 0.1);
}

// A batch keeps each input's name; --type chooses the format of them all, and an input whose format
// is not written (Ogg Vorbis) becomes NAME.wav (a batch of Ogg files always failed: "cannot write
// 'DIR/a.ogg': unsupported output format").
TEST_F(RenderTest, BatchOutputsKeepTheNameInAFormatThatIsWritten)
{
    const auto ogg = folder.getChildFile("a.ogg");
    {
        juce::OggVorbisAudioFormat format;
        const auto data = [&]
        {
            juce::MemoryBlock block;
            auto stream = std::make_unique<juce::MemoryOutputStream>(block, false);
            std::unique_ptr<juce::AudioFormatWriter> writer(
                format.createWriterFor(stream.get(), 48000.0, 2, 16, {}, 5));
            stream.release();
            writer->writeFromAudioSampleBuffer(makeNoise(2, 24000, 0.3f, 2), 0, 24000);
            writer.reset();
            return block;
        }();
        ASSERT_TRUE(ogg.replaceWithData(data.getData(), data.getSize()));
    }
    const auto wavInput = writeWav("b.wav", 2, 48000.0, 24000);
    struct Case
    {
        const char* type; // nullptr: no --type
        const char* names[2];
        const char* format;
    };
    const Case cases[] = {{nullptr, {"a.wav", "b.wav"}, "WAV"},
                          {"flac", {"a.flac", "b.flac"}, "FLAC"},
                          {"aiff", {"a.aiff", "b.aiff"}, "AIFF"}};
    for (const auto& c : cases)
    {
        const auto renders =
            folder.getChildFile(juce::String("renders-") + (c.type != nullptr ? c.type : "own"));
        juce::StringArray args{ogg.getFullPathName(), wavInput.getFullPathName(), "-o",
                               renders.getFullPathName()};
        if (c.type != nullptr)
            args.addArray({"--type", c.type});
        const auto run = runRenderer(args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        for (const auto* name : c.names)
        {
            juce::String format;
            EXPECT_EQ(readAll(renders.getChildFile(name), &format).getNumSamples(), 24000) << name;
            EXPECT_TRUE(format.containsIgnoreCase(c.format)) << name << ": " << format;
        }
    }
}

namespace
{
// A 16-bit stereo WAV of a quiet 1 kHz sine (`amplitude` in steps of the last bit).
juce::MemoryBlock quietSine16(int frames, double amplitude)
{
    juce::AudioBuffer<float> signal(2, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            signal.setSample(c, i,
                             static_cast<float>(std::round(amplitude * std::sin(0.1309 * i + c)) / 32768.0));
    juce::WavAudioFormat wav;
    return encoded(wav, signal, 16);
}

// The whole numbers of a 16-bit file, interleaved.
std::vector<int> integersOf(const juce::File& file)
{
    const auto samples = readAll(file);
    std::vector<int> numbers;
    for (int i = 0; i < samples.getNumSamples(); ++i)
        for (int c = 0; c < samples.getNumChannels(); ++c)
            numbers.push_back(static_cast<int>(std::lround(samples.getSample(c, i) * 32768.0f)));
    return numbers;
}
} // namespace

// 16-bit output is TPDF-dithered by default, as sox does when it shortens the word (the rounding
// error of a quiet signal followed it); --no-dither rounds plainly; a bypassed render of a 16-bit
// file still gives its own integers back. The dither is the same at every render.
TEST_F(RenderTest, SixteenBitOutputIsDitheredUnlessBypassed)
{
    const auto input = folder.getChildFile("quiet.wav");
    const auto data = quietSine16(48000, 3.0);
    ASSERT_TRUE(input.replaceWithData(data.getData(), data.getSize()));
    auto render = [&](const char* name, juce::StringArray extra)
    {
        const auto out = folder.getChildFile(name);
        extra.insert(0, out.getFullPathName());
        extra.insert(0, input.getFullPathName());
        const auto run = runRenderer(extra);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return integersOf(out);
    };
    const auto dithered = render("dithered.wav", {"--width", "6"});
    const auto again = render("again.wav", {"--width", "6"});
    const auto plain = render("plain.wav", {"--width", "6", "--no-dither"});
    const auto bypassed = render("bypassed.wav", {"--bypass"});
    ASSERT_EQ(dithered.size(), plain.size());
    double sum = 0.0, squares = 0.0;
    for (size_t i = 0; i < dithered.size(); ++i)
    {
        const double d = dithered[i] - plain[i];
        sum += d;
        squares += d * d;
    }
    const double n = static_cast<double>(dithered.size());
    // A triangular value of +-1 step before rounding: the difference is unbiased, about half a step RMS.
    EXPECT_NEAR(sum / n, 0.0, 0.05);
    EXPECT_GT(std::sqrt(squares / n), 0.35);
    EXPECT_LT(std::sqrt(squares / n), 0.65);
    EXPECT_EQ(dithered, again);
    EXPECT_EQ(bypassed, integersOf(input));
}

// What the tools users know do: a FLAC named .wav is known by its content; -o onto a file is one
// usage error, not one per input; audio is not written to a terminal; on a terminal the progress
// line is redrawn whole ("0 leftt" stayed from "10 left"); one clipped sample is "1 sample".
TEST_F(RenderTest, BehavesAsTheToolsUsersKnow)
{
    const auto wav = writeWav("in.wav", 2, 48000.0, 24000);
    const auto flacNamedWav = folder.getChildFile("really-flac.wav");
    {
        juce::FlacAudioFormat flac;
        const auto data = encoded(flac, readAll(wav), 24);
        ASSERT_TRUE(flacNamedWav.replaceWithData(data.getData(), data.getSize()));
    }
    const auto out = folder.getChildFile("out.wav");
    auto run = runRenderer({flacNamedWav.getFullPathName(), out.getFullPathName()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(readAll(out).getNumSamples(), 24000);

    juce::StringArray many;
    for (int i = 0; i < 10; ++i)
        many.add(wav.getFullPathName());
    many.addArray({"-o", out.getFullPathName()});
    run = runRenderer(many);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_EQ(juce::StringArray::fromLines(run.output.trim()).size(), 1) << run.output;
    many.set(many.size() - 1, wav.getChildFile("sub").getFullPathName()); // a folder that cannot be made
    run = runRenderer(many);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.output.indexOf("cannot make the folder"), run.output.lastIndexOf("cannot make the folder"))
        << run.output;

    // One sample over full scale in a 16-bit render.
    const auto loud = folder.getChildFile("one-loud.wav");
    {
        juce::AudioBuffer<float> signal(2, 48000);
        signal.clear();
        signal.setSample(0, 20000, 0.9f);
        juce::WavAudioFormat format;
        const auto data = encoded(format, signal, 16);
        ASSERT_TRUE(loud.replaceWithData(data.getData(), data.getSize()));
    }
    run = runRenderer({loud.getFullPathName(), out.getFullPathName(), "--output-gain", "6", "--no-dither"});
    EXPECT_TRUE(run.output.contains(": 1 sample clipped")) << run.output;

    // A terminal as standard output is refused; on a terminal as standard error the batch's
    // progress clears the rest of its line.
    for (const bool audioToTerminal : {true, false})
    {
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        const std::string exe = BREVANE_RENDER_EXE, in = wav.getFullPathName().toStdString(),
                          dir = folder.getChildFile("renders").getFullPathName().toStdString();
        std::vector<std::string> args = audioToTerminal
                                            ? std::vector<std::string>{exe, in, "-"}
                                            : std::vector<std::string>{exe, in, in, in, "-o", dir, "-j", "1"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, slave, 1);
        posix_spawn_file_actions_adddup2(&actions, slave, 2);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(slave);
        std::string seen;
        char chunk[4096];
        for (ssize_t got; (got = ::read(master, chunk, sizeof(chunk))) > 0;)
            seen.append(chunk, static_cast<size_t>(got));
        ::close(master);
        int status = 0;
        waitpid(pid, &status, 0);
        if (audioToTerminal)
        {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << seen;
            EXPECT_NE(seen.find("refusing to write audio to a terminal"), std::string::npos) << seen;
            EXPECT_LT(seen.size(), 300u) << "audio bytes reached the terminal";
        }
        else
        {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
            EXPECT_NE(seen.find("\r"), std::string::npos) << seen;
            EXPECT_NE(seen.find("left\033[K"), std::string::npos) << seen;
        }
    }
}

// The JSON says what it measured: the version, the settings of a render, each file's name, rate,
// channels, frames and duration, and null (not -600 or -200) where there is no signal; --analyse-only
// takes many files, and a batch takes --analyse (one JSON object a line).
TEST_F(RenderTest, AnalysisNamesWhatItMeasured)
{
    const auto noise = writeWav("noise.wav", 2, 44100.0, 44100);
    const auto silence = writeWav("silence.wav", 2, 48000.0, 24000, 16, 0.0f);
    auto run = runRenderer({"--analyse-only", noise.getFullPathName(), silence.getFullPathName(), "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto json = juce::JSON::parse(run.output);
    EXPECT_EQ(json["version"].toString(), JucePlugin_VersionString);
    const auto* inputs = json["inputs"].getArray();
    ASSERT_TRUE(inputs != nullptr && inputs->size() == 2) << run.output;
    EXPECT_EQ((*inputs)[0]["file"].toString(), noise.getFullPathName());
    EXPECT_EQ(static_cast<double>((*inputs)[0]["sample_rate"]), 44100.0);
    EXPECT_EQ(static_cast<int>((*inputs)[0]["channels"]), 2);
    EXPECT_EQ(static_cast<double>((*inputs)[1]["duration_s"]), 0.5);
    for (const char* field : {"integrated_lufs", "true_peak_dbtp"})
        EXPECT_TRUE((*inputs)[1][field].isVoid()) << field << ": " << run.output;
    EXPECT_TRUE((*inputs)[1]["broadband"]["side_to_mid_db"].isVoid()) << run.output;
    EXPECT_FALSE(run.output.contains("-600") || run.output.contains("-200")) << run.output;

    const auto out = folder.getChildFile("out.wav");
    run =
        runRenderer({noise.getFullPathName(), out.getFullPathName(), "--width", "7", "--analyse", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    json = juce::JSON::parse(run.output);
    EXPECT_EQ(static_cast<double>(json["settings"]["width"]), 7.0);
    EXPECT_TRUE(json["settings"]["preset"].isVoid());
    EXPECT_EQ(json["output"]["file"].toString(), out.getFullPathName());

    const auto renders = folder.getChildFile("renders");
    run = runRenderer({noise.getFullPathName(), silence.getFullPathName(), "-o", renders.getFullPathName(),
                       "--analyse", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    int objects = 0;
    for (const auto& line : juce::StringArray::fromLines(run.output))
        if (line.startsWith("{"))
        {
            ++objects;
            EXPECT_TRUE(
                juce::JSON::parse(line)["output"]["file"].toString().startsWith(renders.getFullPathName()));
        }
    EXPECT_EQ(objects, 2) << run.output;
}
