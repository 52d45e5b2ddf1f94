// The renderer's inputs: a WAV, AIFF, FLAC or Ogg Vorbis file, or the same on standard input,
// recognised by its first bytes and read once from front to back. Reads no more than the data
// really holds whatever its header claims (the header's length is kept to warn about), and holds no
// more of it in memory than a block and a small window, so standard input streams with bounded
// memory whatever its length. The framework's WAV and AIFF readers decode the samples, handed a
// view that ends where the header's audio data ends and whose chunks before it are checked first;
// FLAC and Ogg Vorbis are decoded here through libFLAC and libvorbisfile, front to back.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <memory>

class AudioInput
{
public:
    virtual ~AudioInput() = default;

    // Opens `file`, or standard input when `fromStandardInput`. Nothing, with `why` a phrase to
    // follow "cannot read NAME: " ("not a readable WAV, AIFF, FLAC or Ogg Vorbis file"), when it
    // cannot be rendered from; `why` starts with "cannot render" instead when the file is readable
    // but has a layout the renderer does not take (3 channels, a rate of 1 Hz).
    static std::unique_ptr<AudioInput> open(const juce::File& file, bool fromStandardInput,
                                            juce::String& why);

    // Reads the next frames, at most `count`, into `buffer` from its sample 0 (all its channels; a
    // mono input fills channel 0 only). Returns the frames read: fewer than `count` only at the end
    // of the data, -1 when the data cannot be read (`why` says why).
    virtual int read(juce::AudioBuffer<float>& buffer, int count, juce::String& why) = 0;

    // What a header says that the data did not bear out, as a warning (empty when nothing); known
    // once read() has reached the end.
    virtual juce::String shortfall(const juce::String& name) const;

    int numChannels = 0;
    double sampleRate = 0.0;
    int bitsPerSample = 0; // the integer depth of the samples, or 32 for float
    bool isFloat = false;
    bool isLossy = false;    // decoded from a lossy format: no bit depth of its own
    juce::String formatName; // "WAV", "AIFF", "FLAC", "Ogg Vorbis"
    // The frames the header announces (-1: it does not say), and those read so far.
    juce::int64 announcedFrames = -1;
    juce::int64 framesRead = 0;
};
