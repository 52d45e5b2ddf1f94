#include "EditorAssets.h"

#include "BinaryData.h"

namespace editorassets
{
juce::Image halvedPicture(const void* data, int size)
{
    const auto full = juce::ImageCache::getFromMemory(data, size);
    if (!full.isValid())
        return {};
    return full.rescaled(full.getWidth() / 2, full.getHeight() / 2, juce::Graphics::highResamplingQuality);
}

void drawPicture(juce::Graphics& g, const juce::Image& image, int x, int y, int w, int h)
{
    if (image.isValid())
        g.drawImageWithin(image, x, y, w, h, juce::RectanglePlacement::fillDestination);
}

juce::Point<int> drawnSize(const juce::Image& picture, float scale) noexcept
{
    return {scaled(static_cast<float>(picture.getWidth() / 2), scale),
            scaled(static_cast<float>(picture.getHeight() / 2), scale)};
}

void drawCentred(juce::Graphics& g, const juce::Image& picture, const juce::Component& within, float scale)
{
    const auto size = drawnSize(picture, scale);
    drawPicture(g, picture, within.getWidth() / 2 - size.x / 2, within.getHeight() / 2 - size.y / 2, size.x,
                size.y);
}

void drawCentredAt(juce::Graphics& g, const juce::Image& picture, float centreX, float centreY, float scale)
{
    const auto size = drawnSize(picture, scale);
    drawPicture(g, picture, static_cast<int>(centreX * scale - static_cast<float>(size.x / 2)),
                static_cast<int>(centreY * scale - static_cast<float>(size.y / 2)), size.x, size.y);
}

juce::Typeface::Ptr typeface()
{
    static const juce::Typeface::Ptr embedded =
        juce::Typeface::createSystemTypefaceFor(BinaryData::DejaVuSans_ttf, BinaryData::DejaVuSans_ttfSize);
    return embedded;
}

juce::Font font(float height)
{
    return juce::Font(typeface()).withHeight(height);
}
} // namespace editorassets

juce::Typeface::Ptr EmbeddedFontLaF::getTypefaceForFont(const juce::Font&)
{
    return editorassets::typeface();
}

PictureToggleBtn::PictureToggleBtn(const juce::Image& on, const juce::Image& off) : onImage(on), offImage(off)
{
}

void PictureToggleBtn::paintButton(juce::Graphics& g, bool, bool)
{
    editorassets::drawCentred(g, getToggleState() ? onImage : offImage, *this, scale);
}
