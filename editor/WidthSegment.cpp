/*
 * Shows the width as a rotary knob with a number that can be typed over. The slider holds the
 * value: its changes refresh the label silently, and an edit in the label is parsed, limited and
 * set on the slider. The label appears on hover or keyboard focus and is hidden by the knob once
 * neither holds and no edit is open. The look-and-feel draws the ring, covers the part beyond the
 * value and puts the cap on top.
 */
#include "WidthSegment.h"

#include "BinaryData.h"
#include "Parameters.h"

SliderLabel::SliderLabel() : juce::Label({}, {})
{
    setFont(editorassets::font(17.0f));
    setJustificationType(juce::Justification::horizontallyCentred);
    setColour(juce::Label::textColourId, juce::Colour(editorassets::textColour));
    setColour(juce::Label::outlineWhenEditingColourId, juce::Colour(0xFFD3D3D3));
    setColour(juce::Label::textWhenEditingColourId, juce::Colour(editorassets::textColour));
    setColour(juce::Label::backgroundColourId, juce::Colour(0x00FFFFFF));
    // One click starts an edit, and losing the focus keeps the typed text instead of discarding
    // it.
    setEditable(true, false, false);
}

// Moving from the knob onto the label triggers the knob's mouseExit, which can hide the label;
// showing it again keeps it within reach of a click.
void SliderLabel::mouseEnter(const juce::MouseEvent&)
{
    setVisible(true);
}

void SliderLabel::mouseExit(const juce::MouseEvent&) {}

void WidthSlider::mouseEnter(const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter(e);
    if (valueLabel != nullptr)
        valueLabel->setVisible(true);
}

void WidthSlider::mouseExit(const juce::MouseEvent& e)
{
    juce::Slider::mouseExit(e);
    hideLabelUnlessInUse();
}

void WidthSlider::focusGained(FocusChangeType cause)
{
    juce::Slider::focusGained(cause);
    if (valueLabel != nullptr)
        valueLabel->setVisible(true);
}

void WidthSlider::focusLost(FocusChangeType cause)
{
    juce::Slider::focusLost(cause);
    hideLabelUnlessInUse();
}

void WidthSlider::hideLabelUnlessInUse()
{
    // A label being typed into stays (hiding it would end the edit half-way), and so does one
    // the knob shows for the keyboard or the mouse.
    if (valueLabel != nullptr && !valueLabel->isBeingEdited() && !hasKeyboardFocus(false) &&
        !isMouseOver(true))
        valueLabel->setVisible(false);
}

void WidthSlider::valueChanged()
{
    if (valueLabel != nullptr)
        valueLabel->setText(juce::String(getValue(), 1), juce::dontSendNotification);
}

WidthSliderLaF::WidthSliderLaF()
{
    ringImage = editorassets::Picture(BinaryData::Wdith_circle1_png, BinaryData::Wdith_circle1_pngSize);
    capImage = editorassets::Picture(BinaryData::Width_circle2_png, BinaryData::Width_circle2_pngSize);
}

void WidthSliderLaF::drawRotarySlider(juce::Graphics& g, int, int, int, int, float sliderPos,
                                      float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    const float s = scale;
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    editorassets::drawPicture(g, ringImage, 0, 0, editorassets::scaled(271.0f, s),
                              editorassets::scaled(271.0f, s));

    g.setColour(juce::Colour(editorassets::troughColour));
    juce::Path cover;
    cover.startNewSubPath(135.5f * s, 135.5f * s);
    // At scale 1 the radius is 126.75, and adding 8.75 gives the centre, 135.5, half of the
    // 271-pixel ring.
    const float outer = static_cast<float>(253.5 * static_cast<double>(s)) * 0.5f;
    const float centre = outer + 8.75f * s;
    // From a hair (0.01 rad) past the end angle: the ring picture's arc ends exactly there, and
    // an edge on the same line leaves a dark seam of its last, antialiased pixels.
    cover.addCentredArc(centre, centre, outer, outer, 0.0f, rotaryEndAngle + seamOverlap, angle, false);

    // Path angles start at twelve o'clock but cos and sin at three, hence the quarter turn taken
    // off.
    const double a = static_cast<double>(angle) - 1.5708;
    auto at = [s](double cosOrSin, double radius) noexcept
    { return static_cast<float>(cosOrSin * radius + 135.5 - 5.0) * s + 5.0f * s; };
    // Two quarter circles of radius 5 round the visible band's end. The first sits at 121.75, so
    // its edge meets the outer arc at 126.75; the second, at 103.25, reaches in to 98.25. Both
    // bulge into the cover, so the band ends slightly past the value's angle.
    cover.addCentredArc(at(std::cos(a), 121.75), at(std::sin(a), 121.75), 5.0f * s, 5.0f * s, 0.0f, angle,
                        static_cast<float>(static_cast<double>(angle) + 1.5708), false);
    cover.lineTo(static_cast<float>(std::cos(a + 0.05) * 103.25 + 135.5) * s,
                 static_cast<float>(std::sin(a + 0.05) * 103.25 + 135.5) * s);
    cover.addCentredArc(at(std::cos(a), 103.25), at(std::sin(a), 103.25), 5.0f * s, 5.0f * s, 0.0f,
                        static_cast<float>(static_cast<double>(angle) + 1.5708),
                        static_cast<float>(static_cast<double>(angle) + 3.1416), false);
    cover.closeSubPath();
    g.fillPath(cover);

    // Drawn last, over the cover's inner wedge: the cap's half width of 102 reaches past the
    // wedge's inner edge at 98.25.
    editorassets::drawPicture(g, capImage, editorassets::scaled(33.0f, s), editorassets::scaled(34.0f, s),
                              editorassets::scaled(204.0f, s), editorassets::scaled(204.0f, s));
}

WidthSegment::WidthSegment()
{
    addAndMakeVisible(widthSlider);
    widthSlider.setLookAndFeel(&sliderLookAndFeel);
    widthSlider.setRotaryParameters(static_cast<float>(startAngle), static_cast<float>(endAngle), true);
    widthSlider.valueLabel = &valueLabel;
    addAndMakeVisible(valueLabel);
    valueLabel.setVisible(false);

    valueLabel.onTextChange = [this]
    {
        if (const auto typed = parseTypedValue(valueLabel.getText()))
        {
            // One gesture, so the host can undo it and touch automation records it.
            const juce::Slider::ScopedDragNotification gesture(widthSlider);
            widthSlider.setValue(juce::jlimit(widthSlider.getMinimum(), widthSlider.getMaximum(), *typed),
                                 juce::sendNotificationSync);
        }
        // Runs after rejected text too, and when the limited value equals the old one:
        // valueChanged is not called then, and the typed text would stay.
        valueLabel.setText(juce::String(widthSlider.getValue(), 1), juce::dontSendNotification);
    };
}

// The slider does not own its look-and-feel, so it lets go before the members are destroyed.
WidthSegment::~WidthSegment()
{
    widthSlider.setLookAndFeel(nullptr);
}

std::optional<double> WidthSegment::parseTypedValue(const juce::String& text)
{
    return readTypedNumber(text);
}

void WidthSegment::paint(juce::Graphics&)
{
    const int side = editorassets::scaled(271.0f, scale);
    widthSlider.setBounds(getWidth() / 2 - side / 2, getHeight() / 2 - side / 2, side, side);
    valueLabel.setBounds(static_cast<int>(static_cast<float>(getWidth() / 2) - 25.0f * scale),
                         static_cast<int>(static_cast<float>(getHeight() / 2) + 30.0f * scale),
                         editorassets::scaled(50.0f, scale), editorassets::scaled(25.0f, scale));
}
