/*
 * Carries values both ways between a parameter and its control. A parameter change reaches
 * setControl at once on the message thread, or through the pending flag and applyPending() from
 * another thread. A control's change goes to the host inside a gesture. SliderLink and ButtonLink
 * set ignoreCallbacks while they move their control, so a value from the parameter is not sent
 * back as the user's.
 */
#include "ParameterLink.h"

ParameterLink::ParameterLink(juce::RangedAudioParameter& parameterToFollow, std::function<void(float)> setter)
    : parameter(parameterToFollow), setControl(std::move(setter))
{
    parameter.addListener(this);
}

ParameterLink::~ParameterLink()
{
    parameter.removeListener(this);
}

bool ParameterLink::isMessageThread() const noexcept
{
    // The framework's own check locks a mutex, which an audio thread must not: the link was made
    // on the message thread, so comparing with that thread's ID answers without one.
    return juce::Thread::getCurrentThreadId() == messageThread;
}

void ParameterLink::sendInitialUpdate()
{
    // Cleared before the value is read: a change that arrives in between raises the flag again and
    // is applied at the next call. Clearing it afterwards could lose that change.
    pending.store(false);
    if (setControl != nullptr)
        setControl(parameter.convertFrom0to1(parameter.getValue()));
}

void ParameterLink::applyPending()
{
    // The parameter's value now, not the one that raised the flag: a later change on the message
    // thread may have come in between.
    if (pending.exchange(false, std::memory_order_acquire))
        sendInitialUpdate();
}

void ParameterLink::parameterValueChanged(int, float)
{
    // The arguments are not used, since sendInitialUpdate() reads the parameter itself. The
    // release store pairs with the acquire in applyPending().
    if (isMessageThread())
        sendInitialUpdate();
    else
        pending.store(true, std::memory_order_release);
}

void ParameterLink::setValueAsCompleteGesture(float value)
{
    const float normalised = parameter.convertTo0to1(value);
    // An unchanged value opens no gesture, so the host sees no empty edit.
    if (parameter.getValue() == normalised)
        return;
    beginGesture();
    parameter.setValueNotifyingHost(normalised);
    endGesture();
}

void ParameterLink::beginGesture()
{
    parameter.beginChangeGesture();
}

// Opens no gesture of its own: the caller brackets it with beginGesture() and endGesture(), as
// SliderLink does from the drag callbacks.
void ParameterLink::setValueAsPartOfGesture(float value)
{
    const float normalised = parameter.convertTo0to1(value);
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost(normalised);
}

void ParameterLink::endGesture()
{
    parameter.endChangeGesture();
}

SliderLink::SliderLink(juce::RangedAudioParameter& parameter, juce::Slider& sliderToLink)
    : slider(sliderToLink), link(parameter,
                                 [this](float value)
                                 {
                                     // Silences only this link's own callback; the slider's other
                                     // listeners still hear the change.
                                     const juce::ScopedValueSetter<bool> quiet(ignoreCallbacks, true);
                                     slider.setValue(value, juce::sendNotificationSync);
                                 })
{
    slider.valueFromTextFunction = [&parameter](const juce::String& text)
    { return static_cast<double>(parameter.convertFrom0to1(parameter.getValueForText(text))); };
    slider.textFromValueFunction = [&parameter](double value)
    { return parameter.getText(parameter.convertTo0to1(static_cast<float>(value)), 0); };
    slider.setDoubleClickReturnValue(true, parameter.convertFrom0to1(parameter.getDefaultValue()));

    // The slider's range is the parameter's, with its own conversions (skew, steps), so a slider
    // position and a parameter value always mean the same thing.
    const auto range = parameter.getNormalisableRange();
    // The slider's range passes its bounds to each conversion. They replace those in a copy of the
    // parameter's range, which keeps its skew, steps and conversion functions.
    auto withBounds = [range](double start, double end)
    {
        auto bounded = range;
        bounded.start = static_cast<float>(start);
        bounded.end = static_cast<float>(end);
        return bounded;
    };
    juce::NormalisableRange<double> sliderRange{
        static_cast<double>(range.start), static_cast<double>(range.end),
        [withBounds](double start, double end, double normalised)
        { return static_cast<double>(withBounds(start, end).convertFrom0to1(static_cast<float>(normalised))); },
        [withBounds](double start, double end, double value)
        { return static_cast<double>(withBounds(start, end).convertTo0to1(static_cast<float>(value))); },
        [withBounds](double start, double end, double value)
        { return static_cast<double>(withBounds(start, end).snapToLegalValue(static_cast<float>(value))); }};
    // A range built from functions starts with interval 0 and skew 1, so these are copied for code
    // that reads them directly, such as getInterval().
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange(sliderRange);

    link.sendInitialUpdate();
    // Moving a slider to the value it already has notifies nobody, so this gives a subclass its
    // first call in any case.
    slider.valueChanged();
    slider.addListener(this);
}

SliderLink::~SliderLink()
{
    slider.removeListener(this);
}

void SliderLink::sliderValueChanged(juce::Slider*)
{
    if (!ignoreCallbacks)
        link.setValueAsPartOfGesture(static_cast<float>(slider.getValue()));
}

ButtonLink::ButtonLink(juce::RangedAudioParameter& parameter, juce::Button& buttonToLink)
    : button(buttonToLink), link(parameter,
                                 [this](float value)
                                 {
                                     const juce::ScopedValueSetter<bool> quiet(ignoreCallbacks, true);
                                     // The switch is on from 0.5 upwards: 0.5 gives on, 0.49 off.
                                     button.setToggleState(value >= 0.5f, juce::sendNotificationSync);
                                 })
{
    link.sendInitialUpdate();
    button.addListener(this);
}

ButtonLink::~ButtonLink()
{
    button.removeListener(this);
}

void ButtonLink::buttonClicked(juce::Button*)
{
    // A toggle set in code with a notification arrives here as a click does, and so reaches the
    // host too.
    if (!ignoreCallbacks)
        link.setValueAsCompleteGesture(button.getToggleState() ? 1.0f : 0.0f);
}
