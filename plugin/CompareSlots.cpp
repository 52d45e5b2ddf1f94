#include "CompareSlots.h"

CompareSlots::CompareSlots(juce::AudioProcessorValueTreeState& stateIn) : state(stateIn) {}

char CompareSlots::active() const
{
    const juce::ScopedLock scoped(lock);
    return inUse;
}

settings::Values CompareSlots::other() const
{
    {
        const juce::ScopedLock scoped(lock);
        if (held)
            return *held;
    }
    return settings::capture(state);
}

void CompareSlots::switchSlot()
{
    const auto current = settings::capture(state);
    settings::Values next;
    {
        const juce::ScopedLock scoped(lock);
        next = held.value_or(current);
        held = current;
        inUse = inUse == 'A' ? 'B' : 'A';
    }
    // Outside the lock: the parameters' listeners (the host, the window) run from here.
    settings::apply(state, next);
}

void CompareSlots::copyToOther()
{
    const auto current = settings::capture(state);
    const juce::ScopedLock scoped(lock);
    held = current;
}

void CompareSlots::writeInto(juce::XmlElement& root) const
{
    const juce::ScopedLock scoped(lock);
    if (!held)
        return; // nothing to compare yet: the state is as an older version writes it
    auto element = settings::toXml(*held, tag);
    element->setAttribute("active", juce::String::charToString(inUse));
    root.addChildElement(element.release());
}

void CompareSlots::takeFrom(juce::XmlElement& root)
{
    std::optional<settings::Values> restored;
    char restoredInUse = 'A';
    while (auto* element = root.getChildByName(tag))
    {
        if (!restored)
            if ((restored = settings::fromXml(*element, state)))
                restoredInUse = element->getStringAttribute("active") == "B" ? 'B' : 'A';
        root.removeChildElement(element, true);
    }
    const juce::ScopedLock scoped(lock);
    held = restored;
    inUse = restored ? restoredInUse : 'A';
}
