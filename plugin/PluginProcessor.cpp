#include "PluginProcessor.h"

#include "GainRamp.h"
#include "PluginEditor.h"
#include "StateBlob.h"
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
    // The parameters' own values, not the value tree's copies of them: a wrapper may set a value
    // on the audio thread without telling the listeners yet (AudioThreadValues), and the audio
    // that follows must have it.
    auto value = [this](const char* id)
    { return dynamic_cast<juce::AudioParameterFloat*>(valueTreeState.getParameter(id)); };
    inputGainValue = value(ParamIds::inputGain);
    outputGainValue = value(ParamIds::outputGain);
    widthValue = value(ParamIds::width);
    widthEqValue = value(ParamIds::widthEq);
    widthEqSwitchValue = value(ParamIds::widthEqSwitch);
    bypassValue = value(ParamIds::bypass);
    matchLoudnessValue = value(ParamIds::matchLoudness);

    outputGainMemory = decibelsToLinear(outputGainValue->get());
    inputGainMemory = decibelsToLinear(inputGainValue->get());
    lastControls = {inputGainValue->get(), outputGainValue->get(),    widthValue->get(),
                    widthEqValue->get(),   widthEqSwitchValue->get(), matchLoudnessValue->get()};
    wetAmount = bypassValue->get() >= switchThreshold ? 0.0f : 1.0f;

    widthEngine.initialiseControls(widthValue->get(), widthEqValue->get(), widthEqSwitchValue->get());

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
    // At a rate the chain is not made for (a host's error: its filters would span hours of samples
    // at 1 Hz, its tables gigabytes at 1e300 Hz) nothing is prepared: the input passes unchanged,
    // with no latency, until a preparation at a supported rate.
    preparedAtUnsupportedRate.store(!supportsSampleRate(sampleRate), std::memory_order_relaxed);
    if (!supportsSampleRate(sampleRate))
    {
        setLatencySamples(0);
        return;
    }
    const int blockSize = juce::jmax(1, maximumExpectedSamplesPerBlock);
    currentSampleRate = sampleRate;
    numInputChannels = getTotalNumInputChannels();
    numOutputChannels = getTotalNumOutputChannels();

    const auto controls = readControls();
    widthEngine.prepare(sampleRate, blockSize, numInputChannels, numOutputChannels, controls.width,
                        controls.widthEq, controls.widthEqSwitch);
    setLatencySamples(widthEngine.getLatencySamples());
    const int dryChannels = juce::jmax(numInputChannels, numOutputChannels);
    dryLine.prepare(dryChannels, widthEngine.getLatencySamples(), blockSize);
    dryScratch.setSize(dryChannels, blockSize, false, true, false);

    const int historyChannels = 2 * numOutputChannels;
    const int historySamples = blockSize + meterHistoryLength;
    if (meterHistory.getNumChannels() != historyChannels || meterHistory.getNumSamples() != historySamples)
        meterHistory.setSize(historyChannels, historySamples, false, true, false);

    const int levelCount = juce::jmin(historyChannels, MeterLevels::capacity);
    if (numMeterLevels.load() != levelCount)
    {
        for (int i = 0; i < MeterLevels::capacity; ++i)
            meterLevels[static_cast<size_t>(i)].store(0.0f);
        numMeterLevels.store(levelCount);
    }

    fadeStep = static_cast<float>(1.0 / juce::jmax(1.0, std::round(bypassFadeSeconds * sampleRate)));
    loudnessMatch.prepare(sampleRate);
    lastBlockSize = blockSize;
    reset();
    // The LV2 wrapper prepares once, right after instantiating, when it already listens.
    announceParametersToLv2Host();
}

void VelmoraAudioProcessor::announceParametersToLv2Host()
{
    // The LV2 host's control ports hold its own idea of each value; after a restore (or before
    // the first block) every value is announced as if it had just changed, so an open editor
    // window writes them all to the host's ports and its controls show the plug-in's values.
    if (wrapperType != wrapperType_LV2)
        return;
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners(parameter->getValue());
}

void VelmoraAudioProcessor::releaseResources() {}

void VelmoraAudioProcessor::reset()
{
    // Everything that remembers audio starts from silence, as in a fresh instance: hosts call
    // this (or prepareToPlay) when the transport stops or jumps. Allocates nothing.
    if (isPreparedAtUnsupportedRate())
        return;
    startEngineAfresh();
    loudnessMatch.restartFilters();
    dryLine.clear();
    dryScratch.clear();
    meterHistory.clear();
    meteredBlockLength = 0;
    wetAmount = bypassValue->get() >= switchThreshold ? 0.0f : 1.0f;
    processedSinceReset = false;
}

VelmoraAudioProcessor::Controls VelmoraAudioProcessor::readControls() noexcept
{
    auto finiteOr = [](float value, float& last) noexcept
    {
        if (std::isfinite(value))
            last = value;
        return last;
    };
    Controls c;
    c.inputGain = finiteOr(inputGainValue->get(), lastControls.inputGain);
    c.outputGain = finiteOr(outputGainValue->get(), lastControls.outputGain);
    c.width = finiteOr(widthValue->get(), lastControls.width);
    c.widthEq = finiteOr(widthEqValue->get(), lastControls.widthEq);
    c.widthEqSwitch = finiteOr(widthEqSwitchValue->get(), lastControls.widthEqSwitch);
    c.matchLoudness = finiteOr(matchLoudnessValue->get(), lastControls.matchLoudness);
    return c;
}

void VelmoraAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A bypass value that is not a number counts as off, as the switch threshold reads it.
    processInPieces(buffer, bypassValue->get() >= switchThreshold);
}

void VelmoraAudioProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The host's own bypass: the dry signal, in time, faded like the "Bypass" parameter.
    processInPieces(buffer, true);
}

void VelmoraAudioProcessor::processInPieces(juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    if (numSamples < 1 || isPreparedAtUnsupportedRate())
        return; // the input, in place, is the output
    // A host that never prepared: the one preparation that has to happen here.
    if (lastBlockSize == 0)
        prepareToPlay(currentSampleRate, numSamples);

    // Hosts may vary the block length from call to call, and some send more than they announced:
    // a longer block runs in pieces of the prepared size, with all state carried over.
    for (int position = 0; position < numSamples; position += lastBlockSize)
    {
        const int length = juce::jmin(lastBlockSize, numSamples - position);
        juce::AudioBuffer<float> piece(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), position,
                                       length);
        processPiece(piece, length, bypassed);
    }
    applyMonoCheck(buffer, numSamples);
    if (outputFeed.isReading() && buffer.getNumChannels() > 0)
        outputFeed.push(buffer.getReadPointer(0), buffer.getReadPointer(buffer.getNumChannels() > 1 ? 1 : 0),
                        numSamples);
}

void VelmoraAudioProcessor::applyMonoCheck(juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const float target = isMonoCheckOn() ? 1.0f : 0.0f;
    if (buffer.getNumChannels() < 2) // mono already
        monoAmount = target;
    if (buffer.getNumChannels() < 2 || (monoAmount == 0.0f && target == 0.0f))
        return;
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getWritePointer(1);
    float amount = monoAmount;
    const float step = target > amount ? fadeStep : -fadeStep;
    for (int i = 0; i < numSamples; ++i)
    {
        if (amount != target)
            amount = juce::jlimit(0.0f, 1.0f, amount + step);
        const float mono = 0.5f * (left[i] + right[i]);
        left[i] += amount * (mono - left[i]);
        right[i] += amount * (mono - right[i]);
    }
    monoAmount = amount;
}

void VelmoraAudioProcessor::processPiece(juce::AudioBuffer<float>& buffer, int numSamples,
                                         bool bypassed) noexcept
{
    const float wetTarget = bypassed ? 0.0f : 1.0f;
    // Before the first block after a preparation or reset there is no sound to fade from: a
    // bypass that arrives with it (a host restoring its settings) takes effect at once.
    if (!processedSinceReset)
    {
        wetAmount = wetTarget;
        processedSinceReset = true;
    }
    if (wetAmount == 0.0f && bypassed)
    {
        // Resting in bypass: the dry signal in time; meters, gains and engine stay as they are.
        delayDry(buffer, numSamples, buffer.getArrayOfWritePointers());
        return;
    }
    if (wetAmount == 0.0f)
        restartEngine();

    const bool fading = wetAmount != wetTarget;
    delayDry(buffer, numSamples, dryScratch.getArrayOfWritePointers());

    const auto controls = readControls();
    applyWidening(controls);

    applyGainWithRamp(buffer, numSamples, decibelsToLinear(controls.inputGain), inputGainMemory);
    feedLevels(0, buffer, numSamples);

    widthEngine.process(buffer, numSamples);
    // The dry block is the input in time with the engine's output, before the input gain.
    loudnessMatch.process(dryScratch.getArrayOfReadPointers(), juce::jmin(numInputChannels, buffer.getNumChannels()),
                          inputGainMemory, buffer.getArrayOfWritePointers(),
                          juce::jmin(numOutputChannels, buffer.getNumChannels()), numSamples,
                          controls.matchLoudness >= switchThreshold);

    applyGainWithRamp(buffer, numSamples, decibelsToLinear(controls.outputGain), outputGainMemory);
    feedLevels(1, buffer, numSamples);
    meteredBlockLength = numSamples;
    meterPublications.fetch_add(1, std::memory_order_relaxed);

    if (!fading)
        return;
    // out = dry + w (processed - dry), w stepping linearly toward the wanted end.
    const float step = bypassed ? -fadeStep : fadeStep;
    const int channels = juce::jmin(buffer.getNumChannels(), dryScratch.getNumChannels());
    float w = wetAmount;
    for (int c = 0; c < channels; ++c)
    {
        float* out = buffer.getWritePointer(c);
        const float* dry = dryScratch.getReadPointer(c);
        w = wetAmount;
        for (int i = 0; i < numSamples; ++i)
        {
            w = juce::jlimit(0.0f, 1.0f, w + step);
            out[i] = dry[i] + w * (out[i] - dry[i]);
        }
    }
    wetAmount = w;
}

void VelmoraAudioProcessor::applyWidening(const Controls& controls) noexcept
{
    // A change of the widening: what the loudness match learnt of the old one no longer holds.
    if (widthEngine.updateControls(controls.width, controls.widthEq, controls.widthEqSwitch))
        loudnessMatch.processingChanged();
}

void VelmoraAudioProcessor::startEngineAfresh() noexcept
{
    // The engine forgets its histories and ends any glide at the current controls, and the
    // gains start where they are: as a freshly prepared instance would.
    const auto controls = readControls();
    applyWidening(controls);
    widthEngine.reset();
    inputGainMemory = decibelsToLinear(controls.inputGain);
    outputGainMemory = decibelsToLinear(controls.outputGain);
}

void VelmoraAudioProcessor::restartEngine() noexcept
{
    startEngineAfresh();

    // The dry line holds the latest input, oldest first.
    const int channels = juce::jmin(dryLine.getNumChannels(), dryScratch.getNumChannels());
    for (int done = 0; done < dryLine.getDelay();)
    {
        const int length = juce::jmin(lastBlockSize, dryLine.getDelay() - done);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::multiply(dryScratch.getWritePointer(c), dryLine.latest(c) + done,
                                                  inputGainMemory, length);
        juce::AudioBuffer<float> part(dryScratch.getArrayOfWritePointers(), channels, length);
        widthEngine.process(part, length);
        done += length;
    }
}

void VelmoraAudioProcessor::delayDry(const juce::AudioBuffer<float>& buffer, int numSamples,
                                     float* const* out) noexcept
{
    // numSamples never exceeds the prepared block size: processBlock cuts longer blocks.
    const int channels = juce::jmin(buffer.getNumChannels(), dryLine.getNumChannels());
    for (int c = 0; c < channels; ++c)
        dryLine.process(c, buffer.getReadPointer(c), out[c], numSamples);
}

void VelmoraAudioProcessor::feedLevels(int stage, const juce::AudioBuffer<float>& buffer,
                                       int numSamples) noexcept
{
    const int count = numMeterLevels.load(std::memory_order_relaxed);
    const bool read = meterReaders.load(std::memory_order_relaxed) > 0;
    for (int channel = 0; channel < numOutputChannels; ++channel)
    {
        const int entry = channel + stage * numOutputChannels;
        float* history = meterHistory.getWritePointer(entry);

        // Keep the last 12 samples of the stream (the tail of the previous block, which may be
        // shorter than the prepared size), then append the new block behind them.
        std::copy(history + meteredBlockLength, history + meteredBlockLength + meterHistoryLength, history);
        float* fresh = history + meterHistoryLength;
        if (!read)
        {
            // Nobody looks: only the samples the next block's history needs.
            const int kept = juce::jmin(numSamples, meterHistoryLength);
            float* tail = fresh + numSamples - kept;
            if (buffer.hasBeenCleared() || channel >= buffer.getNumChannels())
                std::fill(tail, tail + kept, 0.0f);
            else
                std::copy(buffer.getReadPointer(channel) + numSamples - kept,
                          buffer.getReadPointer(channel) + numSamples, tail);
            for (int i = 0; i < kept; ++i)
                if (!std::isfinite(tail[i]))
                    tail[i] = 0.0f;
            continue;
        }
        // A host may hand over fewer channels than the layout has: the missing ones are silence.
        if (buffer.hasBeenCleared() || channel >= buffer.getNumChannels())
            std::fill(fresh, fresh + numSamples, 0.0f);
        else
            std::copy(buffer.getReadPointer(channel), buffer.getReadPointer(channel) + numSamples, fresh);

        // Every interpolated point of the new samples is computed once, with all 12 taps.
        float peak = truepeak::peakInOnePass(history, meterHistoryLength, numSamples, meterPeak);
        if (!std::isfinite(peak))
        {
            // Samples that are not numbers (or infinite) reach the engine as silence; the meter
            // reads them the same way, and they leave no trace in the history either.
            for (int i = 0; i < numSamples; ++i)
                if (!std::isfinite(fresh[i]))
                    fresh[i] = 0.0f;
            peak = truepeak::peakInOnePass(history, meterHistoryLength, numSamples, meterPeak);
        }
        if (entry < count)
            meterLevels[static_cast<size_t>(entry)].store(20.0f * std::log10(peak),
                                                          std::memory_order_relaxed);
    }
}

VelmoraAudioProcessor::MeterLevels VelmoraAudioProcessor::getMeterLevels() const noexcept
{
    MeterLevels copy;
    copy.publications = meterPublications.load(std::memory_order_relaxed);
    copy.count = juce::jlimit(0, MeterLevels::capacity, numMeterLevels.load(std::memory_order_relaxed));
    for (int i = 0; i < copy.count; ++i)
        copy.levels[static_cast<size_t>(i)] =
            meterLevels[static_cast<size_t>(i)].load(std::memory_order_relaxed);
    return copy;
}

double VelmoraAudioProcessor::getTailLengthSeconds() const
{
    // The chain's delay, then the network's and the filters' ring-out.
    return static_cast<double>(getLatencySamples()) / currentSampleRate + ringOutSeconds;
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
    // One program only: a VST3 wrapper with more would add a program-change parameter, one more
    // automatable parameter. The factory presets reach hosts as preset files instead (a VST3
    // preset per factory preset, LV2 presets in the bundle; see tools/presets).
    return 1;
}

int VelmoraAudioProcessor::getCurrentProgram()
{
    return 0;
}

void VelmoraAudioProcessor::setCurrentProgram(int) {}

const juce::String VelmoraAudioProcessor::getProgramName(int)
{
    return "Brevane";
}

void VelmoraAudioProcessor::changeProgramName(int, const juce::String&) {}

void VelmoraAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // copyState flushes the live values into the tree and copies it under the tree's own lock.
    const std::lock_guard<std::mutex> lock(stateLock);
    const auto state = valueTreeState.copyState();
    if (const auto xml = state.createXml())
    {
        compareSlots.writeInto(*xml);
        copyXmlToBinary(*xml, destData);
    }
}

void VelmoraAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Data that is too short, carries the wrong header, is nested deeper than a state can be,
    // does not parse or has another root is ignored: the current parameters stay.
    // Hosts should not, but two threads may load (or save) at once: one at a time, so each
    // replaces the whole tree and the report is that of the last load.
    const std::lock_guard<std::mutex> lock(stateLock);
    const auto xml = stateblob::parse(data, sizeInBytes);
    const bool taken = xml != nullptr && xml->hasTagName(valueTreeState.state.getType());
    stateTaken.store(taken);
    if (!taken)
        return;
    compareSlots.takeFrom(*xml);

    // A parameter the saved tree does not name keeps its current value (the framework would
    // reset it to its default). A saved value that is not a finite number ("nan", "inf": the
    // framework would pass it on as it is) is dropped, and so is every element of a parameter
    // but its last finite one: the framework applies them all in turn, so duplicates would set
    // the parameter more than once and the last one, whatever it holds, would win.
    auto restored = juce::ValueTree::fromXml(*xml);
    for (auto* parameter : getParameters())
    {
        const auto id = static_cast<juce::RangedAudioParameter*>(parameter)->getParameterID();
        juce::ValueTree kept;
        for (int i = restored.getNumChildren(); --i >= 0;)
        {
            auto child = restored.getChild(i);
            if (child.getProperty("id").toString() != id)
                continue;
            const bool usable = child.hasProperty("value") &&
                                std::isfinite(static_cast<double>(child.getProperty("value")));
            if (usable && !kept.isValid())
                kept = child;
            else
                restored.removeChild(i, nullptr);
        }
        if (!kept.isValid())
        {
            const auto value = static_cast<juce::RangedAudioParameter*>(parameter)->convertFrom0to1(parameter->getValue());
            restored.appendChild(juce::ValueTree("PARAM", {{"id", id}, {"value", value}}), nullptr);
        }
    }
    valueTreeState.replaceState(restored);
    announceParametersToLv2Host();
}

juce::AudioProcessorParameter* VelmoraAudioProcessor::getBypassParameter() const
{
    // Hosts map their own bypass onto this one, so there is one bypass, not two, and the
    // wrappers keep no private bypass state of their own in the saved project (in LV2 it is the
    // "enabled" port, applied when the host changes it).
    return valueTreeState.getParameter(ParamIds::bypass);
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
