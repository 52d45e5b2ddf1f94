#include "Renderer.h"
#include "TestHelpers.h"
#include "TestPlatform.h"

#include <csignal>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

namespace
{
class RenderTest : public ::testing::Test
{
protected:
    juce::TemporaryFile folderName;
    juce::File folder;

    void SetUp() override
    {
        folder = folderName.getFile();
        folder.createDirectory();
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File writeWav(const juce::String& name, int channels, double sampleRate, int length, int bits = 24,
                        float amplitude = 0.3f)
    {
        const auto file = folder.getChildFile(name);
        auto signal = makeNoise(channels, length, amplitude, 9);
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned int>(channels), bits, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer(signal, 0, length);
        return file;
    }

    struct Run
    {
        int exitCode;
        juce::String output;
    };

    static Run runRenderer(const juce::StringArray& args)
    {
        juce::ChildProcess process;
        juce::StringArray command{BREVANE_RENDER_EXE};
        command.addArray(args);
        EXPECT_TRUE(process.start(command, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut));
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish(60000);
        return {static_cast<int>(process.getExitCode()), output};
    }
};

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
        {{"--analyse-only", "in.wav", "out.wav"}, "one input file"},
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
        {{"a.wav", "b.wav", "-o", "renders", "--analyse"}, "single render"},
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
        ASSERT_NE(reader, nullptr) << c.outputName;
        EXPECT_EQ(static_cast<int>(reader->numChannels), c.channels) << c.outputName;
        EXPECT_EQ(reader->sampleRate, c.sampleRate) << c.outputName;
        EXPECT_EQ(reader->lengthInSamples, c.length) << c.outputName;
    }
}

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
        const auto lines = juce::StringArray::fromLines(run.output.trimEnd());
        EXPECT_EQ(lines.size(), 1) << run.output;
        EXPECT_TRUE(run.output.contains(c.errorContains)) << run.output;
        EXPECT_FALSE(c.mustNotExist.exists()) << c.args.joinIntoString(" ");
    }

    // A failed render leaves an existing output file as it was.
    const auto failed = runRenderer({garbage.getFullPathName(), existing.getFullPathName()});
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_EQ(existing.loadFileAsString(), "keep me");
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, "*.tmp*").size(), 0);
}

TEST_F(RenderTest, OutputLinesUpWithTheInput)
{
    // Through the rate conversion alone (the network replaced by a pass-through), impulses come
    // out where they went in: the renderer drops the processor's reported latency.
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        const auto input = folder.getChildFile("clicks.wav");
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
            int loudest = at - 20;
            for (int i = at - 20; i <= at + 20; ++i)
                if (std::abs(out.getSample(0, i)) > std::abs(out.getSample(0, loudest)))
                    loudest = i;
            EXPECT_LE(std::abs(loudest - at), 1) << rate << " Hz, click at " << at;
        }
    }
}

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
    run = runRenderer({floatInput.getFullPathName(), folder.getChildFile("f.wav").getFullPathName(), "--input-gain", "12"});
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
    // (No progress redrawn in place: a carriage return of its own. Windows' text-mode standard
    // error ends every line with one before the newline.)
    const auto redrawn = [](const juce::String& text)
    { return text.replace("\r\n", "\n").containsChar('\r'); };
    EXPECT_FALSE(redrawn(run.output)) << run.output;
    run = runRenderer({longer.getFullPathName(), out.getFullPathName()});
    EXPECT_FALSE(redrawn(run.output)) << run.output;
}

// An empty file has no image: n/a in the table, null in JSON, not a correlation of 1.
TEST_F(RenderTest, AnalysisOfAnEmptyFileSaysNotApplicable)
{
    const auto empty = writeWav("empty.wav", 2, 48000.0, 0);
    auto run = runRenderer({"--analyse-only", empty.getFullPathName()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.fromFirstOccurrenceOf("\ncorrelation", false, false).trim().startsWith("n/a")) << run.output;
    run = runRenderer({"--analyse-only", empty.getFullPathName(), "--json"});
    const auto json = juce::JSON::parse(run.output);
    ASSERT_TRUE(json.isObject()) << run.output;
    EXPECT_TRUE(json["input"]["broadband"]["correlation"].isVoid()) << run.output;
}

// Ctrl-C or a SIGTERM during a render (single or batch) leaves no unfinished file behind, and the
// renderer ends with the signal's status.
TEST_F(RenderTest, AnInterruptedRenderLeavesNothingBehind)
{
    if (testplatform::whyNoSignals != nullptr)
        GTEST_SKIP() << testplatform::whyNoSignals;
    // A minute of audio in 1-sample blocks renders for seconds.
    const auto input = writeWav("long.wav", 2, 48000.0, 48000 * 60, 16);
    const auto renders = folder.getChildFile("renders");
    for (const int signalNumber : {SIGINT, SIGTERM})
        for (const bool batch : {false, true})
        {
            const std::string exe = BREVANE_RENDER_EXE, in = input.getFullPathName().toStdString(),
                              out = folder.getChildFile("out.wav").getFullPathName().toStdString(),
                              dir = renders.getFullPathName().toStdString();
            std::vector<std::string> args{exe, in};
            if (batch)
                args.insert(args.end(), {"-o", dir});
            else
                args.push_back(out);
            args.insert(args.end(), {"--block", "1"});
            const long process = testplatform::startProcess(args);
            ASSERT_GE(process, 0);
            juce::Thread::sleep(700);
            testplatform::sendSignal(process, signalNumber);
            int status = 0;
            const int endedBy = testplatform::waitForSignal(process, status);
            EXPECT_EQ(endedBy, signalNumber)
                << "signal " << signalNumber << (batch ? " in a batch" : "") << ": status " << status;
            EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, true, "*temp*").size(), 0)
                << "signal " << signalNumber << (batch ? " in a batch" : "");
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
    if (testplatform::whyNoShell != nullptr)
        GTEST_SKIP() << testplatform::whyNoShell;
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
    const auto broken = runPipeline(render + " '" + longInput.getFullPathName() + "' - | head -c 1000 > /dev/null", tmp);
    EXPECT_TRUE(broken.output.contains("status 141 0")) << broken.output;
    EXPECT_EQ(tmp.findChildFiles(juce::File::findFilesAndDirectories, true).size(), 0)
        << tmp.findChildFiles(juce::File::findFiles, true).getFirst().getFullPathName();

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
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(stream.get(), 48000.0, 2, 16, {}, 5));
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
            std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 48000.0, 2, 32, {}, 0));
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
