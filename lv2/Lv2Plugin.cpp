// The LV2 plug-in (see Lv2Instance.h) and the bundle's entry point, lv2_descriptor.
#include "HostFeatures.h"
#include "Lv2Instance.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

namespace lv2layer
{
Instance::Instance(double rate, const LV2_Feature* const* features)
    : processor(
          []
          {
              juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
              auto* made = dynamic_cast<VelmoraAudioProcessor*>(createPluginFilter());
              juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
              return made;
          }()),
      parameterPorts(*processor)
{
    // A host need not give the URID map or the options (lv2apply gives no features at all): the
    // map of our own then, and the host's maximum block length from an integer option of any
    // size (Audacity's is 8 bytes), a default without one.
    const auto* hostMap = static_cast<const LV2_URID_Map*>(lv2host::findFeature(features, LV2_URID__map));
    const LV2_URID_Map& map =
        hostMap != nullptr && hostMap->map != nullptr ? *hostMap : lv2host::fallbackMap();
    const auto urid = [&](const char* uri) { return map.map(map.handle, uri); };
    sequenceType = urid(LV2_ATOM__Sequence);
    intType = urid(LV2_ATOM__Int);
    stringType = urid(LV2_ATOM__String);
    stateUrid = urid(stateKey);
    markUrid = urid(portsHoldParametersKey);
    programUrid = urid(programKey);
    const auto* options =
        static_cast<const LV2_Options_Option*>(lv2host::findFeature(features, LV2_OPTIONS__options));
    maxBlock =
        lv2host::preparedBlockLength(options, urid(LV2_BUF_SIZE__maxBlockLength),
                                     urid(LV2_BUF_SIZE__nominalBlockLength), intType, urid(LV2_ATOM__Long));

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::stereo());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    processor->setBusesLayout(layout);
    processor->setRateAndBufferSizeDetails(rate, maxBlock);
    processor->prepareToPlay(rate, maxBlock);
    scratch.setSize(numChannels, maxBlock);
    midi.ensureSize(16);

    const auto numPorts = parameterPorts.numPorts();
    controlPorts.assign(numPorts, nullptr);
    baselinePending.assign(numPorts, 0);
    takenValues = std::make_unique<std::atomic<float>[]>(numPorts);
    for (uint32_t port = 0; port < numPorts; ++port)
        takenValues[port].store(noValue);
    hostValues = std::make_unique<AudioThreadValues>(processor->getParameters());
    startTimerHz(30);
}

Instance::~Instance()
{
    stopTimer();
    processor->releaseResources();
    processor.reset();
}

void Instance::connect(uint32_t port, void* data) noexcept
{
    switch (port)
    {
    case audioIn1:
    case audioIn2:
        inputs[port - audioIn1] = static_cast<const float*>(data);
        return;
    case audioOut1:
    case audioOut2:
        outputs[port - audioOut1] = static_cast<float*>(data);
        return;
    case eventsIn:
        return; // nothing comes in that the plug-in uses
    case eventsOut:
        eventsOutPort = static_cast<LV2_Atom_Sequence*>(data);
        return;
    case latency:
        // Known from the preparation on: a host that reads it before the first run (to
        // compensate from the start) finds it there, not 0.
        latencyPort = static_cast<float*>(data);
        if (latencyPort != nullptr)
            *latencyPort = static_cast<float>(processor->getLatencySamples());
        return;
    case freeWheeling:
        freeWheelingPort = static_cast<const float*>(data);
        return;
    default:
        if (port < controlPorts.size())
            controlPorts[port] = static_cast<const float*>(data);
    }
}

void Instance::applyPort(uint32_t port, float value) noexcept
{
    auto* parameter = parameterPorts.parameterOf(port);
    const float normalised = parameterPorts.toNormalised(port, value);
    // Stored now, without a lock; the listeners hear of it on the message thread.
    if (parameter != nullptr && normalised != parameter->getValue())
        hostValues->set(*parameter, normalised);
}

void Instance::tellListeners()
{
    if (!hostValues->anyPending())
        return;
    // What the host wrote is not sent back to it by the UI.
    const std::lock_guard<std::mutex> lock(tellingLock);
    tellingThread.store(juce::Thread::getCurrentThreadId());
    hostValues->notifyListeners();
    tellingThread.store(nullptr);
}

void Instance::applyPorts() noexcept
{
    for (uint32_t port = enabled; port < controlPorts.size(); ++port)
    {
        const float* source = controlPorts[port];
        if (source == nullptr)
            continue;
        const float value = *source;
        if (!std::isfinite(value) || value == takenValues[port].load(std::memory_order_relaxed))
            continue;
        takenValues[port].store(value, std::memory_order_relaxed);
        if (baselinePending[port] != 0)
        {
            baselinePending[port] = 0;
            continue;
        }
        applyPort(port, value);
    }
}

void Instance::applyHostValue(uint32_t port, float told)
{
    if (port >= controlPorts.size())
        return;
    // What the port holds now (the host's message may be older than it), or, before the host has
    // connected it, what the host said; nothing once the plug-in has taken that value.
    const float* source = controlPorts[port];
    const float value = source != nullptr ? *source : told;
    auto* parameter = parameterPorts.parameterOf(port);
    if (parameter == nullptr || !std::isfinite(value) || value == takenValues[port].load())
        return;
    const float normalised = parameterPorts.toNormalised(port, value);
    if (normalised == parameter->getValue())
        return;
    uiWriter.store(juce::Thread::getCurrentThreadId());
    parameter->setValueNotifyingHost(normalised);
    uiWriter.store(nullptr);
}

void Instance::run(uint32_t frames) noexcept
{
    applyPorts();
    if (!hasRun)
    {
        // The first run starts from the values the ports gave it, as a preparation with them
        // would: nothing glides or fades in from the defaults the instance was created with.
        hasRun = true;
        processor->reset();
    }
    const bool freeWheelingNow = freeWheelingPort != nullptr && *freeWheelingPort > 0.5f;
    if (freeWheelingNow != nonRealtime)
    {
        nonRealtime = freeWheelingNow;
        processor->setNonRealtime(nonRealtime);
    }
    // A block longer than the one prepared for runs in pieces of the prepared length; the
    // processor gives the same samples for any block lengths.
    for (uint32_t done = 0; done < frames;)
    {
        const uint32_t length = std::min(frames - done, static_cast<uint32_t>(maxBlock));
        processPiece(done, length);
        done += length;
    }
    if (latencyPort != nullptr)
        *latencyPort = static_cast<float>(processor->getLatencySamples());
    // A connected event output gets an empty sequence, as the atom extension asks.
    if (eventsOutPort != nullptr && eventsOutPort->atom.size >= sizeof(LV2_Atom_Sequence_Body))
    {
        eventsOutPort->atom.type = sequenceType;
        eventsOutPort->atom.size = sizeof(LV2_Atom_Sequence_Body);
        eventsOutPort->body.unit = 0;
        eventsOutPort->body.pad = 0;
    }
}

void Instance::processPiece(uint32_t offset, uint32_t length) noexcept
{
    // Through the prepared buffer (the host's may be one and the same for input and output);
    // an audio port the host left unconnected reads as silence, and gets nothing written.
    const auto samples = static_cast<int>(length);
    for (int c = 0; c < numChannels; ++c)
    {
        if (const float* in = inputs[static_cast<size_t>(c)])
            scratch.copyFrom(c, 0, in + offset, samples);
        else
            scratch.clear(c, 0, samples);
    }
    juce::AudioBuffer<float> piece(scratch.getArrayOfWritePointers(), numChannels, samples);
    processor->processBlock(piece, midi);
    for (int c = 0; c < numChannels; ++c)
        if (float* out = outputs[static_cast<size_t>(c)])
            std::memcpy(out + offset, piece.getReadPointer(c), length * sizeof(float));
}

void Instance::takePortBaseline() noexcept
{
    for (uint32_t port = enabled; port < controlPorts.size(); ++port)
    {
        const float* source = controlPorts[port];
        baselinePending[port] = source == nullptr ? 1 : 0;
        takenValues[port].store(source != nullptr ? *source : noValue);
    }
}

void Instance::releasePortBaseline() noexcept
{
    for (uint32_t port = enabled; port < controlPorts.size(); ++port)
    {
        baselinePending[port] = 0;
        takenValues[port].store(noValue);
    }
}

LV2_State_Status Instance::save(LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (store == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    // What the host wrote to the ports since the last run is what it saves beside this state.
    applyPorts();
    tellListeners();
    juce::MemoryBlock block;
    processor->getStateInformation(block);
    const auto text = block.toBase64Encoding();
    const auto status = store(handle, stateUrid, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, stringType,
                              LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    if (status != LV2_STATE_SUCCESS)
        return status;
    const int32_t portsHoldParameters = 1;
    return store(handle, markUrid, &portsHoldParameters, sizeof portsHoldParameters, intType,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Instance::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (retrieve == nullptr)
        return LV2_STATE_ERR_UNKNOWN;
    size_t size = 0;
    uint32_t type = 0, flags = 0;
    // A state of the framework's program presets: an index into the processor's programs.
    if (const void* program = retrieve(handle, programUrid, &size, &type, &flags);
        program != nullptr && type == intType && size == sizeof(int32_t))
    {
        int32_t index = 0;
        std::memcpy(&index, program, sizeof index);
        processor->setCurrentProgram(index);
        takePortBaseline();
        return LV2_STATE_SUCCESS;
    }
    const auto* chars = static_cast<const char*>(retrieve(handle, stateUrid, &size, &type, &flags));
    if (chars == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != stringType)
        return LV2_STATE_ERR_BAD_TYPE;
    // The text is what the host kept; it need not end in a zero (the size says where it ends).
    const auto length = size > 0 && chars[size - 1] == 0 ? size - 1 : size;
    juce::MemoryBlock block;
    if (!block.fromBase64Encoding(
            juce::String(juce::CharPointer_UTF8(chars), juce::CharPointer_UTF8(chars + length))) ||
        block.isEmpty())
        return LV2_STATE_ERR_UNKNOWN;

    const void* mark = retrieve(handle, markUrid, &size, &type, &flags);
    int32_t markValue = 0;
    if (mark != nullptr && type == intType && size == sizeof markValue)
        std::memcpy(&markValue, mark, sizeof markValue);
    const bool portsHoldParameters = markValue != 0;

    // The values the host wrote before the restore are taken first, so that they do not count as
    // changes afterwards (for a state without the mark they are the baseline below).
    applyPorts();
    tellListeners();
    portStateRestorer.store(portsHoldParameters ? juce::Thread::getCurrentThreadId() : nullptr);
    processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    portStateRestorer.store(nullptr);
    // A state the processor refused (damaged, not ours) changed nothing, and the host is told.
    if (!processor->lastStateWasTaken())
        return LV2_STATE_ERR_UNKNOWN;
    if (portsHoldParameters)
        releasePortBaseline();
    else
        takePortBaseline();
    return LV2_STATE_SUCCESS;
}

namespace
{
Instance& self(LV2_Handle handle)
{
    return *static_cast<Instance*>(handle);
}

const LV2_State_Interface stateInterface = {
    [](LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
       const LV2_Feature* const*) { return self(h).save(store, handle); },
    [](LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
       const LV2_Feature* const*) { return self(h).restore(retrieve, handle); }};

const LV2_Descriptor descriptor = {
    pluginUri,
    [](const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) -> LV2_Handle
    {
        // Refused as the renderer refuses it: a rate the processor is not made for (a host at
        // 1 Hz would have it allocate gigabytes for its delay lines).
        if (!(rate >= minSampleRate && rate <= maxSampleRate))
            return nullptr;
        try
        {
            return new Instance(rate, features);
        }
        catch (...)
        {
            return nullptr;
        }
    },
    [](LV2_Handle h, uint32_t port, void* data) { self(h).connect(port, data); },
    [](LV2_Handle) {},
    [](LV2_Handle h, uint32_t frames) { self(h).run(frames); },
    [](LV2_Handle) {},
    [](LV2_Handle h) { delete &self(h); },
    [](const char* uri) -> const void*
    { return uri != nullptr && std::strcmp(uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr; }};
} // namespace
} // namespace lv2layer

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &lv2layer::descriptor : nullptr;
}
