#include "AudioThreadValues.h"

AudioThreadValues::AudioThreadValues(const juce::Array<juce::AudioProcessorParameter*>& all)
    : parameters(all.begin(), all.end()), pending(std::make_unique<std::atomic<bool>[]>(parameters.size()))
{
    for (size_t i = 0; i < parameters.size(); ++i)
        pending[i].store(false);
}

void AudioThreadValues::set(juce::AudioProcessorParameter& parameter, float normalised) noexcept
{
    const int index = parameter.getParameterIndex();
    if (index < 0 || static_cast<size_t>(index) >= parameters.size())
        return;
    parameter.setValue(normalised);
    pending[static_cast<size_t>(index)].store(true, std::memory_order_release);
    pendingAny.store(true, std::memory_order_release);
}

void AudioThreadValues::notifyListeners()
{
    if (!pendingAny.exchange(false, std::memory_order_acq_rel))
        return;
    for (size_t i = 0; i < parameters.size(); ++i)
        if (pending[i].exchange(false, std::memory_order_acq_rel))
            parameters[i]->sendValueChangedMessageToListeners(parameters[i]->getValue());
}
