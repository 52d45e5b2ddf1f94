// The test runner: JUCE's message manager exists for the whole run, as it does in a host.
#include "TestPlatform.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main(int argc, char** argv)
{
    testplatform::prepareDisplay();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // Editors remember the user's zoom in the user's configuration folder: the tests keep theirs
    // in a folder of their own, so nobody's settings change what a test sees, nor the reverse.
    const auto config = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getNonexistentChildFile("brevane-tests-config", {}, false);
    config.createDirectory();
    testplatform::setEnvironment("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    config.deleteRecursively();
    return result;
}
