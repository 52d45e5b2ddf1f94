// The LV2 plug-in's ports, by index, as projects and presets saved since 1.0.0 refer to them:
// stereo audio in (0, 1) and out (2, 3); two atom ports (4 in, 5 out) that nothing uses any more
// but that keep the indices after them where they were; the latency (6), free-wheeling (7) and
// host bypass (8, "enabled", the processor's bypass parameter inverted); then one control input
// per parameter in the processor's order, the bypass left out (9 on).
// Symbols are the parameters' IDs in lower case, anything but letters and digits as '_'.
// Shared by the plug-in (Lv2Plugin.cpp), its UI (Lv2Ui.cpp) and the Turtle (Lv2Turtle.cpp).
#pragma once

#include <cstdint>
#include <juce_audio_processors/juce_audio_processors.h>
#include <limits>
#include <vector>

namespace lv2layer
{
constexpr const char* pluginUri = JucePlugin_LV2URI;
constexpr const char* uiUri = JucePlugin_LV2URI ":UI";
// The state's properties: the processor's state (the framework's base-64 text of it, an
// atom:String ending in a zero), and the mark that the host's control ports hold every
// parameter (an atom:Int 1; a state without it predates the parameter ports).
constexpr const char* stateKey = JucePlugin_LV2URI ":StateString";
constexpr const char* portsHoldParametersKey = JucePlugin_LV2URI ":PortsHoldParameters";
// A program index (an atom:Int) that states of the framework's program presets held.
constexpr const char* programKey = JucePlugin_LV2URI ":Program";
// A port value nobody has given yet (the plug-in's and the UI's records of the host's values).
constexpr float noValue = std::numeric_limits<float>::quiet_NaN();

enum Port : uint32_t
{
    audioIn1 = 0,
    audioIn2 = 1,
    audioOut1 = 2,
    audioOut2 = 3,
    eventsIn = 4,
    eventsOut = 5,
    latency = 6,
    freeWheeling = 7,
    enabled = 8,
    firstParameter = 9
};
constexpr int numChannels = 2;

// The parameter of each control input (the "enabled" port's is the bypass), and the other way.
class ParameterPorts
{
public:
    explicit ParameterPorts(juce::AudioProcessor& processor);

    // Ports 8 (enabled) to lastPort(), the ones that carry a parameter.
    uint32_t lastPort() const noexcept { return firstParameter + static_cast<uint32_t>(ports.size()) - 1; }
    uint32_t numPorts() const noexcept { return lastPort() + 1; }
    // The parameter of a port (the bypass for "enabled"), or nullptr.
    juce::RangedAudioParameter* parameterOf(uint32_t port) const noexcept;
    // The port of the parameter at processor index `index`, or -1.
    int portOf(int index) const noexcept;

    // The port's value (the parameter's own units; for "enabled", 1 unless bypassed) as the
    // parameter's normalised value, and the other way.
    float toNormalised(uint32_t port, float value) const noexcept;
    float toPort(uint32_t port, float normalised) const noexcept;

    static juce::String symbolOf(const juce::AudioProcessorParameter& parameter);

private:
    std::vector<juce::RangedAudioParameter*> ports; // from firstParameter on
    juce::RangedAudioParameter* bypass = nullptr;
    std::vector<int> portOfIndex;
};
} // namespace lv2layer
