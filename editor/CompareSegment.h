// A/B compare beside the Presets button: a pill with A and B, the slot in use filled in the
// window's navy (a click switches to the other), and a small pill that copies the settings in
// use into the other slot ("A→B" while A is in use). Drawn like the window's other pills (light,
// with a soft shadow, navy lettering). The slots are the processor's (CompareSlots.h), so they
// outlast the window and go with the project. Message thread.
#pragma once

#include "EditorAssets.h"

class CompareSlots;

class CompareSegment : public juce::Component
{
public:
    // Where the segment sits in the window, and its two pills inside it.
    static constexpr int x = 156, y = 28, width = 114, height = 34;

    class Pill : public juce::Button
    {
    public:
        explicit Pill(CompareSegment& owner);
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
        CompareSegment& owner;
    };

    explicit CompareSegment(CompareSlots& slots);
    void resized() override;

    // Reads which slot is in use (after a switch, a restored project).
    void refresh();

    // Called after a switch, so the window can record it as one step.
    std::function<void(std::function<void()>)> runAsOneStep;

    Pill switchButton{*this}, copyButton{*this};

private:
    CompareSlots& slots;
    char shown = 'A';
};
