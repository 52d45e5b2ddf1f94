/*
 * Draws and runs a modeless question panel over a window. Showing it stores the answer callback
 * and sets up the field and buttons. The buttons, the text field's Return and Escape, and the
 * dialog's own key handler all end in the same close step, which hides the panel before handing
 * over the answer. One flag, whether a name is asked for, decides the panel's height, its layout
 * and the text returned, so it must be set before any of them is worked out.
 */
#include "PresetDialog.h"

namespace
{
constexpr juce::uint32 navy = 0xF2253041, dim = 0x66253041, paleBlue = 0xFFB9D2F0, textNavy = 0xFF253041;
constexpr int panelWidth = 320, buttonWidth = 84, buttonHeight = 24;
} // namespace

void PresetDialog::Look::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool over, bool down)
{
    // Half a pixel is trimmed from each side so the smoothed edge stays inside the button; a 24
    // pixel high button gives a 23 pixel shape with 11.5 pixel corners, a full pill.
    const auto area = button.getLocalBounds().toFloat().reduced(0.5f);
    const bool primary = button.getComponentID() == "ok";
    auto fill = primary ? juce::Colour(paleBlue) : juce::Colours::white.withAlpha(0.12f);
    if (over || button.hasKeyboardFocus(false))
        fill = fill.brighter(0.15f);
    if (down)
        fill = fill.darker(0.15f);
    g.setColour(fill);
    g.fillRoundedRectangle(area, area.getHeight() / 2.0f);
}

juce::Font PresetDialog::Look::getTextButtonFont(juce::TextButton&, int)
{
    return editorassets::font(12.0f).boldened();
}

PresetDialog::PresetDialog()
{
    setLookAndFeel(&look);
    setWantsKeyboardFocus(true);
    // The dialog spans the whole window, so it also takes the clicks beside the panel that would
    // otherwise reach the controls beneath.
    setInterceptsMouseClicks(true, true);
    nameField.setFont(editorassets::font(13.0f));
    nameField.setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
    nameField.setColour(juce::TextEditor::textColourId, juce::Colour(textNavy));
    nameField.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameField.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xFFC9A24B));
    nameField.setIndents(6, 4);
    nameField.setInputRestrictions(64);
    nameField.addListener(this);
    nameField.setTitle("Preset name");
    okButton.setComponentID("ok");
    okButton.setColour(juce::TextButton::textColourOffId, juce::Colour(textNavy));
    cancelButton.setButtonText("Cancel");
    cancelButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    okButton.onClick = [this] { close(true); };
    cancelButton.onClick = [this] { close(false); };
    addChildComponent(nameField);
    addAndMakeVisible(okButton);
    addAndMakeVisible(cancelButton);
    setVisible(false);
}

PresetDialog::~PresetDialog()
{
    nameField.removeListener(this);
    // The look is a member and is destroyed before the buttons and the field, so it is detached
    // first.
    setLookAndFeel(nullptr);
}

// Calling this while the dialog is open replaces the earlier answer callback without calling it.
void PresetDialog::show(juce::Component& window, const juce::String& titleIn, const juce::String& messageIn,
                        std::optional<juce::String> field, const juce::String& okText, Answer answerIn)
{
    title = titleIn;
    message = messageIn;
    answer = std::move(answerIn);
    hasField = field.has_value();
    nameField.setVisible(hasField);
    nameField.setText(field.value_or(juce::String()), false);
    okButton.setButtonText(okText.isNotEmpty() ? okText : "OK");
    cancelButton.setVisible(okText.isNotEmpty());
    setTitle(title);
    if (getParentComponent() != &window)
        window.addChildComponent(this);
    setBounds(window.getLocalBounds());
    toFront(false);
    setVisible(true);
    // setBounds lays out again only when the size changes, but the field may have come or gone at
    // the same window size.
    resized();
    if (hasField)
    {
        nameField.grabKeyboardFocus();
        nameField.selectAll();
    }
    else
        okButton.grabKeyboardFocus();
    repaint();
}

void PresetDialog::close(bool ok)
{
    if (!isVisible())
        return;
    setVisible(false);
    // The callback is moved out and the text read before the call, so an answer that shows the
    // dialog again keeps its new callback and field.
    auto pending = std::move(answer);
    answer = nullptr;
    const auto text = hasField ? nameField.getText() : juce::String();
    if (pending)
        pending(ok, text);
}

juce::Rectangle<int> PresetDialog::panel() const
{
    const int height = hasField ? 150 : 130;
    return getLocalBounds().withSizeKeepingCentre(panelWidth, height);
}

void PresetDialog::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(dim));
    const auto area = panel().toFloat();
    g.setColour(juce::Colour(navy));
    g.fillRoundedRectangle(area, 10.0f);
    auto inner = panel().reduced(20, 14);
    g.setColour(juce::Colour(0xFFC9A24B));
    g.setFont(editorassets::font(14.0f).boldened());
    g.drawText(title, inner.removeFromTop(20), juce::Justification::centredLeft, true);
    g.setColour(juce::Colours::white.withAlpha(0.85f));
    g.setFont(editorassets::font(12.0f));
    g.drawFittedText(message, inner.removeFromTop(hasField ? 22 : 52), juce::Justification::topLeft, 3, 1.0f);
}

void PresetDialog::resized()
{
    // These slices must match those in paint. With a field, 122 pixels inside the margins less 20,
    // 22 and 26 leave 54 for the 24 pixel button row; without one, 102 less 20 and 52 leave 30.
    auto inner = panel().reduced(20, 14);
    inner.removeFromTop(20 + (hasField ? 22 : 52));
    if (hasField)
        nameField.setBounds(inner.removeFromTop(26));
    auto row = inner.removeFromBottom(buttonHeight);
    okButton.setBounds(row.removeFromRight(buttonWidth));
    row.removeFromRight(8);
    cancelButton.setBounds(row.removeFromRight(buttonWidth));
}

bool PresetDialog::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        close(false);
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        close(true);
        return true;
    }
    return false;
}
