// Parameter values a host sets on its audio thread, taken without a lock or an allocation. The
// framework's way, setValueNotifyingHost, tells the parameter's listeners at once and locks
// twice for it (the parameter's listener list and the value tree's adapter). Here the value is
// stored at once (the processor reads the parameters' own values, so the audio that follows
// has it) and each parameter changed so marked; notifyListeners, called later on another
// thread, tells the listeners of each marked parameter (the value tree, the editor's controls,
// the wrapper) the value it has then.
#pragma once

#include <atomic>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <vector>

class AudioThreadValues
{
public:
    explicit AudioThreadValues(const juce::Array<juce::AudioProcessorParameter*>& parameters);

    // Audio thread (or any): the parameter's normalised value, its listeners told later.
    void set(juce::AudioProcessorParameter& parameter, float normalised) noexcept;

    // Any thread but the audio thread: the listeners of every parameter set since the last call.
    // Calls do not overlap (the caller keeps them apart).
    void notifyListeners();

    bool anyPending() const noexcept { return pendingAny.load(std::memory_order_acquire); }

private:
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::unique_ptr<std::atomic<bool>[]> pending;
    std::atomic<bool> pendingAny{false};
};
