/*
 * Draws and lays out the gain panel. Both sliders share one look, which ignores the position the
 * framework passes in and places the thumb from the slider's value. The panel sets its children's
 * bounds inside paint(), as fixed numbers times scale, so no child has a place before the first
 * paint. From constructor to destructor the panel is registered as a meter reader with the
 * processor; a null processor skips that.
 */
#include "IOSegment.h"

#include "PluginProcessor.h"

#include "BinaryData.h"

IOSliderLaF::IOSliderLaF()
{
    thumbImage = editorassets::Picture(BinaryData::IO_icon_png, BinaryData::IO_icon_pngSize);
}

juce::Slider::SliderLayout IOSliderLaF::getSliderLayout(juce::Slider& slider)
{
    juce::Slider::SliderLayout layout;
    // A slider of 52 by 323 at scale 1 gets a track of 22 by 268 that starts at (15, 30).
    layout.sliderBounds = {editorassets::scaled(15.0f, scale), editorassets::scaled(30.0f, scale),
                           static_cast<int>(static_cast<float>(slider.getWidth()) - 30.0f * scale),
                           static_cast<int>(static_cast<float>(slider.getHeight()) - 55.0f * scale)};
    return layout;
}

int IOSliderLaF::thumbTop(const juce::Slider& slider) const
{
    const double v = slider.getValue();
    const double minimum = slider.getMinimum(), maximum = slider.getMaximum();
    // The lowest value puts the thumb's top at height - 50 and the highest at -5. In a slider 323
    // high at scale 1, the middle value gives 273 + (-5 - 273) * 0.5 = 134.
    const float bottom = static_cast<float>(slider.getHeight()) - 50.0f * scale;
    const float top = -5.0f * scale;
    // An empty range counts as its lowest value, which avoids a division by zero.
    const double proportion = maximum > minimum ? (v - minimum) / (maximum - minimum) : 0.0;
    return static_cast<int>(static_cast<double>(bottom) + static_cast<double>(top - bottom) * proportion);
}

void IOSliderLaF::drawLinearSlider(juce::Graphics& g, int, int, int, int, float, float, float,
                                   juce::Slider::SliderStyle, juce::Slider& slider)
{
    const int thumbY = thumbTop(slider);
    const int side = editorassets::scaled(56.0f, scale);
    const int thumbX = static_cast<int>(static_cast<float>(slider.getWidth() / 2) - 28.0f * scale);
    editorassets::drawPicture(g, thumbImage, thumbX, thumbY, side, side);
    g.setColour(juce::Colour(editorassets::textColour));
    g.setFont(editorassets::font(13.0f * scale));
    g.drawFittedText(juce::String(slider.getValue(), 1), thumbX, thumbY, side, side,
                     juce::Justification::centred, 1);
}

LinkToggleBtn::LinkToggleBtn()
    : PictureToggleBtn(
          editorassets::Picture(BinaryData::IO_link_on_png, BinaryData::IO_link_on_pngSize),
          editorassets::Picture(BinaryData::IO_link_off_png, BinaryData::IO_link_off_pngSize))
{
}

IOSegment::IOSegment(VelmoraAudioProcessor* processorToShow)
{
    meterStripImage = editorassets::Picture(BinaryData::IO_bar_png, BinaryData::IO_bar_pngSize);
    processor = processorToShow;
    volumeMeter.processor = processorToShow;
    if (processor != nullptr)
        processor->addMeterReader();
    volumeMeter.startTimer(VolumeMeter::slowIntervalMs);
    // Added first, the meter lies beneath the sliders and the link button, although it spans the
    // whole panel.
    addAndMakeVisible(volumeMeter);
    for (auto* slider : {&inputSlider, &outputSlider})
    {
        slider->setLookAndFeel(&sliderLookAndFeel);
        // A press beside the thumb must not make the gain jump; dragging moves it from where it
        // is.
        slider->setSliderSnapsToMousePosition(false);
        addAndMakeVisible(slider);
    }
    addAndMakeVisible(linkButton);
}

IOSegment::~IOSegment()
{
    // Balances the constructor's addMeterReader(), under the same null check.
    if (processor != nullptr)
        processor->removeMeterReader();
    inputSlider.setLookAndFeel(nullptr);
    outputSlider.setLookAndFeel(nullptr);
}

void IOSegment::paint(juce::Graphics& g)
{
    const int stripWidth = editorassets::scaled(static_cast<float>(meterStripImage.drawnWidth()), scale);
    const int stripHeight = editorassets::scaled(static_cast<float>(meterStripImage.drawnHeight()), scale);
    for (const int x : VolumeMeter::barX)
        editorassets::drawPicture(g, meterStripImage, editorassets::scaled(static_cast<float>(x), scale),
                                  editorassets::scaled(static_cast<float>(VolumeMeter::barY), scale),
                                  stripWidth, stripHeight);

    // Setting unchanged bounds does nothing, so repeating this at each paint does not cause
    // another one.
    volumeMeter.setBounds(0, 0, getWidth(), getHeight());
    inputSlider.setBounds(editorassets::scaled(4.0f, scale), editorassets::scaled(33.0f, scale),
                          editorassets::scaled(52.0f, scale), editorassets::scaled(323.0f, scale));
    outputSlider.setBounds(editorassets::scaled(82.0f, scale), editorassets::scaled(33.0f, scale),
                           editorassets::scaled(52.0f, scale), editorassets::scaled(323.0f, scale));
    linkButton.setBounds(editorassets::scaled(53.0f, scale), editorassets::scaled(160.0f, scale),
                         editorassets::scaled(35.0f, scale), editorassets::scaled(47.0f, scale));
}
