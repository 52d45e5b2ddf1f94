/*
 * Takes the keys of the attached controls and of the window's top-level component through one
 * listener. A key enters at keyPressed, which asks the shortcuts first, sends what comes from the
 * top level to windowKeyPressed and applies the rest to the control it came from. The list that
 * attach builds is the shared state: its order is Tab's order, and reachable filters it anew at
 * each request, for the first Tab into the window as for the traverser. keepOthersFromTheKeyboard
 * goes by that list too, so it has to follow the last attach.
 */
#include "EditorKeyboard.h"

namespace
{
// Written by attach only for a step above zero; without it keyPressed falls back to the slider's
// interval.
const juce::Identifier keyStepProperty{"keyStep"};
} // namespace

EditorKeyboard::EditorKeyboard(std::function<bool()> closePanelsIn) : closePanels(std::move(closePanelsIn)) {}

EditorKeyboard::~EditorKeyboard()
{
    // The components hold a plain pointer to this listener, so it must be taken off those still
    // alive.
    detachAll();
}

void EditorKeyboard::followWindow(juce::Component& editor)
{
    window = &editor;
    auto* top = editor.getTopLevelComponent();
    if (top == topLevel.getComponent())
        return;
    // The old top level may be gone already; the safe pointer is then null and there is nothing to
    // remove.
    if (topLevel != nullptr)
        topLevel->removeKeyListener(this);
    topLevel = top;
    // The window itself as the top level (a window of its own): its keys arrive there anyway.
    if (top != nullptr)
        top->addKeyListener(this);
}

std::vector<juce::Component*> EditorKeyboard::reachable() const
{
    // Asked at each call, so a panel that opens or closes changes Tab's range at once. The
    // covering component itself counts as inside.
    auto* within = scope ? scope() : nullptr;
    std::vector<juce::Component*> order;
    for (const auto& control : attached)
        if (control != nullptr && control->isShowing() && control->isEnabled() &&
            (within == nullptr || within == control.getComponent() || within->isParentOf(control)))
            order.push_back(control.getComponent());
    return order;
}

bool EditorKeyboard::windowKeyPressed(const juce::KeyPress& key)
{
    // Keys reach the top level after the control with the keyboard (if any) let them pass.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // A key the focused control refused climbs to the top level and arrives here. Taking Tab now
    // would throw the user back to the first control instead of on to the next. A control that is
    // no longer showing doesn't count, so Tab starts afresh from it.
    if (focused != nullptr && attached.contains(focused) && focused->isShowing())
        return false; // the framework moves on from there
    if (focused != nullptr && focused != topLevel.getComponent() &&
        (window == nullptr || !window->isParentOf(focused)))
        return false; // someone else's (the standalone's own buttons)
    // Tab with Ctrl, Alt or Command is left to others; Shift only picks the end to start from.
    if (key.getKeyCode() == juce::KeyPress::tabKey && !key.getModifiers().isCtrlDown() &&
        !key.getModifiers().isAltDown() && !key.getModifiers().isCommandDown())
    {
        const auto order = reachable();
        if (order.empty())
            return false;
        (key.getModifiers().isShiftDown() ? order.back() : order.front())->grabKeyboardFocus();
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        // Both calls run before the results are joined, since a short-circuited "or" would leave
        // the panel open whenever a menu was. With nothing open, Escape passes on.
        const bool menus = juce::PopupMenu::dismissAllActiveMenus();
        const bool panels = closePanels && closePanels();
        return menus || panels;
    }
    return false;
}
// Call once per control: a second entry for the same one would make the step to the next control
// land on itself.
void EditorKeyboard::attach(juce::Component& control, const juce::String& title, double keyStep)
{
    control.setTitle(title);
    control.setWantsKeyboardFocus(true);
    control.setMouseClickGrabsKeyboardFocus(false);
    if (keyStep > 0.0)
        control.getProperties().set(keyStepProperty, keyStep);
    control.addKeyListener(this);
    attached.add(&control);
    // Taken after the add, so the first control gets 1; the framework reads 0 as no explicit
    // order.
    control.setExplicitFocusOrder(attached.size());
}

void EditorKeyboard::detachAll()
{
    // A control destroyed earlier reads as null here and is skipped.
    for (auto& control : attached)
        if (control != nullptr)
            control->removeKeyListener(this);
    attached.clear();
    if (topLevel != nullptr)
        topLevel->removeKeyListener(this);
    // Forgotten so that a later followWindow with the same top level listens again instead of
    // returning early.
    topLevel = nullptr;
}

void EditorKeyboard::keepOthersFromTheKeyboard(juce::Component& window) const
{
    // Goes down into attached controls as well, so their inner parts, such as a slider's text box,
    // lose the keyboard too. Components added after this call are not covered.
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
    // Holds a reference to the keyboard, which must therefore outlive the traverser.
    struct Traverser : juce::ComponentTraverser
    {
        explicit Traverser(const EditorKeyboard& k) : keyboard(k) {}

        std::vector<juce::Component*> reachable() const { return keyboard.reachable(); }
        juce::Component* step(juce::Component* current, int direction) const
        {
            const auto order = reachable();
            const auto at = std::find(order.begin(), order.end(), current);
            if (at == order.end())
                return nullptr;
            // No wrapping: with three controls, a step forward from index 2 gives 3, which is
            // outside, so the answer is nullptr. The same goes for a step back from 0.
            const auto index = std::distance(order.begin(), at) + direction;
            return index >= 0 && index < static_cast<std::ptrdiff_t>(order.size())
                       ? order[static_cast<size_t>(index)]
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
    // A key that a control lets pass comes round again from the top level, so the shortcuts can be
    // asked twice for one press and must change nothing when they return false.
    if (shortcuts && shortcuts(key))
        return true;
    if (origin != nullptr && origin == topLevel.getComponent() && !attached.contains(origin))
        return windowKeyPressed(key);
    if (key == juce::KeyPress::escapeKey)
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (closePanels)
            closePanels();
        return true;
    }
    // Shift+Tab leaves here unconsumed, and plain Tab at the returns below, so the framework moves
    // the focus.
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
        // Synchronous, so listeners hear the value before the gesture closes. At 9 in a range of 0
        // to 10 with step 0.5, Page Up aims at 14 and is held to 10.
        slider->setValue(juce::jlimit(low, high, target), juce::sendNotificationSync);
        return true;
    }
    if (auto* button = dynamic_cast<juce::Button*>(origin);
        button != nullptr && key == juce::KeyPress::spaceKey)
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
