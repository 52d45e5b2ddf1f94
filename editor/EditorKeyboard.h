// Keyboard operation and accessibility titles of the editor's controls. A click never takes the
// keyboard from the host (the window is a guest in the host's); a user who tabs into the editor
// finds every control reachable, titled with its parameter's name for screen readers, and
// operable: arrows move a knob or slider by its key step, Page Up and Page Down by ten, Home and
// End to its ends, Space toggles a switch or presses a button, Escape closes the information
// panel and any open menu. Tab also works when no control has the keyboard yet (a fresh window,
// after a click or a closed menu): it goes to the first control (Shift+Tab to the last). While a
// panel covers the window (the information panel, the bypass cover), Tab stays inside it. One
// listener serves every control and the window; the editor owns it. Message thread.
#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>

class EditorKeyboard : public juce::KeyListener
{
public:
    // closePanels: what Escape closes (the information panel); true when something was open.
    // Open menus are closed here.
    explicit EditorKeyboard(std::function<bool()> closePanels);
    ~EditorKeyboard() override;

    // Listens to the keys the window's top-level component gets while no control has the keyboard
    // (call whenever `editor` is put into another parent); `editor` is the window itself.
    void followWindow(juce::Component& editor);

    // The part of the window Tab stays in while it covers the rest (nullptr: the whole window).
    std::function<juce::Component*()> scope;

    // The window's own shortcuts (undo, redo), asked first for every key; true when taken.
    std::function<bool(const juce::KeyPress&)> shortcuts;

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
    std::vector<juce::Component*> reachable() const;
    bool windowKeyPressed(const juce::KeyPress& key);

    std::function<bool()> closePanels;
    juce::Component* window = nullptr;
    juce::Component::SafePointer<juce::Component> topLevel;
    juce::Array<juce::Component::SafePointer<juce::Component>> attached;
};
