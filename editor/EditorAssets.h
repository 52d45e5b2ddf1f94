// What every part of the editor draws with: the embedded pictures, drawn at whatever pixel density
// the window is shown at from copies resampled from the full-resolution pictures, and the embedded
// typeface (DejaVu Sans, the font the artwork was drawn with), so the window looks the same on
// machines that lack it. Message thread.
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

// One embedded picture, authored at four times its drawn size. It is drawn from a copy resampled
// for the device pixels it covers (its drawn rectangle times the drawing context's pixel scale:
// 1 on an ordinary screen, 1.25 to 2 and between on a high-density one or when zoomed), so each
// scale is drawn from the full-resolution picture, never enlarged from a smaller copy. The copies
// are made once per size (the picture halved by averaging until the next halving would go below
// the size, then resampled to it), shared by every editor of the process and freed with the last
// one that uses the picture. A picture that does not decode is not valid and draws nothing.
class Picture
{
public:
    Picture() = default;
    Picture(const void* data, int size);

    bool isValid() const noexcept { return source != nullptr && source->width > 0; }
    // The authored size in pixels.
    int authoredWidth() const noexcept { return isValid() ? source->width : 0; }
    int authoredHeight() const noexcept { return isValid() ? source->height : 0; }
    // The drawn size in logical pixels: a quarter of the authored size, truncated.
    int drawnWidth() const noexcept { return authoredWidth() / 4; }
    int drawnHeight() const noexcept { return authoredHeight() / 4; }

    // The copy for a size in device pixels (made on first use).
    juce::Image copyAt(int width, int height) const;

    struct Source
    {
        const void* data = nullptr;
        int size = 0;
        int width = 0, height = 0;
        std::vector<juce::Image> copies; // most recently used first
    };

private:
    std::shared_ptr<Source> source;
};

// The picture scaled to cover (x, y, w, h), centred, what falls outside cut off (drawImageWithin
// with fillDestination), from the copy for the device pixels it covers there.
void drawPicture(juce::Graphics& g, const Picture& picture, int x, int y, int w, int h);

// A picture's drawn size times the scale.
juce::Point<int> drawnSize(const Picture& picture, float scale) noexcept;

// Draws a picture at its drawn size, centred in the component.
void drawCentred(juce::Graphics& g, const Picture& picture, const juce::Component& within, float scale);

// Draws a picture at its drawn size with its centre at (centreX, centreY) logical pixels.
void drawCentredAt(juce::Graphics& g, const Picture& picture, float centreX, float centreY, float scale);

// An accessibility handler that gives screen readers `text` as a read-only value: the meters'
// readings, the information panel's text.
std::unique_ptr<juce::AccessibilityHandler> readOnlyTextHandler(juce::Component& component,
                                                                juce::AccessibilityRole role,
                                                                std::function<juce::String()> text);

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
    PictureToggleBtn(editorassets::Picture on, editorassets::Picture off);
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

    editorassets::Picture onImage, offImage;
    float scale = 1.0f;
};
