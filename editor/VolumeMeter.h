// The four level bars of the input/output section (two in the input trough, two in the output
// trough) and the red clip readout above each trough. Polls the processor's published true-peak
// levels on its own timer: 333 ms while the input is quiet, 50 ms while it is active. The bars
// are the strips the section draws underneath; the meter paints a cover in the trough colour
// over the part of each strip above the level. Message thread only.
#pragma once

#include <array>
#include <juce_gui_basics/juce_gui_basics.h>

class VelmoraAudioProcessor;

class VolumeMeter : public juce::Component, public juce::Timer
{
public:
    static constexpr int slowIntervalMs = 333;
    static constexpr int fastIntervalMs = 50;
    static constexpr int quietTicksToSlowDown = 45;
    static constexpr float floorDb = -60.0f;
    static constexpr float quietDb = -50.0f;
    static constexpr float fallPerTickDb = 1.5f;
    // Ticks without a new publication after which the levels count as silence.
    static constexpr int staleTicks = 2;
    static constexpr int barX[4] = {26, 32, 103, 109};
    static constexpr int barY = 40;

    VolumeMeter();

    void paint(juce::Graphics& g) override;
    void timerCallback() override;

    // Cover length in pixels (at scale 1) for a shown level in dB.
    static float coverLength(float displayLevel) noexcept { return displayLevel * -309.0f / 60.0f; }

    juce::ImageButton clipResetInputButton;
    juce::ImageButton clipResetOutputButton;
    struct BarLevel
    {
        float previous = floorDb;
        float current = floorDb;
    };
    std::array<BarLevel, 4> barLevels;
    std::array<float, 4> lastDisplayLevels;
    float clipInputLevel = floorDb;
    float clipOutputLevel = floorDb;
    int quietTicks = 0;
    std::array<float, 4> displayLevels;
    bool fastRate = false;
    VelmoraAudioProcessor* processor = nullptr;
    float scale = 1.0f;

    // The readings as a screen reader reads them: each bar's shown level and the two clip
    // readouts, in dB ("-inf" at the floor).
    juce::String readingsText() const;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // What a tick repaints, in meter coordinates: the readouts and the two pairs of bar columns,
    // not the troughs between them, the sliders' surroundings nor anything else of the window.
    juce::RectangleList<int> areaToRepaint() const;

private:
    void drawBarCover(juce::Graphics& g, int x, int y, float length) const;
    void repaintTick();

    juce::uint32 lastPublications = 0;
    int ticksWithoutPublication = 0;
};
