#include "PluginEditor.h"

#include "PluginProcessor.h"

VelmoraAudioProcessorEditor::VelmoraAudioProcessorEditor(VelmoraAudioProcessor& processor,
                                                         juce::AudioProcessorValueTreeState& state)
    : juce::AudioProcessorEditor(processor), audioProcessor(processor), valueTreeState(state),
      genericControls(processor)
{
    addAndMakeVisible(genericControls);
    setSize(static_cast<int>(720 * scale), static_cast<int>(480 * scale));
    setResizable(false, false);
}

VelmoraAudioProcessorEditor::~VelmoraAudioProcessorEditor() = default;

void VelmoraAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xFFDEE4ED));
}

void VelmoraAudioProcessorEditor::resized()
{
    genericControls.setBounds(getLocalBounds().reduced(static_cast<int>(40 * scale)));
}
