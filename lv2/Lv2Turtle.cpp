#include "Lv2Turtle.h"

#include "HostPresets.h"
#include "Lv2Ports.h"
#include "Parameters.h"

#include <memory>

namespace lv2turtle
{
namespace
{
using namespace lv2layer;

constexpr const char* description =
    "Stereo widener with a width EQ, whose widening is done by a small recurrent network; "
    "the mono fold-down stays intact.";
constexpr const char* licence = "https://kestrune.example/brevane/licence";

juce::String number(float value)
{
    // Whole numbers without a decimal point, others with as many digits as they need.
    if (value == std::round(value))
        return juce::String(static_cast<int>(value));
    return juce::String(value, 6).trimCharactersAtEnd("0");
}

juce::String quoted(const juce::String& text)
{
    return "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
}

// The ports that carry no parameter, as 1.0.0 described them (the atom ports only keep their
// indices: the plug-in neither reads nor writes messages on them).
juce::String fixedPorts()
{
    juce::String out;
    const char* sides[] = {"left", "right"};
    for (int output = 0; output < 2; ++output)
        for (int c = 0; c < numChannels; ++c)
        {
            const auto index = (output != 0 ? audioOut1 : audioIn1) + static_cast<uint32_t>(c);
            const juce::String kind = output != 0 ? "Out" : "In";
            out << (out.isEmpty() ? "\tlv2:port [\n" : " , [\n") << "\t\ta lv2:" << kind
                << "putPort , lv2:AudioPort ;\n"
                << "\t\tlv2:index " << juce::String(index) << " ;\n"
                << "\t\tlv2:symbol \"audio_" << kind.toLowerCase() << "_" << (c + 1) << "\" ;\n"
                << "\t\tlv2:name \"Audio " << kind << " " << (c + 1) << "\" ;\n"
                << "\t\tpg:group plug:" << (output != 0 ? "output" : "input") << "_group_1 ;\n"
                << "\t\tlv2:designation pg:" << sides[c] << " ;\n\t]";
        }
    out << " , [\n\t\ta lv2:InputPort , atom:AtomPort ;\n\t\tatom:bufferType atom:Sequence ;\n"
           "\t\tlv2:portProperty lv2:connectionOptional ;\n\t\tlv2:index "
        << juce::String(eventsIn) << " ;\n\t\tlv2:symbol \"in\" ;\n\t\tlv2:name \"In\" ;\n\t]";
    out << " , [\n\t\ta lv2:OutputPort , atom:AtomPort ;\n\t\tatom:bufferType atom:Sequence ;\n"
           "\t\tlv2:portProperty lv2:connectionOptional ;\n\t\tlv2:index "
        << juce::String(eventsOut) << " ;\n\t\tlv2:symbol \"out\" ;\n\t\tlv2:name \"Out\" ;\n\t]";
    out << " , [\n\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:latency ;\n"
           "\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n\t\tlv2:index "
        << juce::String(latency)
        << " ;\n\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , "
           "pprop:notOnGUI ;\n"
           "\t\tunits:unit units:frame ;\n\t]";
    struct Switch
    {
        uint32_t index;
        const char *symbol, *name, *defaultValue;
    };
    const Switch switches[] = {{freeWheeling, "freeWheeling", "Free Wheeling", "0.0"},
                               {enabled, "enabled", "Enabled", "1.0"}};
    for (const auto& s : switches)
        out << " , [\n\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:" << s.symbol
            << " ;\n\t\tlv2:symbol \"" << s.symbol << "\" ;\n\t\tlv2:name \"" << s.name
            << "\" ;\n\t\tlv2:default " << s.defaultValue
            << " ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n\t\tlv2:index " << juce::String(s.index)
            << " ;\n\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n\t]";
    return out;
}

// Labelled points of a port's range: a discrete parameter's steps, Width EQ's bands.
juce::String scalePoints(const juce::RangedAudioParameter& parameter)
{
    juce::String points;
    if (parameter.getParameterID() == ParamIds::widthEq)
    {
        // Width EQ is continuous (1 to 4 in tenths); its whole numbers are the bands the editor
        // names, which hosts show as labelled points of the range.
        const char* bands[] = {"LF", "LM", "HM", "HF"};
        for (int band = 1; band <= 4; ++band)
            points << (band > 1 ? " , " : "") << "[ rdfs:label \"" << bands[band - 1] << "\" ; rdf:value "
                   << band << " ]";
        return "\t\tlv2:scalePoint " + points + " ;\n";
    }
    const int steps = parameter.getNumSteps();
    if (parameter.isBoolean() || !parameter.isDiscrete() || steps < 2 || steps >= 1000)
        return {};
    for (int i = 0; i < steps; ++i)
    {
        const float normalised = static_cast<float>(i) / static_cast<float>(steps - 1);
        points << (i != 0 ? " , " : "") << "[ rdfs:label " << quoted(parameter.getText(normalised, 1024))
               << " ; rdf:value " << number(parameter.convertFrom0to1(normalised)) << " ]";
    }
    return "\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint " + points + " ;\n";
}

juce::String parameterPorts(juce::AudioProcessor& processor)
{
    const ParameterPorts ports(processor);
    juce::String out;
    for (uint32_t port = firstParameter; port <= ports.lastPort(); ++port)
    {
        const auto& parameter = *ports.parameterOf(port);
        const auto& range = parameter.getNormalisableRange();
        out << " , [\n\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index " << juce::String(port)
            << " ;\n\t\tlv2:symbol " << quoted(ParameterPorts::symbolOf(parameter)) << " ;\n\t\tlv2:name "
            << quoted(parameter.getName(1024)) << " ;\n\t\tlv2:default "
            << number(parameter.convertFrom0to1(parameter.getDefaultValue())) << " ;\n\t\tlv2:minimum "
            << number(range.start) << " ;\n\t\tlv2:maximum " << number(range.end) << " ;\n";
        if (parameter.getLabel() == "dB")
            out << "\t\tunits:unit units:db ;\n";
        if (parameter.isBoolean())
            out << "\t\tlv2:portProperty lv2:toggled ;\n";
        out << scalePoints(parameter) << "\t]";
    }
    return out;
}
} // namespace

juce::String manifest(const juce::String& binaryName)
{
    juce::String out;
    out << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << "<" << pluginUri << ">\n\ta lv2:Plugin ;\n\tlv2:binary <" << binaryName
        << "> ;\n\trdfs:seeAlso <dsp.ttl> .\n\n"
        << "<" << uiUri << ">\n\ta ui:X11UI ;\n\tlv2:binary <" << binaryName
        << "> ;\n\trdfs:seeAlso <ui.ttl> .\n";
    for (const auto& preset : factoryPresets)
        out << "\n<" << hostpresets::lv2PresetUri(preset) << ">\n\ta pset:Preset ;\n\tlv2:appliesTo <"
            << pluginUri << "> ;\n\trdfs:label " << quoted(preset.name)
            << " ;\n\trdfs:seeAlso <presets.ttl> .\n";
    return out;
}

juce::String dsp(juce::AudioProcessor& processor)
{
    juce::String out;
    out << "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
           "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
           "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
           "@prefix plug:  <"
        << pluginUri
        << ":> .\n"
           "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
           "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
           "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n"
           "plug:input_group_1\n\ta pg:InputGroup ;\n\tlv2:name \"Input\" ;\n\tlv2:symbol \"input_group_1\" "
           ".\n\n"
           "plug:output_group_1\n\ta pg:OutputGroup ;\n\tlv2:name \"Output\" ;\n\tlv2:symbol "
           "\"output_group_1\" .\n\n"
        << "<" << pluginUri << ">\n\tui:ui <" << uiUri
        << "> ;\n\ta lv2:Plugin , lv2:SpatialPlugin , doap:Project ;\n\tdoap:name "
        << quoted(processor.getName()) << " ;\n\tdoap:description " << quoted(description)
        << " ;\n\tdoap:license <" << licence
        << "> ;\n\tlv2:minorVersion 0 ;\n\tlv2:microVersion 0 ;\n"
           "\tdoap:maintainer [\n\t\ta foaf:Person ;\n\t\tfoaf:name \"" JucePlugin_Manufacturer "\" ;\n"
           "\t\tfoaf:homepage <" JucePlugin_ManufacturerWebsite "> ;\n\t] ;\n"
           "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision \"" JucePlugin_VersionString
           "\" ;\n\t] ;\n"
           "\tlv2:optionalFeature\n\t\tlv2:hardRTCapable ,\n\t\turid:map ,\n\t\topts:options ,\n"
           "\t\tbufs:boundedBlockLength ;\n"
           "\tlv2:extensionData\n\t\tstate:interface ;\n"
           "\tpg:mainInput plug:input_group_1 ;\n\tpg:mainOutput plug:output_group_1 ;\n"
        << fixedPorts() << parameterPorts(processor)
        << " ;\n\topts:supportedOption\n\t\tbufs:maxBlockLength .\n";
    return out;
}

juce::String ui()
{
    juce::String out;
    out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
           "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n"
        << "<" << uiUri
        << ">\n"
           "\tlv2:extensionData\n\t\tui:idleInterface ;\n\n"
           "\tlv2:requiredFeature\n\t\tui:idleInterface ,\n\t\tui:parent ;\n\n"
           "\tlv2:optionalFeature\n\t\tui:noUserResize ,\n\t\tui:resize ,\n\t\tui:touch ,\n\t\turid:map ,\n"
           "\t\topts:options ,\n\t\t<http://lv2plug.in/ns/ext/instance-access> ;\n\n"
           "\topts:supportedOption\n\t\tui:scaleFactor .\n";
    return out;
}

juce::String writeBundle(const juce::File& bundle, const juce::String& binaryName)
{
    if (!bundle.createDirectory())
        return "cannot create " + bundle.getFullPathName();
    const juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    const std::pair<const char*, juce::String> files[] = {{"manifest.ttl", manifest(binaryName)},
                                                          {"dsp.ttl", dsp(*processor)},
                                                          {"ui.ttl", ui()},
                                                          {"presets.ttl", hostpresets::lv2PresetsTurtle()}};
    for (const auto& [name, text] : files)
        if (!bundle.getChildFile(name).replaceWithText(text, false, false, "\n"))
            return "cannot write " + bundle.getChildFile(name).getFullPathName();
    return {};
}
} // namespace lv2turtle
