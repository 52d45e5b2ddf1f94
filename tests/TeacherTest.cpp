/*
 * Runs teacher::widen on one recorded stereo input with the settings of each recorded case, and
 * compares the result sample by sample with the recorded output.
 */
#include "Teacher.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

namespace
{
// The evaluation tool's reference widener against the training tool's (exported to
// tests/data/teacher-reference.json by tools/training/export_teacher_reference.py).
TEST(Teacher, MatchesTheTrainingToolsWidener)
{
    const juce::File file(juce::String(BREVANE_TEST_DATA) + "/teacher-reference.json");
    // A missing or empty file gives empty text, on which parse throws, so the test fails instead
    // of passing with no cases.
    const auto reference = nlohmann::json::parse(file.loadFileAsString().toStdString());
    const auto input = reference.at("input").get<std::vector<float>>();
    // Channels are stored one after the other: with length 4, sample 1 of the second channel is at
    // index 5.
    const int length = static_cast<int>(input.size() / 2);
    for (const auto& c : reference.at("cases"))
    {
        // Refilled for each case because widen overwrites it.
        juce::AudioBuffer<float> buffer(2, length);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample(ch, i, input[static_cast<size_t>(ch * length + i)]);
        teacher::widen(buffer, c.at("width").get<double>(), c.at("eq").get<double>(),
                       reference.at("rate").get<double>());
        const auto expected = c.at("output").get<std::vector<double>>();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_NEAR(buffer.getSample(ch, i), expected[static_cast<size_t>(ch * length + i)], 2.0e-6)
                    << "width " << c.at("width") << ", eq " << c.at("eq") << ", channel " << ch << ", sample "
                    << i;
    }
}
} // namespace
