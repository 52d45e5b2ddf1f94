/*
 * Loads a .clap library, lists the plug-ins in its factory and wraps one of them as a framework
 * plug-in instance. Creation loads the library, takes a host record, creates and initialises the
 * plug-in, then ties instance and record to each other; teardown undoes this in reverse, since the
 * plug-in's code lives in the library and its host pointer in the record. Values set by the
 * framework wait behind a per-parameter flag until a flush or block turns them into events, while
 * changes from the plug-in go straight into the stored values. Callbacks from the plug-in find
 * their instance through the record and must allow for there being none.
 */
#include "ClapHosting.h"

#include "ClapAbi.h"
#include "HostPlatform.h"

#include <array>
#include <atomic>
#include <cstring>

namespace
{
// One loaded .clap: its entry, initialised once per load and left at unload.
class Library
{
public:
    // A failed load leaves the symbol null, so a bad path and a file without the entry both end
    // with a null factory, which is what callers test.
    explicit Library(const juce::String& path) : library(path.toStdString())
    {
        entry = static_cast<const clap_plugin_entry_t*>(library.symbol("clap_entry"));
        // The order of the tests matters: the version is read only from an entry that exists, and
        // init runs only for major version 1.
        if (entry == nullptr || entry->clap_version.major != 1 || !entry->init(path.toRawUTF8()))
        {
            // Cleared so that the destructor does not call deinit on an entry whose init failed or
            // never ran.
            entry = nullptr;
            return;
        }
        factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    }
    ~Library()
    {
        // Runs before the members are destroyed, so the library is still mapped while deinit
        // executes.
        if (entry != nullptr)
            entry->deinit();
    }
    const clap_plugin_factory_t* factory = nullptr;

private:
    hostplatform::SharedLibrary library; // unloaded after deinit
    const clap_plugin_entry_t* entry = nullptr;
};

class Instance;

// A CLAP parameter as the framework's hosting classes show one: normalised 0 .. 1 over the
// plug-in's own range; a value set here reaches the plug-in as an event at the next block.
class ClapParameter final : public juce::HostedAudioProcessorParameter
{
public:
    ClapParameter(Instance& ownerIn, const clap_param_info_t& infoIn, int indexIn) : owner(ownerIn), info(infoIn), index(indexIn) {}

    float getValue() const override { return value.load(); }
    void setValue(float newValue) override
    {
        // The value is stored before the flag is raised, and collectEvents lowers the flag before
        // it reads the value. A change that lands between those two steps is therefore sent at
        // once and again with the next batch, but is not lost.
        value.store(juce::jlimit(0.0f, 1.0f, newValue));
        pending.store(true);
    }
    float getDefaultValue() const override { return toNormalised(info.default_value); }
    juce::String getName(int maximumLength) const override { return juce::String(info.name).substring(0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    juce::String getText(float normalised, int maximumLength) const override;
    float getValueForText(const juce::String& text) const override;
    bool isDiscrete() const override { return (info.flags & CLAP_PARAM_IS_STEPPED) != 0; }
    int getNumSteps() const override
    {
        // Both ends of the range count as steps: a stepped parameter from 0 to 3 has 3 - 0 + 1 =
        // 4.
        return isDiscrete() ? static_cast<int>(info.max_value - info.min_value) + 1 : juce::AudioProcessor::getDefaultNumParameterSteps();
    }
    // Two steps exactly, such as 0 and 1; a stepped range of 1 to 2 counts too.
    bool isBoolean() const override { return isDiscrete() && info.max_value - info.min_value == 1.0; }
    juce::String getParameterID() const override { return juce::String(info.id); }

    // Inverse of toNormalised within the range: with a range of -1 to 1, 0.75 gives -1 + 0.75 * 2
    // = 0.5, and 0.5 gives 1.5 / 2 = 0.75 back.
    double toPlain(float normalised) const { return info.min_value + normalised * (info.max_value - info.min_value); }
    float toNormalised(double plain) const
    {
        const double span = info.max_value - info.min_value;
        // An empty range would divide by zero, so it maps to 0; values outside the range are
        // clamped to its ends.
        return span > 0.0 ? static_cast<float>(juce::jlimit(0.0, 1.0, (plain - info.min_value) / span)) : 0.0f;
    }

    Instance& owner;
    // A copy taken at construction; ranges, flags and names are not read from the plug-in again.
    const clap_param_info_t info;
    const int index;
    // Normalised, not in the plug-in's own units; collectEvents converts it when it builds the
    // event.
    std::atomic<float> value{0.0f};
    // Raised only by setValue. Values that come from the plug-in leave it alone, so they are not
    // echoed back as events.
    std::atomic<bool> pending{false};
};

// The host the plug-in sees: one per instance, its data the instance (set once it exists).
struct Host
{
    // The plug-in is given the address of this member and its host_data points back at the
    // enclosing record, so a record must not move while its plug-in exists.
    clap_host_t host{};
    // Null from newHost until the instance is built, which includes the plug-in's own init, and
    // null again from the start of the instance's destructor.
    Instance* instance = nullptr;
    bool inUse = false;
};

class Editor;

class Instance final : public juce::AudioPluginInstance, private juce::Timer
{
public:
    Instance(std::unique_ptr<Library> libraryIn, const clap_plugin_t* pluginIn, const juce::PluginDescription& d)
        : AudioPluginInstance(BusesProperties()
                                  .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                  .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
          plugin(pluginIn), library(std::move(libraryIn)), description(d)
    {
        params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
        latency = static_cast<const clap_plugin_latency_t*>(plugin->get_extension(plugin, CLAP_EXT_LATENCY));
        gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
        timers = static_cast<const clap_plugin_timer_support_t*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
        // Without the params extension the count is 0 and byIndex stays empty, which is why the
        // loops over byIndex can use params without testing it.
        const uint32_t count = params != nullptr ? params->count(plugin) : 0;
        juce::AudioProcessorParameterGroup group;
        for (uint32_t i = 0; i < count && i < maxParameters; ++i)
        {
            clap_param_info_t info{};
            // A skipped entry leaves a gap, so a position in byIndex may differ from the plug-in's
            // index; later look-ups go by parameter id instead.
            if (!params->get_info(plugin, i, &info))
                continue;
            auto parameter = std::make_unique<ClapParameter>(*this, info, static_cast<int>(i));
            // Starts from the default, so a failing get_value that writes nothing still leaves a
            // sensible starting value.
            double plain = info.default_value;
            params->get_value(plugin, info.id, &plain);
            parameter->value.store(parameter->toNormalised(plain));
            // The raw pointer stays valid after the move below: ownership passes to the group and
            // then to the processor, and the parameter object itself stays in place.
            byIndex.push_back(parameter.get());
            group.addChild(std::move(parameter));
        }
        setHostedParameterTree(std::move(group));
    }

    ~Instance() override
    {
        // Cut first, so that a host callback the plug-in makes while it is being torn down finds
        // no instance.
        if (hostRecord != nullptr)
            hostRecord->instance = nullptr;
        stopTimer();
        if (active)
            releaseResources();
        // CLAP requires a plug-in to be deactivated before destroy, hence the release above. The
        // library member is unloaded only after this body, so the code being called is still
        // there.
        plugin->destroy(plugin);
        // Freed only after destroy, because the plug-in may use its host pointer until then and
        // newHost may hand the record to another plug-in from here on.
        if (hostRecord != nullptr)
            hostRecord->inUse = false;
    }

    const juce::String getName() const override { return description.name; }
    void fillInPluginDescription(juce::PluginDescription& d) const override { d = description; }
    void prepareToPlay(double rate, int block) override
    {
        // CLAP allows activate only on an inactive plug-in, so a repeated prepare deactivates
        // first.
        if (active)
            releaseResources();
        // At least 1, because processBlock advances by this amount and would never finish with 0.
        maxBlock = juce::jmax(1, block);
        input.setSize(2, maxBlock);
        // Values set before activation reach the plug-in now, as a host's flush of an inactive
        // plug-in: its first block starts from them.
        collectEvents();
        if (params != nullptr && eventCount > 0)
        {
            const auto in = inputEvents();
            const auto out = outputEvents();
            params->flush(plugin, &in, &out);
        }
        active = plugin->activate(plugin, rate, 1, static_cast<uint32_t>(maxBlock));
        if (active)
        {
            plugin->start_processing(plugin);
            // Read after activation, as the latency may depend on the rate and block size just
            // given.
            setLatencySamples(latency != nullptr ? static_cast<int>(latency->get(plugin)) : 0);
        }
    }
    void releaseResources() override
    {
        // Makes a second call harmless, and covers an activation that failed.
        if (!active)
            return;
        plugin->stop_processing(plugin);
        plugin->deactivate(plugin);
        active = false;
    }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // Without a successful activation the buffer is left as it came.
        if (!active)
            return;
        const int channels = juce::jmin(2, buffer.getNumChannels());
        // A buffer longer than the activated maximum is split: with maxBlock 512, 1200 samples run
        // as 512, 512 and 176. Events are collected for each piece, so a value set meanwhile can
        // arrive within the same buffer.
        for (int position = 0; position < buffer.getNumSamples(); position += maxBlock)
        {
            const int length = juce::jmin(maxBlock, buffer.getNumSamples() - position);
            float* in[2] = {input.getWritePointer(0), input.getWritePointer(1)};
            // A mono buffer gives the plug-in the same memory for both outputs.
            float* out[2] = {buffer.getWritePointer(0, position), buffer.getWritePointer(channels > 1 ? 1 : 0, position)};
            // The input is copied aside because the plug-in writes its output into the buffer the
            // input came in; a mono source fills both input channels.
            for (int c = 0; c < 2; ++c)
                std::memcpy(in[c], out[juce::jmin(c, channels - 1)], static_cast<size_t>(length) * sizeof(float));
            clap_audio_buffer_t inBuffer{in, nullptr, 2, 0, 0};
            clap_audio_buffer_t outBuffer{out, nullptr, 2, 0, 0};
            collectEvents();
            const auto inEvents = inputEvents();
            const auto outEvents = outputEvents();
            // The null is the transport, which CLAP reads as a free-running host. The two event
            // lists point into this instance, so events and eventCount must stay unchanged until
            // process returns.
            clap_process_t process{steadyTime, static_cast<uint32_t>(length), nullptr, &inBuffer, &outBuffer, 1, 1,
                                   &inEvents, &outEvents};
            plugin->process(plugin, &process);
            // Runs on over pieces, blocks and repeated prepares without a reset, so the plug-in
            // sees a steady time that never goes back.
            steadyTime += length;
        }
    }
    using AudioPluginInstance::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return gui != nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override
    {
        // Stereo only, matching the two channels that processBlock always declares to the plug-in.
        return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo() &&
               layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }

    void getStateInformation(juce::MemoryBlock& data) override
    {
        // Emptied first, so a plug-in without the state extension yields an empty block, not the
        // caller's old bytes.
        data.reset();
        clap_ostream_t stream{&data, [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
                              {
                                  static_cast<juce::MemoryBlock*>(s->ctx)->append(buffer, static_cast<size_t>(size));
                                  // Reports the full size each time, so the plug-in never has to
                                  // deal with a partial write.
                                  return static_cast<int64_t>(size);
                              }};
        if (state != nullptr)
            state->save(plugin, &stream);
    }
    void setStateInformation(const void* data, int size) override
    {
        struct Reader
        {
            const char* bytes;
            size_t size, position;
        } reader{static_cast<const char*>(data), static_cast<size_t>(juce::jmax(0, size)), 0};
        clap_istream_t stream{&reader, [](const clap_istream_t* s, void* buffer, uint64_t wanted) -> int64_t
                              {
                                  auto* r = static_cast<Reader*>(s->ctx);
                                  // Hands out what is left at most. For 10 bytes read 8 at a time
                                  // the results are 8, 2 and then 0, which is how a CLAP stream
                                  // signals its end.
                                  const size_t n = juce::jmin(static_cast<size_t>(wanted), r->size - r->position);
                                  std::memcpy(buffer, r->bytes + r->position, n);
                                  r->position += n;
                                  return static_cast<int64_t>(n);
                              }};
        if (state != nullptr)
            state->load(plugin, &stream);
        // The load changes values inside the plug-in without any event, so the parameters are read
        // back here.
        refreshValues();
    }

    // The plug-in's values as the parameters show them (after a state load or its own change).
    void refreshValues()
    {
        for (auto* p : byIndex)
        {
            double plain = 0.0;
            if (params->get_value(plugin, p->info.id, &plain))
                p->value.store(p->toNormalised(plain));
        }
    }

    // Timers the plug-in asked for, run on the message thread.
    bool registerTimer(uint32_t periodMs, clap_id* id)
    {
        if (id == nullptr)
            return false;
        *id = 1;
        // One timer per instance: a further registration changes its period and gets the same id,
        // 1, which is also the id timerCallback passes on.
        startTimer(static_cast<int>(juce::jmax<uint32_t>(1, periodMs)));
        return true;
    }
    bool unregisterTimer(clap_id)
    {
        stopTimer();
        return true;
    }

    const clap_plugin_t* plugin;
    const clap_plugin_gui_t* gui = nullptr;
    // Not owned: the editor enters itself here and clears the pointer in its destructor, and
    // resize requests are refused while it is null.
    Editor* editor = nullptr;
    Host* hostRecord = nullptr;

private:
    // Limits the parameters exposed and sizes the event array alike. As each parameter adds at
    // most one event per batch, the array has room for all of them.
    static constexpr size_t maxParameters = 64;

    void timerCallback() override
    {
        if (timers != nullptr)
            timers->on_timer(plugin, 1);
    }

    clap_input_events_t inputEvents() const noexcept
    {
        // The cast is only needed because the list's context is a non-const pointer; both
        // callbacks just read.
        return {const_cast<Instance*>(this), [](const clap_input_events_t* l)
                { return static_cast<const Instance*>(l->ctx)->eventCount; },
                [](const clap_input_events_t* l, uint32_t i) -> const clap_event_header_t*
                {
                    const auto* self = static_cast<const Instance*>(l->ctx);
                    return i < self->eventCount ? &self->events[i].header : nullptr;
                }};
    }
    clap_output_events_t outputEvents() noexcept
    {
        return {this, [](const clap_output_events_t* l, const clap_event_header_t* e)
                {
                    // Called by the plug-in while process or flush is still running, so it must
                    // stay as light as the block itself: a search and an atomic store, with no
                    // allocation.
                    static_cast<Instance*>(l->ctx)->fromPlugin(*e);
                    return true;
                }};
    }

    // The parameters set since the last block, as events at its first sample.
    void collectEvents() noexcept
    {
        // Starts a new batch over the old one, so the previous events must already have been
        // consumed by a flush or a process call.
        eventCount = 0;
        for (auto* p : byIndex)
            if (p->pending.exchange(false) && eventCount < events.size())
            {
                // Several changes to one parameter since the last batch become a single event with
                // the latest value.
                events[eventCount++] = clap_param_value_event(p->info.id, 0, p->toPlain(p->value.load()));
            }
    }
    // A change the plug-in reports (its editor): the parameter shows it at once.
    void fromPlugin(const clap_event_header_t& e) noexcept
    {
        // Both the space and the type are needed to know the event's layout; only then may the
        // header be cast to the larger structure that begins with it.
        if (e.space_id != CLAP_CORE_EVENT_SPACE_ID || e.type != CLAP_EVENT_PARAM_VALUE)
            return;
        const auto& change = reinterpret_cast<const clap_event_param_value_t&>(e);
        for (auto* p : byIndex)
            if (p->info.id == change.param_id)
                p->value.store(p->toNormalised(change.value));
    }

    // Keeps the plug-in's code loaded for as long as the instance exists.
    std::unique_ptr<Library> library;
    const juce::PluginDescription description;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_timer_support_t* timers = nullptr;
    std::vector<ClapParameter*> byIndex;
    std::array<clap_event_param_value_t, maxParameters> events{};
    uint32_t eventCount = 0;
    juce::AudioBuffer<float> input;
    int maxBlock = 512;
    bool active = false;
    int64_t steadyTime = 0;
};

juce::String ClapParameter::getText(float normalised, int maximumLength) const
{
    char text[256] = "";
    if (owner.plugin != nullptr)
        if (const auto* p = static_cast<const clap_plugin_params_t*>(owner.plugin->get_extension(owner.plugin, CLAP_EXT_PARAMS)))
            p->value_to_text(owner.plugin, info.id, toPlain(normalised), text, sizeof(text));
    // The text starts out empty, so a plug-in that writes nothing gives an empty string.
    return juce::String::fromUTF8(text).substring(0, maximumLength);
}

float ClapParameter::getValueForText(const juce::String& text) const
{
    // Starts from the current value, so text the plug-in cannot parse, leaving plain unwritten,
    // results in no change.
    double plain = toPlain(getValue());
    if (const auto* p = static_cast<const clap_plugin_params_t*>(owner.plugin->get_extension(owner.plugin, CLAP_EXT_PARAMS)))
        p->text_to_value(owner.plugin, info.id, text.toRawUTF8(), &plain);
    return toNormalised(plain);
}

// The plug-in's window in a window of ours.
class Editor final : public juce::AudioProcessorEditor
{
public:
    explicit Editor(Instance& ownerIn) : AudioProcessorEditor(ownerIn), owner(ownerIn)
    {
        // A provisional size that remains if the plug-in's window cannot be created or reports no
        // size.
        setSize(100, 100);
        created = owner.gui->create(owner.plugin, hostplatform::clapWindowApi, false);
        uint32_t w = 0, h = 0;
        if (created && owner.gui->get_size(owner.plugin, &w, &h))
            setSize(static_cast<int>(w), static_cast<int>(h));
        owner.editor = this;
    }
    ~Editor() override
    {
        // Cleared before the plug-in's window is destroyed, so a resize request made during that
        // call is refused instead of reaching a half-destroyed editor.
        owner.editor = nullptr;
        if (created)
            owner.gui->destroy(owner.plugin);
    }
    void parentHierarchyChanged() override
    {
        // Hierarchy changes can come repeatedly, but the plug-in is embedded once; if set_parent
        // fails, the next change tries again.
        if (!created || attached)
            return;
        // The native window to embed in exists only once this component is on the desktop or
        // inside a window that is, so the constructor cannot do this.
        if (auto* peer = getPeer())
        {
            const clap_window_t window = hostplatform::clapWindow(peer->getNativeHandle());
            attached = owner.gui->set_parent(owner.plugin, &window);
            owner.gui->show(owner.plugin);
        }
    }
    void resizeTo(uint32_t w, uint32_t h) { setSize(static_cast<int>(w), static_cast<int>(h)); }

private:
    Instance& owner;
    bool created = false, attached = false;
};

juce::AudioProcessorEditor* Instance::createEditor()
{
    return gui != nullptr ? new Editor(*this) : nullptr;
}

const clap_host_params_t hostParams{
    [](const clap_host_t* h, clap_param_rescan_flags)
    {
        if (auto* i = static_cast<Host*>(h->host_data)->instance)
            i->refreshValues();
    },
    [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
    [](const clap_host_t*) {}}; // the next block flushes
const clap_host_state_t hostState{[](const clap_host_t*) {}};
// Nothing to do on a change notice, as prepareToPlay reads the latency after each activation.
const clap_host_latency_t hostLatency{[](const clap_host_t*) {}};
const clap_host_gui_t hostGui{
    [](const clap_host_t*) {},
    [](const clap_host_t* h, uint32_t w, uint32_t height)
    {
        auto* i = static_cast<Host*>(h->host_data)->instance;
        // There may be an instance without an open editor; false tells the plug-in that its resize
        // was not taken up.
        if (i == nullptr || i->editor == nullptr)
            return false;
        i->editor->resizeTo(w, height);
        return true;
    },
    [](const clap_host_t*) { return false; },
    [](const clap_host_t*) { return false; },
    [](const clap_host_t*, bool) {}};
const clap_host_timer_support_t hostTimers{
    [](const clap_host_t* h, uint32_t period, clap_id* id)
    {
        auto* i = static_cast<Host*>(h->host_data)->instance;
        return i != nullptr && i->registerTimer(period, id);
    },
    [](const clap_host_t* h, clap_id id)
    {
        auto* i = static_cast<Host*>(h->host_data)->instance;
        return i != nullptr && i->unregisterTimer(id);
    }};

const void* hostExtension(const clap_host_t*, const char* id)
{
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
        return &hostParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0)
        return &hostState;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0)
        return &hostLatency;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0)
        return &hostGui;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &hostTimers;
    // Null is CLAP's answer for an extension the host does not offer.
    return nullptr;
}

// Hosts outlive their instances' plug-ins: one is taken again once its plug-in is destroyed
// (message thread only, as instances are made and destroyed).
Host* newHost()
{
    // The array holds pointers, so adding a record does not move those whose addresses plug-ins
    // already have.
    static juce::OwnedArray<Host> hosts;
    Host* h = nullptr;
    for (auto* candidate : hosts)
        if (!candidate->inUse)
            h = candidate;
    if (h == nullptr)
        h = hosts.add(new Host());
    h->inUse = true;
    // Covers the time until createPluginInstance sets it: the plug-in may already call the host
    // from create_plugin or init.
    h->instance = nullptr;
    h->host = {{CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION},
               h,
               "brevane-host",
               "Kestrune",
               "",
               "1.0",
               hostExtension,
               [](const clap_host_t*) {},
               [](const clap_host_t*) {},
               [](const clap_host_t*) {}};
    return h;
}
} // namespace

void ClapPluginFormat::findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>& results, const juce::String& path)
{
    // Loaded for this scan only. The descriptors belong to the library, so their strings are
    // copied into the results before it is unloaded on return.
    Library library(path);
    if (library.factory == nullptr)
        return;
    for (uint32_t i = 0; i < library.factory->get_plugin_count(library.factory); ++i)
        if (const auto* d = library.factory->get_plugin_descriptor(library.factory, i))
        {
            auto* description = results.add(new juce::PluginDescription());
            description->name = description->descriptiveName = juce::String::fromUTF8(d->name);
            description->pluginFormatName = "CLAP";
            description->manufacturerName = juce::String::fromUTF8(d->vendor);
            description->version = juce::String::fromUTF8(d->version);
            description->fileOrIdentifier = path;
            description->uniqueId = description->deprecatedUid = static_cast<int>(i);
            description->numInputChannels = description->numOutputChannels = 2;
            // createPluginInstance passes this field back to the factory, so a description whose
            // category has been altered can no longer be instantiated.
            description->category = juce::String::fromUTF8(d->id); // the plug-in id, for creating it
        }
}

void ClapPluginFormat::createPluginInstance(const juce::PluginDescription& d, double rate, int block,
                                            PluginCreationCallback callback)
{
    // On an early return this unloads the library; on success it moves into the instance.
    auto library = std::make_unique<Library>(d.fileOrIdentifier);
    if (library->factory == nullptr)
    {
        callback(nullptr, "cannot load " + d.fileOrIdentifier + " as a CLAP");
        return;
    }
    auto* host = newHost();
    const auto* plugin = library->factory->create_plugin(library->factory, &host->host, d.category.toRawUTF8());
    // CLAP wants init called once, straight after creation and before any other use, so the
    // extensions are queried later, in the instance's constructor.
    if (plugin == nullptr || !plugin->init(plugin))
    {
        // A plug-in whose init failed must still be destroyed, and here the library is still
        // loaded.
        if (plugin != nullptr)
            plugin->destroy(plugin);
        callback(nullptr, "the CLAP would not create or initialise " + d.category);
        return;
    }
    auto instance = std::make_unique<Instance>(std::move(library), plugin, d);
    // From here on host callbacks reach the instance; the record's address goes the other way so
    // that the destructor can release it.
    host->instance = instance.get();
    instance->hostRecord = host;
    // Only records the rate and block size; the plug-in is not activated until prepareToPlay.
    instance->setRateAndBufferSizeDetails(rate, block);
    callback(std::move(instance), {});
}
