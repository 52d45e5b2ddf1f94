// The width engine as the processor sees it: one object that owns both models and the
// conversion to the network's rate and back. The processor calls initialiseControls once after
// construction, prepare from every prepareToPlay, then updateControls and process once per
// processed block, all from one thread at a time (the audio thread, or whichever thread
// prepares). process and updateControls never allocate and take no lock.
//
// One block of n host samples brings the model-rate samples that fall within it, N = n * model
// rate / host rate rounded up or down by the stream's position (which carries across blocks, so
// the network sees the same stream whatever the host's block lengths):
//   upsample (n -> N) -> input convolution -> recurrent cell (fixed or gliding weights)
//   -> decimating low-pass and downsample (N -> n), in place in the host buffer.
// The low-pass is the downsampler's own kernel, computed only at the kept outputs, except at 2:1
// (44.1, 48 and 96 kHz hosts), where a half-band filter computes the kept samples and the
// downsampler copies them. At the model rate itself nothing is converted. Host rates of the
// 44.1 kHz family (44.1, 22.05 kHz) run the 88.2 kHz model when it is loaded (the plug-in's
// own documents), so they convert by whole ratios as 48 kHz does.
#pragma once

#include "AntiAliasFilter.h"
#include "ConvInStage.h"
#include "DelayLine.h"
#include "SincResampler.h"
#include "WidthModel.h"

#include <cstdint>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

class WidthEngine
{
public:
    // Loads the model documents compiled into the plug-in (96, 192 and 88.2 kHz).
    WidthEngine();

    // Loads the given documents instead (tools and tests). Throws the JSON library's exceptions
    // for an unusable document.
    WidthEngine(const std::string& lowRateDocument, const std::string& highRateDocument);

    // Replaces the models by the given documents (tools that evaluate other models); without an
    // 88.2 kHz document, 44.1 kHz hosts use the low-rate model. Prepare again before processing.
    // Throws like the constructor, leaving the engine unusable.
    void loadModels(const std::string& lowRateDocument, const std::string& highRateDocument,
                    const std::string& rate44Document = {});

    // The network's rate for a host rate: 88.2 kHz for the 44.1 kHz family where that model is
    // loaded, else 96 kHz up to 48 kHz, 192 kHz above.
    static double modelRateFor(double hostRate, bool withRate44Model) noexcept;

    // Stores the control inputs derived from the raw parameter values as the last inputs,
    // without running the weight generator.
    void initialiseControls(float width, float widthEq, float widthEqSwitch) noexcept;

    // Chooses the model for the host rate, sizes every buffer for blocks of up to
    // maxHostBlockSize samples, loads the input kernel, zeroes the recurrent state, generates the
    // weights and designs the anti-alias filter. Allocates.
    void prepare(double hostRate, int maxHostBlockSize, int numInputChannels, int numOutputChannels,
                 float width, float widthEq, float widthEqSwitch);

    // Reads the raw parameter values once per block; true when the control inputs changed, in
    // which case the recurrent weights glide from where they are to the new ones, starting with
    // the next process call. A glide lasts one block, or minGlideSeconds where blocks are
    // shorter than that (it then spans several blocks). A change during a glide is held until
    // the glide has reached its target, and then glides from there to the latest controls: the
    // generator runs at most once per glide, however short the blocks. (Before a glide has run
    // a sample, a change aims it anew from where it starts.)
    bool updateControls(float width, float widthEq, float widthEqSwitch) noexcept;

    // Forgets every history (resamplers, input convolution, recurrent state, anti-alias filter)
    // and ends any glide at its target, so the next block sounds like a freshly prepared
    // engine's. Does not allocate.
    void reset() noexcept;

    // Widens samples 0 .. numSamples - 1 of the buffer in place. numSamples may be anything from
    // 1 to the block size given to the last prepare. Non-finite input samples count as 0.
    void process(juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // Delay of the whole chain in host samples (resamplers and anti-alias filter), valid after
    // prepare: a whole number (the downsampler adds the fraction that makes it one). The network
    // itself adds none. None at all where the host runs at the model rate.
    int getLatencySamples() const noexcept { return latencySamples; }

    // The delay prepare will report for a host rate, for answering hosts that ask before
    // preparing (with the plug-in's own documents).
    static int latencyFor(double hostRate) noexcept;

    // Control inputs of the generator, derived from the raw parameter values.
    struct ControlInputs
    {
        float eqInput = 0.0f;
        float widthInput = 0.0f;
    };
    static ControlInputs controlInputsFor(float width, float widthEq, float widthEqSwitch) noexcept;

    // Model-rate samples for a host block of numSamples at the prepared rates.
    int modelBlockSizeFor(int numSamples) const noexcept;

    // Replaces the input convolution and the recurrent cell by pass-throughs, leaving only the
    // rate conversion: for measuring the chain's delay. Takes effect immediately.
    void setIdentityNetwork(bool identity) noexcept { identityNetwork = identity; }

    // Read access for tests and tools.
    bool usesHighRateModel() const noexcept { return highRate; }
    bool usesRate44Model() const noexcept { return rate44; }
    double getModelRate() const noexcept { return modelRate; }
    int getPreparedModelBlockSize() const noexcept { return modelBlockSize; }
    const WidthModel& activeModel() const noexcept
    {
        return rate44 ? rate44Model : (highRate ? highRateModel : lowRateModel);
    }
    const cellkernel::PackedWeights& currentWeights() const noexcept { return weights; }
    // The current glide: from the weights it started at to its target (its length is set when
    // the first block of the glide runs).
    const WeightRamp& currentRamp() const noexcept { return ramp; }
    bool isGliding() const noexcept { return gliding; }
    bool isChangeHeld() const noexcept { return changeHeld; }
    int glideLengthFor(int modelSamples) const noexcept;
    static constexpr double minGlideSeconds = 0.005;
    ControlInputs lastControlInputs() const noexcept { return lastInputs; }
    int antiAliasTaps() const noexcept { return antiAliasActive ? antiAlias.numTaps() : 0; }
    // The gain from the model rate to the host rate at a model-rate frequency (Hz): the
    // decimating low-pass (the 2:1 half-band filter and the downsampler's kernel) as designed, 1
    // at 0 Hz. Above the host rate - 20 kHz it is what folds into the band.
    double foldingGainAt(double frequency) const;
    // The conversion's filters for a host rate (reduced steps as prepare computes them).
    struct ConversionPlan
    {
        bool sameRate = true;
        ResamplerDesign up, down;
        int antiAliasTaps = 0;      // the 2:1 half-band filter, or 0
        double antiAliasBeta = 0.0; // its Kaiser window's beta
        int latency = 0;            // host samples
        double downExtra = 0.0;     // model samples the downsampler adds to make the delay whole
    };
    static ConversionPlan planFor(double hostRate, double modelRate, std::int64_t hostStep,
                                  std::int64_t modelStep) noexcept;
    const ConversionPlan& conversionPlan() const noexcept { return plan; }
    // The 2:1 half-band filter of the given (odd) length, as prepare designs it (beta 0: the
    // window for 100 dB). Allocates.
    static std::vector<float> halfBandFilter(int taps, double beta = 0.0);

private:
    // Runs the recurrent cell over the work buffer: the next part of the glide, if any, with
    // ramped weights, the rest with the settled weights.
    void runCell(int modelSamples) noexcept;
    // Loads the generators and output layers of the given models (no 88.2 kHz model: nullptr).
    void useModels(std::shared_ptr<const ModelData> low, std::shared_ptr<const ModelData> high,
                   std::shared_ptr<const ModelData> rate44);
    // Runs the generator for the last inputs and glides from the weights now reached to its
    // output.
    void startGlide() noexcept;
    WidthModel& active() noexcept { return rate44 ? rate44Model : (highRate ? highRateModel : lowRateModel); }
    double hostRate = 48000.0;
    double modelRate = 96000.0;
    std::int64_t hostStep = 1, modelStep = 2; // the rates' exact ratio, reduced
    bool highRate = false;
    bool rate44 = false;         // the 88.2 kHz model is the active one
    bool hasRate44Model = false; // it is loaded
    int modelBlockSize = 0;
    int numChannels = 2;
    WidthModel lowRateModel, highRateModel, rate44Model;
    juce::AudioBuffer<float> workBuffer;
    // The network's input at the model rate (what it changes is what is converted back), and the
    // dry signal at the host rate held back by the chain's delay (dryOut: a block of it), which
    // the converted change is added to.
    juce::AudioBuffer<float> networkInput, dryOut;
    DelayLine dryLine;
    ConversionPlan plan;
    PolyphaseTable upTable, downTable;
    SincResampler upsamplers[2], downsamplers[2];
    AntiAliasFilter antiAlias;
    bool antiAliasActive = false;
    int keptParity = -1; // the parity of the model samples the downsampler keeps, or -1: all
    ConvInStage convInStage;

    ControlInputs lastInputs;
    ControlInputs glideTarget;           // the inputs the current (or last) glide goes to
    cellkernel::PackedWeights weights{}; // the active generator's current output, packed
    WeightRamp ramp;                     // the whole glide, A (where it started) to B (== weights)
    WeightRamp segment;                  // the part of the glide that one block runs
    bool gliding = false;
    bool changeHeld = false; // lastInputs changed during the glide: the next glide goes there
    int glidePosition = 0;   // samples of the glide already run; its length is fixed at position 0
    bool identityNetwork = false;
    int latencySamples = 0;
};
