#include "RealTimeChecks.h"

#include "AudioThreadProbe.h"
#include "HostPlatform.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int preparedBlock = 512;
constexpr int channels = 2;

// Returns the first parameter whose name, cut to 100 characters, matches exactly, or null. The
// pointer belongs to the plug-in and is valid only while that instance lives.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName(100) == name)
            return p;
    return nullptr;
}

void prepare(juce::AudioPluginInstance& plugin)
{
    // The channel layout and rate are set before prepareToPlay, so the plug-in allocates for the
    // configuration it will run in.
    plugin.setPlayConfigDetails(channels, channels, rate, preparedBlock);
    plugin.prepareToPlay(rate, preparedBlock);
}

juce::AudioBuffer<float> noise(int length, int seed)
{
    juce::AudioBuffer<float> buffer(channels, length);
    juce::Random random(seed);
    // nextFloat lies in [0, 1), so samples lie in [-0.25, 0.25). One generator fills the channels
    // in turn, which makes them differ and gives the signal a side part as well as a mid part.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample(c, i, 0.5f * (random.nextFloat() - 0.5f));
    return buffer;
}
} // namespace

int checkLongBlocks(const PluginFactory& make)
{
    const int length = 24000;
    const auto input = noise(length, 7);

    // A render with the block lengths of `pattern`, repeated; Width 15 so the network works.
    auto render = [&](const std::vector<int>& pattern, bool& ok)
    {
        // A copy of the input that is processed in place, so each render starts from the same
        // samples.
        auto output = input;
        auto plugin = make();
        ok = plugin != nullptr;
        if (!ok)
            return output;
        if (auto* width = findParameter(*plugin, "Width"))
            width->setValueNotifyingHost(1.0f);
        prepare(*plugin);
        juce::MidiBuffer midi;
        // One block of silence first, the same in every render: some hosts (JUCE's LV2 hosting)
        // deliver a parameter set before the first block only with the second.
        juce::AudioBuffer<float> silence(channels, preparedBlock);
        silence.clear();
        plugin->processBlock(silence, midi);
        size_t next = 0;
        for (int position = 0; position < length;)
        {
            // The pattern wraps around and the last block is cut to fit. With {4096, 100, 2000},
            // three rounds cover 18588 samples, then 4096 and 100 reach 22784, and the final 2000
            // becomes 1216.
            const int blockLength = std::min(pattern[next++ % pattern.size()], length - position);
            // This buffer refers to the memory of output from position onwards and owns no
            // samples, so processBlock writes its result straight into the render.
            juce::AudioBuffer<float> block(output.getArrayOfWritePointers(), channels, position, blockLength);
            plugin->processBlock(block, midi);
            position += blockLength;
        }
        plugin->releaseResources();
        return output;
    };

    bool ok = true;
    const auto reference = render({preparedBlock}, ok);
    if (!ok)
        return 1;
    struct Case
    {
        const char* name;
        std::vector<int> pattern;
    };
    const Case cases[] = {{"1024", {1024}},
                          {"513", {513}},
                          {"4096_then_short", {4096, 100, 2000}},
                          {"around_the_prepared_size", {511, 512, 513, 1}}};
    int failures = 0;
    for (const auto& c : cases)
    {
        const auto output = render(c.pattern, ok);
        if (!ok)
            return 1;
        double difference = 0.0, energy = 0.0;
        bool finite = true;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const double d = static_cast<double>(output.getSample(ch, i)) - reference.getSample(ch, i);
                // Even the smallest float difference, about 1.4e-45, has a square that a double
                // can hold, so the sum is zero only if every sample matches.
                difference += d * d;
                energy += static_cast<double>(reference.getSample(ch, i)) * reference.getSample(ch, i);
                finite = finite && std::isfinite(output.getSample(ch, i));
            }
        const bool identical = finite && difference == 0.0;
        // On a mismatch the error energy is given relative to the reference energy: a ratio of
        // 1e-6 prints as -60 dB. The remaining cases still run.
        std::cout << "long_blocks " << c.name << " "
                  << (identical ? "identical"
                                : "difference_db " + std::to_string(10.0 * std::log10(difference / energy + 1e-300)))
                  << std::endl;
        failures += identical ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

namespace
{
// A host's transport, playing, as it is while automation plays. (With the transport stopped,
// JUCE 8's VST3 edit controller also sets the processor's parameters from the message thread, as
// the host's controller updates arrive; those race the audio thread's own setting of the same
// value, so the locks the wrapper takes per block would vary from run to run.)
struct PlayingTransport final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setIsPlaying(true);
        position.setBpm(120.0);
        return position;
    }
};

// Allocations and locks on an audio thread of our own over 1000 blocks at steady state, with
// Width automated every block and the transport playing, while the message thread runs.
AudioThreadCounts countSteadyBlocks(juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter& width)
{
    PlayingTransport transport;
    plugin.setPlayHead(&transport);
    constexpr int warmUpBlocks = 300, countedBlocks = 1000;
    std::atomic<bool> done{false};
    AudioThreadCounts steady;
    std::thread audio(
        [&]
        {
            auto block = noise(preparedBlock, 3);
            juce::MidiBuffer midi;
            auto automate = [&](int i)
            {
                width.setValue(0.5f + 0.45f * static_cast<float>(std::sin(0.05 * i)));
                plugin.processBlock(block, midi);
                // About five times real time: the message thread runs between blocks, as in a host.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            };
            for (int i = 0; i < warmUpBlocks; ++i)
                automate(i);
            {
                const ScopedAudioThreadProbe probe;
                for (int i = 0; i < countedBlocks; ++i)
                    automate(warmUpBlocks + i);
                steady = probe.counts();
            }
            done = true;
        });
    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    audio.join();
    plugin.setPlayHead(nullptr);
    return steady;
}
} // namespace

int checkAudioThread(const PluginFactory& make, bool withEditor, bool lockFree)
{
    auto plugin = make();
    if (plugin == nullptr)
        return 1;
    auto* width = findParameter(*plugin, "Width");
    if (width == nullptr)
    {
        std::cout << "error no Width parameter" << std::endl;
        return 1;
    }
    prepare(*plugin);

    // The locks the wrapper itself takes per block (a host's callback lock), counted with the
    // window closed: an open window must add none.
    const auto closed = countSteadyBlocks(*plugin, *width);
    std::unique_ptr<juce::DocumentWindow> window;
    if (withEditor)
    {
        auto* editor = plugin->createEditorIfNeeded();
        if (editor == nullptr)
        {
            std::cout << "error no editor" << std::endl;
            return 1;
        }
        window = std::make_unique<juce::DocumentWindow>("Brevane", juce::Colours::black, 0);
        window->setContentOwned(editor, true);
        window->setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(500);
    }
    const auto steady = withEditor ? countSteadyBlocks(*plugin, *width) : closed;
    std::cout << "audio_thread" << (withEditor ? "_with_editor" : "") << " blocks 1000 allocations "
              << steady.allocations << " locks " << steady.locks << " locks_with_window_closed " << closed.locks
              << std::endl;
    if (window != nullptr)
    {
        window->clearContentComponent();
        window.reset();
    }
    plugin->releaseResources();
    const bool locksOk = lockFree ? steady.locks == 0 && closed.locks == 0 : steady.locks <= closed.locks;
    return steady.allocations == 0 && closed.allocations == 0 && locksOk ? 0 : 1;
}

int checkLifecycle(const PluginFactory& make, int cycles)
{
    using hostplatform::residentBytes;
    long heapAfter10 = 0, heapAtEnd = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        {
            auto plugin = make();
            if (plugin == nullptr)
                return 1;
            prepare(*plugin);
            auto block = noise(preparedBlock, cycle);
            juce::MidiBuffer midi;
            for (int i = 0; i < 4; ++i)
                plugin->processBlock(block, midi);
            plugin->releaseResources();
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        if (cycle == 10 || cycle == cycles || cycle % 100 == 0)
            std::cout << "lifecycle after " << cycle << " heap_in_use " << heapBytesInUse() << " resident "
                      << residentBytes() << std::endl;
        // Measured after the first line is printed: the output stream's own buffer is not the plug-in's.
        if (cycle == 10)
            heapAfter10 = heapBytesInUse();
        heapAtEnd = heapBytesInUse();
    }
    const long growth = (heapAtEnd - heapAfter10) / std::max(1, cycles - 10);
    std::cout << "lifecycle cycles " << cycles << " heap_growth_per_cycle " << growth << std::endl;
    // Exact bytes in use: an object an instance leaves behind grows this by its size every cycle.
    return growth <= 0 ? 0 : 1;
}
