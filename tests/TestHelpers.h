// Small helpers shared by the processor tests: parameter access and block-wise processing.
#pragma once

#include "PluginProcessor.h"

#include <cmath>
#include <vector>

inline void setParam(VelmoraAudioProcessor& processor, const char* id, float value)
{
    setParameterValue(processor.valueTreeState, id, value);
}

inline float getParam(VelmoraAudioProcessor& processor, const char* id)
{
    return processor.valueTreeState.getRawParameterValue(id)->load();
}

// The framework's state header around any text, parsed or not.
inline juce::MemoryBlock rawBlobOf(const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(text.getNumBytesAsUTF8()) + 1);
    out << text;
    out.writeByte(0);
    return out.getMemoryBlock();
}

inline void useLayout(VelmoraAudioProcessor& processor, const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    processor.setBusesLayout(layout);
}

// channels x length samples of a sine, cycles per sample `frequency`.
inline juce::AudioBuffer<float> makeSine(int channels, int length, double frequency, float amplitude,
                                         double phase = 0.0)
{
    juce::AudioBuffer<float> buffer(channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample(
                c, i, amplitude * static_cast<float>(std::sin(6.283185307179586 * frequency * i + phase)));
    return buffer;
}

inline juce::AudioBuffer<float> makeNoise(int channels, int length, float amplitude, int seed)
{
    juce::Random random(seed);
    juce::AudioBuffer<float> buffer(channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample(c, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));
    return buffer;
}

// Processes `signal` in place, cut into consecutive blocks of the given lengths (the last length
// repeats until the signal ends). Allocates nothing itself.
inline void processInBlocks(VelmoraAudioProcessor& processor, juce::AudioBuffer<float>& signal,
                            const std::vector<int>& lengths)
{
    juce::MidiBuffer midi;
    int position = 0;
    size_t index = 0;
    while (position < signal.getNumSamples())
    {
        const int length =
            std::min(lengths[std::min(index, lengths.size() - 1)], signal.getNumSamples() - position);
        ++index;
        juce::AudioBuffer<float> block(signal.getArrayOfWritePointers(), signal.getNumChannels(), position,
                                       length);
        processor.processBlock(block, midi);
        position += length;
    }
}
