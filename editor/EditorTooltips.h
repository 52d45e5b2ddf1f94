// The window's tooltips: resting the mouse on a control names it and tells its value ("Width:
// 7.0", "Bypass: off"); the name is the control's title, the one screen readers read. Drawn inside
// the window as a small dark rounded label in the window's navy with white text, so they show in
// every host. Message thread.
#pragma once

#include "EditorAssets.h"

class EditorTooltips : public juce::TooltipWindow
{
public:
    static constexpr int delayMs = 700;

    explicit EditorTooltips(juce::Component& window);
    ~EditorTooltips() override;

    // What the tooltip of a control says: its title and value; empty for what is not a control.
    static juce::String describe(juce::Component& control);
    juce::String getTipFor(juce::Component& component) override;

private:
    struct Look : EmbeddedFontLaF
    {
        juce::Rectangle<int> getTooltipBounds(const juce::String& text, juce::Point<int> at,
                                              juce::Rectangle<int> area) override;
        void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;
    };
    Look look;
};
