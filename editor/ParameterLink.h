// Keeps an editor control and a parameter in step, as the framework's parameter attachments do,
// without posting a message from the thread that changes the parameter. The framework's
// attachment answers a change made on any other thread (a host's automation, on its audio thread)
// with triggerAsyncUpdate, which allocates and locks there. Here a change on the message thread
// moves the control at once, as before; a change on any other thread only raises an atomic flag,
// and the editor's timer calls applyPending() on the message thread, which moves the control to
// the parameter's value then. What the control does reaches the host as gestures, as before.
// Created and destroyed by the editor on the message thread; the parameter outlives it.
#pragma once

#include <atomic>
#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>

class ParameterLink : private juce::AudioProcessorParameter::Listener
{
public:
    // setControl receives the parameter's value in its own units (dB, Width steps, 0/1).
    ParameterLink(juce::RangedAudioParameter& parameter, std::function<void(float)> setControl);
    ~ParameterLink() override;

    // Moves the control to the parameter's value now (message thread).
    void sendInitialUpdate();
    // Moves the control to the parameter's value if another thread changed it (message thread).
    void applyPending();

    void setValueAsCompleteGesture(float value);
    void beginGesture();
    void setValueAsPartOfGesture(float value);
    void endGesture();

    juce::RangedAudioParameter& parameter;

private:
    void parameterValueChanged(int, float) override;
    void parameterGestureChanged(int, bool) override {}
    bool isMessageThread() const noexcept;

    std::function<void(float)> setControl;
    std::atomic<bool> pending{false};
    // The thread that made the link: the message thread (the editor makes its links there, and
    // every wrapper makes, drives and destroys the editor on one thread: the CLAP's without host
    // timers on its own loop's). Not the framework's idea of it at that moment: the VST3 wrapper
    // builds the editor on the host's thread before that thread becomes the message thread.
    const juce::Thread::ThreadID messageThread = juce::Thread::getCurrentThreadId();
};

// A slider kept in step with a parameter (range, skew, steps, text and double-click default
// come from the parameter, as with the framework's slider attachment).
class SliderLink : private juce::Slider::Listener
{
public:
    SliderLink(juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~SliderLink() override;
    void applyPending() { link.applyPending(); }

private:
    void sliderValueChanged(juce::Slider*) override;
    void sliderDragStarted(juce::Slider*) override { link.beginGesture(); }
    void sliderDragEnded(juce::Slider*) override { link.endGesture(); }

    juce::Slider& slider;
    ParameterLink link;
    bool ignoreCallbacks = false;
};

// A toggle button kept in step with a switch parameter; a click is one complete gesture.
class ButtonLink : private juce::Button::Listener
{
public:
    ButtonLink(juce::RangedAudioParameter& parameter, juce::Button& button);
    ~ButtonLink() override;
    void applyPending() { link.applyPending(); }

private:
    void buttonClicked(juce::Button*) override;

    juce::Button& button;
    ParameterLink link;
    bool ignoreCallbacks = false;
};
