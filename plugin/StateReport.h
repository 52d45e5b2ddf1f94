// Whether the processor took the last state it was handed. setStateInformation returns nothing,
// and ignores data it cannot use (damaged, not a state of ours) by leaving every parameter as it
// was; a wrapper whose host asks for a status (LV2's state restore) reads it here. Message
// thread, like the state calls.
#pragma once

class StateReport
{
public:
    virtual ~StateReport() = default;
    virtual bool lastStateWasTaken() const noexcept = 0;
};
