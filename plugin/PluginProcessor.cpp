#include "PluginProcessor.h"

#include "GainRamp.h"
#include "PluginEditor.h"
#include "TruePeak.h"

#include <cmath>

namespace
{
float decibelsToLinear(float decibels) noexcept
{
    return std::pow(10.0f, decibels / 20.0f);
}

constexpr float switchThreshold = 1.0e-5f;
} // namespace

VelmoraAudioProcessor::VelmoraAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState(*this, nullptr, parameterTreeType, createParameterLayout())
{
    inputGainValue = valueTreeState.getRawParameterValue(ParamIds::inputGain);
    outputGainValue = valueTreeState.getRawParameterValue(ParamIds::outputGain);
    widthValue = valueTreeState.getRawParameterValue(ParamIds::width);
    widthEqValue = valueTreeState.getRawParameterValue(ParamIds::widthEq);
    widthEqSwitchValue = valueTreeState.getRawParameterValue(ParamIds::widthEqSwitch);
    bypassValue = valueTreeState.getRawParameterValue(ParamIds::bypass);

    outputGainMemory = decibelsToLinear(outputGainValue->load());
    inputGainMemory = decibelsToLinear(inputGainValue->load());

    widthEngine.initialiseControls(widthValue->load(), widthEqValue->load(), widthEqSwitchValue->load());

    // Hosts may ask for the latency before they prepare: answer for the usual rate until then.
    setLatencySamples(WidthEngine::latencyFor(currentSampleRate));
}

VelmoraAudioProcessor::~VelmoraAudioProcessor() = default;

const juce::String VelmoraAudioProcessor::getName() const
{
    return "Brevane";
}

void VelmoraAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int blockSize = juce::jmax(1, maximumExpectedSamplesPerBlock);
    currentSampleRate = sampleRate;
    numInputChannels = getTotalNumInputChannels();
    numOutputChannels = getTotalNumOutputChannels();

    widthEngine.prepare(sampleRate, blockSize, numInputChannels, numOutputChannels, widthValue->load(),
                        widthEqValue->load(), widthEqSwitchValue->load());
    setLatencySamples(widthEngine.getLatencySamples());
    dryDelay = widthEngine.getLatencySamples();
    dryLine.setSize(juce::jmax(numInputChannels, numOutputChannels), dryDelay + blockSize, false, true,
                    false);
    dryLine.clear();

    outputGainMemory = decibelsToLinear(outputGainValue->load());
    inputGainMemory = decibelsToLinear(inputGainValue->load());

    const int historyChannels = 2 * numOutputChannels;
    const int historySamples = blockSize + meterHistoryLength;
    if (meterHistory.getNumChannels() != historyChannels || meterHistory.getNumSamples() != historySamples)
        meterHistory.setSize(historyChannels, historySamples, false, true, false);
    meterHistory.clear();
    meteredBlockLength = 0;
    meterScratch.resize(static_cast<size_t>(blockSize));

    const int levelCount = juce::jmin(historyChannels, MeterLevels::capacity);
    if (numMeterLevels.load() != levelCount)
    {
        for (int i = 0; i < MeterLevels::capacity; ++i)
            meterLevels[static_cast<size_t>(i)].store(0.0f);
        numMeterLevels.store(levelCount);
    }

    // Blocks up to this length now run without another preparation.
    lastBlockSize = blockSize;
}

void VelmoraAudioProcessor::releaseResources() {}

void VelmoraAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    if (numSamples < 1)
        return;
    if (bypassValue->load() >= switchThreshold)
    {
        delayDry(buffer, numSamples, true);
        return;
    }

    // Hosts may vary the block length from call to call. Any block up to the prepared size runs
    // on the prepared buffers with all state carried over; only a longer block prepares again.
    if (numSamples > lastBlockSize)
        prepareToPlay(currentSampleRate, numSamples);

    delayDry(buffer, numSamples, false);
    widthEngine.updateControls(widthValue->load(), widthEqValue->load(), widthEqSwitchValue->load());

    applyGainWithRamp(buffer, numSamples, decibelsToLinear(inputGainValue->load()), inputGainMemory);
    feedLevels(0, buffer, numSamples);

    widthEngine.process(buffer, numSamples);

    applyGainWithRamp(buffer, numSamples, decibelsToLinear(outputGainValue->load()), outputGainMemory);
    feedLevels(1, buffer, numSamples);
    meteredBlockLength = numSamples;
}

void VelmoraAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The host's own bypass: the dry signal, in time, with meters, gains and engine left alone.
    juce::ScopedNoDenormals noDenormals;
    delayDry(buffer, buffer.getNumSamples(), true);
}

void VelmoraAudioProcessor::delayDry(juce::AudioBuffer<float>& buffer, int numSamples, bool replace) noexcept
{
    // A host that sends a longer block than it announced, while bypassed, gets a longer line
    // (the one allocation here; the history is kept).
    if (numSamples > dryLine.getNumSamples() - dryDelay)
        dryLine.setSize(juce::jmax(dryLine.getNumChannels(), buffer.getNumChannels()), dryDelay + numSamples,
                        true, true, false);
    const int channels = juce::jmin(buffer.getNumChannels(), dryLine.getNumChannels());
    for (int c = 0; c < channels; ++c)
    {
        float* line = dryLine.getWritePointer(c);
        float* samples = buffer.getWritePointer(c);
        std::copy(samples, samples + numSamples, line + dryDelay);
        if (replace)
            std::copy(line, line + numSamples, samples);
        std::copy(line + numSamples, line + numSamples + dryDelay, line);
    }
}

void VelmoraAudioProcessor::feedLevels(int stage, const juce::AudioBuffer<float>& buffer,
                                       int numSamples) noexcept
{
    const int count = numMeterLevels.load(std::memory_order_relaxed);
    for (int channel = 0; channel < numOutputChannels; ++channel)
    {
        const int entry = channel + stage * numOutputChannels;
        float* history = meterHistory.getWritePointer(entry);

        // Keep the last 12 samples of the stream (the tail of the previous block, which may be
        // shorter than the prepared size), then append the new block behind them.
        std::copy(history + meteredBlockLength, history + meteredBlockLength + meterHistoryLength, history);
        if (buffer.hasBeenCleared())
            std::fill(history + meterHistoryLength, history + meterHistoryLength + numSamples, 0.0f);
        else
            std::copy(buffer.getReadPointer(channel), buffer.getReadPointer(channel) + numSamples,
                      history + meterHistoryLength);

        // Every interpolated point of the new samples is computed once, with all 12 taps.
        const float peak =
            truepeak::peakOf(history, meterHistoryLength, numSamples, meterScratch.data(), meterFilter);
        if (entry < count)
            meterLevels[static_cast<size_t>(entry)].store(20.0f * std::log10(peak),
                                                          std::memory_order_relaxed);
    }
}

VelmoraAudioProcessor::MeterLevels VelmoraAudioProcessor::getMeterLevels() const noexcept
{
    MeterLevels copy;
    copy.count = juce::jlimit(0, MeterLevels::capacity, numMeterLevels.load(std::memory_order_relaxed));
    for (int i = 0; i < copy.count; ++i)
        copy.levels[static_cast<size_t>(i)] =
            meterLevels[static_cast<size_t>(i)].load(std::memory_order_relaxed);
    return copy;
}

double VelmoraAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool VelmoraAudioProcessor::acceptsMidi() const
{
    return false;
}

bool VelmoraAudioProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* VelmoraAudioProcessor::createEditor()
{
    return new VelmoraAudioProcessorEditor(*this, valueTreeState);
}

bool VelmoraAudioProcessor::hasEditor() const
{
    return true;
}

int VelmoraAudioProcessor::getNumPrograms()
{
    return 1;
}

int VelmoraAudioProcessor::getCurrentProgram()
{
    return 0;
}

void VelmoraAudioProcessor::setCurrentProgram(int) {}

const juce::String VelmoraAudioProcessor::getProgramName(int)
{
    return {};
}

void VelmoraAudioProcessor::changeProgramName(int, const juce::String&) {}

void VelmoraAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // copyState flushes the live values into the tree and copies it under the tree's own lock.
    const auto state = valueTreeState.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void VelmoraAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Data that is too short, carries the wrong header, does not parse or has another root is
    // ignored: the current parameters stay.
    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName(valueTreeState.state.getType()))
        return;

    // A parameter the saved tree does not name keeps its current value. The framework would
    // reset it to its default, so the tree is completed with the current values first.
    auto restored = juce::ValueTree::fromXml(*xml);
    for (auto* parameter : getParameters())
    {
        const auto id = static_cast<juce::RangedAudioParameter*>(parameter)->getParameterID();
        if (!restored.getChildWithProperty("id", id).isValid())
            restored.appendChild(
                juce::ValueTree("PARAM",
                                {{"id", id}, {"value", valueTreeState.getRawParameterValue(id)->load()}}),
                nullptr);
    }
    valueTreeState.replaceState(restored);
}

bool VelmoraAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VelmoraAudioProcessor();
}
