/*
 * Leaves plain drags and wheel turns to juce::Slider and computes the fine ones itself, as a
 * distance from an anchor: a mouse position paired with the slider's proportion there. mouseDown
 * or the first fine mouseDrag sets the anchor, each change of the key sets it anew, and mouseUp
 * ends the relative mode. The base class still gets each press and release, because it opens and
 * closes the drag gesture.
 */
#include "FineSlider.h"

FineSlider::FineSlider()
{
    // Ctrl is the fine key here, not the framework's switch to its speed-dependent mode.
    setVelocityModeParameters(1.0, 1, 0.0, false);
}

double FineSlider::proportionPerPixel() const
{
    // The sensitivity is the number of pixels for the full range: 200 gives 0.005 per pixel,
    // 0.0005 when fine.
    if (isRotary())
        return 1.0 / static_cast<double>(juce::jmax(1, getMouseDragSensitivity()));
    const auto length = isHorizontal() ? getWidth() : getHeight();
    return 1.0 / static_cast<double>(juce::jmax(1, length));
}

float FineSlider::along(juce::Point<float> p) const noexcept
{
    const auto style = getSliderStyle();
    const bool horizontal = style == LinearHorizontal || style == LinearBar || style == RotaryHorizontalDrag;
    // Screen y grows downward, hence the sign.
    return horizontal ? p.x : -p.y;
}

void FineSlider::anchorAt(const juce::MouseEvent& e, bool fine)
{
    anchorPosition = along(e.position);
    anchorProportion = valueToProportionOfLength(getValue());
    anchoredFine = fine;
}

void FineSlider::mouseDown(const juce::MouseEvent& e)
{
    relative = isEnabled() && e.mods.isLeftButtonDown() && isFine(e.mods);
    if (relative)
    {
        // The framework would move a linear thumb to the mouse at once; a fine drag starts from
        // where the thumb is.
        const bool snaps = getSliderSnapsToMousePosition();
        setSliderSnapsToMousePosition(false);
        juce::Slider::mouseDown(e);
        // Restored at once, so the next plain press snaps as configured.
        setSliderSnapsToMousePosition(snaps);
        anchorAt(e, true);
        return;
    }
    juce::Slider::mouseDown(e);
}

void FineSlider::mouseDrag(const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;
    const bool fine = isFine(e.mods);
    if (!relative && fine)
    {
        relative = true;
        anchorAt(e, true);
    }
    if (!relative)
    {
        juce::Slider::mouseDrag(e);
        return;
    }
    // Without a new anchor the whole distance so far would be revalued at the new rate. At 0.005
    // per pixel, 100 fine pixels move 0.05; after the key is let go, 20 more add 0.1.
    if (fine != anchoredFine)
        anchorAt(e, fine);
    const double rate = proportionPerPixel() * (fine ? fineFactor : 1.0);
    // Measured from the anchor, not from the last event, so movements smaller than the slider's
    // interval add up instead of being rounded away.
    const double proportion = juce::jlimit(
        0.0, 1.0, anchorProportion + static_cast<double>(along(e.position) - anchorPosition) * rate);
    setValue(proportionOfLengthToValue(proportion), juce::sendNotificationSync);
}

void FineSlider::mouseUp(const juce::MouseEvent& e)
{
    relative = false;
    juce::Slider::mouseUp(e);
}

void FineSlider::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (!isFine(e.mods) || !isEnabled() || !isScrollWheelEnabled())
    {
        juce::Slider::mouseWheelMove(e, wheel);
        return;
    }
    // A tenth of the framework's step (0.15 of the range per notch), and at least one interval,
    // so a fine notch always moves.
    const float delta = std::abs(wheel.deltaX) > std::abs(wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    // A zero delta would otherwise reach the interval rule below and step the value down.
    if (delta == 0.0f)
        return;
    const double proportionDelta =
        static_cast<double>(delta) * (wheel.isReversed ? -0.15 : 0.15) * fineFactor;
    const double current = getValue();
    double target = proportionOfLengthToValue(
        juce::jlimit(0.0, 1.0, valueToProportionOfLength(current) + proportionDelta));
    // In an even range of 0 to 10 with interval 0.5, a delta of 1 asks for 0.15 and gets 0.5.
    if (const double interval = getInterval(); interval > 0.0 && std::abs(target - current) < interval)
        target = current + (proportionDelta > 0.0 ? interval : -interval);
    const ScopedDragNotification gesture(*this);
    // Limited again because the interval step can pass an end.
    setValue(juce::jlimit(getMinimum(), getMaximum(), target), juce::sendNotificationSync);
}
