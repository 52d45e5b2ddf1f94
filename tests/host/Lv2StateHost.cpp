// brevane-lv2-state: an LV2 host on lilv, saving and reopening the plug-in's state as jalv and
// Ardour do (lilv's state API: the control ports' values and the plug-in's own properties, in a
// folder holding manifest.ttl and state.ttl).
//   save BUNDLE DIR [SYMBOL=VALUE...]   an instance with those port values runs one block, then
//                                       its state is saved into DIR
//   render BUNDLE STATE.ttl PREFIX      a new instance restores the state (ports and properties),
//                                       then renders 4 s of a fixed stereo signal: PREFIX-in.wav
//                                       and PREFIX-out.wav (32-bit float, 48 kHz); prints each
//                                       control input's value ("port SYMBOL VALUE") and the
//                                       latency the plug-in reported ("latency N")
// Exits 1 with a message when the bundle, the plug-in or the state cannot be loaded.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
// Both commands build a Plugin, which loads the bundle, connects every control and audio port to
// memory it owns and activates the instance. Port values live in one vector that the plug-in reads
// directly, so command-line settings and restored state only write there and take effect at the
// next run. Two static callbacks bridge that vector to lilv, one reading values for a save, the
// other writing them on a restore. All URID mapping goes through one table shared by the whole
// process, so the numbers agree between the plug-in, lilv and this host.
constexpr const char* pluginUri = "https://kestrune.example/plugins/brevane";
constexpr double rate = 48000.0;
constexpr uint32_t blockLength = 512;

// A URI's URID is its index here plus one, so entries must never be removed or reordered once
// handed out.
std::vector<std::string> uris;

// Looks the URI up linearly and appends it when new. The first URI gets 1, the second 2, and
// asking for the first again still gives 1; 0 is never returned, as LV2 reserves it for "no URID".
LV2_URID map(LV2_URID_Map_Handle, const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

// The reverse of map: URID 1 reads entry 0. Zero and numbers not handed out yet give null.
const char* unmap(LV2_URID_Unmap_Handle, LV2_URID urid)
{
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

// Returns 1 so that a caller can print the message and pass on the exit status in one statement.
int fail(const std::string& message)
{
    std::fprintf(stderr, "brevane-lv2-state: %s\n", message.c_str());
    return 1;
}

// The features, options and connected ports point at this object's own members, so an instance
// must stay where it was constructed and not be copied.
struct Plugin
{
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    LV2_URID_Map mapFeatureData{nullptr, map};
    LV2_URID_Unmap unmapFeatureData{nullptr, unmap};
    int32_t maxBlock = blockLength;
    // The constructor fills the first entry; the second stays all zero and ends the list, as the
    // options extension expects.
    LV2_Options_Option options[2] = {};
    LV2_Feature mapFeature{LV2_URID__map, &mapFeatureData}, unmapFeature{LV2_URID__unmap, &unmapFeatureData},
        optionsFeature{LV2_OPTIONS__options, options},
        boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    // The null entry ends the array for lilv. The same list is passed on instantiating, saving and
    // restoring.
    const LV2_Feature* features[5] = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr};
    std::vector<float> values;             // each port's value (control ports)
    std::vector<std::vector<float>> audio; // each audio port's buffer
    // Port symbol to port index, the index that values and audio use too.
    std::map<std::string, uint32_t> symbols;
    float latency = 0.0f;

    explicit Plugin(const char* bundle)
    {
        // The option holds a pointer to maxBlock, not a copy, so the field has to live as long as
        // the instance may read it.
        options[0] = {LV2_OPTIONS_INSTANCE,
                      0,
                      map(nullptr, LV2_BUF_SIZE__maxBlockLength),
                      sizeof(int32_t),
                      map(nullptr, LV2_ATOM__Int),
                      &maxBlock};
        std::string path(bundle);
        // A bundle is a directory, and lilv needs its URI to end in a slash to resolve the files
        // inside it.
        if (path.back() != '/')
            path += '/';
        LilvNode* bundleUri = lilv_new_file_uri(world, nullptr, path.c_str());
        lilv_world_load_bundle(world, bundleUri);
        lilv_node_free(bundleUri);
        LilvNode* uri = lilv_new_uri(world, pluginUri);
        // The result belongs to the world and is not freed here. It is null when the bundle does
        // not hold the plug-in, which instantiate then reports.
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
    }

    ~Plugin()
    {
        // A non-null instance is always an activated one, because instantiate has no exit between
        // the two steps. It has to go before the world that its plug-in data comes from.
        if (instance != nullptr)
        {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        lilv_world_free(world);
    }

    bool instantiate()
    {
        if (plugin == nullptr)
            return false;
        instance = lilv_plugin_instantiate(plugin, rate, features);
        if (instance == nullptr)
            return false;
        const uint32_t count = lilv_plugin_get_num_ports(plugin);
        // Sized once, before connecting: the plug-in keeps the addresses of these elements, so
        // resizing either vector later would leave it with dangling pointers.
        values.assign(count, 0.0f);
        audio.assign(count, std::vector<float>(blockLength, 0.0f));
        std::vector<float> minimum(count), maximum(count), defaults(count);
        lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
        LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
        LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
        LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
        for (uint32_t i = 0; i < count; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
            symbols[lilv_node_as_string(lilv_port_get_symbol(plugin, port))] = i;
            if (lilv_port_is_a(plugin, port, controlClass))
            {
                // lilv reports NaN for a port that declares no default; such a port starts at 0.
                values[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
                // Control outputs write to latency instead, so their entries in values keep the
                // default.
                lilv_instance_connect_port(instance, i,
                                           lilv_port_is_a(plugin, port, inputClass) ? &values[i] : &latency);
            }
            else if (lilv_port_is_a(plugin, port, audioClass))
                lilv_instance_connect_port(instance, i, audio[i].data());
        }
        lilv_node_free(controlClass);
        lilv_node_free(audioClass);
        lilv_node_free(inputClass);
        lilv_instance_activate(instance);
        return true;
    }

    // Writes into the float the port is connected to, so no further call is needed before the next
    // run. False means the symbol is unknown.
    bool set(const std::string& symbol, float value)
    {
        const auto found = symbols.find(symbol);
        if (found == symbols.end())
            return false;
        values[found->second] = value;
        return true;
    }

    // Always a full block, matching both the announced maximum and the size of the audio buffers.
    void run() { lilv_instance_run(instance, blockLength); }

    // lilv's callback for reading a port while saving; render also uses it to pick out the control
    // inputs. It returns a pointer into values, and null for unknown symbols, outputs and audio
    // ports, in which case size and type stay untouched.
    static const void* portValue(const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& p = *static_cast<Plugin*>(self);
        const auto found = p.symbols.find(symbol);
        const LilvPort* port =
            found != p.symbols.end() ? lilv_plugin_get_port_by_index(p.plugin, found->second) : nullptr;
        LilvNode* inputClass = lilv_new_uri(p.world, LV2_CORE__InputPort);
        LilvNode* controlClass = lilv_new_uri(p.world, LV2_CORE__ControlPort);
        const bool control = port != nullptr && lilv_port_is_a(p.plugin, port, inputClass) &&
                             lilv_port_is_a(p.plugin, port, controlClass);
        lilv_node_free(inputClass);
        lilv_node_free(controlClass);
        if (!control)
            return nullptr;
        *size = sizeof(float);
        *type = map(nullptr, LV2_ATOM__Float);
        return &p.values[found->second];
    }

    // lilv's callback for each port value in a restored state. Anything but a 4-byte atom Float is
    // ignored, and the port then keeps the value it had.
    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto& p = *static_cast<Plugin*>(self);
        if (size == sizeof(float) && type == map(nullptr, LV2_ATOM__Float))
        {
            float v;
            // Copied bytewise, since a void pointer promises no alignment for a float.
            std::memcpy(&v, value, sizeof v);
            p.set(symbol, v);
        }
    }
};

int save(const char* bundle, const char* dir, int argc, char** argv)
{
    Plugin p(bundle);
    if (!p.instantiate())
        return fail(std::string("cannot instantiate the plug-in of ") + bundle);
    for (int i = 0; i < argc; ++i)
    {
        const std::string setting(argv[i]);
        // For "a=0.5" the split is at 1: the symbol is "a" and the number is read from "0.5". A
        // later setting of the same symbol replaces an earlier one.
        const auto equals = setting.find('=');
        if (equals == std::string::npos ||
            !p.set(setting.substr(0, equals), std::strtof(setting.c_str() + equals + 1, nullptr)))
            return fail("no port for " + setting);
    }
    // The plug-in sees port values only while it runs, so this block must come after the settings
    // and before the state is taken.
    p.run();
    LilvState* state = lilv_state_new_from_instance(p.plugin, p.instance, &p.mapFeatureData, nullptr, nullptr,
                                                    nullptr, dir, Plugin::portValue, &p,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, p.features);
    if (state == nullptr)
        return fail("no state from the instance");
    const int status =
        lilv_state_save(p.world, &p.mapFeatureData, &p.unmapFeatureData, state, nullptr, dir, "state.ttl");
    lilv_state_free(state);
    return status == 0 ? 0 : fail(std::string("cannot save the state into ") + dir);
}

bool writeWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // Eight bytes a frame: two channels of 4-byte floats. The 192000 frames of render make 1536000
    // bytes. Both channels must have the same length, as left alone sets the count.
    const uint32_t frames = static_cast<uint32_t>(left.size()), bytes = frames * 8;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, file); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, file); };
    std::fwrite("RIFF", 1, 4, file);
    // The RIFF size leaves out its own first 8 bytes of the 44-byte header, hence 36 plus the
    // data.
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    u32(16);
    u16(3); // IEEE float
    u16(2);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate) * 8);
    u16(8);
    u16(32);
    std::fwrite("data", 1, 4, file);
    u32(bytes);
    for (uint32_t i = 0; i < frames; ++i)
    {
        std::fwrite(&left[i], 4, 1, file);
        std::fwrite(&right[i], 4, 1, file);
    }
    // Closing flushes what is still buffered, so a failure there also counts as a failed write.
    return std::fclose(file) == 0;
}

int render(const char* bundle, const char* statePath, const std::string& prefix)
{
    Plugin p(bundle);
    if (!p.instantiate())
        return fail(std::string("cannot instantiate the plug-in of ") + bundle);
    LilvState* state = lilv_state_new_from_file(p.world, &p.mapFeatureData, nullptr, statePath);
    if (state == nullptr)
        return fail(std::string("cannot read the state ") + statePath);
    // Must follow instantiate, which fills in the defaults: ports missing from the state keep
    // them, the others are overwritten through setPortValue.
    lilv_state_restore(state, p.instance, Plugin::setPortValue, &p, 0, p.features);
    lilv_state_free(state);
    uint32_t size = 0, type = 0;
    // The map is sorted by symbol, so the lines come in the same order whatever the port order.
    for (const auto& [symbol, index] : p.symbols)
        if (Plugin::portValue(symbol.c_str(), &p, &size, &type) != nullptr)
            std::printf("port %s %g\n", symbol.c_str(), static_cast<double>(p.values[index]));

    // A centre and some side, so every setting changes the output.
    const size_t frames = static_cast<size_t>(rate) * 4;
    // The fixed seed makes the input repeat from run to run, so outputs can be compared.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> amplitude(-0.25f, 0.25f);
    std::vector<float> in[2] = {std::vector<float>(frames), std::vector<float>(frames)};
    std::vector<float> out[2] = {std::vector<float>(frames), std::vector<float>(frames)};
    for (size_t i = 0; i < frames; ++i)
    {
        // Mid is drawn before side. With mid 0.2 and side 0.1, left is 0.23 and right 0.17; the
        // peak stays within 0.325.
        const float mid = amplitude(random), side = amplitude(random);
        in[0][i] = mid + 0.3f * side;
        in[1][i] = mid - 0.3f * side;
    }
    // 192000 frames are exactly 375 blocks of 512, so the fixed-size copies end at the buffers'
    // end. A length that is not a multiple of the block would overrun them.
    for (size_t position = 0; position < frames; position += blockLength)
    {
        // Buffers are indexed by port number: ports 0 and 1 are taken as the stereo input, 2 and 3
        // as the output.
        for (int c = 0; c < 2; ++c)
            std::memcpy(p.audio[static_cast<size_t>(c)].data(), in[c].data() + position,
                        blockLength * sizeof(float));
        p.run();
        for (int c = 0; c < 2; ++c)
            std::memcpy(out[c].data() + position, p.audio[static_cast<size_t>(2 + c)].data(),
                        blockLength * sizeof(float));
    }
    // Read after the last block, as the plug-in writes this port while running. The output file is
    // not shifted by it.
    std::printf("latency %g\n", static_cast<double>(p.latency));
    if (!writeWav(prefix + "-in.wav", in[0], in[1]) || !writeWav(prefix + "-out.wav", out[0], out[1]))
        return fail("cannot write " + prefix + "-*.wav");
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Settings start at argv[4], so with exactly four arguments the count passed is 0 and the
    // defaults are saved.
    if (argc >= 4 && std::strcmp(argv[1], "save") == 0)
        return save(argv[2], argv[3], argc - 4, argv + 4);
    if (argc == 5 && std::strcmp(argv[1], "render") == 0)
        return render(argv[2], argv[3], argv[4]);
    std::fprintf(
        stderr,
        "usage: brevane-lv2-state save BUNDLE DIR [SYMBOL=VALUE...] | render BUNDLE STATE.ttl PREFIX\n");
    // Wrong usage exits with 2, distinct from the 1 of a failed command.
    return 2;
}
