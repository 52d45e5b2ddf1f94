// The processor's parameters as CLAP sees them: each under a stable id (a hash of the parameter's
// own ID, so ids survive a reordering and a saved project finds its automation), plain values in
// the parameter's own range (Width -15 to 15, gains in dB, switches 0 or 1), the same texts as
// the other formats, the bypass flagged as such. Any thread: it only reads what the parameters
// hold.
#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

namespace clapparams
{
// FNV-1a of the ID's UTF-8, its top bit clear.
clap_id idFor(const juce::String& parameterId) noexcept;

class Table
{
public:
    Table() = default;
    explicit Table(const juce::Array<juce::AudioProcessorParameter*>& parameters);

    int size() const noexcept { return static_cast<int>(list.size()); }
    juce::RangedAudioParameter* at(int index) const noexcept;
    juce::RangedAudioParameter* find(clap_id id) const noexcept;
    clap_id idOf(int index) const noexcept;

    bool describe(int index, clap_param_info_t& info) const noexcept;
    static double toPlain(const juce::RangedAudioParameter& parameter, float normalised) noexcept;
    // A plain value outside the range (or not a number) is brought into it.
    static float toNormalised(const juce::RangedAudioParameter& parameter, double plain) noexcept;
    bool toText(clap_id id, double plain, char* out, uint32_t capacity) const;
    // False for text that is not UTF-8 or is longer than maxTextBytes (nothing is read past its
    // terminator); otherwise what the parameter reads from it (its value now when nothing).
    bool fromText(clap_id id, const char* text, double& plain) const;
    static constexpr size_t maxTextBytes = 1024;

private:
    std::vector<juce::RangedAudioParameter*> list;
    std::vector<clap_id> ids;
};
} // namespace clapparams
