#include "ConvInStage.h"

#include "ModelDocument.h"

#include <algorithm>

void ConvInStage::prepare(nlohmann::json& document, double modelRate, int maxBlockSize, int numChannels)
{
    load(readModelArray(document, "conv_in.weight", kernelTaps), modelRate, maxBlockSize, numChannels);
}

void ConvInStage::prepare(const ModelData& model, double modelRate, int maxBlockSize, int numChannels)
{
    load(model.inputKernel(), modelRate, maxBlockSize, numChannels);
}

void ConvInStage::load(const std::vector<float>& weights, double modelRate, int maxBlockSize, int numChannels)
{
    kernel.setSize(1, static_cast<int>(weights.size()));
    std::copy(weights.begin(), weights.end(), kernel.getWritePointer(0));
    kernel.reverse(0, kernel.getNumSamples());

    // A unit impulse at the response's first tap filters nothing: the stage then passes the
    // buffer through instead of running a 2048-tap convolution (a third of the processor's time).
    const float* response = kernel.getReadPointer(0);
    passThrough = response[0] == 1.0f && std::all_of(response + 1, response + kernel.getNumSamples(),
                                                     [](float v) { return v == 0.0f; });
    if (passThrough)
    {
        convolution.reset();
        prepared = true;
        return;
    }

    if (convolution == nullptr)
        convolution = std::make_unique<juce::dsp::Convolution>();
    convolution->reset();
    convolution->loadImpulseResponse(std::move(kernel), modelRate, juce::dsp::Convolution::Stereo::yes,
                                    juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

    // The convolution queues a new response for its loader thread. prepare() runs every queued
    // load on this thread and installs the resulting engine, fresh, before it returns.
    convolution->prepare(
        {modelRate, static_cast<juce::uint32>(maxBlockSize), static_cast<juce::uint32>(numChannels)});
    prepared = true;
}

void ConvInStage::process(juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (!prepared || passThrough)
        return;
    juce::dsp::AudioBlock<float> block(buffer);
    auto part = block.getSubBlock(0, static_cast<size_t>(numSamples));
    convolution->process(juce::dsp::ProcessContextReplacing<float>(part));
}

void ConvInStage::reset() noexcept
{
    if (prepared && !passThrough)
        convolution->reset();
}
