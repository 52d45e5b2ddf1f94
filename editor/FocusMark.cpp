/*
 * Tracks which component in the window has the keyboard and outlines it, repainting only the old
 * and new places.
 */
#include "FocusMark.h"

FocusMark::FocusMark(juce::Component& windowIn) : window(windowIn)
{
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

FocusMark::~FocusMark()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
}

juce::Rectangle<float> FocusMark::outline() const
{
    auto* control = target.getComponent();
    if (control == nullptr || !control->isShowing())
        return {};
    return window.getLocalArea(control, control->getLocalBounds()).toFloat().expanded(gap + thickness / 2.0f);
}

void FocusMark::update()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused != nullptr && !window.isParentOf(focused))
        focused = nullptr;
    if (focused == target.getComponent())
        return;
    // Must be taken before target changes, since outline() reads target; otherwise the old mark
    // would stay on screen.
    const auto before = outline();
    target = focused;
    for (const auto& area : {before, outline()})
        if (!area.isEmpty())
            window.repaint(area.expanded(thickness).getSmallestIntegerContainer());
}

void FocusMark::paint(juce::Graphics& g) const
{
    const auto area = outline();
    if (area.isEmpty())
        return;
    g.setColour(juce::Colour(colour));
    g.drawRoundedRectangle(area, std::min(area.getWidth(), area.getHeight()) / 2.0f, thickness);
}
