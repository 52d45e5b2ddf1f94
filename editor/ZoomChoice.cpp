/*
 * Builds one button per entry of editorsettings::zooms and hands each click to the owner through
 * onChoose. A click does not move the mark itself: that happens when setCurrent is called.
 * offerOnly reads the mark, so call it again after setCurrent if the choice on offer should
 * follow.
 */
#include "ZoomChoice.h"

#include "EditorAssets.h"

namespace
{
constexpr juce::uint32 paleBlue = 0xFFB9D2F0, navy = 0xFF253041;
constexpr float textHeight = 11.0f;
constexpr int labelWidth = 36, optionWidth = 40, optionGap = 4;

juce::String percent(float zoom)
{
    return juce::String(juce::roundToInt(100.0f * zoom)) + " %";
}
} // namespace

ZoomChoice::Option::Option(float zoomIn) : juce::Button(percent(zoomIn)), zoom(zoomIn)
{
    setToggleable(true); // screen readers tell which one is current
    setTitle("Zoom " + percent(zoomIn));
}

void ZoomChoice::Option::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const auto area = getLocalBounds().toFloat();
    const bool current = getToggleState();
    if (current)
    {
        g.setColour(juce::Colour(paleBlue));
        g.fillRoundedRectangle(area, area.getHeight() / 2.0f);
    }
    const float alpha = !isEnabled() ? 0.3f : highlighted ? 1.0f : 0.7f;
    g.setColour(current ? juce::Colour(navy) : juce::Colours::white.withAlpha(alpha));
    g.setFont(editorassets::font(textHeight).withStyle(current ? juce::Font::bold : juce::Font::plain));
    g.drawText(getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

ZoomChoice::ZoomChoice()
{
    for (size_t i = 0; i < options.size(); ++i)
    {
        options[i] = std::make_unique<Option>(editorsettings::zooms[i]);
        auto& option = *options[i];
        // Capturing the reference is sound because the button lives on the heap, owned by options,
        // and keeps its address.
        option.onClick = [this, &option]
        {
            if (onChoose)
                onChoose(option.zoom);
        };
        addAndMakeVisible(option);
    }
    setCurrent(1.0f);
}

void ZoomChoice::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::white.withAlpha(0.6f));
    g.setFont(editorassets::font(textHeight));
    g.drawText("Zoom", 0, 0, labelWidth, height, juce::Justification::centredLeft, false);
}

void ZoomChoice::resized()
{
    // Left edges fall at 40, 84, 128 and 172, so the fourth option ends at 212, the row's full
    // width.
    for (size_t i = 0; i < options.size(); ++i)
        options[i]->setBounds(labelWidth + optionGap + static_cast<int>(i) * (optionWidth + optionGap), 0,
                              optionWidth, height);
}

void ZoomChoice::setCurrent(float zoom)
{
    // Compared exactly, so a zoom that is not one of the options' own values leaves none marked.
    // Without dontSendNotification the change would count as a click and call onChoose.
    for (auto& option : options)
        option->setToggleState(option->zoom == zoom, juce::dontSendNotification);
}

void ZoomChoice::offerOnly(const std::function<bool(float)>& fits)
{
    for (auto& option : options)
    {
        // The current zoom stays enabled even when it no longer fits; fits is not asked about it.
        const bool offered = option->getToggleState() || fits(option->zoom);
        option->setEnabled(offered);
        option->setTooltip(offered ? juce::String() : option->getTitle() + ": larger than this screen");
    }
}
