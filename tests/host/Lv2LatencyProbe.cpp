// brevane-lv2-probe BUNDLE_BINARY RATE [CYCLES]: loads the LV2 binary as a host does (dlopen, the
// descriptor, instantiate with the features the plug-in requires), connects the latency port and
// prints what it holds before the first run ("latency_before_run N"), then after one run. With
// CYCLES, creates, runs and destroys that many instances and prints the heap the process holds
// after the 10th and after the last ("heap_growth_per_cycle N"; exits 1 when it grows).
#include "AudioThreadProbe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <string>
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
} // namespace

// One instance: instantiated, connected, run once and cleaned up. Prints the latency port when
// `print` is set. Returns false when it cannot be instantiated.
bool instantiateAndRun(const LV2_Descriptor* descriptor, LV2_URID_Map& mapFeature, double rate, bool print)
{
    const int32_t blockLength = 512;
    const LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, map(nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
         map(nullptr, LV2_ATOM__Int), &blockLength},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    const LV2_Feature mapping{LV2_URID__map, &mapFeature}, bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr},
        optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature* features[] = {&mapping, &bounded, &optionsFeature, nullptr};
    LV2_Handle instance = descriptor->instantiate(descriptor, rate, "", features);
    if (instance == nullptr)
    {
        std::fprintf(stderr, "error cannot instantiate\n");
        return false;
    }
    std::vector<float> audio[4];
    for (uint32_t port = 0; port < 4; ++port)
    {
        audio[port].assign(blockLength, 0.0f);
        descriptor->connect_port(instance, port, audio[port].data());
    }
    // Empty event sequences in, room for events out.
    alignas(8) unsigned char eventsIn[64] = {}, eventsOut[4096] = {};
    auto* in = reinterpret_cast<LV2_Atom_Sequence*>(eventsIn);
    in->atom.size = sizeof(LV2_Atom_Sequence_Body);
    in->atom.type = map(nullptr, LV2_ATOM__Sequence);
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(eventsOut);
    out->atom.size = sizeof(eventsOut) - sizeof(LV2_Atom);
    descriptor->connect_port(instance, 4, in);
    descriptor->connect_port(instance, 5, out);
    float latency = -1.0f, freewheel = 0.0f, enabled = 1.0f;
    descriptor->connect_port(instance, 6, &latency);
    descriptor->connect_port(instance, 7, &freewheel);
    descriptor->connect_port(instance, 8, &enabled);
    // The parameters' control ports, at their defaults (Input Gain .. Match Loudness).
    float controls[] = {0.0f, 0.0f, 0.0f, 3.0f, 1.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < 7; ++i)
        descriptor->connect_port(instance, 9 + i, &controls[i]);
    if (print)
        std::printf("latency_before_run %g\n", static_cast<double>(latency));
    if (descriptor->activate != nullptr)
        descriptor->activate(instance);
    descriptor->run(instance, blockLength);
    if (print)
        std::printf("latency_after_run %g\n", static_cast<double>(latency));
    if (descriptor->deactivate != nullptr)
        descriptor->deactivate(instance);
    descriptor->cleanup(instance);
    return true;
}

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::fprintf(stderr, "usage: brevane-lv2-probe BINARY RATE [CYCLES]\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        std::fprintf(stderr, "error %s\n", dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
    const LV2_Descriptor* descriptor = entry != nullptr ? entry(0) : nullptr;
    if (descriptor == nullptr)
    {
        std::fprintf(stderr, "error no descriptor\n");
        return 1;
    }
    const double rate = std::atof(argv[2]);
    LV2_URID_Map mapFeature{nullptr, map};
    const int cycles = argc == 4 ? std::atoi(argv[3]) : 0;
    if (cycles <= 0)
        return instantiateAndRun(descriptor, mapFeature, rate, true) ? 0 : 1;
    long after10 = 0, atEnd = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        if (!instantiateAndRun(descriptor, mapFeature, rate, false))
            return 1;
        if (cycle == 10)
            after10 = heapBytesInUse();
        atEnd = heapBytesInUse();
    }
    const long growth = (atEnd - after10) / (cycles > 10 ? cycles - 10 : 1);
    std::printf("lifecycle cycles %d heap_after_10 %ld heap_at_end %ld heap_growth_per_cycle %ld\n", cycles, after10,
                atEnd, growth);
    return growth <= 0 ? 0 : 1;
}
