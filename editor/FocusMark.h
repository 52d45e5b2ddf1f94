// The mark around the control that has the keyboard: a rounded outline in the window's gold
// around the control, drawn over everything by the window. Only a user who tabs into the window
// sees it, since a click never takes the keyboard. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FocusMark : private juce::FocusChangeListener
{
public:
    static constexpr juce::uint32 colour = 0xFFC9A24B; // the gold of the window's lettering
    static constexpr float thickness = 2.0f, gap = 2.0f;

    // Follows the keyboard focus from then on (the desktop reports each change, just after it).
    explicit FocusMark(juce::Component& window);
    ~FocusMark() override;

    // Moves the mark to the control that has the keyboard now, if it is in the window: repaints
    // where the mark was and where it goes.
    void update();

    // Draws the mark (from the window's paintOverChildren).
    void paint(juce::Graphics& g) const;

    // The marked control, or nullptr.
    juce::Component* marked() const noexcept { return target.getComponent(); }

    // The outline's rectangle in window coordinates (empty when nothing is marked).
    juce::Rectangle<float> outline() const;

private:
    void globalFocusChanged(juce::Component*) override { update(); }

    juce::Component& window;
    juce::Component::SafePointer<juce::Component> target;
};
