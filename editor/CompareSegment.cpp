/*
 * Draws the A/B pills and turns their clicks into calls on the slots, which hold the settings
 * themselves. The segment keeps only a copy of the active slot's letter, and both pills paint from
 * that copy. Whatever changes the slot therefore has to be followed by refresh(), which rereads
 * the letter, rewrites the titles and tooltips and repaints.
 */
#include "CompareSegment.h"

#include "CompareSlots.h"

namespace
{
constexpr juce::uint32 light = 0xFFF6F8FA, navy = 0xFF3B4D76, shadow = 0x3A1A2438;
constexpr float textHeight = 12.0f;

void drawPillBase(juce::Graphics& g, juce::Rectangle<float> area, bool down)
{
    // A corner radius of half the height makes the ends full half circles.
    juce::Path pill;
    pill.addRoundedRectangle(area, area.getHeight() / 2.0f);
    juce::DropShadow(juce::Colour(shadow), 5, {0, 2}).drawForPath(g, pill);
    g.setColour(down ? juce::Colour(light).darker(0.08f) : juce::Colour(light));
    g.fillPath(pill);
}
} // namespace

CompareSegment::Pill::Pill(CompareSegment& ownerIn) : juce::Button({}), owner(ownerIn) {}

void CompareSegment::Pill::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // The margin leaves room inside the button for the soft shadow, as a component's painting is
    // clipped to its bounds.
    const auto area = getLocalBounds().toFloat().reduced(4.0f, 5.0f);
    drawPillBase(g, area, down);
    g.setFont(editorassets::font(textHeight).boldened());
    const char active = owner.shown, other = active == 'A' ? 'B' : 'A';
    if (this == &owner.switchButton)
    {
        // The slot in use filled in navy, the other in lettering only.
        const auto half = area.withWidth(area.getWidth() / 2.0f)
                              .translated(active == 'A' ? 0.0f : area.getWidth() / 2.0f, 0.0f);
        g.setColour(juce::Colour(navy));
        g.fillRoundedRectangle(half.reduced(2.0f), (half.getHeight() - 4.0f) / 2.0f);
        for (const char slot : {'A', 'B'})
        {
            const auto where = area.withWidth(area.getWidth() / 2.0f)
                                   .translated(slot == 'A' ? 0.0f : area.getWidth() / 2.0f, 0.0f);
            g.setColour(slot == active ? juce::Colours::white
                                       : juce::Colour(navy).withAlpha(highlighted ? 1.0f : 0.75f));
            g.drawText(juce::String::charToString(slot), where, juce::Justification::centred, false);
        }
        return;
    }
    g.setColour(juce::Colour(navy).withAlpha(highlighted ? 1.0f : 0.8f));
    g.setFont(editorassets::font(10.5f).boldened());
    g.drawText(juce::String::charToString(active) + juce::String::fromUTF8("\xe2\x86\x92") +
                   juce::String::charToString(other),
               area, juce::Justification::centred, false);
}

CompareSegment::CompareSegment(CompareSlots& slotsIn) : slots(slotsIn)
{
    addAndMakeVisible(switchButton);
    addAndMakeVisible(copyButton);
    switchButton.onClick = [this]
    {
        // The hook is handed the switch and has to call it itself, so that it can open a step
        // before and close it after. Without a hook the switch runs directly.
        auto doSwitch = [this] { slots.switchSlot(); };
        if (runAsOneStep)
            runAsOneStep(doSwitch);
        else
            doSwitch();
        refresh();
    };
    copyButton.onClick = [this]
    {
        slots.copyToOther();
        refresh();
    };
    refresh();
}

void CompareSegment::resized()
{
    // The copy pill takes what the switch leaves: 114 - 66 = 48.
    switchButton.setBounds(0, 0, 66, height);
    copyButton.setBounds(66, 0, width - 66, height);
}

void CompareSegment::refresh()
{
    shown = slots.active();
    const juce::String active = juce::String::charToString(shown), other = shown == 'A' ? "B" : "A";
    switchButton.setTitle("A/B compare");
    switchButton.setTooltip("A/B compare: " + active + " in use; click for " + other);
    copyButton.setTitle("Copy " + active + " to " + other);
    copyButton.setTooltip("Copy " + active + " to " + other);
    repaint();
}
