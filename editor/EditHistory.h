// Undo and redo of what the user does in the window: each gesture (a drag, a wheel notch, a click
// on a switch, a typed value, a preset, an A/B switch) is one step, holding the settings before
// and after it. The steps are seen as the parameters' gestures begin and end on the message
// thread; a preset or an A/B switch, many gestures, is grouped into one step. Changes from the
// host (automation, a restored project) are no step of the window's. Undoing sets the settings
// from before the step, as gestures the host records too. At most `maxSteps` are kept; the
// history goes with the window. Message thread.
#pragma once

#include "Settings.h"

class EditHistory : private juce::AudioProcessorListener
{
public:
    static constexpr size_t maxSteps = 100;

    EditHistory(juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~EditHistory() override;

    bool canUndo() const noexcept { return !undoSteps.empty(); }
    bool canRedo() const noexcept { return !redoSteps.empty(); }
    bool undo();
    bool redo();

    // Gestures between begin and end of a group are one step (groups nest).
    void beginGroup();
    void endGroup();

    // Called after every step recorded, undone or redone (the window updates what shows it).
    std::function<void()> onChange;

private:
    struct Step
    {
        settings::Values before, after;
    };

    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { open(); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { close(); }
    void open();
    void close();
    void restore(const settings::Values& values);
    // Takes the last step of `from` back (or forward again) and puts it on `to`.
    bool move(std::vector<Step>& from, std::vector<Step>& to, bool back);

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& state;
    std::vector<Step> undoSteps, redoSteps;
    settings::Values before;
    int depth = 0;
    bool restoring = false;
};
