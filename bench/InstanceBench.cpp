// Cost of one more instance of the processor in a process that holds one already (as a host with
// the plug-in on many tracks): the time to construct it, and the heap it holds
// ("heap_bytes" per instance, constructed; "prepared_bytes" once prepared at 48 kHz for blocks of
// 512), as the C library's allocator counts it. And the first instance of a process, which
// reads the model documents.
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <vector>

namespace
{
double heapInUse()
{
    const auto info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

void furtherInstance(benchmark::State& state)
{
    VelmoraAudioProcessor first;
    for (auto _ : state)
    {
        auto another = std::make_unique<VelmoraAudioProcessor>();
        benchmark::DoNotOptimize(another.get());
        state.PauseTiming();
        another.reset();
        state.ResumeTiming();
    }

    constexpr int count = 16;
    std::vector<std::unique_ptr<VelmoraAudioProcessor>> more;
    const double before = heapInUse();
    for (int k = 0; k < count; ++k)
        more.push_back(std::make_unique<VelmoraAudioProcessor>());
    const double constructed = heapInUse();
    for (auto& processor : more)
        processor->prepareToPlay(48000.0, 512);
    const double prepared = heapInUse();
    state.counters["heap_bytes"] = (constructed - before) / count;
    state.counters["prepared_bytes"] = (prepared - before) / count;
}

void firstInstance(benchmark::State& state)
{
    for (auto _ : state)
    {
        VelmoraAudioProcessor only;
        benchmark::DoNotOptimize(&only);
    }
}
} // namespace

BENCHMARK(furtherInstance)->Unit(benchmark::kMillisecond);
BENCHMARK(firstInstance)->Unit(benchmark::kMillisecond);
