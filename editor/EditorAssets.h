// What every part of the editor draws with: the embedded pictures, fetched once per process from
// the image cache and held at half size, and the embedded typeface (DejaVu Sans, the font the
// artwork was drawn with), so the window looks the same on machines that lack it. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace editorassets
{
// The trough colour of the window's panel, which covers show values with, and the text colour.
inline constexpr juce::uint32 troughColour = 0xFFDEE4ED;
inline constexpr juce::uint32 textColour = 0xFF3B4D76;

// A layout constant in logical pixels times a scale, truncated toward zero.
inline int scaled(float value, float scale) noexcept
{
    return static_cast<int>(value * scale);
}

// The picture decoded once per process, then rescaled to half its width and height with high
// resampling quality. A picture that does not decode gives a null image.
juce::Image halvedPicture(const void* data, int size);

// drawImageWithin into (x, y, w, h) with fillDestination; a null image draws nothing.
void drawPicture(juce::Graphics& g, const juce::Image& image, int x, int y, int w, int h);

// A picture's drawn size: its held (half) size halved again, times the scale.
juce::Point<int> drawnSize(const juce::Image& picture, float scale) noexcept;

// Draws a picture at its drawn size, centred in the component.
void drawCentred(juce::Graphics& g, const juce::Image& picture, const juce::Component& within, float scale);

// Draws a picture at its drawn size with its centre at (centreX, centreY) logical pixels.
void drawCentredAt(juce::Graphics& g, const juce::Image& picture, float centreX, float centreY, float scale);

// The embedded typeface and a plain font of it.
juce::Typeface::Ptr typeface();
juce::Font font(float height);
} // namespace editorassets

// The framework's look with every text in the embedded typeface. The editor's look-and-feel
// classes derive from it.
class EmbeddedFontLaF : public juce::LookAndFeel_V4
{
public:
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;
};

// A toggle button drawn as one of two pictures, centred at its drawn size: onImage while on,
// offImage while off (hover and press change nothing). The link and width-EQ buttons.
class PictureToggleBtn : public juce::ToggleButton
{
public:
    PictureToggleBtn(const juce::Image& on, const juce::Image& off);
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    juce::Image onImage, offImage;
    float scale = 1.0f;
};
