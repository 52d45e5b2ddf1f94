// The panels at the editor's edges: the width-EQ band with its switch, the bypass button, the
// logo that opens the information panel and the preset button. The editor lays them out,
// attaches their controls and applies the preset a choice reports.
#pragma once

#include "EditorAssets.h"

class VelmoraAudioProcessorEditor;

// Draws the width-EQ band: the whole gradient, covered in the trough colour beyond the value.
class EqSliderLaF : public EmbeddedFontLaF
{
public:
    EqSliderLaF();
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    bool isOn = true;
    float scale = 1.0f;
    juce::Image arcImage;
};

class EQToggleBtn : public juce::ToggleButton
{
public:
    EQToggleBtn();
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    float scale = 1.0f;
    juce::Image onImage, offImage;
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
    juce::Slider eqSlider;
    juce::ImageButton switchOnButton;
    EQToggleBtn eqSwitch;
};

class BypassToggleBtn : public juce::ToggleButton
{
public:
    BypassToggleBtn();
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    float scale = 1.0f;
    juce::Image coverImage, normalImage, downImage;
};

class BypassSegment : public juce::Component
{
public:
    BypassSegment();
    void paint(juce::Graphics& g) override;

    float scale = 1.0f;
    BypassToggleBtn bypassButton;
};

class InfoToggleBtn : public juce::ToggleButton
{
public:
    InfoToggleBtn();
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    float scale = 1.0f;
    juce::Image logoImage, hoverImage, panelImage;
};

class InformationSegment : public juce::Component
{
public:
    InformationSegment();
    void paint(juce::Graphics& g) override;

    float scale = 1.0f;
    InfoToggleBtn infoButton;
};

class PresetImageBtn : public juce::Button
{
public:
    PresetImageBtn();
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    float scale = 1.0f;
    juce::Image normalImage, downImage;
};

class PresetSegment : public juce::Component
{
public:
    explicit PresetSegment(VelmoraAudioProcessorEditor* editor);
    void paint(juce::Graphics& g) override;

    float scale = 1.0f;
    PresetImageBtn presetButton;
    VelmoraAudioProcessorEditor* editor = nullptr;
    int currentPreset = 1;
    bool presetPending = false;
};
