// brevane-lv2-probe: a bare LV2 host of our own that loads the bundle's binary as hosts do (dlopen,
// the descriptor, instantiate, connect, run) and checks what other hosts meet:
//   BINARY RATE                 the latency port before and after the first run
//                               ("latency_before_run N", "latency_after_run N")
//   BINARY RATE CYCLES          that many instances created, run and destroyed; the heap after the
//                               10th and the last ("heap_growth_per_cycle N"; exits 1 if it grows)
//   BINARY RATE --features      instantiated with each host's set of features (all of them; the
//                               block lengths as 8-byte atom:Int, as Audacity gives them; no
//                               options; nothing at all, as lv2apply) and fed blocks up to 3x the
//                               announced maximum, with the event ports unconnected in the last
//                               cases: each output must equal the first's, sample for sample
//   BINARY RATE --block-growth  1000 runs of random lengths 1..512 after a warm-up: allocations on
//                               the run's thread ("allocations N"; exits 1 unless 0)
//   BINARY RATE --restore       a state saved with one set of values, restored into a new instance
//                               whose ports hold another, in every order (restore then ports, ports
//                               then restore, with and without a run between): the output must
//                               sound as the ports' values do (within 0.01 dB of a fresh instance
//                               run with them); a state saved without the ports' mark still stands
//                               until a port changes
//   BINARY RATE --refused-state a damaged state restored: the restore must report an error
//   BINARY RATE --latency-order 300 instances at mixed rates: each latency port holds its own
//                               instance's latency before any run
//   BINARY RATE --state-readback  a validator's order, for 20 seeds: random automation of the
//                               ports while running, random port values the plug-in has not run
//                               with yet, the state saved (with the ports, as hosts save them),
//                               the ports changed again, the saved state restored (ports then
//                               state, state then ports, a run between): a state saved then must
//                               hold what the first held, and the output sound as the saved
//                               values do (within 0.01 dB of a fresh instance run with them)
//   BINARY RATE --unload CYCLES that many times: dlopen, an instance run, its UI opened in an X11
//                               window (DISPLAY) with the editor's timers running for a while,
//                               both cleaned up, dlclose; after each, no thread of the plug-in
//                               left (/proc/self/task) and nothing new in $TMPDIR (without
//                               it, in /tmp named temp_*, as the framework's wrapper left them)
//   BINARY RATE --rates         instantiation refused at rates outside 8 kHz to 384 kHz
#include "AudioThreadProbe.h"

#include <X11/Xlib.h>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::vector<std::string> uris;

LV2_URID map(LV2_URID_Map_Handle, const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

LV2_URID_Map mapFeature{nullptr, map};
const LV2_Descriptor* descriptor = nullptr;
double rate = 48000.0;

// The port layout: 0-1 audio in, 2-3 audio out, 4 events in, 5 events out, 6 latency,
// 7 free-wheeling, 8 enabled, then the parameters (Input Gain .. Match Loudness).
constexpr uint32_t firstParameterPort = 9, numParameters = 7;
enum Parameter
{
    inputGain,
    outputGain,
    width,
    widthEq,
    widthEqSwitch,
    ioLink,
    matchLoudness
};
using Values = std::array<float, numParameters>;
constexpr Values defaults{0.0f, 0.0f, 0.0f, 3.0f, 1.0f, 0.0f, 0.0f};

// How the host offers itself.
enum class Features
{
    all,          // map, bounded block length, options with a 4-byte atom:Int maximum
    wideIntegers, // map, options with 8-byte atom:Int block lengths (Audacity 3.2)
    noOptions,    // map only (lv2file)
    none          // nothing at all (lv2apply)
};

struct Host
{
    Host(Features features, int32_t maxBlock, bool connectEvents)
    {
        maxBlock64 = maxBlock;
        maxBlock32 = maxBlock;
        const LV2_URID intType = map(nullptr, LV2_ATOM__Int);
        options[0] = {LV2_OPTIONS_INSTANCE, 0,       map(nullptr, LV2_BUF_SIZE__maxBlockLength),
                      sizeof(int32_t),      intType, &maxBlock32};
        if (features == Features::wideIntegers)
        {
            options[0] = {LV2_OPTIONS_INSTANCE, 0,       map(nullptr, LV2_BUF_SIZE__maxBlockLength),
                          sizeof(int64_t),      intType, &maxBlock64};
            options[1] = {LV2_OPTIONS_INSTANCE, 0,       map(nullptr, LV2_BUF_SIZE__minBlockLength),
                          sizeof(int64_t),      intType, &minBlock64};
            options[2] = {LV2_OPTIONS_INSTANCE, 0,       map(nullptr, LV2_BUF_SIZE__nominalBlockLength),
                          sizeof(int64_t),      intType, &maxBlock64};
        }
        const LV2_Feature* mapping = &mappingFeature;
        const LV2_Feature* bounded = &boundedFeature;
        const LV2_Feature* opts = &optionsFeature;
        switch (features)
        {
        case Features::all:
            featureList = {mapping, bounded, opts, nullptr};
            break;
        case Features::wideIntegers:
            featureList = {mapping, opts, nullptr};
            break;
        case Features::noOptions:
            featureList = {mapping, nullptr};
            break;
        case Features::none:
            featureList = {nullptr};
            break;
        }
        instance = descriptor->instantiate(descriptor, rate, "",
                                           features == Features::none ? nullptr : featureList.data());
        if (instance == nullptr)
            return;
        in->atom.size = sizeof(LV2_Atom_Sequence_Body);
        in->atom.type = map(nullptr, LV2_ATOM__Sequence);
        if (connectEvents)
        {
            descriptor->connect_port(instance, 4, in);
            descriptor->connect_port(instance, 5, out);
        }
        descriptor->connect_port(instance, 6, &latency);
        descriptor->connect_port(instance, 7, &freewheel);
        descriptor->connect_port(instance, 8, &enabled);
        controls = defaults;
        for (uint32_t i = 0; i < numParameters; ++i)
            descriptor->connect_port(instance, firstParameterPort + i, &controls[i]);
        if (descriptor->activate != nullptr)
            descriptor->activate(instance);
    }

    ~Host()
    {
        if (instance == nullptr)
            return;
        if (descriptor->deactivate != nullptr)
            descriptor->deactivate(instance);
        descriptor->cleanup(instance);
    }

    // Runs `length` frames of `input` (stereo, from `position`) into `output`.
    void run(const std::vector<float>* input, std::vector<float>* output, size_t position, uint32_t length)
    {
        for (uint32_t port = 0; port < 4; ++port)
        {
            auto& channel = port < 2 ? const_cast<std::vector<float>&>(input[port]) : output[port - 2];
            descriptor->connect_port(instance, port, channel.data() + position);
        }
        out->atom.size = sizeof(eventsOut) - sizeof(LV2_Atom);
        descriptor->run(instance, length);
    }

    const LV2_State_Interface* state() const
    {
        return descriptor->extension_data != nullptr
                   ? static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface))
                   : nullptr;
    }

    int32_t maxBlock32 = 512;
    int64_t maxBlock64 = 512, minBlock64 = 1;
    LV2_Options_Option options[4] = {};
    LV2_Feature mappingFeature{LV2_URID__map, &mapFeature},
        boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr},
        optionsFeature{LV2_OPTIONS__options, options};
    std::vector<const LV2_Feature*> featureList;
    LV2_Handle instance = nullptr;
    alignas(8) unsigned char eventsIn[64] = {}, eventsOut[4096] = {};
    LV2_Atom_Sequence* in = reinterpret_cast<LV2_Atom_Sequence*>(eventsIn);
    LV2_Atom_Sequence* out = reinterpret_cast<LV2_Atom_Sequence*>(eventsOut);
    float latency = -1.0f, freewheel = 0.0f, enabled = 1.0f;
    Values controls{};
};

std::vector<float> noise(size_t length, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> amplitude(-0.25f, 0.25f);
    std::vector<float> v(length);
    for (auto& x : v)
        x = amplitude(random);
    return v;
}

// A stereo signal with a centre and some side, so every setting changes the output.
struct Signal
{
    explicit Signal(size_t length) : length(length)
    {
        const auto mid = noise(length, 1), side = noise(length, 2);
        for (int c = 0; c < 2; ++c)
        {
            input[c].resize(length);
            for (size_t i = 0; i < length; ++i)
                input[c][i] = mid[i] + (c == 0 ? 0.3f : -0.3f) * side[i];
        }
    }
    size_t length;
    std::vector<float> input[2];
};

// Runs the whole signal through `host` in blocks of the lengths of `pattern`, repeated.
std::vector<float> render(Host& host, const Signal& signal, const std::vector<uint32_t>& pattern,
                          std::vector<float>* outputOut = nullptr)
{
    std::vector<float> output[2] = {std::vector<float>(signal.length), std::vector<float>(signal.length)};
    size_t next = 0;
    for (size_t position = 0; position < signal.length;)
    {
        const auto length = static_cast<uint32_t>(
            std::min<size_t>(pattern[next++ % pattern.size()], signal.length - position));
        host.run(signal.input, output, position, length);
        position += length;
    }
    if (outputOut != nullptr)
        outputOut[1] = output[1];
    return output[0];
}

double rmsDb(const std::vector<float>& v, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        sum += static_cast<double>(v[i]) * v[i];
    return 10.0 * std::log10(sum / static_cast<double>(v.size() - from) + 1e-30);
}

int latencyCheck()
{
    Host host(Features::all, 512, true);
    if (host.instance == nullptr)
    {
        std::fprintf(stderr, "error cannot instantiate\n");
        return 1;
    }
    std::printf("latency_before_run %g\n", static_cast<double>(host.latency));
    Signal signal(512);
    render(host, signal, {512});
    std::printf("latency_after_run %g\n", static_cast<double>(host.latency));
    return 0;
}

// 300 instances alive at once, made at 48, 44.1 and 96 kHz in turn: each latency port, connected
// after all were made, holds its own instance's latency before any run.
int latencyOrder()
{
    const double rates[] = {48000.0, 44100.0, 96000.0};
    const float expected[] = {40.0f, 44.0f, 13.0f};
    std::vector<std::unique_ptr<Host>> hosts;
    for (int i = 0; i < 300; ++i)
    {
        rate = rates[i % 3];
        hosts.push_back(std::make_unique<Host>(Features::all, 512, true));
        if (hosts.back()->instance == nullptr)
            return 1;
    }
    int wrong = 0;
    for (size_t i = 0; i < hosts.size(); ++i)
    {
        float latency = -1.0f;
        descriptor->connect_port(hosts[i]->instance, 6, &latency);
        wrong += latency == expected[i % 3] ? 0 : 1;
    }
    std::printf("latency_order instances %zu wrong %d\n", hosts.size(), wrong);
    return wrong == 0 ? 0 : 1;
}

int lifecycle(int cycles)
{
    long after10 = 0, atEnd = 0;
    Signal signal(512);
    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        {
            Host host(Features::all, 512, true);
            if (host.instance == nullptr)
                return 1;
            render(host, signal, {512});
        }
        if (cycle == 10)
            after10 = heapBytesInUse();
        atEnd = heapBytesInUse();
    }
    const long growth = (atEnd - after10) / (cycles > 10 ? cycles - 10 : 1);
    std::printf("lifecycle cycles %d heap_after_10 %ld heap_at_end %ld heap_growth_per_cycle %ld\n", cycles,
                after10, atEnd, growth);
    return growth <= 0 ? 0 : 1;
}

int featureSets()
{
    const Signal signal(24000);
    // Blocks up to three times the announced 512 (lv2apply and hosts without a maximum send what
    // they like): the output of prepared-size blocks, sample for sample.
    const std::vector<uint32_t> pattern{1536, 7, 512, 1024, 1};
    struct Case
    {
        const char* name;
        Features features;
        bool events;
        std::vector<uint32_t> blocks;
    };
    const Case cases[] = {{"all_features", Features::all, true, {512}},
                          {"all_features_long_blocks", Features::all, true, pattern},
                          {"block_lengths_as_8_byte_int", Features::wideIntegers, true, pattern},
                          {"no_options", Features::noOptions, true, pattern},
                          {"no_features_no_event_ports", Features::none, false, pattern},
                          {"no_features_one_frame_blocks", Features::none, false, {1}}};
    std::vector<float> reference;
    int failures = 0;
    for (const auto& c : cases)
    {
        Host host(c.features, 512, c.events);
        if (host.instance == nullptr)
        {
            std::printf("features %s cannot_instantiate\n", c.name);
            ++failures;
            continue;
        }
        host.controls[width] = 10.0f;
        const auto output = render(host, signal, c.blocks);
        if (reference.empty())
            reference = output;
        double difference = 0.0;
        for (size_t i = 0; i < output.size(); ++i)
            difference = std::max(difference, std::abs(static_cast<double>(output[i]) - reference[i]));
        const bool same = difference == 0.0 && rmsDb(output, 0) > -60.0;
        std::printf("features %s %s latency %g\n", c.name,
                    same ? "identical" : ("differs " + std::to_string(difference)).c_str(),
                    static_cast<double>(host.latency));
        failures += same ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

int blockGrowth()
{
    Host host(Features::all, 512, true);
    if (host.instance == nullptr)
        return 1;
    const Signal signal(512);
    std::vector<float> output[2] = {std::vector<float>(512), std::vector<float>(512)};
    std::mt19937 random(5);
    std::uniform_int_distribution<uint32_t> lengths(1, 512);
    for (int i = 0; i < 50; ++i)
        host.run(signal.input, output, 0, lengths(random));
    AudioThreadCounts counts;
    {
        const ScopedAudioThreadProbe probe;
        for (int i = 0; i < 1000; ++i)
            host.run(signal.input, output, 0, lengths(random));
        counts = probe.counts();
    }
    std::printf("block_growth runs 1000 allocations %ld locks %ld\n", counts.allocations, counts.locks);
    return counts.allocations == 0 ? 0 : 1;
}

// A state as a host keeps it: key -> (type, bytes).
struct SavedState
{
    std::map<uint32_t, std::pair<uint32_t, std::string>> properties;

    static LV2_State_Status store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                  uint32_t type, uint32_t)
    {
        static_cast<SavedState*>(handle)->properties[key] = {
            type, std::string(static_cast<const char*>(value), size)};
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                                uint32_t* flags)
    {
        auto& properties = static_cast<SavedState*>(handle)->properties;
        const auto found = properties.find(key);
        if (found == properties.end())
            return nullptr;
        *size = found->second.second.size();
        *type = found->second.first;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return found->second.second.data();
    }
};

int restoreOrders()
{
    const Signal signal(48000);
    const Values saved{0.0f, 8.16f, -4.5f, 3.0f, 1.0f, 0.0f, 1.0f}; // what the state holds
    const Values edited{0.0f, 0.0f, 10.0f, 3.0f, 1.0f, 0.0f, 0.0f}; // what the host's ports hold
    const Values unchanged = saved;
    auto reference = [&](const Values& values)
    {
        Host host(Features::all, 512, true);
        host.controls = values;
        return rmsDb(render(host, signal, {512}), signal.length / 2);
    };
    const double wanted = reference(edited), savedLevel = reference(saved);

    // The state, saved by an instance run with `saved` on its ports.
    SavedState state;
    {
        Host host(Features::all, 512, true);
        host.controls = saved;
        render(host, signal, {512});
        if (host.state() == nullptr ||
            host.state()->save(host.instance, SavedState::store, &state,
                               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr) != LV2_STATE_SUCCESS)
        {
            std::printf("error cannot save a state\n");
            return 1;
        }
    }
    // The same state as one saved before the ports held the parameters: without the mark.
    SavedState older = state;
    for (auto it = older.properties.begin(); it != older.properties.end();)
        it = uris[it->first - 1].find("PortsHoldParameters") != std::string::npos ? older.properties.erase(it)
                                                                                  : ++it;
    if (older.properties.size() == state.properties.size())
    {
        std::printf("error the saved state carries no mark for its ports\n");
        return 1;
    }

    struct Case
    {
        const char* name;
        const SavedState* state;
        bool portsFirst, runBetween;
        const Values* ports;
        double expected;
    };
    const Case cases[] = {{"restore_then_ports", &state, false, false, &edited, wanted},
                          {"ports_then_restore", &state, true, false, &edited, wanted},
                          {"restore_run_then_ports", &state, false, true, &edited, wanted},
                          {"ports_restore_run", &state, true, true, &edited, wanted},
                          // Ports that still hold the saved values: the state and the ports agree.
                          {"ports_as_saved", &state, true, false, &unchanged, savedLevel},
                          // A state from before the ports: it stands while the ports keep the values
                          // they held at the restore (here the defaults, set before it).
                          {"older_state_ports_untouched", &older, true, false, &defaults, savedLevel}};
    int failures = 0;
    for (const auto& c : cases)
    {
        Host host(Features::all, 512, true);
        host.controls = defaults;
        std::vector<float> scratch[2] = {std::vector<float>(512), std::vector<float>(512)};
        if (c.portsFirst)
            host.controls = *c.ports;
        const auto status = host.state()->restore(host.instance, SavedState::retrieve,
                                                  const_cast<SavedState*>(c.state), 0, nullptr);
        if (c.runBetween)
            host.run(signal.input, scratch, 0, 512);
        host.controls = *c.ports;
        const double level = rmsDb(render(host, signal, {512}), signal.length / 2);
        const bool ok = status == LV2_STATE_SUCCESS && std::abs(level - c.expected) <= 0.01;
        std::printf("restore %s level %.3f expected %.3f %s\n", c.name, level, c.expected,
                    ok ? "ok" : "WRONG");
        failures += ok ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

int refusedState()
{
    Host host(Features::all, 512, true);
    SavedState damaged;
    damaged.properties[map(nullptr, "https://kestrune.example/plugins/brevane:StateString")] = {
        map(nullptr, LV2_ATOM__String), std::string("QUJDREVGR0g=") + '\0'}; // "ABCDEFGH": not a state
    const auto status = host.state()->restore(host.instance, SavedState::retrieve, &damaged, 0, nullptr);
    std::printf("refused_state status %d\n", static_cast<int>(status));
    return status != LV2_STATE_SUCCESS ? 0 : 1;
}

// Values inside each parameter's range, switches 0 or 1.
Values randomValues(std::mt19937& random)
{
    const std::pair<float, float> ranges[numParameters] = {{-20.0f, 20.0f}, {-20.0f, 20.0f}, {-15.0f, 15.0f},
                                                           {1.0f, 4.0f},    {0.0f, 1.0f},    {0.0f, 1.0f},
                                                           {0.0f, 1.0f}};
    Values values{};
    for (uint32_t i = 0; i < numParameters; ++i)
    {
        std::uniform_real_distribution<float> in(ranges[i].first, ranges[i].second);
        values[i] = in(random);
        if (i == widthEqSwitch || i == ioLink || i == matchLoudness)
            values[i] = std::round(values[i]);
        else
            values[i] = std::round(values[i] * 10.0f) / 10.0f; // the parameters' own steps are finer
    }
    values[ioLink] = 0.0f; // linked gains would move each other
    return values;
}

int stateReadback()
{
    const Signal signal(48000);
    std::vector<float> scratch[2] = {std::vector<float>(512), std::vector<float>(512)};
    const auto stateKey = map(nullptr, "https://kestrune.example/plugins/brevane:StateString");
    struct Order
    {
        const char* name;
        bool portsFirst, runBetween;
    };
    const Order orders[] = {{"ports_then_state", true, false},
                            {"state_then_ports", false, false},
                            {"state_run_then_ports", false, true}};
    int failures = 0;
    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        std::mt19937 random(seed);
        Host host(Features::all, 512, true);
        // Automation: the ports change while the plug-in runs.
        for (int block = 0; block < 40; ++block)
        {
            if (block % 4 == 0)
                host.controls = randomValues(random);
            host.run(signal.input, scratch, 0, 512);
        }
        // Values the plug-in has not run with yet, then the save, as a validator does it.
        const Values saved = randomValues(random);
        host.controls = saved;
        SavedState state;
        if (host.state()->save(host.instance, SavedState::store, &state,
                               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr) != LV2_STATE_SUCCESS)
            return 1;
        Host fresh(Features::all, 512, true);
        fresh.controls = saved;
        const double wanted = rmsDb(render(fresh, signal, {512}), signal.length / 2);
        for (const auto& order : orders)
        {
            host.controls = randomValues(random);
            host.run(signal.input, scratch, 0, 512);
            if (order.portsFirst)
                host.controls = saved;
            const auto status =
                host.state()->restore(host.instance, SavedState::retrieve, &state, 0, nullptr);
            if (order.runBetween)
                host.run(signal.input, scratch, 0, 512);
            host.controls = saved;
            const double level = rmsDb(render(host, signal, {512}), signal.length / 2);
            SavedState again;
            host.state()->save(host.instance, SavedState::store, &again,
                               LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
            const bool sameState = again.properties[stateKey] == state.properties[stateKey];
            const bool ok = status == LV2_STATE_SUCCESS && sameState && std::abs(level - wanted) <= 0.01;
            if (!ok || seed == 1)
                std::printf("state_readback seed %u %s level %.3f expected %.3f state %s %s\n", seed,
                            order.name, level, wanted, sameState ? "as_saved" : "DIFFERS",
                            ok ? "ok" : "WRONG");
            failures += ok ? 0 : 1;
        }
    }
    std::printf("state_readback seeds 20 orders 3 failures %d\n", failures);
    return failures == 0 ? 0 : 1;
}

int refusedRates()
{
    int accepted = 0;
    for (const double r : {0.0, 0.5, 1.0, 7999.0, 384001.0, 1e300, -48000.0, std::nan("")})
    {
        LV2_Handle instance = descriptor->instantiate(descriptor, r, "", nullptr);
        if (instance != nullptr)
        {
            std::printf("rate %g accepted\n", r);
            descriptor->cleanup(instance);
            ++accepted;
        }
    }
    int refused = 0;
    for (const double r : {8000.0, 384000.0})
    {
        LV2_Handle instance = descriptor->instantiate(descriptor, r, "", nullptr);
        if (instance == nullptr)
            std::printf("rate %g refused\n", r);
        else
            descriptor->cleanup(instance);
        refused += instance == nullptr ? 1 : 0;
    }
    std::printf("rates outside_accepted %d inside_refused %d\n", accepted, refused);
    return accepted == 0 && refused == 0 ? 0 : 1;
}

int threadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(tasks);
    }
    return count;
}

// What is in the temporary folder the framework would write to: everything in $TMPDIR (a folder
// of the caller's own, which nothing else writes to), or the temp_* folders in /tmp without it.
std::set<std::string> temporaryFolders()
{
    const char* tmpdir = std::getenv("TMPDIR");
    std::set<std::string> names;
    if (DIR* folder = opendir(tmpdir != nullptr ? tmpdir : "/tmp"))
    {
        while (const dirent* entry = readdir(folder))
            if (entry->d_name[0] != '.' &&
                (tmpdir != nullptr || std::strncmp(entry->d_name, "temp_", 5) == 0))
                names.insert(entry->d_name);
        closedir(folder);
    }
    return names;
}

struct UiHost
{
    static void write(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}
    static void touch(LV2UI_Feature_Handle, uint32_t, bool) {}
};

int unloadCycles(const char* binary, int cycles)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        std::fprintf(stderr, "error no X display (DISPLAY)\n");
        return 1;
    }
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow(display, parent);
    XFlush(display);
    const int threadsBefore = threadCount();
    const auto tmpBefore = temporaryFolders();
    const Signal signal(512);
    int failures = 0, stillLoaded = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        void* library = dlopen(binary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            std::fprintf(stderr, "error %s\n", dlerror());
            return 1;
        }
        auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
        auto uiEntry =
            reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2ui_descriptor"));
        descriptor = entry != nullptr ? entry(0) : nullptr;
        const LV2UI_Descriptor* uiDescriptor = uiEntry != nullptr ? uiEntry(0) : nullptr;
        if (descriptor == nullptr || uiDescriptor == nullptr)
            return 1;
        const auto* idle =
            static_cast<const LV2UI_Idle_Interface*>(uiDescriptor->extension_data(LV2_UI__idleInterface));
        {
            Host host(Features::all, 512, true);
            render(host, signal, {512});
            LV2UI_Touch touch{nullptr, UiHost::touch};
            const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)},
                idleFeature{LV2_UI__idleInterface, nullptr},
                instanceFeature{LV2_INSTANCE_ACCESS_URI, host.instance}, touchFeature{LV2_UI__touch, &touch};
            const LV2_Feature* uiFeatures[] = {&parentFeature, &idleFeature,         &instanceFeature,
                                               &touchFeature,  &host.mappingFeature, nullptr};
            LV2UI_Widget widget = nullptr;
            LV2UI_Handle ui = uiDescriptor->instantiate(uiDescriptor, descriptor->URI, "", UiHost::write,
                                                        nullptr, &widget, uiFeatures);
            if (ui == nullptr || idle == nullptr)
            {
                std::printf("unload cycle %d no UI\n", cycle);
                return 1;
            }
            const float width = 7.5f;
            uiDescriptor->port_event(ui, firstParameterPort + 2, sizeof width, 0, &width);
            // The editor's timers run (the meters, the parameter links) while the audio runs.
            for (int i = 0; i < 6; ++i)
            {
                idle->idle(ui);
                render(host, signal, {512});
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            uiDescriptor->cleanup(ui);
        }
        dlclose(library);
        descriptor = nullptr;
        void* again = dlopen(binary, RTLD_NOW | RTLD_NOLOAD);
        if (again != nullptr)
        {
            ++stillLoaded;
            dlclose(again);
        }
        const int threads = threadCount();
        const auto tmpNow = temporaryFolders();
        std::vector<std::string> left;
        for (const auto& name : tmpNow)
            if (tmpBefore.count(name) == 0)
                left.push_back(name);
        if (threads != threadsBefore || !left.empty())
        {
            std::printf("unload cycle %d threads %d (before %d) temporary_files_left %zu%s%s\n", cycle,
                        threads, threadsBefore, left.size(), left.empty() ? "" : " ",
                        left.empty() ? "" : left.front().c_str());
            ++failures;
        }
    }
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
    std::printf("unload cycles %d failures %d still_mapped_after_dlclose %d threads_at_end %d\n", cycles,
                failures, stillLoaded, threadCount());
    return failures == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[3], "--unload") == 0)
    {
        rate = std::atof(argv[2]);
        return unloadCycles(argv[1], std::atoi(argv[4]));
    }
    if (argc != 3 && argc != 4)
    {
        std::fprintf(
            stderr,
            "usage: brevane-lv2-probe BINARY RATE [CYCLES | --features | --block-growth | --restore | "
            "--refused-state | --latency-order | --state-readback | --rates | --unload CYCLES]\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        std::fprintf(stderr, "error %s\n", dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
    descriptor = entry != nullptr ? entry(0) : nullptr;
    if (descriptor == nullptr)
    {
        std::fprintf(stderr, "error no descriptor\n");
        return 1;
    }
    rate = std::atof(argv[2]);
    const std::string mode = argc == 4 ? argv[3] : "";
    if (mode.empty())
        return latencyCheck();
    if (mode == "--features")
        return featureSets();
    if (mode == "--block-growth")
        return blockGrowth();
    if (mode == "--restore")
        return restoreOrders();
    if (mode == "--refused-state")
        return refusedState();
    if (mode == "--latency-order")
        return latencyOrder();
    if (mode == "--state-readback")
        return stateReadback();
    if (mode == "--rates")
        return refusedRates();
    const int cycles = std::atoi(mode.c_str());
    return cycles > 0 ? lifecycle(cycles) : 2;
}
