// One instance of the LV2 plug-in: the processor behind the host's ports.
//
// Parameters are control input ports, owned by the host. run() applies a port's value to its
// parameter when the host changed it since the last run (at the first run, every connected
// port's); the instance then starts afresh from them, as a preparation with them would.
// A state carries the processor's own state and a mark that the ports hold every parameter:
// after restoring one, each port's value applies at the next run, whatever order the host
// restores the state and writes its ports in. A state without the mark (saved before the ports
// existed, a preset of state alone) stands until the host changes a port. Saving first takes
// the values the host wrote since the last run, so a state always holds what the ports hold.
//
// Threads (LV2's classes): instantiate, cleanup, save and restore on the host's main thread,
// never during run; connect_port and run on its audio thread. run neither allocates nor waits on
// a lock; a changed port notifies the parameter's listeners there, as an automation move does.
// The UI (Lv2Ui.cpp) is given the instance through instance-access, on the host's UI thread.
#pragma once

#include "HostFeatures.h"
#include "Lv2MessageLoop.h"
#include "Lv2Ports.h"
#include "PluginProcessor.h"

#include <array>
#include <atomic>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <memory>
#include <vector>

namespace lv2layer
{
// The sample rates the plug-in runs at, as the renderer accepts them.
constexpr double minSampleRate = 8000.0, maxSampleRate = 384000.0;

class Instance
{
public:
    Instance(double rate, const LV2_Feature* const* features);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void connect(uint32_t port, void* data) noexcept;
    void run(uint32_t frames) noexcept;
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    VelmoraAudioProcessor& getProcessor() noexcept { return *processor; }
    const ParameterPorts& getPorts() const noexcept { return parameterPorts; }
    int32_t getMaxBlockLength() const noexcept { return maxBlock; }

    // True on the thread that is applying values from the host's ports (run, or a UI applying
    // what the host told it), while it does so: the UI does not send those back to the host.
    bool isApplyingHostValues() const noexcept
    {
        const auto thread = juce::Thread::getCurrentThreadId();
        return runWriter.load() == thread || uiWriter.load() == thread;
    }
    // Applies the value the host holds for a port (the port's own, or what the host told the
    // UI before connecting it), as run would: on the UI's thread, so the window shows the host's
    // values before any audio has run. Nothing for a port the plug-in has already taken it from.
    void applyHostValue(uint32_t port, float told);
    // True on the thread restoring a state whose ports take precedence, while it does so: the
    // values it sets last only until the next run, and the UI does not send them to the host.
    bool isRestoringPortState() const noexcept
    {
        return portStateRestorer.load() == juce::Thread::getCurrentThreadId();
    }

private:
    void applyPorts() noexcept;
    void applyPort(uint32_t port, float value, std::atomic<juce::Thread::ThreadID>& writer) noexcept;
    void takePortBaseline() noexcept;
    void releasePortBaseline() noexcept;
    void processPiece(uint32_t offset, uint32_t length) noexcept;

    ScopedFramework framework;
    std::unique_ptr<VelmoraAudioProcessor> processor;
    ParameterPorts parameterPorts;
    int32_t maxBlock = lv2host::defaultMaxBlockLength;
    LV2_URID sequenceType = 0, intType = 0, stringType = 0;
    LV2_URID stateUrid = 0, markUrid = 0, programUrid = 0;

    std::array<const float*, numChannels> inputs{};
    std::array<float*, numChannels> outputs{};
    LV2_Atom_Sequence* eventsOutPort = nullptr;
    float* latencyPort = nullptr;
    const float* freeWheelingPort = nullptr;
    std::vector<const float*> controlPorts; // by port index, up to the last parameter's
    // The value each port had when the plug-in last took it (NaN: none taken), read by the UI's
    // thread too; and whether a port's next value is only the baseline after an older state.
    std::unique_ptr<std::atomic<float>[]> takenValues;
    std::vector<char> baselinePending;
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;
    bool hasRun = false;
    bool nonRealtime = false;
    // The thread applying the host's values, in run and from the UI.
    std::atomic<juce::Thread::ThreadID> runWriter{nullptr}, uiWriter{nullptr};
    std::atomic<juce::Thread::ThreadID> portStateRestorer{nullptr};
};
} // namespace lv2layer
