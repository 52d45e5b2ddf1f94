// The zoom row of the information panel: "Zoom" and the four sizes the window can be shown at
// (100, 125, 150 and 200 % of its own), the current one marked. Text and marks are drawn at the
// window's resolution, so the row is as crisp at 200 % as the rest. A choice goes to onChoose;
// the editor applies and remembers it. Message thread.
#pragma once

#include "EditorSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZoomChoice : public juce::Component
{
public:
    // The row's size in logical pixels and where it sits in the information panel.
    static constexpr int width = 212, height = 16;
    static constexpr int leftInPanel = 29, topInPanel = 84;

    class Option : public juce::Button
    {
    public:
        explicit Option(float zoom);
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
        const float zoom;
    };

    ZoomChoice();
    void paint(juce::Graphics& g) override;
    void resized() override;

    // Marks the option of this zoom as the current one.
    void setCurrent(float zoom);

    // Offers only the zooms `fits` accepts (the window at that zoom fits the screen); the others
    // are shown dimmed, cannot be chosen, and their tooltip says why.
    void offerOnly(const std::function<bool(float)>& fits);

    std::function<void(float)> onChoose;
    std::array<std::unique_ptr<Option>, editorsettings::zooms.size()> options;
};
