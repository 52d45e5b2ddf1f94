#include "WidthEngine.h"

WidthEngine::WidthEngine() = default;

WidthEngine::ControlInputs WidthEngine::controlInputsFor(float width, float widthEq,
                                                         float widthEqSwitch) noexcept
{
    // Divisions in double precision, rounded once to single precision.
    ControlInputs inputs;
    inputs.eqInput = widthEqSwitch > 1.0e-5f ? static_cast<float>(static_cast<double>(widthEq) / 5.0) : 0.0f;
    inputs.widthInput = static_cast<float>(static_cast<double>(width) / 15.0);
    return inputs;
}

void WidthEngine::initialiseControls(float width, float widthEq, float widthEqSwitch) noexcept
{
    lastInputs = controlInputsFor(width, widthEq, widthEqSwitch);
}

void WidthEngine::prepare(double, int, int, int, float width, float widthEq, float widthEqSwitch)
{
    lastInputs = controlInputsFor(width, widthEq, widthEqSwitch);
    changed = false;
}

bool WidthEngine::updateControls(float width, float widthEq, float widthEqSwitch) noexcept
{
    const auto inputs = controlInputsFor(width, widthEq, widthEqSwitch);
    changed = !(inputs.widthInput == lastInputs.widthInput && inputs.eqInput == lastInputs.eqInput);
    if (changed)
        lastInputs = inputs;
    return changed;
}

void WidthEngine::process(juce::AudioBuffer<float>&, int) noexcept {}
