// The plug-in's audio processor: owns the parameters and the width engine, and runs the block
// frame around the engine (bypass, input and output gain with ramps, true-peak level feed for the
// meters). Created by the host wrapper through createPluginFilter; the editor and the command-line
// tools talk to it through the ordinary juce::AudioProcessor interface.
#pragma once

#include "CompareSlots.h"
#include "DelayLine.h"
#include "FirKernel.h"
#include "LoudnessMatch.h"
#include "Parameters.h"
#include "StateReport.h"
#include "StereoFeed.h"
#include "WidthEngine.h"

#include <array>
#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include <mutex>
#include <vector>

class VelmoraAudioProcessor : public juce::AudioProcessor, public StateReport
{
public:
    VelmoraAudioProcessor();
    ~VelmoraAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void reset() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool lastStateWasTaken() const noexcept override { return stateTaken.load(); }
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    // The sample rates the plug-in works at: those it is made and checked for. Wrappers that can
    // refuse a rate (CLAP's activate, LV2's instantiate) refuse the others; prepared at one
    // anyway (a VST3 host's setupProcessing), the processor passes its input through unchanged
    // with no latency and allocates nothing for it.
    static constexpr double minSampleRate = 8000.0, maxSampleRate = 384000.0;
    static bool supportsSampleRate(double rate) noexcept
    {
        return rate >= minSampleRate && rate <= maxSampleRate;
    }
    // Whether the last preparation was at a rate outside them. Any thread.
    bool isPreparedAtUnsupportedRate() const noexcept
    {
        return preparedAtUnsupportedRate.load(std::memory_order_relaxed);
    }

    // Length of the crossfade between the processed and the dry signal when the bypass changes.
    static constexpr double bypassFadeSeconds = 0.005;
    // How long the output goes on after the input stops, beyond the latency: the recurrent
    // cell's and the filters' ring-out (measured: under -100 dBFS after at most 19 ms, the
    // narrow low band at 48 kHz).
    static constexpr double ringOutSeconds = 0.025;

    // Published true-peak levels in dB: stage 0 (after the input gain) then stage 1 (after the
    // output gain), one entry per output channel. Safe to call from any thread while the audio
    // thread runs or re-prepares: entries are atomic and the count never exceeds the capacity.
    struct MeterLevels
    {
        static constexpr int capacity = 4;
        std::array<float, capacity> levels{};
        int count = 0;
        // Counts the blocks whose levels were published; it stands still while nothing is
        // processed (bypassed, stopped), which tells a reader the levels are stale.
        juce::uint32 publications = 0;
    };
    MeterLevels getMeterLevels() const noexcept;

    // Whether anything shows the meters. While nothing does, the true peak is not computed: the
    // levels stand where they were and the publications still count, and the history keeps the
    // stream's last samples, so the first block after a display opens reads exactly. Each display
    // says once that it reads and once that it stopped; any thread.
    void addMeterReader() noexcept { meterReaders.fetch_add(1, std::memory_order_relaxed); }
    void removeMeterReader() noexcept { meterReaders.fetch_sub(1, std::memory_order_relaxed); }

    // The mono check, a listening aid: the output summed to mono, (L + R) / 2 on both channels,
    // faded in and out over bypassFadeSeconds. Not a parameter: not saved, not automatable; the
    // editor turns it off when it closes. Any thread.
    void setMonoCheck(bool on) noexcept { monoCheckWanted.store(on, std::memory_order_relaxed); }
    bool isMonoCheckOn() const noexcept { return monoCheckWanted.load(std::memory_order_relaxed); }

    // The output as heard (after the mono check), pair by pair, for the editor's correlation
    // meter and goniometer; fed only while a reader has said it reads.
    analysis::StereoFeed& getOutputFeed() noexcept { return outputFeed; }

    // The width engine, for tools and tests (measurement, inspection); not for use while the
    // audio thread is processing.
    WidthEngine& getWidthEngine() noexcept { return widthEngine; }

    juce::AudioProcessorValueTreeState valueTreeState;
    // The window's A/B compare, kept with the project (CompareSlots.h).
    CompareSlots compareSlots{valueTreeState};

private:
    // Cuts the block into pieces of at most the prepared size (preparing first if no host did).
    void processInPieces(juce::AudioBuffer<float>& buffer, bool bypassed);

    // One piece of a block, no longer than the prepared block size. `bypassed` is the bypass
    // wanted for this piece (the parameter, or the host's own bypass).
    void processPiece(juce::AudioBuffer<float>& piece, int numSamples, bool bypassed) noexcept;

    // The engine's histories and glide, and the gain memories, as in a fresh instance.
    void startEngineAfresh() noexcept;

    // The engine starts clean when the bypass is released: histories forgotten, then the
    // audio the dry line holds run through it (and thrown away), so its first output sample
    // already has the input behind it.
    void restartEngine() noexcept;

    // The parameter values for this block: a non-finite value (a damaged project, a host that
    // sends one) is replaced by the last finite one, so it never reaches the gains or the engine.
    struct Controls
    {
        float inputGain = 0.0f, outputGain = 0.0f, width = 0.0f, widthEq = 3.0f, widthEqSwitch = 1.0f,
              matchLoudness = 0.0f;
    };
    Controls readControls() noexcept;
    // Hands the widening controls to the engine; a change also restarts the loudness match's
    // judgement.
    void applyWidening(const Controls& controls) noexcept;

    // For the LV2 wrapper: every parameter's value reported as changed, so the host learns it.
    void announceParametersToLv2Host();

    // Sums the block to mono as far as the mono check is faded in (after everything else).
    void applyMonoCheck(juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    void feedLevels(int stage, const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // The dry signal delayed by the reported latency, so a bypassed block stays in time with
    // what the host compensates for. Fed with every block; the delayed samples go to `out`
    // (channel c at out[c]), which may be the buffer itself.
    void delayDry(const juce::AudioBuffer<float>& buffer, int numSamples, float* const* out) noexcept;

    int lastBlockSize = 0; // block size of the last preparation; 0 before the first
    int numInputChannels = 2;
    int numOutputChannels = 2;
    float inputGainMemory = 1.0f;  // linear gain applied at the end of the previous block
    float outputGainMemory = 1.0f; // likewise for the output gain
    const juce::AudioParameterFloat* widthValue = nullptr;
    const juce::AudioParameterFloat* widthEqValue = nullptr;
    const juce::AudioParameterFloat* inputGainValue = nullptr;
    const juce::AudioParameterFloat* outputGainValue = nullptr;
    const juce::AudioParameterFloat* widthEqSwitchValue = nullptr;
    const juce::AudioParameterFloat* bypassValue = nullptr;
    const juce::AudioParameterFloat* matchLoudnessValue = nullptr;
    WidthEngine widthEngine;
    // Match Loudness: the widened signal brought to the loudness of the engine's input. Off and
    // settled it does no work; switched on, it measures afresh. A reset (transport stop or jump)
    // keeps what it learned, as the settings it describes have not changed; only its filters'
    // memory of the audio before starts from silence.
    analysis::LoudnessMatch loudnessMatch;
    analysis::StereoFeed outputFeed;
    double currentSampleRate = 48000.0;

    // Per metered channel and stage: 12 samples of history followed by the current block.
    static constexpr int meterHistoryLength = 12;
    juce::AudioBuffer<float> meterHistory;
    int meteredBlockLength = 0; // samples of the block last copied behind the history

    // The input held back by the engine's latency, before the input gain.
    DelayLine dryLine;
    juce::AudioBuffer<float> dryScratch; // the delayed dry block while a bypass fade runs

    // Bypass crossfade: 1 = the processed signal, 0 = the dry one; moves by fadeStep per sample
    // toward the bypass wanted. At 0 the engine, the gains and the meters rest.
    float wetAmount = 1.0f;
    float fadeStep = 1.0f;
    bool processedSinceReset = false;
    std::atomic<bool> monoCheckWanted{false};
    float monoAmount = 0.0f; // 0: stereo as processed, 1: the mono sum
    Controls lastControls;
    std::atomic<bool> stateTaken{true}; // whether the last setStateInformation used its data
    std::mutex stateLock;               // one state load or save at a time
    std::atomic<bool> preparedAtUnsupportedRate{false};
    firkernel::PeakKernel meterPeak = firkernel::selectPeak();
    std::array<std::atomic<float>, MeterLevels::capacity> meterLevels{};
    std::atomic<int> numMeterLevels{0};
    std::atomic<juce::uint32> meterPublications{0};
    std::atomic<int> meterReaders{0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VelmoraAudioProcessor)
};
