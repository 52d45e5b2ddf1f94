// The CLAP entry point and wrapper: the same processor the VST3 and LV2 bundles run, behind the
// CLAP 1.1 interfaces of ClapAbi.h. One plug-in, stereo in and out (or mono, as the other formats
// allow, through the host's choice of layout); the eight parameters under
// stable ids (a hash of each parameter's own ID), their plain values, texts and automation, values
// from the host applied at their sample within a block; the state is the processor's own blob;
// the latency is the chain's, known from activation on; the editor embeds in the host's window
// (X11 or Win32: ClapWindow.h).
//
// Threads: the host's main thread calls everything but process (and flush while active), which
// its audio thread calls. The framework's message loop runs on a thread of its own until an editor
// opens; while one is open the host's main thread runs it, from a host timer. A host without
// timers leaves the loop on its own thread, and the editor is made, driven and destroyed there
// alone: the host's calls that reach it wait while that thread runs them. Nothing in process
// allocates or locks: values from the host are stored at once and their listeners (the value
// tree, the editor) told on the message thread (AudioThreadValues). On Windows the host's own
// message pump runs the loop on its main thread throughout.
#include "ClapAbi.h"
#include "ClapParameters.h"
#include "ClapWindow.h"

#include "AudioThreadValues.h"
#include "JuceMessageQueue.h"
#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
// The framework's message loop, shared by every instance in the process: on a thread of its own
// while no host drives it. (The framework's own plug-in helpers for this sit in a header that
// needs its X11 declarations, whose macros break Eigen, which the processor's headers include.)
class MessageLoop final : private juce::Thread
{
public:
    MessageLoop() : juce::Thread("Brevane messages")
    {
        if (!clapwindow::hostRunsMessages)
            start();
    }
    ~MessageLoop() override
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
        stop();
    }
    void start()
    {
        startThread(Priority::high);
        started.wait(10000);
    }
    void stop()
    {
        signalThreadShouldExit();
        stopThread(-1);
    }

private:
    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();
        while (!threadShouldExit())
            if (!juce::dispatchNextMessageOnSystemQueue(true))
                juce::Thread::sleep(1);
    }
    juce::WaitableEvent started;
};

// While an editor is open and the host offers timers, the host's main thread runs the loop.
class HostDrivenLoop
{
public:
    HostDrivenLoop()
    {
        thread->stop();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }
    ~HostDrivenLoop() { thread->start(); }
    void processPendingMessages()
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        while (juce::dispatchNextMessageOnSystemQueue(true))
        {
        }
    }

private:
    juce::SharedResourcePointer<MessageLoop> thread;
};

// Runs f on the framework's message thread and returns what it returns: at once on that thread,
// otherwise posted to it and waited for (the loop's own thread runs it; the host's main thread
// waits). Non-audio threads only.
template <typename Function>
auto onMessageThread(Function&& f)
{
    using Result = decltype(f());
    auto* messages = juce::MessageManager::getInstance();
    if (messages->isThisTheMessageThread())
        return f();
    struct Call
    {
        Function& f;
        Result result{};
    } call{f};
    messages->callFunctionOnMessageThread(
        [](void* data) -> void*
        {
            auto& c = *static_cast<Call*>(data);
            c.result = c.f();
            return nullptr;
        },
        &call);
    return call.result;
}

constexpr const char* pluginId = "example.kestrune.brevane";
const char* const features[] = {"audio-effect", "stereo", "utility", nullptr};
const clap_plugin_descriptor_t descriptor = {
    {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION},
    pluginId,
    "Brevane",
    "Kestrune",
    "https://kestrune.example",
    "",
    "",
    "1.0.0",
    "Stereo widener whose widening is a small recurrent network",
    features};

// What the editor did to a parameter, on its way to the host's output events.
struct EditorChange
{
    uint16_t type; // CLAP_EVENT_PARAM_VALUE or a gesture's begin or end
    clap_id id;
    double value;
};

class Instance final : private juce::AudioProcessorListener, private juce::ComponentListener, private juce::Timer
{
public:
    explicit Instance(const clap_host_t* hostIn) : host(hostIn)
    {
        plugin.desc = &descriptor;
        plugin.plugin_data = this;
        plugin.init = [](const clap_plugin_t* p) { return self(p).init(); };
        plugin.destroy = [](const clap_plugin_t* p) { delete &self(p); };
        plugin.activate = [](const clap_plugin_t* p, double rate, uint32_t, uint32_t maxFrames)
        { return self(p).activate(rate, maxFrames); };
        plugin.deactivate = [](const clap_plugin_t* p)
        {
            auto& s = self(p);
            if (s.processor != nullptr && s.active)
                s.processor->releaseResources();
            s.active = false;
        };
        plugin.start_processing = [](const clap_plugin_t* p) { return self(p).active.load(); };
        plugin.stop_processing = [](const clap_plugin_t*) {};
        plugin.reset = [](const clap_plugin_t* p)
        {
            if (auto& s = self(p); s.processor != nullptr && s.active)
                s.processor->reset();
        };
        plugin.process = [](const clap_plugin_t* p, const clap_process_t* process)
        { return process != nullptr ? self(p).process(*process) : CLAP_PROCESS_ERROR; };
        plugin.get_extension = [](const clap_plugin_t* p, const char* id)
        { return id != nullptr ? self(p).extension(id) : nullptr; };
        plugin.on_main_thread = [](const clap_plugin_t* p) { self(p).onMainThread(); };
    }

    ~Instance() override
    {
        destroyEditor();
        // The message thread runs the timer and the processor's own (its value tree's): they stop,
        // and the processor goes, there, so none of their callbacks is under way meanwhile.
        onMessageThread(
            [this]
            {
                stopTimer();
                if (processor != nullptr)
                    processor->removeListener(this);
                processor.reset();
                return true;
            });
    }

    const clap_plugin_t* get() const noexcept { return &plugin; }

private:
    static Instance& self(const clap_plugin_t* p) { return *static_cast<Instance*>(p->plugin_data); }

    template <typename T>
    const T* hostExtension(const char* id) const
    {
        return host->get_extension != nullptr ? static_cast<const T*>(host->get_extension(host, id)) : nullptr;
    }

    bool init()
    {
        hostParams = hostExtension<clap_host_params_t>(CLAP_EXT_PARAMS);
        hostState = hostExtension<clap_host_state_t>(CLAP_EXT_STATE);
        hostGui = hostExtension<clap_host_gui_t>(CLAP_EXT_GUI);
        hostTimers = hostExtension<clap_host_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
        if (processor != nullptr)
            return false; // init once
        mainThread = juce::Thread::getCurrentThreadId();
        processor.reset(dynamic_cast<VelmoraAudioProcessor*>(createPluginFilter()));
        if (processor == nullptr)
            return false;
        if (!useLayout(2))
        {
            processor.reset();
            return false;
        }
        parameters = clapparams::Table(processor->getParameters());
        hostValues = std::make_unique<AudioThreadValues>(processor->getParameters());
        processor->addListener(this);
        startTimerHz(30); // tells the listeners of what the host set on its audio thread
        return true;
    }

    // Chosen while inactive (the host's layout choice, or at init).
    bool useLayout(int numChannels)
    {
        if (active || processor == nullptr)
            return false;
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(set);
        layout.outputBuses.add(set);
        if (!processor->setBusesLayout(layout))
            return false;
        layoutChannels = numChannels;
        return true;
    }

    bool activate(double rate, uint32_t maxFrames)
    {
        // The rates the renderer takes too; at 1 Hz the chain would take gigabytes, at an
        // infinite one it cannot be made at all.
        if (processor == nullptr || active || !VelmoraAudioProcessor::supportsSampleRate(rate) || maxFrames == 0)
            return false;
        maxBlock = static_cast<int>(std::min<uint32_t>(maxFrames, 1u << 16));
        processor->setRateAndBufferSizeDetails(rate, maxBlock);
        processor->prepareToPlay(rate, maxBlock);
        active = true;
        return true;
    }

    // Applies one event from the host; parameter values only (an effect has no notes).
    void apply(const clap_event_header_t& event) noexcept
    {
        if (event.space_id != CLAP_CORE_EVENT_SPACE_ID || event.type != CLAP_EVENT_PARAM_VALUE ||
            event.size < sizeof(clap_event_param_value_t))
            return;
        const auto& change = reinterpret_cast<const clap_event_param_value_t&>(event);
        if (auto* parameter = parameters.find(change.param_id))
        {
            const float normalised = parameters.toNormalised(*parameter, change.value);
            // Stored now, without a lock; the listeners hear of it on the message thread.
            if (normalised != parameter->getValue())
                hostValues->set(*parameter, normalised);
        }
    }

    // The listeners of the values the host set (the value tree, the editor's controls, this
    // wrapper among them): any thread but the audio thread, one at a time. What the host sent
    // is not echoed back to it.
    void tellListeners()
    {
        if (hostValues == nullptr || !hostValues->anyPending())
            return;
        const std::lock_guard<std::mutex> lock(tellingLock);
        applyingThread.store(juce::Thread::getCurrentThreadId());
        hostValues->notifyListeners();
        applyingThread.store(nullptr);
    }
    void timerCallback() override { tellListeners(); }

    // The host's main thread, when it answers request_callback.
    void onMainThread()
    {
        if (hostState != nullptr && dirtyPending.exchange(false))
            hostState->mark_dirty(host);
    }
    // What the editor changed makes the project modified; the host hears it on its main thread.
    void markDirty()
    {
        if (hostState == nullptr)
            return;
        if (juce::Thread::getCurrentThreadId() == mainThread)
        {
            hostState->mark_dirty(host);
            return;
        }
        dirtyPending.store(true);
        host->request_callback(host);
    }

    // The editor's changes, as the host's output events.
    void sendEditorChanges(const clap_output_events_t* out) noexcept
    {
        if (out == nullptr)
            return;
        const auto scope = changes.read(changes.getNumReady());
        auto send = [&](int start, int count)
        {
            for (int i = start; i < start + count; ++i)
            {
                const auto& c = changeSlots[static_cast<size_t>(i)];
                if (c.type == CLAP_EVENT_PARAM_VALUE)
                {
                    const auto event = clap_param_value_event(c.id, 0, c.value);
                    out->try_push(out, &event.header);
                }
                else
                {
                    clap_event_param_gesture_t event{};
                    event.header = {sizeof(event), 0, CLAP_CORE_EVENT_SPACE_ID, c.type, 0};
                    event.param_id = c.id;
                    out->try_push(out, &event.header);
                }
            }
        };
        send(scope.startIndex1, scope.blockSize1);
        send(scope.startIndex2, scope.blockSize2);
    }

    clap_process_status process(const clap_process_t& p) noexcept
    {
        if (processor == nullptr || !active.load(std::memory_order_relaxed))
            return CLAP_PROCESS_ERROR;
        const uint32_t frames = p.frames_count;
        const uint32_t eventCount = p.in_events != nullptr ? p.in_events->size(p.in_events) : 0;
        uint32_t next = 0;
        auto eventAt = [&](uint32_t i) { return p.in_events->get(p.in_events, i); };
        float* channels[2] = {nullptr, nullptr};
        const bool audio = p.audio_inputs_count > 0 && p.audio_outputs_count > 0 && p.audio_outputs[0].data32 != nullptr &&
                           p.audio_inputs[0].data32 != nullptr && p.audio_outputs[0].channel_count > 0 &&
                           p.audio_inputs[0].channel_count > 0;
        const int numChannels =
            audio ? static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(layoutChannels), p.audio_outputs[0].channel_count)) : 0;
        for (int c = 0; c < numChannels; ++c)
            channels[c] = p.audio_outputs[0].data32[c];
        juce::MidiBuffer midi;
        for (uint32_t position = 0; position < frames;)
        {
            // The events due by this sample, then the audio up to the next one's.
            for (; next < eventCount; ++next)
            {
                const auto* event = eventAt(next);
                if (event == nullptr)
                    continue;
                if (event->time > position)
                    break;
                apply(*event);
            }
            uint32_t end = frames;
            if (next < eventCount)
                if (const auto* event = eventAt(next); event != nullptr && event->time < frames)
                    end = std::max(position + 1, event->time);
            end = std::min(end, position + static_cast<uint32_t>(maxBlock));
            if (numChannels > 0)
            {
                const int length = static_cast<int>(end - position);
                for (int c = 0; c < numChannels; ++c)
                {
                    const float* in = p.audio_inputs[0].data32[std::min<uint32_t>(static_cast<uint32_t>(c), p.audio_inputs[0].channel_count - 1)];
                    if (in != channels[c])
                        std::memmove(channels[c] + position, in + position, static_cast<size_t>(length) * sizeof(float));
                }
                juce::AudioBuffer<float> view(channels, numChannels, static_cast<int>(position), length);
                processor->processBlock(view, midi);
            }
            position = end;
        }
        for (; next < eventCount; ++next)
            if (const auto* event = eventAt(next))
                apply(*event);
        sendEditorChanges(p.out_events);
        return CLAP_PROCESS_CONTINUE;
    }

    const void* extension(const char* id)
    {
        if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0)
            return &audioPorts;
        if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS_CONFIG) == 0)
            return &portConfigs;
        if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0)
            return &notePorts;
        if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
            return &params;
        if (std::strcmp(id, CLAP_EXT_STATE) == 0)
            return &state;
        if (std::strcmp(id, CLAP_EXT_LATENCY) == 0)
            return &latency;
        if (std::strcmp(id, CLAP_EXT_GUI) == 0)
            return &gui;
        if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
            return &timerSupport;
        return nullptr;
    }

    // The editor's side, on the message thread: changes and gestures go to the host's events.
    void queue(uint16_t type, int index, float normalised)
    {
        auto* parameter = parameters.at(index);
        const auto thread = juce::Thread::getCurrentThreadId();
        if (parameter == nullptr || restoringThread.load() == thread || applyingThread.load() == thread)
            return;
        const auto scope = changes.write(1);
        if (scope.blockSize1 == 1)
            changeSlots[static_cast<size_t>(scope.startIndex1)] = {type, parameters.idOf(index),
                                                                   parameters.toPlain(*parameter, normalised)};
        if (hostParams != nullptr)
            hostParams->request_flush(host);
    }
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        const auto thread = juce::Thread::getCurrentThreadId();
        if (applyingThread.load() == thread || restoringThread.load() == thread)
            return;
        queue(CLAP_EVENT_PARAM_VALUE, index, value);
        markDirty();
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        queue(CLAP_EVENT_PARAM_GESTURE_BEGIN, index, 0.0f);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
    {
        queue(CLAP_EVENT_PARAM_GESTURE_END, index, 0.0f);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    // The editor in the host's window.
    // With host timers the host's main thread becomes the message thread while the editor is
    // open, and everything here runs on it; without them the loop's own thread makes the editor.
    bool createEditor()
    {
        if (processor == nullptr)
            return false;
        // Where the host's own event loop dispatches the framework's messages (Windows), it needs
        // neither.
        if (!clapwindow::hostRunsMessages && hostLoop == nullptr && hostTimers != nullptr)
        {
            clap_id id = CLAP_INVALID_ID;
            if (hostTimers->register_timer(host, 16, &id))
            {
                timerId = id;
                hostLoop = std::make_unique<juce::SharedResourcePointer<HostDrivenLoop>>();
            }
        }
        const bool made = onMessageThread(
            [this]
            {
                if (editor != nullptr)
                    return true;
                editor.reset(processor->createEditorIfNeeded());
                if (editor == nullptr)
                    return false;
                editor->setScaleFactor(static_cast<float>(scale));
                editor->addComponentListener(this);
                return true;
            });
        if (!made)
            releaseHostLoop();
        return made;
    }
    void destroyEditor()
    {
        onMessageThread(
            [this]
            {
                if (editor != nullptr)
                {
                    editor->removeComponentListener(this);
                    editor.reset();
                }
                return true;
            });
        releaseHostLoop();
    }
    // The framework's own thread runs the loop again.
    void releaseHostLoop()
    {
        if (timerId != CLAP_INVALID_ID && hostTimers != nullptr)
            hostTimers->unregister_timer(host, timerId);
        timerId = CLAP_INVALID_ID;
        hostLoop.reset();
    }
    bool showEditor(bool visible)
    {
        return onMessageThread(
            [&]
            {
                if (editor == nullptr)
                    return false;
                editor->setVisible(visible);
                return true;
            });
    }
    juce::Rectangle<int> editorBounds() const
    {
        const auto bounds = editor->getLocalBounds();
        return {juce::roundToInt(bounds.getWidth() * scale), juce::roundToInt(bounds.getHeight() * scale)};
    }
    bool editorSize(uint32_t* width, uint32_t* height) const
    {
        if (editor == nullptr || width == nullptr || height == nullptr)
            return false;
        const auto size = editorBounds();
        *width = static_cast<uint32_t>(size.getWidth());
        *height = static_cast<uint32_t>(size.getHeight());
        return true;
    }
    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && hostGui != nullptr && editor != nullptr)
        {
            const auto size = editorBounds();
            hostGui->request_resize(host, static_cast<uint32_t>(size.getWidth()), static_cast<uint32_t>(size.getHeight()));
        }
    }

    // Extension tables (defined below, where the class is whole).
    static const clap_plugin_audio_ports_t audioPorts;
    static const clap_plugin_audio_ports_config_t portConfigs;
    static const clap_plugin_note_ports_t notePorts;
    static const clap_plugin_params_t params;
    static const clap_plugin_state_t state;
    static const clap_plugin_latency_t latency;
    static const clap_plugin_timer_support_t timerSupport;
    static const clap_plugin_gui_t gui;

    clap_plugin_t plugin{};
    const clap_host_t* host;
    const clap_host_params_t* hostParams = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;

    juce::ScopedJuceInitialiser_GUI framework;
    juce::SharedResourcePointer<MessageLoop> messageLoop;
    std::unique_ptr<juce::SharedResourcePointer<HostDrivenLoop>> hostLoop;
    clap_id timerId = CLAP_INVALID_ID;

    std::unique_ptr<VelmoraAudioProcessor> processor;
    clapparams::Table parameters;
    std::unique_ptr<AudioThreadValues> hostValues;
    std::mutex tellingLock;
    int maxBlock = 512;
    double scale = 1.0;
    // The thread loading a state (its changes are not the editor's) and the one telling the
    // listeners of the host's values; loads go one at a time.
    std::mutex stateLock;
    std::atomic<juce::Thread::ThreadID> restoringThread{nullptr};
    std::atomic<juce::Thread::ThreadID> applyingThread{nullptr};
    juce::Thread::ThreadID mainThread = nullptr; // the host's, as init is called there
    std::atomic<bool> dirtyPending{false};
    std::atomic<bool> active{false};
    int layoutChannels = 2;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    static constexpr int changeCapacity = 256;
    juce::AbstractFifo changes{changeCapacity};
    std::array<EditorChange, changeCapacity> changeSlots{};
};

const clap_plugin_audio_ports_t Instance::audioPorts = {
    [](const clap_plugin_t*, bool) -> uint32_t { return 1; },
    [](const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        if (index != 0 || info == nullptr)
            return false;
        const bool mono = self(p).layoutChannels == 1;
        *info = {};
        info->id = isInput ? 0 : 1;
        std::snprintf(info->name, sizeof(info->name), "%s", isInput ? "Input" : "Output");
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = mono ? 1 : 2;
        info->port_type = mono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        info->in_place_pair = isInput ? 1 : 0;
        return true;
    }};
// The layouts the other formats allow: stereo (id 0, the first) or mono (id 1).
const clap_plugin_audio_ports_config_t Instance::portConfigs = {
    [](const clap_plugin_t*) -> uint32_t { return 2; },
    [](const clap_plugin_t*, uint32_t index, clap_audio_ports_config_t* config)
    {
        if (index > 1 || config == nullptr)
            return false;
        const bool mono = index == 1;
        *config = {};
        config->id = index;
        std::snprintf(config->name, sizeof(config->name), "%s", mono ? "Mono" : "Stereo");
        config->input_port_count = config->output_port_count = 1;
        config->has_main_input = config->has_main_output = true;
        config->main_input_channel_count = config->main_output_channel_count = mono ? 1 : 2;
        config->main_input_port_type = config->main_output_port_type = mono ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
        return true;
    },
    [](const clap_plugin_t* p, clap_id id) { return id <= 1 && self(p).useLayout(id == 1 ? 1 : 2); }};
const clap_plugin_note_ports_t Instance::notePorts = {
    [](const clap_plugin_t*, bool) -> uint32_t { return 0; },
    [](const clap_plugin_t*, uint32_t, bool, clap_note_port_info_t*) { return false; }};
const clap_plugin_params_t Instance::params = {
    [](const clap_plugin_t* p) -> uint32_t { return static_cast<uint32_t>(self(p).parameters.size()); },
    [](const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
    { return info != nullptr && self(p).parameters.describe(static_cast<int>(index), *info); },
    [](const clap_plugin_t* p, clap_id id, double* value)
    {
        auto& s = self(p);
        auto* parameter = s.parameters.find(id);
        if (parameter == nullptr || value == nullptr)
            return false;
        *value = s.parameters.toPlain(*parameter, parameter->getValue());
        return true;
    },
    [](const clap_plugin_t* p, clap_id id, double value, char* out, uint32_t capacity)
    { return out != nullptr && self(p).parameters.toText(id, value, out, capacity); },
    [](const clap_plugin_t* p, clap_id id, const char* text, double* value)
    { return text != nullptr && value != nullptr && self(p).parameters.fromText(id, text, *value); },
    [](const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    {
        auto& s = self(p);
        const uint32_t count = in != nullptr ? in->size(in) : 0;
        if (s.hostValues == nullptr)
            return;
        for (uint32_t i = 0; i < count; ++i)
            if (const auto* event = in->get(in, i))
                s.apply(*event);
        s.sendEditorChanges(out);
        if (!s.active) // the main thread calls it then; the audio thread while active
            s.tellListeners();
    }};
const clap_plugin_state_t Instance::state = {
    [](const clap_plugin_t* p, const clap_ostream_t* stream)
    {
        auto& s = self(p);
        if (stream == nullptr || s.processor == nullptr)
            return false;
        s.tellListeners(); // the value tree holds what the host set last
        juce::MemoryBlock data;
        s.processor->getStateInformation(data);
        const auto* bytes = static_cast<const char*>(data.getData());
        for (size_t done = 0; done < data.getSize();)
        {
            const int64_t written = stream->write(stream, bytes + done, data.getSize() - done);
            if (written <= 0)
                return false;
            done += static_cast<size_t>(written);
        }
        return true;
    },
    [](const clap_plugin_t* p, const clap_istream_t* stream)
    {
        if (stream == nullptr || self(p).processor == nullptr)
            return false;
        // A state is small (ours is about 350 bytes); what goes past the processor's own
        // limit is refused there, so reading stops a little beyond it.
        juce::MemoryBlock data;
        char chunk[4096];
        for (;;)
        {
            const int64_t got = stream->read(stream, chunk, sizeof(chunk));
            if (got < 0)
                return false;
            if (got == 0)
                break;
            data.append(chunk, static_cast<size_t>(got));
            if (data.getSize() > (1u << 17))
                return false;
        }
        auto& s = self(p);
        // The host asked for the load and reads the values back itself: what the state sets is
        // not a change to report (a rescan here marks a Qtractor session modified on opening).
        const std::lock_guard<std::mutex> lock(s.stateLock);
        s.tellListeners(); // a value the host set before stands behind the state, not after it
        s.restoringThread.store(juce::Thread::getCurrentThreadId());
        s.processor->setStateInformation(data.getData(), static_cast<int>(data.getSize()));
        s.restoringThread.store(nullptr);
        return s.processor->lastStateWasTaken();
    }};
const clap_plugin_latency_t Instance::latency = {
    [](const clap_plugin_t* p) -> uint32_t
    {
        const auto& s = self(p);
        return s.processor != nullptr ? static_cast<uint32_t>(std::max(0, s.processor->getLatencySamples())) : 0;
    }};
const clap_plugin_timer_support_t Instance::timerSupport = {
    [](const clap_plugin_t* p, clap_id id)
    {
        auto& s = self(p);
        if (id == s.timerId && s.hostLoop != nullptr)
            (*s.hostLoop)->processPendingMessages();
    }};
// Every call that reaches the editor runs on the message thread (see createEditor).
const clap_plugin_gui_t Instance::gui = {
    [](const clap_plugin_t*, const char* api, bool floating)
    { return api != nullptr && !floating && std::strcmp(api, clapwindow::api) == 0; },
    [](const clap_plugin_t*, const char** api, bool* floating)
    {
        if (api != nullptr)
            *api = clapwindow::api;
        if (floating != nullptr)
            *floating = false;
        return true;
    },
    [](const clap_plugin_t* p, const char* api, bool floating)
    {
        if (api == nullptr || floating || std::strcmp(api, clapwindow::api) != 0)
            return false;
        return self(p).createEditor();
    },
    [](const clap_plugin_t* p) { self(p).destroyEditor(); },
    [](const clap_plugin_t* p, double factor)
    {
        auto& s = self(p);
        if (!(factor >= 0.5 && factor <= 4.0))
            return false;
        return onMessageThread(
            [&]
            {
                s.scale = factor;
                if (s.editor != nullptr)
                    s.editor->setScaleFactor(static_cast<float>(factor));
                return true;
            });
    },
    [](const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    { return onMessageThread([&] { return self(p).editorSize(width, height); }); },
    [](const clap_plugin_t*) { return false; },
    [](const clap_plugin_t*, clap_gui_resize_hints_t* hints)
    {
        // Hosts ask even of a window that does not resize (Qtractor will not embed without them).
        if (hints == nullptr)
            return false;
        *hints = {false, false, true, 1, 1};
        return true;
    },
    // The window has one size (the editor's zoom chooses it): any asked for becomes it.
    [](const clap_plugin_t* p, uint32_t* width, uint32_t* height)
    { return onMessageThread([&] { return self(p).editorSize(width, height); }); },
    [](const clap_plugin_t* p, uint32_t width, uint32_t height)
    {
        auto& s = self(p);
        return onMessageThread(
            [&]
            {
                if (s.editor == nullptr)
                    return false;
                const auto size = s.editorBounds();
                return static_cast<int>(width) == size.getWidth() && static_cast<int>(height) == size.getHeight();
            });
    },
    [](const clap_plugin_t* p, const clap_window_t* window)
    {
        auto& s = self(p);
        if (window == nullptr || window->api == nullptr || std::strcmp(window->api, clapwindow::api) != 0)
            return false;
        return onMessageThread(
            [&]
            {
                if (s.editor == nullptr)
                    return false;
                s.editor->setVisible(true);
                s.editor->addToDesktop(0, clapwindow::parentHandle(*window));
                return true;
            });
    },
    [](const clap_plugin_t*, const clap_window_t*) { return false; },
    [](const clap_plugin_t*, const char*) {},
    [](const clap_plugin_t* p) { return self(p).showEditor(true); },
    [](const clap_plugin_t* p) { return self(p).showEditor(false); }};

const clap_plugin_factory_t factory = {
    [](const clap_plugin_factory_t*) -> uint32_t { return 1; },
    [](const clap_plugin_factory_t*, uint32_t index) { return index == 0 ? &descriptor : nullptr; },
    [](const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t*
    {
        if (host == nullptr || id == nullptr || std::strcmp(id, pluginId) != 0)
            return nullptr;
        return (new Instance(host))->get();
    }};
} // namespace

extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry;
const clap_plugin_entry_t clap_entry = {
    {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION},
    [](const char*) { return true; },
    []() {},
    [](const char* id) -> const void*
    { return id != nullptr && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr; }};
