/*
 * Draws a bypass toggle from three embedded pictures, chosen by the button's pressed and toggled
 * states, and holds it in a segment that stretches it over its own area whenever it paints.
 */
#include "BypassSegment.h"

#include "BinaryData.h"

using editorassets::drawCentred;

BypassToggleBtn::BypassToggleBtn()
{
    coverImage = editorassets::Picture(BinaryData::BypassCover_png, BinaryData::BypassCover_pngSize);
    normalImage = editorassets::Picture(BinaryData::bypass1_png, BinaryData::bypass1_pngSize);
    downImage = editorassets::Picture(BinaryData::bypass_down1_png, BinaryData::bypass_down1_pngSize);
}

void BypassToggleBtn::paintButton(juce::Graphics& g, bool, bool)
{
    const bool down = getState() == juce::Button::buttonDown;
    const bool on = getToggleState();
    // Pressed while on centres nothing, so only the pill shows; on and not pressed, the cover is
    // drawn after the pill and so lies over it.
    const editorassets::Picture* centred = down ? (on ? nullptr : &downImage) : (on ? &coverImage : &normalImage);
    if (on)
        editorassets::drawCentredAt(g, normalImage, 576.0f, 45.0f, scale); // the pill at its place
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
