// A/B compare: two sets of settings side by side. The parameters always hold the slot in use
// (A or B); the other slot is held here. Switching swaps them, copying puts the settings in use
// into the other slot too. Both slots go with the project as an optional COMPARE element in the
// saved state, after the parameters: a version that does not know it ignores it, and a state
// without it (an older project, a preset) leaves A in use and B as it is now. No host
// parameter: the host's undo and automation see the switch as changes of the parameters.
// Used on the message thread and on the thread a host saves or restores on, under its own lock;
// never on the audio thread.
#pragma once

#include "Settings.h"

class CompareSlots
{
public:
    static constexpr const char* tag = "COMPARE";

    explicit CompareSlots(juce::AudioProcessorValueTreeState& state);

    // 'A' or 'B': the slot the parameters hold.
    char active() const;
    // Puts the other slot's settings into the parameters (one gesture per changed parameter) and
    // holds the ones in use in its place. Before anything was held, the other slot starts as a
    // copy of the current settings, so the first switch changes nothing audible.
    void switchSlot();
    // The settings in use go into the other slot as well.
    void copyToOther();
    // The held (other) slot's settings (the current ones before anything was held).
    settings::Values other() const;

    // Adds the COMPARE element to a saved state's root.
    void writeInto(juce::XmlElement& root) const;
    // Takes the COMPARE element of a restored state (removing it from the root, so the parameter
    // tree never holds it): a usable one restores both slots; none, or a damaged one, sets A in
    // use and forgets what was held.
    void takeFrom(juce::XmlElement& root);

private:
    juce::AudioProcessorValueTreeState& state;
    mutable juce::CriticalSection lock;
    char inUse = 'A';
    std::optional<settings::Values> held;
};
