#include "EditorTooltips.h"

namespace
{
constexpr juce::uint32 navy = 0xF0253041;
constexpr float textHeight = 12.0f;
} // namespace

EditorTooltips::EditorTooltips(juce::Component& window) : juce::TooltipWindow(&window, delayMs)
{
    setLookAndFeel(&look);
    setAlwaysOnTop(true);
    setOpaque(false); // rounded corners
}

EditorTooltips::~EditorTooltips()
{
    setLookAndFeel(nullptr);
}

juce::String EditorTooltips::describe(juce::Component& control)
{
    // Controls only: a panel or the dialog carries a title for screen readers, not for a tooltip.
    const auto title = control.getTitle();
    if (title.isEmpty() || (dynamic_cast<juce::Slider*>(&control) == nullptr &&
                            dynamic_cast<juce::Button*>(&control) == nullptr))
        return {};
    if (auto* slider = dynamic_cast<juce::Slider*>(&control))
        return title + ": " + slider->getTextFromValue(slider->getValue());
    if (auto* button = dynamic_cast<juce::Button*>(&control);
        button != nullptr && button->isToggleable() && button->getClickingTogglesState())
        return title + ": " + (button->getToggleState() ? "on" : "off");
    return title;
}

juce::String EditorTooltips::getTipFor(juce::Component& component)
{
    if (component.isCurrentlyBlockedByAnotherModalComponent() || component.isMouseButtonDown())
        return {};
    // What covers the whole window (the open information panel's and the bypass cover's
    // click-catchers) is no control to name where the mouse rests.
    if (auto* window = getParentComponent();
        window != nullptr && window->isParentOf(&component) &&
        window->getLocalArea(&component, component.getLocalBounds()).contains(window->getLocalBounds()))
        return {};
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*>(&component);
        client != nullptr && client->getTooltip().isNotEmpty())
        return client->getTooltip();
    return describe(component);
}

juce::Rectangle<int> EditorTooltips::Look::getTooltipBounds(const juce::String& text, juce::Point<int> at,
                                                            juce::Rectangle<int> area)
{
    const auto font = editorassets::font(textHeight);
    const int w = juce::roundToInt(font.getStringWidthFloat(text)) + 16, h = 22;
    // Below and right of the pointer, kept inside the window.
    const int x = juce::jlimit(area.getX(), juce::jmax(area.getX(), area.getRight() - w), at.x + 10);
    const int y = at.y + 18 + h <= area.getBottom() ? at.y + 18 : at.y - h - 6;
    return {x, y, w, h};
}

void EditorTooltips::Look::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour(juce::Colour(navy));
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 6.0f);
    g.setColour(juce::Colours::white);
    g.setFont(editorassets::font(textHeight));
    g.drawText(text, 0, 0, width, height, juce::Justification::centred, false);
}
