// A slider of the window (gains, Width, Width EQ) with the fine adjustment hosts' own sliders
// have: while Shift or Ctrl is held, a drag or a wheel turn moves it a tenth as far. A drag that
// was fine once goes on from where it is when the key is let go (no jump back to where a plain
// drag would be). Each drag and each wheel notch is one gesture, as for plain ones. Message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FineSlider : public juce::Slider
{
public:
    static constexpr double fineFactor = 0.1;

    FineSlider();

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    static bool isFine(const juce::ModifierKeys& mods) noexcept
    {
        return mods.isShiftDown() || mods.isCtrlDown();
    }

private:
    // Proportion of the range per pixel of a plain drag.
    double proportionPerPixel() const;
    // The drag distance in pixels along the slider's direction (up or right is positive).
    float along(juce::Point<float> p) const noexcept;
    void anchorAt(const juce::MouseEvent& e, bool fine);

    bool relative = false, anchoredFine = false;
    float anchorPosition = 0.0f;
    double anchorProportion = 0.0;
};
