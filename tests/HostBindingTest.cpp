// What hosts meet beyond the processor's own work: the factory presets as preset files, the LV2
// description as the LV2 layer writes it, the values an LV2 host is told, and
// damaged states and buffers a host may hand over.
#include "HostPresets.h"
#include "Lv2Ports.h"
#include "Lv2Turtle.h"
#include "StateBlob.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <map>

namespace
{
juce::MemoryBlock blobOf(const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    if (const auto xml = juce::parseXML(xmlText))
        juce::AudioProcessor::copyXmlToBinary(*xml, blob);
    return blob;
}

void restore(VelmoraAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
}

void expectPresetValues(VelmoraAudioProcessor& processor, const FactoryPreset& preset)
{
    EXPECT_EQ(getParam(processor, ParamIds::inputGain), preset.inputGain);
    EXPECT_EQ(getParam(processor, ParamIds::outputGain), preset.outputGain);
    EXPECT_EQ(getParam(processor, ParamIds::width), preset.width);
    EXPECT_EQ(getParam(processor, ParamIds::widthEq), preset.widthEq);
    EXPECT_EQ(getParam(processor, ParamIds::widthEqSwitch), preset.widthEqSwitch ? 1.0f : 0.0f);
    EXPECT_EQ(getParam(processor, ParamIds::ioLinkSwitch), preset.ioLink ? 1.0f : 0.0f);
}

// A processor whose values differ from every preset's, with "Bypass" on.
void moveAwayFromEveryPreset(VelmoraAudioProcessor& processor)
{
    setParam(processor, ParamIds::inputGain, -11.0f);
    setParam(processor, ParamIds::outputGain, 13.0f);
    setParam(processor, ParamIds::width, -9.0f);
    setParam(processor, ParamIds::widthEq, 1.7f);
    setParam(processor, ParamIds::widthEqSwitch, 0.0f);
    setParam(processor, ParamIds::ioLinkSwitch, 1.0f);
    setParam(processor, ParamIds::bypass, 1.0f);
}

TEST(HostPresets, Vst3PresetFilesCarryTheTablesValues)
{
    const auto classId = hostpresets::vst3ComponentClassId();
    // The framework's VST3 component class: ABCDEF01 9182FAEB, then "Kstn" and "Kbrv".
    EXPECT_EQ(classId, "ABCDEF019182FAEB4B73746E4B627276");
    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE(preset.name);
        const auto file = hostpresets::vst3PresetFile(preset, classId);
        ASSERT_GE(file.getSize(), 48u);
        EXPECT_EQ(juce::String(static_cast<const char*>(file.getData()), 4), "VST3");
        const auto state = hostpresets::vst3PresetComponentState(file, classId);
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(*state, hostpresets::presetState(preset));
        EXPECT_FALSE(
            hostpresets::vst3PresetComponentState(file, "0123456789ABCDEF0123456789ABCDEF").has_value());

        VelmoraAudioProcessor processor;
        moveAwayFromEveryPreset(processor);
        restore(processor, *state);
        expectPresetValues(processor, preset);
        EXPECT_EQ(getParam(processor, ParamIds::bypass), 1.0f) << "a preset leaves the bypass alone";
    }
    // Damaged files are refused, not read past their end.
    auto file = hostpresets::vst3PresetFile(factoryPresets[2], classId);
    for (const size_t length : {size_t{0}, size_t{20}, size_t{48}, file.getSize() - 1})
        EXPECT_FALSE(
            hostpresets::vst3PresetComponentState(juce::MemoryBlock(file.getData(), length), classId))
            << length;
}

TEST(HostPresets, Lv2PresetsCarryPortValuesEveryHostApplies)
{
    const auto turtle = hostpresets::lv2PresetsTurtle();
    EXPECT_FALSE(turtle.contains("state:state")) << "no state a host without state support would skip";
    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE(preset.name);
        const auto uri = hostpresets::lv2PresetUri(preset);
        const auto block = turtle.fromFirstOccurrenceOf("<" + uri + ">", false, false)
                               .upToFirstOccurrenceOf(" .\n", false, false);
        ASSERT_TRUE(block.isNotEmpty());
        EXPECT_TRUE(block.contains("rdfs:label \"" + juce::String(preset.name) + "\""));
        // Each port value, set as a host sets it (by symbol, in the parameter's own units).
        VelmoraAudioProcessor processor;
        moveAwayFromEveryPreset(processor);
        int ports = 0;
        for (auto rest = block; rest.contains("lv2:symbol \"");)
        {
            rest = rest.fromFirstOccurrenceOf("lv2:symbol \"", false, false);
            const auto symbol = rest.upToFirstOccurrenceOf("\"", false, false);
            const auto value = rest.fromFirstOccurrenceOf("pset:value ", false, false).getFloatValue();
            bool known = false;
            for (auto* parameter : processor.getParameters())
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
                if (ranged != nullptr && hostpresets::lv2PortSymbol(ranged->getParameterID()) == symbol)
                {
                    ranged->setValueNotifyingHost(ranged->convertTo0to1(value));
                    known = true;
                }
            }
            EXPECT_TRUE(known) << symbol;
            ++ports;
        }
        EXPECT_EQ(ports, 6);
        expectPresetValues(processor, preset);
    }
    EXPECT_EQ(hostpresets::lv2PortSymbol("Width EQ Switch"), "width_eq_switch");
}

// The Turtle the LV2 layer writes against what 1.0.0 (the framework's wrapper, mended) wrote:
// every port that projects and presets refer to keeps its index, symbol, name, range, default,
// unit, properties and labelled points; the manifest and the presets are the same.
juce::String todaysTurtle(const char* name)
{
    // Written with CRLF line ends, as the framework's file helper does by default.
    return juce::File(BREVANE_TEST_DATA)
        .getChildFile("lv2-today/bundle")
        .getChildFile(name)
        .loadFileAsString()
        .replace("\r\n", "\n");
}

// Each port's description (its lines, trimmed, in order) by index.
std::map<int, juce::StringArray> portsOf(const juce::String& dsp)
{
    std::map<int, juce::StringArray> ports;
    auto rest = dsp.fromFirstOccurrenceOf("lv2:port [", false, false);
    for (;;)
    {
        const auto block = rest.upToFirstOccurrenceOf("\n\t]", false, false);
        juce::StringArray lines;
        int index = -1;
        for (const auto& line : juce::StringArray::fromLines(block))
        {
            const auto trimmed = line.trim();
            if (trimmed.isEmpty())
                continue;
            lines.add(trimmed);
            if (trimmed.startsWith("lv2:index "))
                index = trimmed.fromFirstOccurrenceOf(" ", false, false).getIntValue();
        }
        if (index >= 0)
            ports[index] = lines;
        if (!rest.contains("\n\t] , ["))
            break;
        rest = rest.fromFirstOccurrenceOf("\n\t] , [", false, false);
    }
    return ports;
}

TEST(Lv2Turtle, PortsPresetsAndManifestAsSavedProjectsKnowThem)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    VelmoraAudioProcessor processor;
    const auto before = portsOf(todaysTurtle("dsp.ttl")), now = portsOf(lv2turtle::dsp(processor));
    ASSERT_EQ(before.size(), 16u);
    ASSERT_EQ(now.size(), before.size());
    for (const auto& [index, lines] : before)
    {
        SCOPED_TRACE("port " + std::to_string(index));
        ASSERT_EQ(now.count(index), 1u);
        if (index == lv2layer::eventsIn || index == lv2layer::eventsOut)
        {
            // The atom ports keep their place; nothing is sent on them any more.
            for (const auto* line :
                 {"atom:bufferType atom:Sequence ;", "lv2:portProperty lv2:connectionOptional ;"})
                EXPECT_TRUE(now.at(index).contains(line)) << line;
            EXPECT_EQ(now.at(index)[0], lines[0]);
            EXPECT_TRUE(now.at(index).contains(lines[lines.size() - 2])) << "the symbol";
            continue;
        }
        auto expected = lines;
        // 1.0.0 wrote an audio port's designation in full.
        for (auto& line : expected)
            line = line.replace("<http://lv2plug.in/ns/ext/port-groups#left>", "pg:left")
                       .replace("<http://lv2plug.in/ns/ext/port-groups#right>", "pg:right");
        EXPECT_EQ(now.at(index).joinIntoString("\n"), expected.joinIntoString("\n"));
    }
    const auto withoutMark = [](const juce::String& text)
    { return text.fromFirstOccurrenceOf("# Mended by brevane-presets.\n", false, false); };
    EXPECT_EQ(lv2turtle::manifest("libBrevane.so").fromFirstOccurrenceOf("\n\n", false, false),
              withoutMark(todaysTurtle("manifest.ttl")).fromFirstOccurrenceOf("\n\n", false, false));
    EXPECT_EQ(hostpresets::lv2PresetsTurtle(), todaysTurtle("presets.ttl"));
    // The plug-in's own description: a spatial plug-in, its licence, the state interface, no
    // feature a host must give.
    const auto dsp = lv2turtle::dsp(processor);
    for (const auto* line : {"a lv2:Plugin , lv2:SpatialPlugin , doap:Project ;", "doap:license <",
                             "state:interface ;", "ui:ui <https://kestrune.example/plugins/brevane:UI> ;"})
        EXPECT_TRUE(dsp.contains(line)) << line;
    EXPECT_FALSE(dsp.contains("lv2:requiredFeature"));
    // The UI asks only for its parent window and the idle callback; instance access is optional.
    const auto ui = lv2turtle::ui();
    EXPECT_EQ(
        ui.fromFirstOccurrenceOf("lv2:requiredFeature", false, false).upToFirstOccurrenceOf(";", true, false),
        "\n\t\tui:idleInterface ,\n\t\tui:parent ;");
    EXPECT_TRUE(ui.fromFirstOccurrenceOf("lv2:optionalFeature", false, false).contains("instance-access"));
}

// Counts what the processor tells its wrapper about parameter values, per parameter index.
struct ParameterAnnouncements : juce::AudioProcessorListener
{
    std::map<int, float> values;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        values[index] = value;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
};

TEST(HostBinding, Lv2HostLearnsEveryValueAfterPreparingAndRestoring)
{
    // The LV2 wrapper passes on only values it hears of; without this its host shows 0 for all
    // eight (Width EQ 0 is outside its range) until the user moves each control.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
    VelmoraAudioProcessor lv2;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    ParameterAnnouncements heard;
    lv2.addListener(&heard);
    lv2.prepareToPlay(48000.0, 512);
    ASSERT_EQ(heard.values.size(), 8u);
    EXPECT_EQ(heard.values[3], lv2.getParameters()[3]->getValue()) << "Width EQ at its default, 3";
    EXPECT_EQ(heard.values[4], 1.0f) << "Width EQ Switch on";

    heard.values.clear();
    restore(lv2, blobOf("<APVT><PARAM id=\"Width\" value=\"7\"/></APVT>"));
    ASSERT_EQ(heard.values.size(), 8u) << "a restore announces every value, changed or not";
    EXPECT_EQ(heard.values[2], lv2.getParameters()[2]->getValue());
    EXPECT_FLOAT_EQ(lv2.getParameters()[2]->getValue(), (7.0f + 15.0f) / 30.0f);
    lv2.removeListener(&heard);

    // Other wrappers pass every value on by themselves; they hear nothing extra.
    VelmoraAudioProcessor vst3;
    vst3.addListener(&heard);
    heard.values.clear();
    vst3.prepareToPlay(48000.0, 512);
    EXPECT_TRUE(heard.values.empty());
    vst3.removeListener(&heard);
}

struct DuplicateCase
{
    const char* children;
    float width;
};

TEST(HostBinding, DuplicatedParametersInAStateRestoreTheLastFiniteValue)
{
    // Regression: a later duplicate holding "nan" left Width NaN (only the first was checked).
    const DuplicateCase cases[] = {
        {R"(<PARAM id="Width" value="5"/><PARAM id="Width" value="nan"/>)", 5.0f},
        {R"(<PARAM id="Width" value="inf"/><PARAM id="Width" value="5"/>)", 5.0f},
        {R"(<PARAM id="Width" value="5"/><PARAM id="Width" value="-4"/>)", -4.0f},
        {R"(<PARAM id="Width" value="nan"/><PARAM id="Width" value="-inf"/>)", 2.0f},
        {R"(<PARAM id="Width" value="5"/><PARAM id="Width"/>)", 5.0f},
    };
    for (const auto& c : cases)
    {
        VelmoraAudioProcessor processor;
        setParam(processor, ParamIds::width, 2.0f);
        restore(processor, blobOf(juce::String("<APVT>") + c.children + "</APVT>"));
        EXPECT_EQ(getParam(processor, ParamIds::width), c.width) << c.children;
        EXPECT_EQ(static_cast<float>(static_cast<double>(
                      processor.valueTreeState.state.getChildWithProperty("id", ParamIds::width)
                          .getProperty("value"))),
                  c.width)
            << c.children;
    }
}

TEST(HostBinding, OversizedStatesAreRefusedAtOnce)
{
    // Ours is about 350 bytes. A large blob (hand-made, damaged, hostile) held the message thread
    // in the XML parser for 8 to 30 s; anything over the limit is refused before it is read.
    auto padded = [](int bytes)
    {
        juce::String text = "<APVT><PARAM id=\"Width\" value=\"9\"/>";
        text << juce::String::repeatedString(" ", bytes) << "</APVT>";
        return rawBlobOf(text);
    };
    const auto fits = padded(stateblob::maxBlobBytes - 200);
    const auto tooLarge = padded(stateblob::maxBlobBytes);
    ASSERT_LE(fits.getSize(), static_cast<size_t>(stateblob::maxBlobBytes));
    ASSERT_GT(tooLarge.getSize(), static_cast<size_t>(stateblob::maxBlobBytes));
    VelmoraAudioProcessor processor;
    restore(processor, tooLarge);
    EXPECT_EQ(getParam(processor, ParamIds::width), 0.0f);
    restore(processor, fits);
    EXPECT_EQ(getParam(processor, ParamIds::width), 9.0f);
}

TEST(HostBinding, MetersStayFiniteOnNonNumbersAndMissingChannels)
{
    // Not-a-number input once read as a NaN level; a buffer with fewer channels than the layout
    // passed a null channel to the level feed.
    VelmoraAudioProcessor processor;
    processor.addMeterReader(); // as an open window does
    processor.prepareToPlay(48000.0, 256);
    auto signal = makeSine(2, 256, 0.01, 0.5f);
    signal.setSample(0, 100, std::numeric_limits<float>::quiet_NaN());
    signal.setSample(1, 7, std::numeric_limits<float>::infinity());
    processInBlocks(processor, signal, {256});
    auto levels = processor.getMeterLevels();
    ASSERT_EQ(levels.count, 4);
    for (int i = 0; i < levels.count; ++i)
    {
        EXPECT_TRUE(std::isfinite(levels.levels[static_cast<size_t>(i)])) << i;
        EXPECT_NEAR(levels.levels[static_cast<size_t>(i)], 20.0f * std::log10(0.5f), 0.5f) << i;
    }

    auto next = makeSine(2, 256, 0.01, 0.25f);
    processInBlocks(processor, next, {256});
    EXPECT_NEAR(processor.getMeterLevels().levels[0], 20.0f * std::log10(0.25f), 0.1f)
        << "nothing of the non-numbers is left in the history";

    // Two blocks: the first still reads the other channel's last samples through the history.
    auto oneChannel = makeSine(1, 512, 0.01, 0.5f);
    processInBlocks(processor, oneChannel, {256});
    levels = processor.getMeterLevels();
    EXPECT_NEAR(levels.levels[0], 20.0f * std::log10(0.5f), 0.1f);
    EXPECT_EQ(levels.levels[1], -std::numeric_limits<float>::infinity()) << "the missing channel is silence";
    EXPECT_TRUE(std::isfinite(oneChannel.getSample(0, 200)));
}
} // namespace
