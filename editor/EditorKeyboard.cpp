#include "EditorKeyboard.h"

namespace
{
const juce::Identifier keyStepProperty{"keyStep"};
} // namespace

EditorKeyboard::EditorKeyboard(std::function<void()> closePanelsIn) : closePanels(std::move(closePanelsIn)) {}

void EditorKeyboard::attach(juce::Component& control, const juce::String& title, double keyStep)
{
    control.setTitle(title);
    control.setWantsKeyboardFocus(true);
    control.setMouseClickGrabsKeyboardFocus(false);
    if (keyStep > 0.0)
        control.getProperties().set(keyStepProperty, keyStep);
    control.addKeyListener(this);
    attached.add(&control);
    control.setExplicitFocusOrder(attached.size());
}

void EditorKeyboard::detachAll()
{
    for (auto& control : attached)
        if (control != nullptr)
            control->removeKeyListener(this);
    attached.clear();
}

bool EditorKeyboard::keyPressed(const juce::KeyPress& key, juce::Component* origin)
{
    if (key == juce::KeyPress::escapeKey)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (closePanels)
            closePanels();
        return true;
    }
    if (key.getModifiers().isAnyModifierKeyDown() || origin == nullptr || !origin->isEnabled())
        return false;

    if (auto* slider = dynamic_cast<juce::Slider*>(origin))
    {
        const double step = origin->getProperties().getWithDefault(keyStepProperty, slider->getInterval());
        const double low = slider->getMinimum(), high = slider->getMaximum(), value = slider->getValue();
        double target = value;
        if (key == juce::KeyPress::upKey || key == juce::KeyPress::rightKey)
            target = value + step;
        else if (key == juce::KeyPress::downKey || key == juce::KeyPress::leftKey)
            target = value - step;
        else if (key == juce::KeyPress::pageUpKey)
            target = value + 10.0 * step;
        else if (key == juce::KeyPress::pageDownKey)
            target = value - 10.0 * step;
        else if (key == juce::KeyPress::homeKey)
            target = low;
        else if (key == juce::KeyPress::endKey)
            target = high;
        else
            return false;
        // One gesture per key, as a drag is one: the host can undo it and touch automation records it.
        const juce::Slider::ScopedDragNotification gesture(*slider);
        slider->setValue(juce::jlimit(low, high, target), juce::sendNotificationSync);
        return true;
    }
    if (auto* button = dynamic_cast<juce::Button*>(origin); button != nullptr && key == juce::KeyPress::spaceKey)
    {
        // A switch changes at once, as a click on it does; another button is clicked as usual.
        if (button->getClickingTogglesState())
            button->setToggleState(!button->getToggleState(), juce::sendNotificationSync);
        else
            button->triggerClick();
        return true;
    }
    return false;
}
