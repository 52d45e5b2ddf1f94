// The bypass button at the top right, whose cover the editor draws over the window while it is
// on. The editor lays it out and attaches the button.
#pragma once

#include "EditorAssets.h"

class BypassToggleBtn : public juce::ToggleButton
{
public:
    BypassToggleBtn();
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    float scale = 1.0f;
    editorassets::Picture coverImage, normalImage, downImage;
};

class BypassSegment : public juce::Component
{
public:
    BypassSegment();
    void paint(juce::Graphics& g) override;

    float scale = 1.0f;
    BypassToggleBtn bypassButton;
};
