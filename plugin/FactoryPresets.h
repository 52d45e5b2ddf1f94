// The five factory presets. A preset is nothing but the parameter values it sets; the editor's
// preset menu applies them by id, the command-line renderer by name.
#pragma once

#include <array>
#include <juce_core/juce_core.h>

struct FactoryPreset
{
    int id;
    const char* name;
    float inputGain;  // dB
    float outputGain; // dB
    bool ioLink;
    float width;
    float widthEq;
    bool widthEqSwitch;
};

inline constexpr std::array<FactoryPreset, 5> factoryPresets{{
    {1, "Default", 0.0f, 0.0f, false, 0.0f, 3.0f, true},
    {2, "Magically Wide", 0.0f, 0.0f, false, 3.0f, 3.0f, true},
    {3, "Super Wide", 0.0f, 0.0f, false, 7.0f, 3.0f, true},
    {4, "Extremely Wide", 0.0f, -0.5f, false, 11.0f, 3.0f, false},
    {5, "More Color", 7.0f, -7.0f, true, 0.0f, 3.0f, true},
}};

// The preset with this id (1 to 5), or nullptr.
inline const FactoryPreset* findFactoryPreset(int id) noexcept
{
    for (const auto& preset : factoryPresets)
        if (preset.id == id)
            return &preset;
    return nullptr;
}

// The preset with this name, compared without regard to letter case, or nullptr.
inline const FactoryPreset* findFactoryPreset(const juce::String& name) noexcept
{
    for (const auto& preset : factoryPresets)
        if (name.equalsIgnoreCase(preset.name))
            return &preset;
    return nullptr;
}
