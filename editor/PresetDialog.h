// A small dialog inside the window, in the information panel's look (a dark rounded panel with
// white text over the dimmed window): asks for a preset's name, asks to confirm, or tells what
// went wrong. Return or the first button answers yes, Escape or Cancel no; a click beside the
// panel does nothing. No modal loop: the answer goes to a callback, and closing the window
// meanwhile answers nothing. Message thread.
#pragma once

#include "EditorAssets.h"

class PresetDialog : public juce::Component, private juce::TextEditor::Listener
{
public:
    // ok: the first button or Return; text: the name field's text (empty without one).
    using Answer = std::function<void(bool ok, const juce::String& text)>;

    PresetDialog();
    ~PresetDialog() override;

    // Shows the dialog over `window`, with a name field when `field` is given (its first text).
    // okText empty: a message with one button ("OK").
    void show(juce::Component& window, const juce::String& title, const juce::String& message,
              std::optional<juce::String> field, const juce::String& okText, Answer answer);
    void close(bool ok);
    bool isOpen() const noexcept { return isVisible(); }

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;

    juce::TextEditor nameField;
    juce::TextButton okButton, cancelButton;

private:
    void textEditorReturnKeyPressed(juce::TextEditor&) override { close(true); }
    void textEditorEscapeKeyPressed(juce::TextEditor&) override { close(false); }
    juce::Rectangle<int> panel() const;

    struct Look : EmbeddedFontLaF
    {
        void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool over,
                                  bool down) override;
        juce::Font getTextButtonFont(juce::TextButton&, int) override;
    };
    Look look;
    juce::String title, message;
    bool hasField = false;
    Answer answer;
};
