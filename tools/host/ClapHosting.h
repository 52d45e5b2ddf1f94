// CLAP plug-ins in brevane-host: a plug-in format of our own on the ABI header the plug-in is built
// against (clap/ClapAbi.h), so a .clap loads as the VST3 and LV2 bundles do through the
// framework's hosting classes, and every check of the host runs on it unchanged. The host side
// offers params (flush requests answered at the next block), state, latency, gui and timers on
// the message thread; parameter changes reach the plug-in as events at the start of the next
// block. Real-time safe in processBlock: events go through a fixed array.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ClapPluginFormat final : public juce::AudioPluginFormat
{
public:
    juce::String getName() const override { return "CLAP"; }
    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>& results, const juce::String& path) override;
    bool fileMightContainThisPluginType(const juce::String& path) override
    {
        return path.endsWithIgnoreCase(".clap") && juce::File(path).existsAsFile();
    }
    juce::String getNameOfPluginFromIdentifier(const juce::String& path) override { return path; }
    bool pluginNeedsRescanning(const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist(const juce::PluginDescription& d) override
    {
        return juce::File(d.fileOrIdentifier).existsAsFile();
    }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins(const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }

private:
    bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription&) const override { return false; }
    void createPluginInstance(const juce::PluginDescription&, double initialSampleRate, int initialBufferSize,
                              PluginCreationCallback) override;
};
