// Cost of one recurrent cell step at the model rate (both channels together), with fixed and with
// ramped weights: the "step" counter is the time per model-rate sample.
#include "WidthEngine.h"

#include <benchmark/benchmark.h>

namespace
{
void cellStep(benchmark::State& state)
{
    const bool ramped = state.range(0) != 0;
    constexpr int blockLength = 1024;
    WidthEngine engine;
    engine.prepare(48000.0, blockLength / 2, 2, 2, 7.0f, 3.0f, 1.0f);
    const auto start = engine.currentWeights();
    engine.updateControls(9.0f, 2.0f, 1.0f);
    WeightRamp ramp = engine.currentRamp();

    GruCell cell = engine.activeModel().cell;
    cell.prepare(2, blockLength);
    juce::AudioBuffer<float> buffer(2, blockLength);
    juce::Random random(3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockLength; ++i)
            buffer.setSample(c, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));

    juce::ScopedNoDenormals noDenormals; // as in the processor
    for (auto _ : state)
    {
        if (ramped)
            cell.processBlockRamped(buffer.getArrayOfWritePointers(), blockLength, ramp);
        else
            cell.processBlock(buffer.getArrayOfWritePointers(), blockLength, start);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.counters["step"] = benchmark::Counter(blockLength, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(cellStep)->ArgName("ramped")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
