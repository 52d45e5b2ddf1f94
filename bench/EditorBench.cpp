// Cost of drawing the editor: a full paint of the window at display scale 1 and 2 (as on a
// high-density screen or at 200 % zoom), and what one level-meter tick costs at each scale: the
// meter's tick and the repaint of the area it marks dirty, which is the meter's own bars and
// readouts, not the window ("repaint_px" counter: the pixels of that area at scale 1). With music
// playing the meter ticks 20 times a second: "core_percent" is the share of one core that takes.
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void editorFullPaint(benchmark::State& state)
{
    const float displayScale = static_cast<float>(state.range(0));
    VelmoraAudioProcessor processor;
    std::unique_ptr<VelmoraAudioProcessorEditor> editor(
        static_cast<VelmoraAudioProcessorEditor*>(processor.createEditor()));
    juce::Image canvas(juce::Image::ARGB, static_cast<int>(720 * displayScale),
                       static_cast<int>(480 * displayScale), true);
    auto paint = [&]
    {
        juce::Graphics g(canvas);
        g.addTransform(juce::AffineTransform::scale(displayScale));
        editor->paintEntireComponent(g, true);
    };
    paint(); // the first paint lays out the window and makes the pictures' copies for the scale
    for (auto _ : state)
    {
        juce::Graphics g(canvas);
        g.addTransform(juce::AffineTransform::scale(displayScale));
        editor->paintEntireComponent(g, true);
        benchmark::DoNotOptimize(canvas.getPixelAt(360, 240));
    }
    state.counters["fps"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void meterTick(benchmark::State& state)
{
    const float displayScale = static_cast<float>(state.range(0));
    VelmoraAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    std::unique_ptr<VelmoraAudioProcessorEditor> editor(
        static_cast<VelmoraAudioProcessorEditor*>(processor.createEditor()));
    juce::Image canvas(juce::Image::ARGB, static_cast<int>(720 * displayScale),
                       static_cast<int>(480 * displayScale), true);
    {
        juce::Graphics g(canvas);
        g.addTransform(juce::AffineTransform::scale(displayScale));
        editor->paintEntireComponent(g, true); // lays out the window
    }
    auto& meter = editor->ioSegment.volumeMeter;
    meter.stopTimer();
    juce::AudioBuffer<float> buffer(2, 512);
    juce::Random random(1);
    juce::MidiBuffer midi;
    const auto area = meter.areaToRepaint();
    const auto inWindow = editor->getLocalArea(&meter, area);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
        processor.processBlock(buffer, midi);
        state.ResumeTiming();
        meter.timerCallback();
        // What the window redraws for the tick: everything that overlaps the dirty area.
        juce::Graphics g(canvas);
        g.addTransform(juce::AffineTransform::scale(displayScale));
        g.reduceClipRegion(inWindow);
        editor->paintEntireComponent(g, true);
        benchmark::DoNotOptimize(canvas.getPixelAt(inWindow.getX(), inWindow.getY()));
    }
    state.counters["repaint_px"] = static_cast<double>(area.getWidth() * area.getHeight());
    state.counters["window_px"] = 720.0 * 480.0;
    // Seconds per tick times 20 ticks a second, in percent of a core.
    constexpr double ticksPerSecond = 1000.0 / VolumeMeter::fastIntervalMs;
    state.counters["core_percent"] = benchmark::Counter(
        1.0 / (100.0 * ticksPerSecond), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(editorFullPaint)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(meterTick)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
