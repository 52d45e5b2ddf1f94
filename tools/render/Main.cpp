// brevane-render: renders an audio file through the plug-in's processor.
#include "Platform.h"
#include "PluginProcessor.h"
#include "Renderer.h"

#include <iostream>
#include <juce_events/juce_events.h>

// Turns the command line into one of three jobs: analysing existing files, rendering a batch, or
// rendering a single file. The options parsed at the start drive each job, and text about
// progress, warnings and errors goes to standard error, which leaves standard output for audio,
// figures, help and version. Status 2 means the arguments were refused, 1 that a render or an
// analysis failed, and 0 success. The handlers that remove unfinished files go in before any
// rendering starts.
int main(int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));
    // Looked for before the arguments are parsed, so help is printed even when the rest of the
    // line would be refused.
    if (args.contains("--help") || args.contains("-h"))
    {
        std::cout << renderUsage() << std::endl;
        return 0;
    }
    if (args.contains("--version"))
    {
        std::cout << "brevane-render " << JucePlugin_VersionString << std::endl;
        return 0;
    }
    platform::installFatalEndHandlers();
    platform::useBinaryStandardStreams();
    // Progress is redrawn in place on a terminal; elsewhere (a log, a pipe) it is one line a file.
    const bool terminal = platform::isTerminal(platform::StandardStream::error);

    juce::String error;
    auto options = parseRenderArguments(args, error);
    if (!options)
    {
        std::cerr << "brevane-render: " << error << " (see --help)" << std::endl;
        return 2;
    }
    // Audio bytes on a terminal are noise and can leave it in a strange state (sox and flac refuse too).
    if (options->toStandardOutput && platform::isTerminal(platform::StandardStream::output))
    {
        std::cerr
            << "brevane-render: refusing to write audio to a terminal (redirect it: > out.wav, or | another "
               "command)"
            << std::endl;
        return 2;
    }

    // Nothing is rendered on this path, so the flag passed is false; the two calls that follow a
    // render pass true.
    if (options->analyseOnly)
    {
        const auto text = analyseFiles(*options, false, error);
        if (error.isNotEmpty())
        {
            std::cerr << "brevane-render: " << error << std::endl;
            return 1;
        }
        std::cout << text << std::endl;
        return 0;
    }

    if (!options->batchInputs.isEmpty())
    {
        // A VelmoraAudioProcessor made here first, so the framework's shared objects (its timer
        // thread) exist before the workers make theirs.
        {
            const VelmoraAudioProcessor first;
        }
        // The sum of rendered and failed files at the last call. Off a terminal a line is printed
        // when that sum has changed and is above 0, so two calls in a row with 3 rendered and 1
        // failed print one line.
        int lastShown = -1;
        const auto results = renderBatch(
            *options,
            [&](int rendered, int failed, int total)
            {
                // What was rendered, what failed, what is left.
                const auto line = "rendered " + std::to_string(rendered) + " of " + std::to_string(total) +
                                  (failed > 0 ? ", " + std::to_string(failed) + " failed" : "") + ", " +
                                  std::to_string(total - rendered - failed) + " left";
                if (terminal)
                    std::cerr << "\r" << line << "\033[K" << std::flush; // the rest of a longer line cleared
                else if (rendered + failed != lastShown && rendered + failed > 0)
                    std::cerr << line << std::endl;
                lastShown = rendered + failed;
            });
        // The redrawn line has no line end of its own; without this one the first message would
        // land on it.
        if (terminal)
            std::cerr << std::endl;
        int failed = 0;
        // A folder that cannot be made fails every file alike: said once.
        const bool folderFailed = !results.empty() && results.front().error.startsWith("cannot make the folder");
        if (folderFailed)
            std::cerr << "brevane-render: " << results.front().error << std::endl;
        for (const auto& result : results)
        {
            // Files that failed with the folder's error count as failures but are not reported
            // again; a different error is still printed below.
            if (folderFailed && result.error == results.front().error)
            {
                ++failed;
                continue;
            }
            for (const auto& warning : result.warnings)
                std::cerr << "brevane-render: warning: " << warning << std::endl;
            // A note is printed without counting as a failure, but it keeps the file out of the
            // analysis below.
            if (result.note.isNotEmpty())
                std::cerr << "brevane-render: " << result.input.getFullPathName() << ": " << result.note << std::endl;
            if (result.error.isNotEmpty())
            {
                std::cerr << "brevane-render: " << result.input.getFullPathName() << ": " << result.error
                          << std::endl;
                ++failed;
            }
        }
        // --analyse: each rendered file's figures, a table each or one JSON object a line.
        for (const auto& result : results)
        {
            if (!options->analyse || result.error.isNotEmpty() || result.note.isNotEmpty())
                continue;
            // A copy of the options with this file's paths put in, so the other settings carry
            // over and the next round starts from the originals.
            auto single = *options;
            single.input = result.input;
            single.output = result.output;
            juce::String why;
            const auto text = analyseFiles(single, true, why);
            if (why.isNotEmpty())
            {
                std::cerr << "brevane-render: " << why << std::endl;
                // Files that failed to render were skipped above, so no file is counted twice and
                // the total cannot exceed the number of results.
                ++failed;
                continue;
            }
            // The heading is left out for JSON, which keeps plain text from mixing with the
            // objects.
            if (!options->json)
                std::cout << result.input.getFullPathName() << " -> " << result.output.getFullPathName()
                          << "\n";
            std::cout << text << std::endl;
        }
        if (failed > 0)
            std::cerr << "brevane-render: " << failed << " of " << results.size() << " files failed" << std::endl;
        return failed > 0 ? 1 : 0;
    }

    try
    {
        bool printed = false;
        juce::StringArray warnings;
        // An empty result means success. It lands in the variable that the analysis and the final
        // check below both look at.
        error = renderFile(
            *options,
            [&](double done)
            {
                if (!terminal)
                    return;
                // The fraction becomes a rounded percentage: 0.426 shows as 43%.
                std::cerr << "\rrendering " << options->input.getFileName() << ": "
                          << juce::roundToInt(done * 100.0) << "%" << std::flush;
                printed = true;
            },
            &warnings);
        if (printed)
            std::cerr << std::endl;
        for (const auto& warning : warnings)
            std::cerr << "brevane-render: warning: " << warning << std::endl;
    }
    catch (const std::exception& e)
    {
        // An exception becomes an ordinary error text, so it skips the analysis and ends with
        // status 1 like a failure that was returned.
        error = juce::String("internal error: ") + e.what();
    }

    // Runs after a successful render; a failure here fills the same error and is reported by the
    // check below.
    if (error.isEmpty() && options->analyse)
    {
        const auto text = analyseFiles(*options, true, error);
        if (error.isEmpty())
            std::cout << text << std::endl;
    }

    if (error.isNotEmpty())
    {
        std::cerr << "brevane-render: " << error << std::endl;
        return 1;
    }
    return 0;
}
