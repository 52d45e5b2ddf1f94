// The window's A/B compare kept with the project (old projects load as before, a new one loads in
// an older version's way), user preset files (saved, listed, loaded, renamed, deleted; damaged
// ones refused with a message) and the window's undo history (one step per gesture).
#include "EditHistory.h"
#include "StateBlob.h"
#include "TestHelpers.h"
#include "UserPresets.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock saveState(VelmoraAudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);
    return blob;
}

// One user gesture on a parameter, as the window's controls make it.
void userSets(VelmoraAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.valueTreeState.getParameter(id);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    parameter->endChangeGesture();
}
} // namespace

TEST(Compare, SwitchingAndCopyingHoldTwoSettingsSideBySide)
{
    VelmoraAudioProcessor processor;
    auto& slots = processor.compareSlots;
    setParam(processor, ParamIds::width, 7.0f);
    EXPECT_EQ(slots.active(), 'A');
    slots.switchSlot(); // B starts as a copy of A: nothing changes
    EXPECT_EQ(slots.active(), 'B');
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::width), 7.0f);
    setParam(processor, ParamIds::width, -3.0f);
    setParam(processor, ParamIds::widthEqSwitch, 0.0f);
    slots.switchSlot(); // back to A
    EXPECT_EQ(slots.active(), 'A');
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::width), 7.0f);
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::widthEqSwitch), 1.0f);
    EXPECT_FLOAT_EQ(slots.other().at(ParamIds::width), -3.0f);
    setParam(processor, ParamIds::bypass, 1.0f); // no part of a slot
    slots.switchSlot();
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::width), -3.0f);
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::bypass), 1.0f);
    slots.copyToOther(); // B onto A
    slots.switchSlot();
    EXPECT_EQ(slots.active(), 'A');
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::width), -3.0f);
}

TEST(Compare, KeptWithTheProjectAsOptionalDataOlderVersionsIgnore)
{
    VelmoraAudioProcessor processor;
    setParam(processor, ParamIds::width, 7.0f);
    processor.compareSlots.switchSlot();
    setParam(processor, ParamIds::width, 2.0f);
    const auto blob = saveState(processor);
    const auto xml = juce::parseXML(stateblob::textOf(blob.getData(), static_cast<int>(blob.getSize())));
    ASSERT_NE(xml, nullptr);
    ASSERT_NE(xml->getChildByName(CompareSlots::tag), nullptr);

    // A new state in this version: both slots come back, and the parameter tree holds no COMPARE.
    VelmoraAudioProcessor restored;
    restored.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_FLOAT_EQ(getParam(restored, ParamIds::width), 2.0f);
    EXPECT_EQ(restored.compareSlots.active(), 'B');
    EXPECT_FLOAT_EQ(restored.compareSlots.other().at(ParamIds::width), 7.0f);
    EXPECT_FALSE(restored.valueTreeState.state.getChildWithName(CompareSlots::tag).isValid());
    EXPECT_EQ(saveState(restored), blob); // and it saves the same again

    // The same state read the way an older version reads it (the framework's tree, extra
    // children and all): the parameters are those in use, the COMPARE element is ignored.
    VelmoraAudioProcessor older;
    older.valueTreeState.replaceState(juce::ValueTree::fromXml(*xml));
    for (const auto& id : settings::presetIds())
        EXPECT_FLOAT_EQ(getParam(older, id.toRawUTF8()), getParam(processor, id.toRawUTF8())) << id;

    // A state saved before A/B existed: the parameters as saved, A in use, nothing held.
    VelmoraAudioProcessor plain;
    setParam(plain, ParamIds::width, 11.0f);
    const auto oldBlob = saveState(plain);
    EXPECT_FALSE(
        stateblob::textOf(oldBlob.getData(), static_cast<int>(oldBlob.getSize())).contains("COMPARE"));
    restored.setStateInformation(oldBlob.getData(), static_cast<int>(oldBlob.getSize()));
    EXPECT_FLOAT_EQ(getParam(restored, ParamIds::width), 11.0f);
    EXPECT_EQ(restored.compareSlots.active(), 'A');
    EXPECT_FLOAT_EQ(restored.compareSlots.other().at(ParamIds::width), 11.0f); // nothing held: the current
}

TEST(Compare, ADamagedCompareElementIsDroppedAndTheParametersStillLoad)
{
    VelmoraAudioProcessor processor;
    const auto text =
        juce::String("<?xml version=\"1.0\"?><APVT><PARAM id=\"Width\" value=\"5\"/>"
                     "<COMPARE active=\"B\"><VALUE id=\"Width\" value=\"nan\"/></COMPARE></APVT>");
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(text), blob);
    processor.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::width), 5.0f);
    EXPECT_EQ(processor.compareSlots.active(), 'A');
}

struct DamagedValues
{
    const char* what;
    const char* children;
};

TEST(Settings, DamagedSetsAreRefusedWhole)
{
    VelmoraAudioProcessor processor;
    juce::String others; // the defaults of all but Width
    for (const auto& [id, value] : settings::capture(processor.valueTreeState))
        if (id != ParamIds::width)
            others += "<VALUE id=\"" + id + "\" value=\"" + juce::String(value) + "\"/>";
    const juce::String whole = others + "<VALUE id=\"Width\" value=\"0\"/>";
    ASSERT_TRUE(settings::fromXml(*juce::parseXML("<S>" + whole + "</S>"), processor.valueTreeState));
    ASSERT_TRUE(
        settings::fromXml(*juce::parseXML("<S>" + whole + "<LATER x=\"1\"/></S>"), processor.valueTreeState));
    const DamagedValues cases[] = {
        {"a missing value", ""},
        {"not a number", "<VALUE id=\"Width\" value=\"wide\"/>"},
        {"out of range", "<VALUE id=\"Width\" value=\"99\"/>"},
        {"not finite", "<VALUE id=\"Width\" value=\"inf\"/>"},
        {"an unknown id", "<VALUE id=\"Volume\" value=\"1\"/>"},
        {"Bypass, which no preset holds", "<VALUE id=\"Bypass\" value=\"1\"/>"},
        {"twice", "<VALUE id=\"Width\" value=\"1\"/>"},
        {"an empty value", "<VALUE id=\"Width\" value=\"\"/>"},
    };
    for (const auto& c : cases)
    {
        const auto xml = juce::parseXML(
            "<S>" + others + juce::String(c.children) +
            (juce::String(c.what) == "twice" ? "<VALUE id=\"Width\" value=\"2\"/>" : "") + "</S>");
        ASSERT_NE(xml, nullptr) << c.what;
        EXPECT_FALSE(settings::fromXml(*xml, processor.valueTreeState)) << c.what;
    }
}

class UserPresetFiles : public ::testing::Test
{
protected:
    juce::TemporaryFile folderFile;
    juce::File folder = folderFile.getFile();
    VelmoraAudioProcessor processor;

    void SetUp() override { ASSERT_TRUE(folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }
};

TEST_F(UserPresetFiles, SavedListedLoadedRenamedAndDeleted)
{
    setParam(processor, ParamIds::width, 9.0f);
    setParam(processor, ParamIds::matchLoudness, 1.0f);
    EXPECT_EQ(userpresets::save("  Wide vocals ", settings::capture(processor.valueTreeState), folder), "");
    EXPECT_EQ(userpresets::save("another", settings::capture(processor.valueTreeState), folder), "");
    auto listed = userpresets::list(folder);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "another");
    EXPECT_EQ(listed[1].name, "Wide vocals");

    setParam(processor, ParamIds::width, 0.0f);
    const auto loaded = userpresets::load(listed[1].file, processor.valueTreeState);
    ASSERT_TRUE(loaded.values) << loaded.error;
    EXPECT_FLOAT_EQ(loaded.values->at(ParamIds::width), 9.0f);
    EXPECT_FLOAT_EQ(loaded.values->at(ParamIds::matchLoudness), 1.0f);

    EXPECT_EQ(userpresets::rename(listed[1], "Vocals", folder), "");
    EXPECT_NE(userpresets::rename(userpresets::list(folder)[0], "Vocals", folder), ""); // taken
    listed = userpresets::list(folder);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].name, "Vocals");
    EXPECT_TRUE(userpresets::load(listed[1].file, processor.valueTreeState).values);
    EXPECT_EQ(userpresets::remove(listed[0]), "");
    EXPECT_EQ(userpresets::list(folder).size(), 1u);

    // A name never leaves the folder or names a hidden file.
    EXPECT_EQ(userpresets::fileFor("../../etc/x", folder).getParentDirectory(), folder);
    EXPECT_FALSE(userpresets::fileFor("..", folder).getFileName().startsWithChar('.'));
    EXPECT_NE(userpresets::save(" \t", {}, folder), "");
}

TEST_F(UserPresetFiles, ADamagedFileIsListedAndRefusedWithAMessage)
{
    const auto broken = folder.getChildFile(juce::String("Broken") + userpresets::fileSuffix);
    for (const char* text : {"not xml at all", "<OtherProgram/>",
                             "<BrevanePreset name=\"x\"><VALUE id=\"Width\" value=\"3\"/></BrevanePreset>"})
    {
        ASSERT_TRUE(broken.replaceWithText(text));
        const auto listed = userpresets::list(folder);
        ASSERT_EQ(listed.size(), 1u);
        const auto loaded = userpresets::load(listed[0].file, processor.valueTreeState);
        EXPECT_FALSE(loaded.values) << text;
        EXPECT_TRUE(loaded.error.contains("damaged")) << loaded.error;
    }
}

TEST(EditHistoryTest, EachGestureIsOneStepAndHostChangesNone)
{
    VelmoraAudioProcessor processor;
    EditHistory history(processor, processor.valueTreeState);
    EXPECT_FALSE(history.canUndo());
    userSets(processor, ParamIds::width, 5.0f);
    userSets(processor, ParamIds::bypass, 1.0f);
    setParam(processor, ParamIds::widthEq, 1.0f); // a host's change: no step
    // A preset: many gestures, one step.
    history.beginGroup();
    userSets(processor, ParamIds::inputGain, 3.0f);
    userSets(processor, ParamIds::outputGain, -3.0f);
    history.endGroup();

    ASSERT_TRUE(history.undo()); // the preset
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::inputGain), 0.0f);
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::outputGain), 0.0f);
    ASSERT_TRUE(history.undo()); // bypass
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::bypass), 0.0f);
    ASSERT_TRUE(history.undo()); // width
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::width), 0.0f);
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::widthEq), 1.0f); // the host's change stays
    EXPECT_FALSE(history.undo());
    ASSERT_TRUE(history.redo());
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::width), 5.0f);
    // A new step after an undo drops what could be redone.
    userSets(processor, ParamIds::width, 1.0f);
    EXPECT_FALSE(history.canRedo());
    // A gesture that changes nothing is no step.
    userSets(processor, ParamIds::width, 1.0f);
    ASSERT_TRUE(history.undo());
    EXPECT_FLOAT_EQ(getParam(processor, ParamIds::width), 5.0f);
}
