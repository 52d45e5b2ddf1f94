// The LV2 bundle's entry point. It hands out the framework's plug-in descriptor (whose own entry
// point is renamed at compile time, see CMakeLists.txt) with one addition: the latency port holds
// the chain's latency as soon as the host connects it, not only after the first run (the
// framework writes it at the end of every run, so until then a host would read 0, or whatever
// its buffer held). Everything else goes straight to the framework's functions.
#include "WidthEngine.h"

#include <array>
#include <atomic>
#include <lv2/core/lv2.h>

extern "C" const LV2_Descriptor* juceLv2Descriptor(uint32_t index);

namespace
{
// The framework's port order: the audio inputs, the audio outputs, then the event input, the
// event output and the latency output.
constexpr uint32_t numAudioPorts = 2 + 2;
constexpr uint32_t latencyPort = numAudioPorts + 2;

const LV2_Descriptor& framework()
{
    static const LV2_Descriptor* const descriptor = juceLv2Descriptor(0);
    return *descriptor;
}

// Each live instance's latency, found by its handle. A fixed table of atomics: connect_port may be
// called on the audio thread, where nothing may lock or allocate.
struct InstanceLatency
{
    std::atomic<LV2_Handle> handle{nullptr};
    std::atomic<int> samples{0};
};
std::array<InstanceLatency, 256> instances;

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    const LV2_Handle handle = framework().instantiate(&framework(), rate, bundle, features);
    if (handle != nullptr)
        for (auto& entry : instances)
        {
            LV2_Handle empty = nullptr;
            entry.samples.store(WidthEngine::latencyFor(rate));
            if (entry.handle.compare_exchange_strong(empty, handle))
                break;
        }
    return handle;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data)
{
    framework().connect_port(handle, port, data);
    if (port != latencyPort || data == nullptr)
        return;
    for (const auto& entry : instances)
        if (entry.handle.load() == handle)
        {
            *static_cast<float*>(data) = static_cast<float>(entry.samples.load());
            return;
        }
}

void cleanup(LV2_Handle handle)
{
    for (auto& entry : instances)
    {
        LV2_Handle mine = handle;
        if (entry.handle.compare_exchange_strong(mine, nullptr))
            break;
    }
    framework().cleanup(handle);
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    if (index != 0 || juceLv2Descriptor(index) == nullptr)
        return nullptr;
    static const LV2_Descriptor descriptor{framework().URI,        instantiate,
                                           connectPort,            framework().activate,
                                           framework().run,        framework().deactivate,
                                           cleanup,                framework().extension_data};
    return &descriptor;
}
