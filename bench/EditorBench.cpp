// Cost of drawing the editor: a full paint of the window at display scale 1 and 2 (as on a
// high-density screen or at 200 % zoom), and what one level-meter tick costs at each scale: the
// meter's tick and the repaint of the area it marks dirty, which is the meter's own bars and
// readouts, not the window ("repaint_px" counter: the pixels of that area at scale 1). With music
// playing the meter ticks 20 times a second: "core_percent" is the share of one core that takes.
// Likewise a frame of the stereo image row (goniometer and correlation meter, 30 frames a second):
// the frame's pairs taken from the feed, the readings, and the repaint of the row's displays.
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// An editor painted once at a display scale into a canvas of its device pixels, as a window shows
// it, and a processor feeding it noise: what the per-tick benchmarks redraw parts of.
struct PaintedEditor
{
    explicit PaintedEditor(float scale, int blockSize)
        : displayScale(scale), buffer(2, blockSize),
          canvas(juce::Image::ARGB, static_cast<int>(720 * scale), static_cast<int>(480 * scale), true)
    {
        processor.prepareToPlay(48000.0, blockSize);
        processor.valueTreeState.getParameter(ParamIds::width)->setValueNotifyingHost(0.8f);
        editor.reset(static_cast<VelmoraAudioProcessorEditor*>(processor.createEditor()));
        paint({}); // lays out the window and makes the pictures' copies for the scale
    }

    // A block of fresh noise through the processor (untimed).
    void processNoise(benchmark::State& state)
    {
        state.PauseTiming();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(c, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
        processor.processBlock(buffer, midi);
        state.ResumeTiming();
    }

    // What the window redraws for a dirty area (component coordinates of `within`): everything
    // that overlaps it; an empty list redraws the whole window.
    void paint(const juce::RectangleList<int>& dirty, juce::Component* within = nullptr)
    {
        juce::Graphics g(canvas);
        g.addTransform(juce::AffineTransform::scale(displayScale));
        if (!dirty.isEmpty())
        {
            juce::RectangleList<int> inWindow;
            for (const auto& rectangle : dirty)
                inWindow.add(editor->getLocalArea(within, rectangle));
            g.reduceClipRegion(inWindow);
        }
        editor->paintEntireComponent(g, true);
        benchmark::DoNotOptimize(canvas.getPixelAt(360, 430));
    }

    const float displayScale;
    VelmoraAudioProcessor processor;
    std::unique_ptr<VelmoraAudioProcessorEditor> editor;
    juce::AudioBuffer<float> buffer;
    juce::Image canvas;
    juce::Random random{1};
    juce::MidiBuffer midi;
};

// The share of one core that `perSecond` repetitions a second take.
benchmark::Counter corePercent(double perSecond)
{
    return benchmark::Counter(1.0 / (100.0 * perSecond),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void editorFullPaint(benchmark::State& state)
{
    PaintedEditor window(static_cast<float>(state.range(0)), 512);
    for (auto _ : state)
        window.paint({});
    state.counters["fps"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void meterTick(benchmark::State& state)
{
    PaintedEditor window(static_cast<float>(state.range(0)), 512);
    auto& meter = window.editor->ioSegment.volumeMeter;
    meter.stopTimer();
    const auto area = meter.areaToRepaint();
    for (auto _ : state)
    {
        window.processNoise(state);
        meter.timerCallback();
        window.paint(area, &meter);
    }
    double pixels = 0.0;
    for (const auto& rectangle : area)
        pixels += rectangle.getWidth() * rectangle.getHeight();
    state.counters["repaint_px"] = pixels;
    state.counters["window_px"] = 720.0 * 480.0;
    state.counters["core_percent"] = corePercent(1000.0 / VolumeMeter::fastIntervalMs);
}

void stereoImageFrame(benchmark::State& state)
{
    PaintedEditor window(static_cast<float>(state.range(0)), 1600); // a frame of audio at 48 kHz
    auto& row = window.editor->imageSegment;
    // What a frame marks dirty: the goniometer's screen and the correlation scale.
    juce::RectangleList<int> dirty;
    dirty.add(row.scopeArea());
    dirty.add(row.scaleArea());
    for (auto _ : state)
    {
        window.processNoise(state);
        row.tick();
        window.paint(dirty, &row);
    }
    state.counters["core_percent"] = corePercent(StereoImageSegment::framesPerSecond);
}
} // namespace

BENCHMARK(editorFullPaint)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(meterTick)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(stereoImageFrame)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
