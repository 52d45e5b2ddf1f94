// The width engine as the processor sees it: one object that owns the network and its rate
// conversion. The processor calls initialiseControls once after construction, prepare from every
// prepareToPlay, then updateControls and process once per processed block, all from one thread at
// a time (the audio thread, or whichever thread prepares). process and updateControls never
// allocate and take no lock.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class WidthEngine
{
public:
    WidthEngine();

    // Stores the control inputs derived from the raw parameter values as the last inputs,
    // without running the weight generator.
    void initialiseControls(float width, float widthEq, float widthEqSwitch) noexcept;

    // Chooses the model for the host rate, sizes every buffer for blocks of up to
    // maxHostBlockSize samples, zeroes the recurrent state and generates the weights.
    void prepare(double hostRate, int maxHostBlockSize, int numInputChannels, int numOutputChannels,
                 float width, float widthEq, float widthEqSwitch);

    // Reads the raw parameter values once per block; true when the control inputs changed, in
    // which case the next process call ramps the recurrent weights across its block.
    bool updateControls(float width, float widthEq, float widthEqSwitch) noexcept;

    // Widens samples 0 .. numSamples - 1 of the buffer in place. numSamples may be anything from
    // 1 to the block size given to the last prepare.
    void process(juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // Delay of the whole chain in host samples, valid after prepare.
    int getLatencySamples() const noexcept { return latencySamples; }

    // Control inputs of the generator, derived from the raw parameter values.
    struct ControlInputs
    {
        float eqInput = 0.0f;
        float widthInput = 0.0f;
    };
    static ControlInputs controlInputsFor(float width, float widthEq, float widthEqSwitch) noexcept;

private:
    ControlInputs lastInputs;
    bool changed = false;
    int latencySamples = 0;
};
