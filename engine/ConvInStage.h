// The input filter: every model-rate channel is filtered by the active model's 2048-tap
// kernel before the recurrent cell sees it. prepare allocates and loads the kernel; process runs
// in place, without allocating.
#pragma once

#include "ModelData.h"

#include <juce_dsp/juce_dsp.h>
#include <nlohmann/json.hpp>

class ConvInStage
{
public:
    static constexpr int kernelTaps = 2048;

    // Loads "conv_in.weight" of the document, reversed into an impulse response
    // (h[j] = w[2047 - j]) at its stored scale, and prepares the convolution for blocks of up to
    // maxBlockSize samples. When this returns the new response is the one in use and the
    // filter's history is clear, so the same input always gives the same output, rendered in
    // real time or faster. A kernel that is the identity (a unit impulse at the response's first
    // tap) is not convolved at all, and then no convolution (nor its thread) exists.
    void prepare(nlohmann::json& document, double modelRate, int maxBlockSize, int numChannels);
    // The same with a model's kernel (throwing the error its document gave for it, if any).
    void prepare(const ModelData& model, double modelRate, int maxBlockSize, int numChannels);

    // Filters samples 0 .. numSamples - 1 of every channel in place. Before the first prepare the
    // buffer is left untouched.
    void process(juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // Clears the filter's history (no allocation; the response stays loaded).
    void reset() noexcept;

private:
    void load(const std::vector<float>& weights, double modelRate, int maxBlockSize, int numChannels);
    // Made only for a kernel that is not the identity: the framework's convolution starts a
    // loader thread of its own, which nothing needs while the stage passes audio through.
    std::unique_ptr<juce::dsp::Convolution> convolution;
    juce::AudioBuffer<float> kernel;
    bool prepared = false;
    bool passThrough = false; // the kernel is the identity
};
