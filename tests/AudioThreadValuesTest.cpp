// Values a wrapper sets on the audio thread without telling the listeners (AudioThreadValues):
// the audio has them at once, the listeners and the value tree (so a saved state) once told.
#include "AudioThreadValues.h"
#include "AllocationCounter.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
struct CountingListener final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override { ++changes; }
    void parameterGestureChanged(int, bool) override {}
    int changes = 0;
};

float sideEnergy(const juce::AudioBuffer<float>& b)
{
    double energy = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
        energy += std::pow(b.getSample(0, i) - b.getSample(1, i), 2.0);
    return static_cast<float>(energy);
}
} // namespace

TEST(AudioThreadValues, TheAudioHasTheValueAtOnceTheListenersWhenTold)
{
    VelmoraAudioProcessor processor;
    processor.prepareToPlay(48000.0, 256);
    AudioThreadValues values(processor.getParameters());
    auto& width = *processor.valueTreeState.getParameter(ParamIds::width);
    CountingListener listener;
    width.addListener(&listener);

    // Width 0 leaves a mono input mono; Width 15 set the quiet way must widen it at once.
    const auto mono = []
    {
        auto b = makeNoise(1, 4096, 0.5f, 9);
        juce::AudioBuffer<float> s(2, 4096);
        s.copyFrom(0, 0, b, 0, 0, 4096);
        s.copyFrom(1, 0, b, 0, 0, 4096);
        s.applyGain(1, 0, 4096, 0.3f);
        return s;
    }();
    auto before = mono;
    processInBlocks(processor, before, {256});
    {
        const ScopedAllocationCounter allocations;
        values.set(width, width.convertTo0to1(15.0f));
        EXPECT_EQ(allocations.count(), 0);
    }
    EXPECT_EQ(listener.changes, 0);
    EXPECT_TRUE(values.anyPending());
    EXPECT_EQ(getParam(processor, ParamIds::width), 0.0f); // the tree's copy: not yet
    auto after = mono;
    processInBlocks(processor, after, {256});
    EXPECT_GT(sideEnergy(after), 2.0f * sideEnergy(before));

    values.notifyListeners();
    EXPECT_EQ(listener.changes, 1);
    EXPECT_FALSE(values.anyPending());
    EXPECT_EQ(getParam(processor, ParamIds::width), 15.0f);
    values.notifyListeners(); // nothing new: nobody told twice
    EXPECT_EQ(listener.changes, 1);

    juce::MemoryBlock state;
    processor.getStateInformation(state);
    VelmoraAudioProcessor restored;
    restored.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(getParam(restored, ParamIds::width), 15.0f);
    width.removeListener(&listener);
}
