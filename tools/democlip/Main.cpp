// brevane-demo-clip OUT.wav: writes a short stereo demo clip (8 s, 48 kHz, 24-bit) made of a
// centred drum loop and bass, a softly panned chord pad and a hi-hat on the right, so a widener
// has both centred and wide material to work on. Deterministic: the same file every time.
#include <cmath>
#include <iostream>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double tempo = 112.0;
constexpr double twoPi = 6.283185307179586;

void renderClip(juce::AudioBuffer<float>& out)
{
    const int length = out.getNumSamples();
    const double beat = 60.0 / tempo;
    juce::Random random(20261213);
    const double chords[4][3] = {
        {220.0, 261.63, 329.63}, {174.61, 220.0, 261.63}, {196.0, 246.94, 293.66}, {164.81, 207.65, 246.94}};
    double padPhase[3][2] = {};
    double bassPhase = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double beatPos = t / beat;
        const double inBeat = (beatPos - std::floor(beatPos)) * beat;
        const int beatIndex = static_cast<int>(beatPos);
        const int bar = beatIndex / 4;

        // Kick on every beat, snare on 2 and 4: centred.
        const double kick =
            std::sin(twoPi * (50.0 * inBeat + 60.0 * (1.0 - std::exp(-inBeat * 30.0)) / 30.0)) *
            std::exp(-inBeat * 9.0);
        const double snare = (beatIndex % 2 == 1)
                                 ? (random.nextFloat() * 2.0 - 1.0) * std::exp(-inBeat * 18.0) * 0.5 +
                                       std::sin(twoPi * 190.0 * inBeat) * std::exp(-inBeat * 25.0) * 0.3
                                 : 0.0;

        // Off-beat hi-hat, mostly on the right.
        const double halfPos = beatPos * 2.0;
        const double inHalf = (halfPos - std::floor(halfPos)) * beat * 0.5;
        const double hat = (static_cast<int>(halfPos) % 2 == 1)
                               ? (random.nextFloat() * 2.0 - 1.0) * std::exp(-inHalf * 60.0) * 0.25
                               : 0.0;

        // Bass following the chord roots, centred.
        const auto& chord = chords[bar % 4];
        bassPhase += twoPi * chord[0] * 0.5 / sampleRate;
        const double bass =
            std::tanh(2.0 * std::sin(bassPhase)) * 0.22 * (0.6 + 0.4 * std::exp(-inBeat * 4.0));

        // Chord pad: each voice panned differently, slight detune between the channels.
        double padL = 0.0, padR = 0.0;
        for (int v = 0; v < 3; ++v)
        {
            padPhase[v][0] += twoPi * chord[v] / sampleRate;
            padPhase[v][1] += twoPi * chord[v] * 1.003 / sampleRate;
            const double pan = 0.2 + 0.3 * v;
            const double voiceL = std::sin(padPhase[v][0]) + 0.3 * std::sin(2.0 * padPhase[v][0]);
            const double voiceR = std::sin(padPhase[v][1]) + 0.3 * std::sin(2.0 * padPhase[v][1]);
            padL += voiceL * (1.0 - pan) * 0.09;
            padR += voiceR * pan * 0.09;
        }

        const double fade = std::min(1.0, std::min(t / 0.01, (length - i) / (sampleRate * 0.05)));
        const double centre = 0.45 * kick + 0.35 * snare + bass;
        out.setSample(0, i, static_cast<float>(fade * (centre + padL + 0.3 * hat)));
        out.setSample(1, i, static_cast<float>(fade * (centre + padR + hat)));
    }
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: brevane-demo-clip OUT.wav" << std::endl;
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));

    juce::AudioBuffer<float> clip(2, static_cast<int>(sampleRate * 8.0));
    renderClip(clip);

    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (!stream->failedToOpen())
        writer.reset(wav.createWriterFor(stream.get(), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
    {
        std::cerr << "brevane-demo-clip: cannot write '" << file.getFullPathName() << "'" << std::endl;
        return 1;
    }
    stream.release();
    writer->writeFromAudioSampleBuffer(clip, 0, clip.getNumSamples());
    return 0;
}
