// Keyboard operation and accessibility titles of the editor's controls. A click never takes the
// keyboard from the host (the window is a guest in the host's); a user who tabs into the editor
// finds every control reachable, titled with its parameter's name for screen readers, and
// operable: arrows move a knob or slider by its key step, Page Up and Page Down by ten, Home and
// End to its ends, Space toggles a switch or presses a button, Escape closes the information
// panel and any open menu. One listener serves every control; the editor owns it. Message thread.
#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

class EditorKeyboard : public juce::KeyListener
{
public:
    // closePanels: what Escape closes (the information panel); open menus are closed here.
    explicit EditorKeyboard(std::function<void()> closePanels);

    // Makes `control` reachable by Tab (in the order of the calls) but not focused by a click,
    // titles it, gives a slider its key step (in the slider's units), and listens to its keys.
    void attach(juce::Component& control, const juce::String& title, double keyStep = 0.0);

    // Stops listening to every attached control (before they or this go).
    void detachAll();

    // After every control is attached: nothing else in `window` takes the keyboard, by Tab or by
    // a click (click-catching areas and the like).
    void keepOthersFromTheKeyboard(juce::Component& window) const;

    // Tab's order for the window (its keyboard focus traverser): the attached controls in the
    // order of attachment, those showing and enabled.
    std::unique_ptr<juce::ComponentTraverser> createTraverser() const;

    bool keyPressed(const juce::KeyPress& key, juce::Component* origin) override;

private:
    std::function<void()> closePanels;
    juce::Array<juce::Component::SafePointer<juce::Component>> attached;
};
