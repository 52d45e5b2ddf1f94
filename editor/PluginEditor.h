// The plug-in's editor window, fixed at 720 x 480. Until the bitmap segments are in place it
// shows the framework's generic controls for the seven parameters.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VelmoraAudioProcessor;

class VelmoraAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    VelmoraAudioProcessorEditor(VelmoraAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~VelmoraAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    VelmoraAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::GenericAudioProcessorEditor genericControls;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VelmoraAudioProcessorEditor)
};
