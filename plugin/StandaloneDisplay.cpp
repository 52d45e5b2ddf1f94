// The standalone application's first step, before the framework starts. It answers --help and
// --version on the terminal, as other programs do, without opening a window. Otherwise it needs an
// X display for its window, and the framework's window code crashes without one (started over ssh
// or on a console): without a display it says so in one line and ends with status 1. It also keeps
// the ALSA library's own messages off the terminal (without a sound card it reports each device it
// fails to open, "ALSA lib seq_hw.c:...: open /dev/snd/seq failed", though the framework handles
// the failure and the window says what is missing).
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

void printUsage(std::FILE* out)
{
    std::fputs("Usage: brevane [--help | --version]\n"
               "Brevane, the stereo widener, as an application of its own: the plug-in's window\n"
               "with live audio in and out. Choose the audio system (JACK or ALSA), the devices\n"
               "and the input in Options > Audio/MIDI Settings; the choice is remembered.\n"
               "A running JACK server is chosen on the first start. Under JACK the input is live\n"
               "and nothing is connected but what you connect (qjackctl, Carla, jack_connect); with\n"
               "ALSA the input starts muted (a microphone near the speakers would howl): untick\n"
               "\"Mute audio input\" in the settings to hear it.\n"
               "  -h, --help   this text\n"
               "  --version    the version\n"
               "Files are rendered without a window by brevane-render (see its --help).\n",
               out);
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
            printUsage(stdout);
            std::fflush(stdout);
            _exit(0);
        }
        // The framework would open the window whatever it is given: a mistyped option (-v for
        // --version, say) is answered as other programs answer it, before any window.
        std::fprintf(stderr, "brevane: %s '%s'\n",
                     argv[i][0] == '-' ? "unknown option" : "unexpected argument", argv[i]);
        printUsage(stderr);
        std::fflush(stderr);
        _exit(2);
    }
}

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void quietAlsa()
{
    // The framework links the ALSA library; this finds the copy already loaded.
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (alsa == nullptr)
        return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (const auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(ignoreAlsaMessage);
}

// The C library calls constructors of the program with its arguments.
__attribute__((constructor)) void requireDisplay(int argc, char** argv, char**)
{
    answerCommandLine(argc, argv);
    const char* name = std::getenv("DISPLAY");
    if (name != nullptr && *name != '\0' && canOpenDisplay(name))
    {
        quietAlsa();
        return;
    }
    std::fprintf(
        stderr,
        "Brevane: needs a display for its window (%s%s); brevane-render processes files without one\n",
        name != nullptr && *name != '\0' ? "cannot open DISPLAY " : "DISPLAY is not set",
        name != nullptr && *name != '\0' ? name : "");
    _exit(1);
}
} // namespace
