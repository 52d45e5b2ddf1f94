#include "SideSegments.h"

#include "BinaryData.h"

namespace
{

// A picture's drawn size: its held (half) size halved again, times the scale.
juce::Point<int> drawnSize(const juce::Image& picture, float scale) noexcept
{
    return {editorassets::scaled(static_cast<float>(picture.getWidth() / 2), scale),
            editorassets::scaled(static_cast<float>(picture.getHeight() / 2), scale)};
}

void drawCentred(juce::Graphics& g, const juce::Image& picture, const juce::Component& within, float scale)
{
    const auto size = drawnSize(picture, scale);
    editorassets::drawPicture(g, picture, within.getWidth() / 2 - size.x / 2,
                              within.getHeight() / 2 - size.y / 2, size.x, size.y);
}
} // namespace

EqSliderLaF::EqSliderLaF()
{
    arcImage = editorassets::halvedPicture(BinaryData::EQ_arc_png, BinaryData::EQ_arc_pngSize);
}

void EqSliderLaF::drawRotarySlider(juce::Graphics& g, int, int, int, int, float sliderPos,
                                   float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const float s = scale;
    const float theta =
        isOn ? rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle) : 2.0797343f;
    editorassets::drawPicture(g, arcImage, editorassets::scaled(-477.0f, s), editorassets::scaled(-127.0f, s),
                              editorassets::scaled(602.0f, s), editorassets::scaled(593.0f, s));
    g.setColour(juce::Colour(editorassets::troughColour));

    // P(angle, r): the point at radius r on the band's circle, centred at (-181.8, 170).
    auto point = [s](double angle, double r) noexcept
    {
        return juce::Point<float>(static_cast<float>(r * std::cos(angle - 1.5708) - 181.8) * s,
                                  static_cast<float>(r * std::sin(angle - 1.5708) + 170.0) * s);
    };
    const float e = rotaryEndAngle;
    const float t = theta + 0.018f;
    const float cx = -181.8f * s, cy = 170.0f * s;
    juce::Path cover;
    cover.startNewSubPath(point(e, 259.0));
    cover.addCentredArc(cx, cy, 291.0f * s, 291.0f * s, 0.0f, e, t, false);
    const auto outerCorner = point(t, 286.0);
    cover.addCentredArc(outerCorner.x, outerCorner.y, 5.0f * s, 5.0f * s, 0.0f, t,
                        static_cast<float>(static_cast<double>(theta) - 1.5708 + 0.018), false);
    cover.lineTo(point(theta, 265.0));
    const auto innerCorner = point(t, 265.0);
    cover.addCentredArc(innerCorner.x, innerCorner.y, 5.0f * s, 5.0f * s, 0.0f,
                        static_cast<float>(static_cast<double>(theta) - 1.5708 + 0.018),
                        static_cast<float>(static_cast<double>(theta) - 3.1416 + 0.018), false);
    cover.addCentredArc(cx, cy, 259.0f * s, 259.0f * s, 0.0f, t, e, false);
    cover.closeSubPath();
    g.fillPath(cover);
}

EQToggleBtn::EQToggleBtn()
{
    onImage = editorassets::halvedPicture(BinaryData::EQ_btn_on_png, BinaryData::EQ_btn_on_pngSize);
    offImage = editorassets::halvedPicture(BinaryData::EQ_btn_off_png, BinaryData::EQ_btn_off_pngSize);
}

void EQToggleBtn::paintButton(juce::Graphics& g, bool, bool)
{
    drawCentred(g, getToggleState() ? onImage : offImage, *this, scale);
}

EqSegment::EqSegment()
{
    eqSlider.setLookAndFeel(&sliderLookAndFeel);
    eqSlider.setRotaryParameters(static_cast<float>(startAngle), static_cast<float>(endAngle), true);
    addAndMakeVisible(eqSlider);
    addAndMakeVisible(eqSwitch);
    eqSwitch.onStateChange = [this]
    {
        const bool on = eqSwitch.getToggleState();
        if (on == sliderLookAndFeel.isOn && eqSlider.isEnabled() == on)
            return; // hover and press changes of the switch
        sliderLookAndFeel.isOn = on;
        eqSlider.setEnabled(on);
        repaint();
    };
    addAndMakeVisible(switchOnButton);
    switchOnButton.onClick = [this]
    {
        if (!eqSwitch.getToggleState())
        {
            eqSwitch.setToggleState(true, juce::sendNotification);
            repaint();
        }
    };
}

EqSegment::~EqSegment()
{
    eqSlider.setLookAndFeel(nullptr);
}

void EqSegment::paint(juce::Graphics&)
{
    eqSlider.setBounds(0, 0, getWidth(), editorassets::scaled(330.0f, scale));
    eqSwitch.setBounds(editorassets::scaled(5.0f, scale), editorassets::scaled(310.0f, scale),
                       editorassets::scaled(64.0f, scale), editorassets::scaled(64.0f, scale));
    if (eqSwitch.getToggleState())
    {
        switchOnButton.setVisible(false);
        return;
    }
    switchOnButton.setVisible(true);
    switchOnButton.setBounds(20, 0, static_cast<int>(static_cast<float>(getWidth()) - 40.0f * scale),
                             editorassets::scaled(320.0f, scale));
}

BypassToggleBtn::BypassToggleBtn()
{
    coverImage = editorassets::halvedPicture(BinaryData::BypassCover_png, BinaryData::BypassCover_pngSize);
    normalImage = editorassets::halvedPicture(BinaryData::bypass1_png, BinaryData::bypass1_pngSize);
    downImage = editorassets::halvedPicture(BinaryData::bypass_down1_png, BinaryData::bypass_down1_pngSize);
}

void BypassToggleBtn::paintButton(juce::Graphics& g, bool, bool)
{
    const bool down = getState() == juce::Button::buttonDown;
    const bool on = getToggleState();
    const juce::Image* centred = nullptr;
    if (down)
        centred = on ? nullptr : &downImage;
    else
        centred = on ? &coverImage : &normalImage;
    if (on)
    {
        const auto size = drawnSize(normalImage, scale);
        editorassets::drawPicture(
            g, normalImage, static_cast<int>(576.0f * scale - static_cast<float>(size.x / 2)),
            static_cast<int>(45.0f * scale - static_cast<float>(size.y / 2)), size.x, size.y);
    }
    if (centred != nullptr)
        drawCentred(g, *centred, *this, scale);
}

BypassSegment::BypassSegment()
{
    addAndMakeVisible(bypassButton);
}

void BypassSegment::paint(juce::Graphics&)
{
    bypassButton.setBounds(0, 0, getWidth(), getHeight());
}

InfoToggleBtn::InfoToggleBtn()
{
    logoImage = editorassets::halvedPicture(BinaryData::Kestrune_logo_png, BinaryData::Kestrune_logo_pngSize);
    hoverImage = editorassets::halvedPicture(BinaryData::Kestrune_logo_down_png,
                                             BinaryData::Kestrune_logo_down_pngSize);
    panelImage = editorassets::halvedPicture(BinaryData::InfoBg_png, BinaryData::InfoBg_pngSize);
}

void InfoToggleBtn::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    // The logo in its corner; the information panel itself comes with the preset work.
    const auto& logo = highlighted && !getToggleState() ? hoverImage : logoImage;
    const auto size = drawnSize(logo, scale);
    const int areaX = getToggleState() ? editorassets::scaled(522.0f, scale) : 0;
    const int areaY = getToggleState() ? editorassets::scaled(443.0f, scale) : 0;
    editorassets::drawPicture(g, logo, areaX + editorassets::scaled(190.0f, scale) / 2 - size.x / 2,
                              areaY + editorassets::scaled(30.0f, scale) / 2 - size.y / 2, size.x, size.y);
}

InformationSegment::InformationSegment()
{
    addAndMakeVisible(infoButton);
}

void InformationSegment::paint(juce::Graphics&)
{
    infoButton.setBounds(0, 0, getWidth(), getHeight());
}

PresetImageBtn::PresetImageBtn() : juce::Button({})
{
    normalImage = editorassets::halvedPicture(BinaryData::presetBtn1_png, BinaryData::presetBtn1_pngSize);
    downImage =
        editorassets::halvedPicture(BinaryData::presetBtn_down1_png, BinaryData::presetBtn_down1_pngSize);
}

void PresetImageBtn::paintButton(juce::Graphics& g, bool, bool down)
{
    drawCentred(g, down ? downImage : normalImage, *this, scale);
}

PresetSegment::PresetSegment(VelmoraAudioProcessorEditor* owner) : editor(owner)
{
    addAndMakeVisible(presetButton);
}

void PresetSegment::paint(juce::Graphics&)
{
    presetButton.setBounds(0, 0, getWidth(), getHeight());
}
