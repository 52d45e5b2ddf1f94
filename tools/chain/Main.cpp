// brevane-chain: the quality of the processor's rate conversion, at every supported host rate.
//
//   brevane-chain [--fast] [--detail]
//
// Per rate: the reported latency; the largest spurious tone (anything that is neither the tone
// nor one of its harmonics, folded into the band) of a -6 dBFS sine swept over 20 Hz - 20 kHz at
// Width 0, relative to the tone, through the whole processor and through the conversion alone
// (the network replaced by a pass-through); the level at Width 0 of those sines against the
// input (the response's spread); the anti-alias filter's worst gain where its output would fold
// into the band below 20 kHz; and the largest difference between the same audio processed in blocks of 1, 7,
// 32 and random lengths and in blocks of 512. --fast measures fewer sines on shorter material;
// --detail prints each sine's level and spurious tone.
// Exits 1 when the output depends on the block lengths (a difference above -120 dB), or when the
// conversion alone misses its figures: a spurious tone above -100 dBc, a response spread over
// +-0.05 dB, a latency over 1 ms.
#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <juce_dsp/juce_dsp.h>
#include <juce_events/juce_events.h>
#include <random>

namespace
{
constexpr int fftOrder = 15; // 32768 points
constexpr int fftSize = 1 << fftOrder;

// Processes a stereo sine (both channels) and returns the windowed power spectrum of the left
// output after the latency and a settling time, and the output's RMS level against the input's.
struct SineResult
{
    std::vector<double> power; // fftSize / 2 bins
    double levelDb = 0.0;
};

SineResult runSine(double rate, double frequency, bool identity)
{
    VelmoraAudioProcessor processor;
    processor.getWidthEngine().setIdentityNetwork(identity);
    processor.prepareToPlay(rate, 512);
    const int latency = processor.getLatencySamples();
    const int settle = 4096;
    const int length = settle + latency + fftSize;
    juce::AudioBuffer<float> buffer(2, length);
    const float amplitude = std::pow(10.0f, -6.0f / 20.0f);
    for (int i = 0; i < length; ++i)
    {
        const auto x =
            amplitude *
            static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
        buffer.setSample(0, i, x);
        buffer.setSample(1, i, x);
    }
    const auto input = buffer;
    juce::MidiBuffer midi;
    for (int position = 0; position < length; position += 512)
    {
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, position,
                                       std::min(512, length - position));
        processor.processBlock(block, midi);
    }

    SineResult result;
    std::vector<float> data(2 * fftSize, 0.0f);
    double in = 0.0, out = 0.0;
    for (int i = 0; i < fftSize; ++i)
    {
        // Kaiser window, beta 20: side lobes below -150 dB, so -100 dBc is well above the floor.
        const double u = 2.0 * i / (fftSize - 1) - 1.0;
        const double w = juce::dsp::SpecialFunctions::besselI0(20.0 * std::sqrt(1.0 - u * u)) /
                         juce::dsp::SpecialFunctions::besselI0(20.0);
        const double y = buffer.getSample(0, settle + latency + i);
        const double x = input.getSample(0, settle + i);
        data[static_cast<size_t>(i)] = static_cast<float>(w * y);
        in += x * x;
        out += y * y;
    }
    juce::dsp::FFT fft(fftOrder);
    fft.performFrequencyOnlyForwardTransform(data.data());
    result.power.resize(fftSize / 2);
    for (int k = 0; k < fftSize / 2; ++k)
        result.power[static_cast<size_t>(k)] =
            static_cast<double>(data[static_cast<size_t>(k)]) * data[static_cast<size_t>(k)];
    result.levelDb = 10.0 * std::log10(out / in);
    return result;
}

// The largest bin outside the tone and its harmonics (each with the window's main lobe), in dB
// relative to the tone's peak bin; the spectrum from 20 Hz to the host's Nyquist frequency.
double worstSpuriousDb(const SineResult& r, double rate, double frequency, double* where = nullptr)
{
    const double binHz = rate / fftSize;
    const int guard = 10; // the window's main lobe is about 6.5 bins wide each side
    auto nearHarmonic = [&](int bin)
    {
        for (int h = 1; h <= 40; ++h)
        {
            double f = std::fmod(h * frequency, rate);
            if (f > rate / 2)
                f = rate - f;
            if (std::abs(bin - f / binHz) <= guard)
                return true;
        }
        return false;
    };
    const int toneBin = static_cast<int>(std::lround(frequency / binHz));
    double tone = 0.0;
    for (int k = toneBin - 2; k <= toneBin + 2; ++k)
        tone = std::max(tone, r.power[static_cast<size_t>(k)]);
    double worst = 1e-30;
    for (int k = static_cast<int>(20.0 / binHz); k < fftSize / 2; ++k)
        if (!nearHarmonic(k) && r.power[static_cast<size_t>(k)] > worst)
        {
            worst = r.power[static_cast<size_t>(k)];
            if (where != nullptr)
                *where = k * binHz;
        }
    return 10.0 * std::log10(worst / tone);
}

double blockDifferenceDb(double rate, const std::vector<int>& lengths, int seconds10)
{
    auto run = [&](const std::vector<int>& blocks)
    {
        VelmoraAudioProcessor processor;
        processor.prepareToPlay(rate, 2048);
        const int length = static_cast<int>(rate * seconds10 / 10);
        juce::AudioBuffer<float> buffer(2, length);
        juce::Random random(3);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample(c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));
        juce::MidiBuffer midi;
        size_t index = 0;
        for (int position = 0; position < length;)
        {
            const int n = std::min(blocks[std::min(index++, blocks.size() - 1)], length - position);
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, position, n);
            processor.processBlock(block, midi);
            position += n;
        }
        return buffer;
    };
    const auto reference = run({512});
    const auto other = run(lengths);
    double difference = 0.0, energy = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            const double d = other.getSample(c, i) - reference.getSample(c, i);
            difference += d * d;
            energy += static_cast<double>(reference.getSample(c, i)) * reference.getSample(c, i);
        }
    return difference > 0.0 ? 10.0 * std::log10(difference / energy) : -999.0;
}

// The decimating low-pass's worst gain where what it lets through would fold into the audio band
// (20 kHz and below) when the model rate is brought down, in dB: from the host rate - 20 kHz up to
// the model's Nyquist frequency for the 2:1 half-band filter (its response repeats), up to four
// times the model rate for a downsampler's kernel (its response there meets the signal's images).
double stopbandDb(VelmoraAudioProcessor& processor, double rate)
{
    auto& engine = processor.getWidthEngine();
    const double modelRate = engine.getModelRate();
    if (modelRate <= rate)
        return -999.0;
    double worst = 0.0;
    const double highest = engine.antiAliasTaps() > 0 ? modelRate / 2 : 4.0 * modelRate;
    for (double f = rate - 20000.0; f <= highest; f += f < modelRate ? 20.0 : 200.0)
        worst = std::max(worst, engine.foldingGainAt(f));
    return 20.0 * std::log10(std::max(worst, 1e-30));
}
} // namespace

int main(int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    bool fast = false, detail = false;
    for (int i = 1; i < argc; ++i)
    {
        fast = fast || juce::String(argv[i]) == "--fast";
        detail = detail || juce::String(argv[i]) == "--detail";
    }
    const std::vector<double> frequencies =
        fast ? std::vector<double>{1000.0, 15000.0, 20000.0}
             : std::vector<double>{20.0, 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 18000.0, 20000.0};
    bool dependsOnBlocks = false, missesFigures = false;
    std::cout << std::fixed << std::setprecision(2);
    std::cout
        << "rate      latency  spurious(all)  spurious(conversion)  response spread (all / conversion)  "
           "stopband  blocks 1 / 7 / 32 / random vs 512 (dB)\n";
    for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
    {
        VelmoraAudioProcessor processor;
        processor.prepareToPlay(rate, 512);
        if (detail)
        {
            const auto& plan = processor.getWidthEngine().conversionPlan();
            std::cout << "  " << rate << " Hz: upsampler " << plan.up.points << " points (cutoff "
                      << plan.up.cutoff << ", beta " << plan.up.beta << "), half-band " << plan.antiAliasTaps
                      << " taps, downsampler " << plan.down.points << " points (cutoff " << plan.down.cutoff
                      << ", beta " << plan.down.beta << ", extra delay " << plan.downExtra << ")\n";
        }
        double spurAll = -999.0, spurConversion = -999.0, low = 1e9, high = -1e9, lowConverted = 1e9,
               highConverted = -1e9;
        for (const double f : frequencies)
        {
            if (f >= rate / 2)
                continue;
            const auto all = runSine(rate, f, false);
            spurAll = std::max(spurAll, worstSpuriousDb(all, rate, f));
            const auto conversion = runSine(rate, f, true);
            spurConversion = std::max(spurConversion, worstSpuriousDb(conversion, rate, f));
            low = std::min(low, all.levelDb);
            high = std::max(high, all.levelDb);
            lowConverted = std::min(lowConverted, conversion.levelDb);
            highConverted = std::max(highConverted, conversion.levelDb);
            double at = 0.0, atConverted = 0.0;
            if (detail)
                std::cout << "  " << rate << " Hz, " << f << " Hz: level " << all.levelDb << " dB ("
                          << conversion.levelDb << " dB converted only), spurious "
                          << worstSpuriousDb(all, rate, f, &at) << " dBc at " << at << " Hz ("
                          << worstSpuriousDb(conversion, rate, f, &atConverted) << " dBc at " << atConverted
                          << " Hz)\n";
        }
        std::mt19937 random(9);
        std::uniform_int_distribution<int> anyLength(1, 2048);
        std::vector<int> randomLengths;
        for (int i = 0; i < 2000; ++i)
            randomLengths.push_back(anyLength(random));
        const int tenths = fast ? 2 : 10;
        double blocks[4];
        const std::vector<int> partitions[3] = {{1}, {7}, {32}};
        for (int p = 0; p < 3; ++p)
            blocks[p] = blockDifferenceDb(rate, partitions[p], tenths);
        blocks[3] = blockDifferenceDb(rate, randomLengths, tenths);
        for (const double b : blocks)
            dependsOnBlocks = dependsOnBlocks || b > -120.0;
        std::cout << std::setw(6) << rate << "  " << std::setw(4) << processor.getLatencySamples() << " ("
                  << std::setprecision(3) << 1000.0 * processor.getLatencySamples() / rate << " ms)"
                  << std::setprecision(2) << "  " << std::setw(8) << spurAll << " dBc  " << std::setw(10)
                  << spurConversion << " dBc      +-" << std::setw(5) << (high - low) / 2 << " / +-"
                  << std::setw(5) << std::setprecision(3) << (highConverted - lowConverted) / 2
                  << std::setprecision(2) << " dB   " << std::setw(8) << stopbandDb(processor, rate) << "  "
                  << blocks[0] << " / " << blocks[1] << " / " << blocks[2] << " / " << blocks[3] << "\n";
        if (spurConversion > -100.0 || (highConverted - lowConverted) / 2 > 0.05 ||
            processor.getLatencySamples() > rate / 1000.0)
        {
            std::cout << "  the conversion misses its figures at " << rate << " Hz\n";
            missesFigures = true;
        }
    }
    if (dependsOnBlocks)
        std::cout << "the output depends on the block lengths\n";
    return dependsOnBlocks || missesFigures ? 1 : 0;
}
