// Speed of the whole processor, reported as a multiple of real time ("realtime" counter: seconds
// of audio processed per second of wall time), for stereo 512-sample blocks at the common rates,
// with constant controls and with a Width change in every block, for 32- and 16-sample blocks at
// 48 kHz, with Match Loudness on ("match" 1; off, the default, it costs nothing), and with the
// meters read as an open window reads them ("window" 1; closed, the default, they cost nothing
// but keeping the last samples), and on digital silence ("silence" 1, after half a second of
// noise, so the network's state has decayed to zero as it does after music). And the
// speed at 44.1 kHz against 48 kHz, the two interleaved block by block in one run so that the
// machine's own ups and downs fall on both alike ("ratio_44k1_to_48k": 1 is as cheap).
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <juce_events/juce_events.h>

namespace
{
void processorSpeed(benchmark::State& state)
{
    const double sampleRate = static_cast<double>(state.range(0));
    const bool automate = state.range(1) != 0;
    const int blockSize = state.range(2) > 0 ? static_cast<int>(state.range(2)) : 512;
    const bool match = state.range(3) != 0;
    const bool window = state.range(4) != 0;
    const bool silence = state.range(5) != 0;

    VelmoraAudioProcessor processor;
    if (window)
        processor.addMeterReader();
    processor.prepareToPlay(sampleRate, blockSize);
    setParameterValue(processor.valueTreeState, ParamIds::width, 7.0f);
    setParameterValue(processor.valueTreeState, ParamIds::matchLoudness, match ? 1.0f : 0.0f);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::Random random(1);
    juce::MidiBuffer midi;
    int block = 0;
    // Each block is fresh noise from a long stretch made beforehand. Only processBlock is timed,
    // by the monotonic clock (pausing the benchmark's own timer reads the thread's CPU clock,
    // which costs more than a 32-sample block).
    juce::AudioBuffer<float> noise(2, 1 << 16);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample(c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    int position = 0;
    if (silence)
    {
        for (int done = 0; done < static_cast<int>(sampleRate / 2); done += blockSize)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, noise, c, done % (noise.getNumSamples() - blockSize), blockSize);
            processor.processBlock(buffer, midi);
        }
        noise.clear();
    }
    for (auto _ : state)
    {
        if (position + blockSize > noise.getNumSamples())
            position = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, noise, c, position, blockSize);
        position += blockSize;
        if (automate)
            setParameterValue(processor.valueTreeState, ParamIds::width, (block++ % 2 == 0) ? 6.0f : 8.0f);
        const auto start = std::chrono::steady_clock::now();
        processor.processBlock(buffer, midi);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["realtime"] =
        benchmark::Counter(blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
void speedAt44k1Against48k(benchmark::State& state)
{
    constexpr int blockSize = 512;
    const double rates[2] = {44100.0, 48000.0};
    VelmoraAudioProcessor processors[2];
    juce::AudioBuffer<float> noise(2, 1 << 16), buffer(2, blockSize);
    juce::Random random(1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample(c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
    for (int k = 0; k < 2; ++k)
    {
        processors[k].prepareToPlay(rates[k], blockSize);
        setParameterValue(processors[k].valueTreeState, ParamIds::width, 7.0f);
    }
    juce::MidiBuffer midi;
    double seconds[2] = {0.0, 0.0};
    int position = 0;
    for (auto _ : state)
    {
        double total = 0.0;
        for (int k = 0; k < 2; ++k)
        {
            if (position + blockSize > noise.getNumSamples())
                position = 0;
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, noise, c, position, blockSize);
            position += blockSize;
            const auto start = std::chrono::steady_clock::now();
            processors[k].processBlock(buffer, midi);
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
            const double elapsed = std::chrono::duration<double>(end - start).count();
            seconds[k] += elapsed;
            total += elapsed;
        }
        state.SetIterationTime(total);
    }
    // Audio seconds per second of work at each rate, 44.1 kHz over 48 kHz.
    if (seconds[0] > 0.0 && seconds[1] > 0.0)
        state.counters["ratio_44k1_to_48k"] =
            (blockSize / rates[0] / seconds[0]) / (blockSize / rates[1] / seconds[1]);
}
} // namespace

BENCHMARK(speedAt44k1Against48k)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK(processorSpeed)
    ->ArgNames({"rate", "automate", "block", "match", "window", "silence"})
    ->ArgsProduct({{44100, 48000, 96000}, {0, 1}, {512}, {0}, {0}, {0}})
    ->Args({48000, 0, 32, 0, 0, 0})
    ->Args({48000, 0, 16, 0, 0, 0})
    ->Args({48000, 1, 16, 0, 0, 0})
    ->Args({48000, 0, 512, 1, 0, 0})
    ->Args({48000, 0, 512, 0, 1, 0})
    ->Args({48000, 0, 512, 0, 0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
