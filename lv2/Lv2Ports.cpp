/*
 * Walks the processor's parameters once and builds two tables, port to parameter and parameter
 * index to port, which the lookups and conversions then only read. The parameter pointers are
 * borrowed, so the processor must outlive this object.
 */
#include "Lv2Ports.h"

#include "HostPresets.h"

namespace lv2layer
{
ParameterPorts::ParameterPorts(juce::AudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();
    portOfIndex.assign(static_cast<size_t>(parameters.size()), -1);
    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        // A skipped parameter keeps its -1, so portOf reports no port for it.
        if (ranged == nullptr)
            continue;
        const auto index = static_cast<size_t>(parameter->getParameterIndex());
        if (parameter == processor.getBypassParameter())
        {
            bypass = ranged;
            portOfIndex[index] = static_cast<int>(enabled);
            continue;
        }
        // Taken before the push, while the size is still this parameter's slot: with the bypass at
        // index 1, indices 0, 2 and 3 get ports 9, 10 and 11.
        portOfIndex[index] = static_cast<int>(firstParameter + ports.size());
        ports.push_back(ranged);
    }
}

juce::RangedAudioParameter* ParameterPorts::parameterOf(uint32_t port) const noexcept
{
    // Null when the processor has no bypass parameter, though the conversions below still answer
    // for this port.
    if (port == enabled)
        return bypass;
    return port >= firstParameter && port - firstParameter < ports.size() ? ports[port - firstParameter]
                                                                          : nullptr;
}

int ParameterPorts::portOf(int index) const noexcept
{
    return index >= 0 && static_cast<size_t>(index) < portOfIndex.size()
               ? portOfIndex[static_cast<size_t>(index)]
               : -1;
}

float ParameterPorts::toNormalised(uint32_t port, float value) const noexcept
{
    // Inverted: 1 at the port gives 0, not bypassed. Exactly 0.5 counts as bypassed, here and in
    // toPort.
    if (port == enabled)
        return value > 0.5f ? 0.0f : 1.0f;
    const auto* parameter = parameterOf(port);
    return parameter != nullptr ? parameter->convertTo0to1(value) : 0.0f;
}

float ParameterPorts::toPort(uint32_t port, float normalised) const noexcept
{
    if (port == enabled)
        return normalised >= 0.5f ? 0.0f : 1.0f;
    const auto* parameter = parameterOf(port);
    // The 0 for an unknown port can also be a real value; parameterOf tells them apart.
    return parameter != nullptr ? parameter->convertFrom0to1(normalised) : 0.0f;
}

juce::String ParameterPorts::symbolOf(const juce::AudioProcessorParameter& parameter)
{
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(&parameter);
    // A parameter without an ID falls back to its name, cut to 64 characters.
    return hostpresets::lv2PortSymbol(ranged != nullptr ? ranged->getParameterID() : parameter.getName(64));
}
} // namespace lv2layer
