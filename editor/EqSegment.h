// The width-EQ band at the right edge (a knob drawn as the band's gradient, covered beyond the
// value) and its EQ switch below it. The editor lays it out and attaches both controls.
#pragma once

#include "EditorAssets.h"
#include "FineSlider.h"

// Draws the width-EQ band: the whole gradient, covered in the trough colour beyond the value.
class EqSliderLaF : public EmbeddedFontLaF
{
public:
    EqSliderLaF();
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    bool isOn = true;
    float scale = 1.0f;
    editorassets::Picture arcImage;
};

class EQToggleBtn : public PictureToggleBtn
{
public:
    EQToggleBtn();
};

class EqSegment : public juce::Component
{
public:
    static constexpr double startAngle = juce::MathConstants<double>::pi * 0.652;
    static constexpr double endAngle = juce::MathConstants<double>::pi * 0.34;

    EqSegment();
    ~EqSegment() override;
    void paint(juce::Graphics& g) override;

    float scale = 1.0f;
    EqSliderLaF sliderLookAndFeel;
    FineSlider eqSlider;
    juce::ImageButton switchOnButton;
    EQToggleBtn eqSwitch;
};
