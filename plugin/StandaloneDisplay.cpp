// The standalone application's first step, before the framework starts. It answers --help and
// --version on the terminal, as other programs do, without opening a window, and refuses an
// option it does not know (status 2, as a mistyped option should not open the window). Otherwise it needs an
// X display for its window, and the framework's window code crashes without one (started over ssh
// or on a console): without a display it says so in one line and ends with status 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
bool canOpenDisplay(const char* name)
{
    // The framework loads libX11 at run time too; it stays loaded for it.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    using Open = void* (*)(const char*);
    using Close = int (*)(void*);
    const auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
    const auto close = reinterpret_cast<Close>(dlsym(x11, "XCloseDisplay"));
    if (open == nullptr || close == nullptr)
        return false;
    void* display = open(name);
    if (display == nullptr)
        return false;
    close(display);
    return true;
}

void answerCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i)
    {
        if (std::strcmp(argv[i], "--version") == 0)
        {
            std::printf("brevane %s\n", JucePlugin_VersionString);
            std::fflush(stdout);
            _exit(0);
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::printf("Usage: brevane [--help | --version]\n"
                        "Brevane, the stereo widener, as an application of its own: the plug-in's window\n"
                        "with live audio in and out. Choose the audio system (JACK or ALSA), the devices\n"
                        "and the input in Options > Audio/MIDI Settings; the choice is remembered.\n"
                        "With JACK the input is live at once and its ports appear for connecting; with\n"
                        "ALSA the input starts muted (a microphone near the speakers would howl): untick\n"
                        "\"Mute audio input\" in the settings to hear it.\n"
                        "  -h, --help   this text\n"
                        "  --version    the version\n"
                        "Files are rendered without a window by brevane-render (see its --help).\n");
            std::fflush(stdout);
            _exit(0);
        }
    }
    for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i)
        if (argv[i][0] == '-')
        {
            const bool version = std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "-V") == 0;
            std::fprintf(stderr, "brevane: unknown option '%s'%s; see brevane --help\n", argv[i],
                         version ? " (the version is --version)" : "");
            _exit(2);
        }
}

// The C library calls constructors of the program with its arguments.
__attribute__((constructor)) void requireDisplay(int argc, char** argv, char**)
{
    answerCommandLine(argc, argv);
    const char* name = std::getenv("DISPLAY");
    if (name != nullptr && *name != '\0' && canOpenDisplay(name))
        return;
    std::fprintf(stderr,
                 "Brevane: needs a display for its window (%s%s); brevane-render processes files without one\n",
                 name != nullptr && *name != '\0' ? "cannot open DISPLAY " : "DISPLAY is not set",
                 name != nullptr && *name != '\0' ? name : "");
    _exit(1);
}
} // namespace
