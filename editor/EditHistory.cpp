/*
 * Records steps by comparing the settings from before the outermost gesture or group with those
 * after it. Gestures and groups share one depth counter, so a group that contains many gestures
 * still ends as a single step. Undo and redo move steps between two stacks and apply the matching
 * half of each.
 */
#include "EditHistory.h"

EditHistory::EditHistory(juce::AudioProcessor& processorIn, juce::AudioProcessorValueTreeState& stateIn)
    : processor(processorIn), state(stateIn)
{
    processor.addListener(this);
}

EditHistory::~EditHistory()
{
    processor.removeListener(this);
}

void EditHistory::beginGroup()
{
    open();
}

void EditHistory::endGroup()
{
    close();
}

void EditHistory::open()
{
    // Only the window's own gestures, which begin on the message thread; a host's begin no gestures.
    if (restoring || !juce::MessageManager::existsAndIsCurrentThread())
        return;
    // For a group around two gestures the depth runs 1, 2, 1, 2, 1, 0: the settings are captured
    // at the first 1 and compared at the 0.
    if (depth++ == 0)
        before = settings::capture(state, true);
}

void EditHistory::close()
{
    if (restoring || !juce::MessageManager::existsAndIsCurrentThread() || depth == 0)
        return;
    if (--depth != 0)
        return;
    // Only what the step changed: undoing it leaves alone what the host changed meanwhile.
    const auto now = settings::capture(state, true);
    Step step;
    for (const auto& [id, value] : now)
        if (const auto was = before.find(id); was != before.end() && was->second != value)
        {
            step.before[id] = was->second;
            step.after[id] = value;
        }
    if (step.after.empty())
        return;
    undoSteps.push_back(std::move(step));
    if (undoSteps.size() > maxSteps)
        undoSteps.erase(undoSteps.begin());
    // A new step starts from the present settings, so the undone ones no longer follow from them.
    redoSteps.clear();
    if (onChange)
        onChange();
}

void EditHistory::restore(const settings::Values& values)
{
    // Applying the values begins and ends gestures that come back to this listener; the flag keeps
    // them from being recorded as a new step.
    const juce::ScopedValueSetter<bool> quiet(restoring, true);
    settings::apply(state, values);
}

bool EditHistory::move(std::vector<Step>& from, std::vector<Step>& to, bool back)
{
    // In the middle of a gesture the captured settings would no longer match, so nothing is moved
    // until it ends.
    if (from.empty() || depth != 0)
        return false;
    auto step = std::move(from.back());
    from.pop_back();
    restore(back ? step.before : step.after);
    to.push_back(std::move(step));
    if (onChange)
        onChange();
    return true;
}

bool EditHistory::undo()
{
    return move(undoSteps, redoSteps, true);
}

bool EditHistory::redo()
{
    return move(redoSteps, undoSteps, false);
}
