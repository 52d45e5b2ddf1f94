// The test runner: JUCE's message manager exists for the whole run, as it does in a host.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <dlfcn.h>

namespace
{
// On a bare X server (the tests' virtual display: no window manager, no other client) nobody has
// named the window manager's atoms yet, and the framework only looks them up, so its first window
// fails with BadAtom. Naming them first, on a connection of our own, is what any session does;
// the connection stays open for the run (a server started without -noreset forgets its atoms when
// its last client leaves).
void nameWindowManagerAtoms()
{
    if (std::getenv("DISPLAY") == nullptr)
        return;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return;
    using Open = void* (*)(const char*);
    using Intern = unsigned long (*)(void*, const char*, int);
    auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
    auto intern = reinterpret_cast<Intern>(dlsym(x11, "XInternAtom"));
    if (open != nullptr && intern != nullptr)
        if (void* display = open(nullptr))
            for (const char* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                     "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                     "_NET_WM_STATE_HIDDEN"})
                intern(display, name, 0);
}
} // namespace

int main(int argc, char** argv)
{
    nameWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Editors remember the user's zoom in the user's configuration folder: the tests keep theirs
    // in a folder of their own, so nobody's settings change what a test sees, nor the reverse.
    const auto config = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("brevane-tests-config", {}, false);
    config.createDirectory();
    setenv("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    config.deleteRecursively();
    return result;
}
