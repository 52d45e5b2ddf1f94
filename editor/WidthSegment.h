// The centre panel of the editor: the large "Width" knob, drawn as a coloured arc on a ring that
// a cover in the trough colour hides beyond the value, and the small value label shown while the
// mouse is over the knob. A single click on the label edits the value. Message thread only.
#pragma once

#include "EditorAssets.h"
#include "FineSlider.h"

// The value label: shows itself when the mouse enters it, so it stays up while the mouse moves
// from the knob onto it.
class SliderLabel : public juce::Label
{
public:
    SliderLabel();
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
};

class WidthSlider : public FineSlider
{
public:
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    // With the keyboard the knob shows its value as hovering does.
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void valueChanged() override;

    SliderLabel* valueLabel = nullptr;

private:
    void hideLabelUnlessInUse();
};

class WidthSliderLaF : public EmbeddedFontLaF
{
public:
    WidthSliderLaF();
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    // How far past the end angle the cover starts, in radians.
    static constexpr float seamOverlap = 0.01f;

    float scale = 1.0f;
    editorassets::Picture ringImage;
    editorassets::Picture capImage;
};

class WidthSegment : public juce::Component
{
public:
    static constexpr double startAngle = juce::MathConstants<double>::pi * 1.18;
    static constexpr double endAngle = juce::MathConstants<double>::pi * 2.835;

    WidthSegment();
    ~WidthSegment() override;

    void paint(juce::Graphics& g) override;

    // The value typed into the label, read as hosts' typed values are (readTypedNumber).
    static std::optional<double> parseTypedValue(const juce::String& text);

    float scale = 1.0f;
    WidthSliderLaF sliderLookAndFeel;
    WidthSlider widthSlider;
    SliderLabel valueLabel;
};
