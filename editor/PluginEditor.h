// The plug-in's editor window, 720 x 480 in its own pixels: the background picture, the seven
// segments (gains and meters, Width knob, stereo image row, width-EQ band, bypass, information,
// presets), the eight parameter attachments, the inverse gain link and the factory presets. Created by the
// processor's createEditor on the message thread; the processor outlives it.
#pragma once

#include "BypassSegment.h"
#include "CompareSegment.h"
#include "EditHistory.h"
#include "EditorKeyboard.h"
#include "EditorTooltips.h"
#include "EqSegment.h"
#include "FocusMark.h"
#include "HostKeyboard.h"
#include "IOSegment.h"
#include "InformationSegment.h"
#include "ParameterLink.h"
#include "PresetDialog.h"
#include "PresetSegment.h"
#include "StereoImageSegment.h"
#include "WidthSegment.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VelmoraAudioProcessor;

class VelmoraAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::Slider::Listener,
                                    private juce::Timer
{
public:
    static constexpr int windowWidth = 720;
    static constexpr int windowHeight = 480;

    VelmoraAudioProcessorEditor(VelmoraAudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~VelmoraAudioProcessorEditor() override;

    void childrenChanged() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void resized() override;
    void parentHierarchyChanged() override;
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;

    // The host's scale for the window (its content scale, the LV2 scale factor); the window is
    // drawn at that times the user's zoom, and the host is told the size that makes.
    void setScaleFactor(float newScale) override;
    // The user's zoom (one of editorsettings::zooms), remembered for the user on this machine.
    void setZoom(float newZoom);
    float getZoom() const noexcept { return zoom; }
    float getHostScale() const noexcept { return hostScale; }
    // Whether the window at this zoom (times the host's scale) fits the screen it is on (or the
    // main screen), with room for a title bar.
    bool zoomFits(float candidate) const;

    // Moves the controls whose parameters another thread changed (the host's automation on its
    // audio thread); the editor's timer calls it 30 times a second.
    void followParameters();

    // A choice of the preset menu other than a factory preset: a user preset, Save, Rename,
    // Delete, Undo, Redo (PresetSegment's ids).
    void presetCommand(int id);
    // Applies a user preset file; a damaged one changes nothing and is reported in the window.
    void applyUserPreset(const juce::File& file);
    // Undo and redo of the window's changes (Ctrl+Z, Ctrl+Shift+Z or Ctrl+Y).
    bool undo();
    bool redo();

    // Sets the six controls of a preset (gains in dB), each as one gesture, without the gain link
    // moving anything.
    void applyPreset(float inputGain, float outputGain, bool link, float width, float widthEq,
                     bool widthEqOn);

    VelmoraAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    IOSegment ioSegment;
    WidthSegment widthSegment;
    EqSegment eqSegment;
    StereoImageSegment imageSegment;
    // The controls' links to their parameters; changes a host makes from another thread reach
    // the controls on the editor's timer (ParameterLink.h).
    std::unique_ptr<SliderLink> inputGainAttachment, outputGainAttachment, widthAttachment, widthEqAttachment;
    std::unique_ptr<ButtonLink> widthEqSwitchAttachment, ioLinkAttachment, bypassAttachment,
        matchLoudnessAttachment;
    editorassets::Picture backgroundImage;
    juce::ImageButton backgroundButton;
    BypassSegment bypassSegment;
    InformationSegment informationSegment;
    PresetSegment presetSegment;
    CompareSegment compareSegment;
    EditHistory history;
    PresetDialog dialog;
    EditorKeyboard keyboard;
    FocusMark focusMark{*this};
    std::unique_ptr<HostKeyboard> hostKeyboard;
    EditorTooltips tooltips{*this};
    // Layout scale of the segments: always 1, the window's logical size; every other scale is
    // the window's transform (host scale times zoom), drawn at the device's resolution.
    float scale = 1.0f;
    double lastInputGain = 0.0, lastOutputGain = 0.0;

private:
    void timerCallback() override { followParameters(); }

    // Sets a slider as one gesture of the user's, so the host can undo it and touch automation
    // records it; the gain link ignores it.
    void setAsGesture(juce::Slider& slider, double value);

    // Shows a message in the window's dialog.
    void tell(const juce::String& title, const juce::String& message);
    void askToSave(const juce::String& suggestion);

    // Sets the window's transform: the host's scale times the user's zoom.
    void applyScale();

    float hostScale = 1.0f, zoom = 1.0f;
    // Gestures in progress on the gain sliders (drag, wheel, double click): only these move the
    // linked partner; host automation and restored states move a slider outside any gesture.
    int inputGestures = 0, outputGestures = 0;
    bool settingProgrammatically = false;
    bool tearingDown = false; // set as the destructor lets the children go

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VelmoraAudioProcessorEditor)
};

// The process-wide UI scale the preset menu entries read (1.0).
extern float uiScale;
