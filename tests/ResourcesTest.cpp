#include "BinaryData.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct Picture
{
    const char* data;
    int size;
    int width;
    int height;
};

juce::Image decode(const char* data, int size)
{
    return juce::ImageCache::getFromMemory(data, size);
}

TEST(Resources, EveryPictureDecodesAtItsSizeWithAlpha)
{
    using namespace BinaryData;
    const Picture pictures[] = {
        {background_png, background_pngSize, 2892, 1932},
        {IO_bar_png, IO_bar_pngSize, 16, 1226},
        {IO_icon_png, IO_icon_pngSize, 226, 226},
        {IO_link_on_png, IO_link_on_pngSize, 146, 196},
        {IO_link_off_png, IO_link_off_pngSize, 130, 180},
        {Wdith_circle1_png, Wdith_circle1_pngSize, 1084, 1084},
        {Width_circle2_png, Width_circle2_pngSize, 817, 817},
        {EQ_arc_png, EQ_arc_pngSize, 2420, 2372},
        {EQ_btn_on_png, EQ_btn_on_pngSize, 290, 290},
        {EQ_btn_off_png, EQ_btn_off_pngSize, 258, 258},
        {BypassCover_png, BypassCover_pngSize, 2880, 1920},
        {bypass1_png, bypass1_pngSize, 312, 146},
        {bypass_down1_png, bypass_down1_pngSize, 220, 54},
        {presetBtn1_png, presetBtn1_pngSize, 312, 146},
        {presetBtn_down1_png, presetBtn_down1_pngSize, 220, 54},
        {Kestrune_logo_png, Kestrune_logo_pngSize, 715, 123},
        {Kestrune_logo_down_png, Kestrune_logo_down_pngSize, 731, 139},
        {InfoBg_png, InfoBg_pngSize, 1078, 720},
    };
    for (const auto& p : pictures)
    {
        const auto image = decode(p.data, p.size);
        ASSERT_TRUE(image.isValid()) << p.width << " x " << p.height;
        EXPECT_EQ(image.getWidth(), p.width);
        EXPECT_EQ(image.getHeight(), p.height);
        // An 8-bit RGBA PNG (bit depth at byte 24, colour type 6 at byte 25 of the header). JUCE
        // itself keeps an all-opaque picture without alpha once decoded.
        const auto* bytes = reinterpret_cast<const unsigned char*>(p.data);
        EXPECT_EQ(bytes[24], 8) << p.width << " x " << p.height;
        EXPECT_EQ(bytes[25], 6) << p.width << " x " << p.height;
        // Decoded once per process: the cache hands back the same pixels.
        EXPECT_EQ(decode(p.data, p.size), image);
    }
}

void expectColour(juce::Colour actual, juce::uint32 expected, const char* where)
{
    const juce::Colour e(expected);
    EXPECT_NEAR(actual.getRed(), e.getRed(), 2) << where;
    EXPECT_NEAR(actual.getGreen(), e.getGreen(), 2) << where;
    EXPECT_NEAR(actual.getBlue(), e.getBlue(), 2) << where;
    EXPECT_NEAR(actual.getAlpha(), e.getAlpha(), 2) << where;
}

// Window pixel (x, y) in the background picture, which is drawn scaled to cover the 720 x 480
// window from its half-size copy.
juce::Point<int> inBackground(float x, float y)
{
    const float scale = 2.0f / std::max(720.0f / 1446.0f, 480.0f / 966.0f);
    return {juce::roundToInt((2892.0f - 720.0f * scale) / 2.0f + x * scale),
            juce::roundToInt((1932.0f - 480.0f * scale) / 2.0f + y * scale)};
}

TEST(Resources, ColoursOtherPartsRelyOn)
{
    using namespace BinaryData;
    constexpr juce::uint32 trough = 0xFFDEE4ED;

    // Under the meter strips (panel at (38, 57), strips at x 26, 32, 103, 109, y 40 to 346): the
    // trough colour, which the meter's covers paint over the unlit part.
    const auto background = decode(background_png, background_pngSize);
    for (int x : {26, 32, 103, 109})
        for (int y : {60, 200, 330})
        {
            const auto p = inBackground(38.0f + x + 2.0f, 57.0f + y);
            expectColour(background.getPixelAt(p.x, p.y), trough, "meter trough");
        }

    // The width ring's trough beside the arc (outside the sweep, at six o'clock, mid-band).
    const auto ring = decode(Wdith_circle1_png, Wdith_circle1_pngSize);
    const float k = 1084.0f / 271.0f;
    expectColour(ring.getPixelAt(542, juce::roundToInt(542.0f + 112.5f * k)), trough, "ring trough");

    // The bypass cover: dark navy at 80 % opacity.
    const auto cover = decode(BypassCover_png, BypassCover_pngSize);
    expectColour(cover.getPixelAt(200, 200), 0xCC252F41, "bypass cover");
    expectColour(cover.getPixelAt(2700, 300), 0xCC252F41, "bypass cover");

    // The information panel's Manual link lies under the link area (113, 118, 45, 12) of the
    // panel (drawn at a quarter of the picture's size): its underline is light on the dark panel.
    const auto info = decode(InfoBg_png, InfoBg_pngSize);
    const auto underline = info.getPixelAt((113 + 22) * 4, (118 + 11) * 4);
    const auto beside = info.getPixelAt((113 - 8) * 4, (118 + 11) * 4);
    EXPECT_GT(underline.getPerceivedBrightness(), 0.6f);
    EXPECT_LT(beside.getPerceivedBrightness(), 0.3f);
    EXPECT_GT(beside.getAlpha(), 230);

    // The meter strip runs from pale at the top to dark navy at the bottom.
    const auto strip = decode(IO_bar_png, IO_bar_pngSize);
    const auto top = strip.getPixelAt(8, 2), bottom = strip.getPixelAt(8, 1223);
    EXPECT_GT(top.getPerceivedBrightness(), 0.75f);
    EXPECT_GT(top.getBlue(), top.getRed());
    EXPECT_LT(bottom.getPerceivedBrightness(), 0.25f);
    EXPECT_GT(bottom.getBlue(), bottom.getRed());
    for (int y = 0; y + 100 < 1226; y += 100) // darker all the way down
        EXPECT_GT(strip.getPixelAt(8, y).getPerceivedBrightness(),
                  strip.getPixelAt(8, y + 100).getPerceivedBrightness());
}
} // namespace
