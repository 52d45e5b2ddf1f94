// The plug-in's eight automatable parameters. Each ID is also the name the host shows; the
// processor, the editor and the saved state all refer to parameters by these IDs.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <optional>

namespace ParamIds
{
inline constexpr const char* inputGain = "Input Gain";
inline constexpr const char* outputGain = "Output Gain";
inline constexpr const char* width = "Width";
inline constexpr const char* widthEq = "Width EQ";
inline constexpr const char* widthEqSwitch = "Width EQ Switch";
inline constexpr const char* ioLinkSwitch = "IO Link Switch";
inline constexpr const char* bypass = "Bypass";
inline constexpr const char* matchLoudness = "Match Loudness";
} // namespace ParamIds

// Value-tree type of the parameter state, also the root element of the saved XML.
inline const juce::Identifier parameterTreeType{"APVT"};

// A number parameter as hosts show and type it: the value with one decimal, as the editor shows
// it (the gains with the unit dB, Width EQ with its band's name at 1, 2, 3 and 4). Typed text
// ("-3", "-3 dB", "-3,5", "HF") is read by readTypedNumber; text that holds no number, or a value
// that is not finite, leaves the parameter where it is.
class NumberParameter : public juce::AudioParameterFloat
{
public:
    enum class Kind
    {
        gain,
        width,
        widthEq
    };

    NumberParameter(const char* id, Kind kind, float start, float end, float interval, float defaultValue);

    float getValueForText(const juce::String& text) const override;

private:
    Kind kind;
};

// An on/off switch whose value is always exactly 0 or 1: a host that sets an in-between
// normalised value (automation curves, randomising validators) gets the nearer end, so the value
// it reads back is the value a saved state restores. Shown as "On" / "Off".
class SwitchParameter : public juce::AudioParameterFloat
{
public:
    SwitchParameter(const char* id, bool defaultValue);

    bool isBoolean() const override { return true; }
    bool isDiscrete() const override { return true; }
    int getNumSteps() const override { return 2; }
    float getValueForText(const juce::String& text) const override;
};

// A number typed by a user or a host: optional spaces, a decimal number (a comma may stand for the
// decimal point), then at most one unit word ("dB", "%"). Nothing for text that holds no such
// number, for "nan", "inf" and hexadecimal numbers.
std::optional<double> readTypedNumber(const juce::String& text);

// Width EQ as hosts and the renderer show it: "3.0 HM" at a band, "2.5" between bands.
juce::String widthEqText(float value);

// The layout in host index order 0 to 7: gains in dB (-20 .. 20, step 0.01), Width (-15 .. 15,
// step 0.1), Width EQ (1 .. 4, step 0.1) and four switches, Match Loudness (off by default) last,
// so the first seven keep the indices and the defaults projects were saved with.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Sets a parameter to a value in its own units (snapped and clamped to its range) and tells the
// host, as an automation move would. Message thread; for tools, tests and presets.
void setParameterValue(juce::AudioProcessorValueTreeState& state, const char* id, float value);
