// The window at every scale it is shown at (a high-density screen, a host's content scale, the
// user's zoom): drawn from the full-resolution pictures, it matches the previews composed from
// them at scale 1 and 2 and is as sharp as they are.
#include "EditorSettings.h"
#include "PluginEditor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
juce::Image preview(const char* name)
{
    return juce::ImageFileFormat::loadFrom(juce::File(BREVANE_DOCS_DIR).getChildFile(name))
        .convertedToFormat(juce::Image::ARGB);
}

// Mean absolute difference of the colour channels, in levels of 255.
double meanDifference(const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            sum += std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) +
                   std::abs(p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * a.getWidth() * a.getHeight());
}

// Mean gradient magnitude of the brightness (levels of 255 per pixel): how much fine detail a
// picture holds. A picture enlarged from a smaller one has far less.
double sharpness(const juce::Image& image)
{
    auto brightness = [&](int x, int y)
    {
        const auto c = image.getPixelAt(x, y);
        return 0.299 * c.getRed() + 0.587 * c.getGreen() + 0.114 * c.getBlue();
    };
    double sum = 0.0;
    for (int y = 0; y + 1 < image.getHeight(); ++y)
        for (int x = 0; x + 1 < image.getWidth(); ++x)
        {
            const double centre = brightness(x, y);
            sum += std::hypot(brightness(x + 1, y) - centre, brightness(x, y + 1) - centre);
        }
    return sum / ((image.getWidth() - 1.0) * (image.getHeight() - 1.0));
}

class EditorScaleTest : public ::testing::Test
{
protected:
    VelmoraAudioProcessor processor;
    std::unique_ptr<VelmoraAudioProcessorEditor> editor;

    void SetUp() override
    {
        editor.reset(static_cast<VelmoraAudioProcessorEditor*>(processor.createEditor()));
        editor->setVisible(true);
        window(1.0f); // the first paint lays everything out
        // The levels the previews' meters show (input L, R, output L, R).
        auto& meter = editor->ioSegment.volumeMeter;
        meter.displayLevels = meter.lastDisplayLevels = {-12.0f, -13.5f, -9.0f, -10.0f};
    }

    // The window as a display of that many device pixels per logical pixel shows it.
    juce::Image window(float scale)
    {
        return editor->createComponentSnapshot(editor->getLocalBounds(), true, scale)
            .convertedToFormat(juce::Image::ARGB);
    }
};

TEST_F(EditorScaleTest, EachScaleMatchesItsPreviewAndIsAsSharp)
{
    struct Case
    {
        float scale;
        const char* preview;
    };
    for (const auto& c : {Case{1.0f, "preview-window.png"}, Case{2.0f, "preview-window@2x.png"}})
    {
        const auto expected = preview(c.preview);
        ASSERT_TRUE(expected.isValid()) << c.preview;
        const auto shown = window(c.scale);
        ASSERT_EQ(shown.getBounds(), expected.getBounds()) << c.scale;
        const double difference = meanDifference(shown, expected);
        const double sharpnessRatio = sharpness(shown) / sharpness(expected);
        std::printf("scale %.2f: %.2f levels from the preview, %.3f of its sharpness\n", double(c.scale),
                    difference, sharpnessRatio);
        EXPECT_LE(difference, 3.0) << c.scale;
        // At scale 1 the preview's text is hinted to whole pixels (sharper than any renderer
        // that keeps the outlines); its sharpness is compared where the issue is, from 1.25 up.
        if (c.scale > 1.0f)
        {
            EXPECT_NEAR(sharpnessRatio, 1.0, 0.1) << c.scale;
        }
    }
}

TEST_F(EditorScaleTest, FractionalScalesAreDrawnAtTheirOwnResolution)
{
    // 1.25 and 1.5 against the 2x preview brought down to their size: as close and as sharp as
    // the whole scales are to theirs.
    const auto twice = preview("preview-window@2x.png");
    for (const float scale : {1.25f, 1.5f})
    {
        const auto shown = window(scale);
        const auto expected = twice.rescaled(shown.getWidth(), shown.getHeight(),
                                             juce::Graphics::highResamplingQuality);
        const double difference = meanDifference(shown, expected);
        const double sharpnessRatio = sharpness(shown) / sharpness(expected);
        std::printf("scale %.2f: %.2f levels from the preview, %.3f of its sharpness\n", double(scale),
                    difference, sharpnessRatio);
        EXPECT_LE(difference, 3.0) << scale;
        EXPECT_NEAR(sharpnessRatio, 1.0, 0.1) << scale;
    }
}

TEST_F(EditorScaleTest, AWindowEnlargedFromScaleOneIsFarSofter)
{
    // What the figures above guard against: scale 1 enlarged to 2 loses a third of the detail.
    const auto enlarged = window(1.0f).rescaled(1440, 960, juce::Graphics::highResamplingQuality);
    EXPECT_LT(sharpness(enlarged), 0.8 * sharpness(preview("preview-window@2x.png")));
}

// Stands in for a host's window around the editor: it is told when the editor's size on screen
// changes and reads that size as the wrappers do (the editor's bounds through its transform).
struct HostWindow : juce::Component
{
    int boundsChanges = 0;
    void childBoundsChanged(juce::Component*) override { ++boundsChanges; }
    juce::Rectangle<int> editorArea(juce::Component& editor) { return getLocalArea(&editor, editor.getLocalBounds()); }
};

TEST_F(EditorScaleTest, TheHostSeesTheWindowAtItsScaleTimesTheZoom)
{
    HostWindow host;
    host.addAndMakeVisible(*editor);
    struct Case
    {
        float hostScale, zoom;
        int width, height;
    };
    const Case cases[] = {{1.0f, 1.0f, 720, 480},   {1.0f, 1.25f, 900, 600}, {1.0f, 1.5f, 1080, 720},
                          {1.0f, 2.0f, 1440, 960},  {1.5f, 1.0f, 1080, 720}, {2.0f, 1.0f, 1440, 960},
                          {1.25f, 2.0f, 1800, 1200}};
    for (const auto& c : cases)
    {
        const int before = host.boundsChanges;
        editor->setScaleFactor(c.hostScale);
        editor->setZoom(c.zoom);
        EXPECT_EQ(host.editorArea(*editor).getWidth(), c.width) << c.hostScale << " x " << c.zoom;
        EXPECT_EQ(host.editorArea(*editor).getHeight(), c.height) << c.hostScale << " x " << c.zoom;
        EXPECT_EQ(editor->getWidth(), 720); // the layout stays in the window's own pixels
        if (c.hostScale * c.zoom != 1.0f)
        {
            EXPECT_GT(host.boundsChanges, before) << "the host is told";
        }
    }
    // A host's nonsense leaves the scale as it was; a zoom not offered is not taken.
    editor->setScaleFactor(1.5f);
    editor->setZoom(1.0f);
    for (const float nonsense : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity()})
        editor->setScaleFactor(nonsense);
    editor->setZoom(3.0f);
    editor->setZoom(0.0f);
    EXPECT_EQ(host.editorArea(*editor), juce::Rectangle<int>(0, 0, 1080, 720));
    host.removeChildComponent(editor.get());
}

TEST_F(EditorScaleTest, TheZoomIsRememberedForTheUserNotInTheProject)
{
    const auto settings = editorsettings::defaultFile();
    settings.deleteFile();
    juce::MemoryBlock stateBefore;
    processor.getStateInformation(stateBefore);

    // Picked in the information panel: applied, marked, written for the user.
    auto& choice = editor->informationSegment.zoomChoice;
    ASSERT_EQ(choice.options.size(), 4u);
    choice.options[2]->onClick();
    EXPECT_EQ(editor->getZoom(), 1.5f);
    EXPECT_TRUE(choice.options[2]->getToggleState());
    EXPECT_FALSE(choice.options[0]->getToggleState());
    EXPECT_EQ(editorsettings::loadZoom(), 1.5f);

    // The next window opens at it; the project's state knows nothing of it.
    editor.reset();
    editor.reset(static_cast<VelmoraAudioProcessorEditor*>(processor.createEditor()));
    EXPECT_EQ(editor->getZoom(), 1.5f);
    EXPECT_TRUE(editor->informationSegment.zoomChoice.options[2]->getToggleState());
    EXPECT_EQ(editor->getTransform(), juce::AffineTransform::scale(1.5f));
    juce::MemoryBlock stateAfter;
    processor.getStateInformation(stateAfter);
    EXPECT_EQ(stateAfter, stateBefore);

    // What another program or a damaged file left there reads as 100 %.
    for (const char* stored : {"300", "nan", "-150", "1e9", "", "abc", "125.0.1"})
    {
        juce::PropertiesFile file(settings, {});
        file.setValue("zoom", juce::String(stored));
        ASSERT_TRUE(file.save());
        EXPECT_EQ(editorsettings::loadZoom(), 1.0f) << stored;
    }
    ASSERT_TRUE(settings.replaceWithText("not a settings file"));
    EXPECT_EQ(editorsettings::loadZoom(), 1.0f);
    settings.deleteFile();
    EXPECT_EQ(editorsettings::loadZoom(), 1.0f);
    EXPECT_FALSE(editorsettings::saveZoom(1.75f)); // only the offered zooms are stored
}
} // namespace
