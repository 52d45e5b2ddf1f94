// The stereo image row below the Width knob: the Mono check (a listening aid of the processor's,
// not a parameter: the output summed to mono while it is on), the "Match Loudness" switch, the
// goniometer of the output (mid up, side across; the last 2048 pairs, older ones fainter) and the
// correlation meter with its held lowest value. Fed from the processor's output feed on a 30 Hz
// timer while the window is open (the feed carries nothing while it is closed); without signal
// the displays rest empty and nothing is repainted. Message thread.
#pragma once

#include "Correlation.h"
#include "EditorAssets.h"

#include <vector>

class VelmoraAudioProcessor;

class StereoImageSegment : public juce::Component, private juce::Timer
{
public:
    static constexpr int framesPerSecond = 30;
    static constexpr int scopePoints = 2048;
    // Frames without signal after which the displays rest (half a second).
    static constexpr int restAfterFrames = 15;

    explicit StereoImageSegment(VelmoraAudioProcessor& processor);
    ~StereoImageSegment() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // One frame: takes what the feed holds, updates the readings and repaints the displays if
    // anything changed (the timer calls it; tests too).
    void tick();

    bool hasSignal() const noexcept { return framesWithoutSignal < restAfterFrames; }
    // Where the scope's and the scale's pictures lie, in the segment's coordinates.
    juce::Rectangle<int> scopeArea() const noexcept;
    juce::Rectangle<int> scaleArea() const noexcept;
    // The trough's x for a correlation value, in the segment's coordinates.
    float troughX(double correlation) const noexcept;

    // The readings as a screen reader reads them.
    juce::String readingsText() const;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    PictureToggleBtn monoButton, matchButton;
    analysis::CorrelationMeter correlation;

private:
    void timerCallback() override { tick(); }
    void paintScope(juce::Graphics& g) const;
    void paintCorrelation(juce::Graphics& g) const;

    VelmoraAudioProcessor& processor;
    editorassets::Picture scopePicture, scalePicture;
    std::vector<float> left, right; // one frame's pairs, as many as the feed can hold
    std::vector<analysis::ScopePoint> points; // a ring of the latest pairs' points
    mutable juce::Image dots;                 // the goniometer's dots at the device's pixels
    float scopeScale = 1.0f;                  // the goniometer's enlargement
    size_t nextPoint = 0;
    int framesWithoutSignal = restAfterFrames;
    double meterRate = 0.0;
};
