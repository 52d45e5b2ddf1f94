// The left panel of the editor: the "Input Gain" and "Output Gain" sliders with their thumbs and
// values, the "IO Link Switch" button between them, and the level meter over the meter strips.
// The editor attaches the controls and links the gains; this panel draws and lays them out.
#pragma once

#include "EditorAssets.h"
#include "FineSlider.h"
#include "VolumeMeter.h"

class VelmoraAudioProcessor;

// Draws a gain slider as its round thumb carrying the value, moving linearly in the value.
class IOSliderLaF : public EmbeddedFontLaF
{
public:
    IOSliderLaF();
    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                          juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout(juce::Slider& slider) override;

    // Top edge of the thumb in slider pixels for the slider's current value.
    int thumbTop(const juce::Slider& slider) const;

    editorassets::Picture thumbImage;
    float scale = 1.0f;
};

// The link button: one picture while linked, another while not.
class LinkToggleBtn : public PictureToggleBtn
{
public:
    LinkToggleBtn();
};

class IOSegment : public juce::Component
{
public:
    explicit IOSegment(VelmoraAudioProcessor* processor);
    ~IOSegment() override;

    void paint(juce::Graphics& g) override;

    IOSliderLaF sliderLookAndFeel;
    FineSlider inputSlider;
    FineSlider outputSlider;
    editorassets::Picture meterStripImage;
    LinkToggleBtn linkButton;
    VelmoraAudioProcessor* processor = nullptr;
    VolumeMeter volumeMeter;
    float scale = 1.0f;
};
