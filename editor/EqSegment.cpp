/*
 * Draws and runs the width-EQ band. The look and feel paints the full gradient picture, then fills
 * a shape over the part beyond the value. The switch's state drives the rest: a change sets the
 * look's isOn flag, enables or disables the slider and repaints, and paint then decides whether an
 * extra button lies over the band to switch it on again.
 */
#include "EqSegment.h"

#include "BinaryData.h"

EqSliderLaF::EqSliderLaF()
{
    arcImage = editorassets::Picture(BinaryData::EQ_arc_png, BinaryData::EQ_arc_pngSize);
}

void EqSliderLaF::drawRotarySlider(juce::Graphics& g, int, int, int, int, float sliderPos,
                                   float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const float s = scale;
    // The angle falls as the value rises: with the angles set by EqSegment, position 0 gives about
    // 2.048, 0.5 gives 1.558 and 1 gives 1.068. The fixed angle for off lies just past the start,
    // so the cover hides the whole range.
    const float theta =
        isOn ? rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle) : 2.0797343f;
    editorassets::drawPicture(g, arcImage, editorassets::scaled(-477.0f, s), editorassets::scaled(-127.0f, s),
                              editorassets::scaled(602.0f, s), editorassets::scaled(593.0f, s));
    g.setColour(juce::Colour(editorassets::troughColour));

    // P(angle, r): the point at radius r on the band's circle, centred at (-181.8, 170).
    auto point = [s](double angle, double r) noexcept
    {
        // JUCE measures angles from twelve o'clock, cos and sin from three o'clock; the quarter
        // turn converts between them.
        return juce::Point<float>(static_cast<float>(r * std::cos(angle - 1.5708) - 181.8) * s,
                                  static_cast<float>(r * std::sin(angle - 1.5708) + 170.0) * s);
    };
    const float e = rotaryEndAngle;
    const float t = theta + 0.018f;
    const float cx = -181.8f * s, cy = 170.0f * s;
    juce::Path cover;
    // The cover runs along radius 291 from the end angle to the value and back along radius 259.
    // Its end is cut by two arcs of radius 5, so the visible gradient has rounded corners. At
    // radius 286 the 0.018 added to theta is about 5.1 units, which puts the flat edge between the
    // corners at theta.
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
    : PictureToggleBtn(
          editorassets::Picture(BinaryData::EQ_btn_on_png, BinaryData::EQ_btn_on_pngSize),
          editorassets::Picture(BinaryData::EQ_btn_off_png, BinaryData::EQ_btn_off_pngSize))
{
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
    // Only ever switches on; the notification runs the switch's handler above, which enables the
    // slider.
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
    // The children are placed while painting, so a new scale reaches their bounds with the next
    // repaint.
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
