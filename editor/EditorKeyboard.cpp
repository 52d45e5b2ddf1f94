/*
 * Lets the keyboard operate a chosen set of controls and keeps the rest out of its way. The list
 * filled by attach is the shared state: its order is Tab's order, the traverser walks it, and
 * keepOthersFromTheKeyboard spares what it holds, so that call has to follow the last attach. Keys
 * from the attached controls all arrive in keyPressed, which tells sliders from buttons by the
 * component they came from.
 */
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
    // The step travels with the control as a property, so one listener can serve sliders of
    // different units. Without a positive step nothing is stored, and keyPressed uses the slider's
    // interval.
    if (keyStep > 0.0)
        control.getProperties().set(keyStepProperty, keyStep);
    control.addKeyListener(this);
    attached.add(&control);
    // Taken after the add, so the first control gets 1; JUCE reads 0 as no explicit order.
    control.setExplicitFocusOrder(attached.size());
}

void EditorKeyboard::detachAll()
{
    // The entries are safe pointers: a control deleted earlier reads as null here and is skipped.
    for (auto& control : attached)
        if (control != nullptr)
            control->removeKeyListener(this);
    attached.clear();
}

void EditorKeyboard::keepOthersFromTheKeyboard(juce::Component& window) const
{
    // Held in a std::function so that it can call itself. It descends into attached controls too,
    // so their inner children lose the keyboard unless attached themselves.
    std::function<void(juce::Component&)> visit = [&](juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (!attached.contains(child))
            {
                child->setWantsKeyboardFocus(false);
                child->setMouseClickGrabsKeyboardFocus(false);
            }
            visit(*child);
        }
    };
    visit(window);
}

std::unique_ptr<juce::ComponentTraverser> EditorKeyboard::createTraverser() const
{
    // Refers to the keyboard object instead of copying its list, so it must not outlive it.
    struct Traverser : juce::ComponentTraverser
    {
        explicit Traverser(const EditorKeyboard& k) : keyboard(k) {}

        // Built anew on each request, so a control that was hidden or disabled meanwhile drops
        // out.
        std::vector<juce::Component*> reachable() const
        {
            std::vector<juce::Component*> order;
            for (const auto& control : keyboard.attached)
                if (control != nullptr && control->isShowing() && control->isEnabled())
                    order.push_back(control.getComponent());
            return order;
        }
        // Does not wrap: with three controls, a step forward from index 2 gives 3, out of range,
        // hence nullptr. A current component outside the list gives nullptr too.
        juce::Component* step(juce::Component* current, int direction) const
        {
            const auto order = reachable();
            const auto at = std::find(order.begin(), order.end(), current);
            if (at == order.end())
                return nullptr;
            const auto index = std::distance(order.begin(), at) + direction;
            return index >= 0 && index < static_cast<std::ptrdiff_t>(order.size()) ? order[static_cast<size_t>(index)]
                                                                                    : nullptr;
        }
        juce::Component* getDefaultComponent(juce::Component*) override
        {
            const auto order = reachable();
            return order.empty() ? nullptr : order.front();
        }
        juce::Component* getNextComponent(juce::Component* current) override { return step(current, 1); }
        juce::Component* getPreviousComponent(juce::Component* current) override { return step(current, -1); }
        std::vector<juce::Component*> getAllComponents(juce::Component*) override { return reachable(); }

        const EditorKeyboard& keyboard;
    };
    return std::make_unique<Traverser>(*this);
}

bool EditorKeyboard::keyPressed(const juce::KeyPress& key, juce::Component* origin)
{
    // Comes before the checks on the origin, so Escape also works from a disabled control.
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
        // A slider with an interval of 0 moves by arrows and page keys only if attach gave it a
        // step.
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
        // In a range of 0 to 1 with step 0.01, Page Up at 0.95 aims at 1.05 and is clamped to 1.
        // The synchronous notification reaches listeners before the gesture closes at the end of
        // the scope.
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
