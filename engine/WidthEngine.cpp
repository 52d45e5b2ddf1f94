#include "WidthEngine.h"

#include "BinaryData.h"

#include <cmath>
#include <numeric>

namespace
{
std::string embedded(const char* data, int size)
{
    return std::string(data, static_cast<size_t>(size));
}

// Network rate for a host rate: 96 kHz up to and including 48 kHz, 192 kHz above.
constexpr double lowModelRate = 96000.0;
constexpr double highModelRate = 192000.0;
constexpr double highRateThreshold = 48000.0;

// Anti-alias low-pass at the host's Nyquist frequency, run at the model rate before the model
// rate is brought down: a Kaiser-windowed sinc, -40 dB, transition 0.0254 of the model rate (89
// taps: the longest that keeps the chain within 1 ms at 44.1 kHz, 44 samples; 91 taps made it
// 45. The 0.05 design's 46 taps start rolling off 2.4 kHz below 22.05 kHz and dull the top of
// the host's band). The windowed sinc comes out about 0.4 dB loud across the pass band; scaled to
// unity gain at 0 Hz the widened signal keeps its level and the fold-down its match with the input.
std::vector<float> designAntiAlias(double hostRate, double modelRate)
{
    const auto designed = juce::dsp::FilterDesign<float>::designFIRLowpassKaiserMethod(
        static_cast<float>(hostRate / 2.0), modelRate, 0.0254f, -40.0f);
    const float* raw = designed->getRawCoefficients();
    std::vector<float> taps(raw, raw + designed->getFilterOrder() + 1);
    const double sum = std::accumulate(taps.begin(), taps.end(), 0.0);
    for (auto& tap : taps)
        tap = static_cast<float>(tap / sum);
    return taps;
}

// Host input is held to this magnitude (about +80 dBFS); beyond it nothing is audio.
constexpr float inputLimit = 1.0e4f;

void cleanInput(float* samples, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        samples[i] = (x - x == 0.0f) ? juce::jlimit(-inputLimit, inputLimit, x) : 0.0f;
    }
}
} // namespace

WidthEngine::WidthEngine()
{
    loadModels(embedded(BinaryData::params_48x2_json, BinaryData::params_48x2_jsonSize),
               embedded(BinaryData::params_96x2_json, BinaryData::params_96x2_jsonSize));
}

WidthEngine::WidthEngine(const std::string& lowRateDocument, const std::string& highRateDocument)
{
    loadModels(lowRateDocument, highRateDocument);
}

void WidthEngine::loadModels(const std::string& lowRateDocument, const std::string& highRateDocument)
{
    modelBlockSize = 0; // nothing runs until the next prepare
    lowRateModel.parse(lowRateDocument);
    highRateModel.parse(highRateDocument);
    lowRateModel.load();
    highRateModel.load();
}

WidthEngine::ControlInputs WidthEngine::controlInputsFor(float width, float widthEq,
                                                         float widthEqSwitch) noexcept
{
    // Divisions in double precision, rounded once to single precision.
    ControlInputs inputs;
    inputs.eqInput = widthEqSwitch > 1.0e-5f ? static_cast<float>(static_cast<double>(widthEq) / 5.0) : 0.0f;
    inputs.widthInput = static_cast<float>(static_cast<double>(width) / 15.0);
    return inputs;
}

void WidthEngine::initialiseControls(float width, float widthEq, float widthEqSwitch) noexcept
{
    lastInputs = controlInputsFor(width, widthEq, widthEqSwitch);
}

int WidthEngine::modelBlockSizeFor(int numSamples) const noexcept
{
    // The most model samples a host block can bring: the stream's position carries across blocks,
    // so a block brings this many or one fewer.
    return static_cast<int>((static_cast<std::int64_t>(numSamples) * modelStep + hostStep - 1) / hostStep);
}

void WidthEngine::prepare(double newHostRate, int maxHostBlockSize, int numInputChannels,
                          int numOutputChannels, float width, float widthEq, float widthEqSwitch)
{
    hostRate = newHostRate;
    highRate = hostRate > highRateThreshold;
    modelRate = highRate ? highModelRate : lowModelRate;
    // The exact ratio of the two rates (to a thousandth of a hertz), reduced.
    hostStep = std::max<std::int64_t>(1, std::llround(hostRate * 1000.0));
    modelStep = std::llround(modelRate * 1000.0);
    const auto divisor = std::gcd(hostStep, modelStep);
    hostStep /= divisor;
    modelStep /= divisor;
    modelBlockSize = modelBlockSizeFor(maxHostBlockSize);
    numChannels = juce::jlimit(1, 2, numInputChannels);

    workBuffer.setSize(numChannels, modelBlockSize);
    workBuffer.clear();
    for (int c = 0; c < 2; ++c)
    {
        upsamplers[c].prepare(maxHostBlockSize);
        downsamplers[c].prepare(modelBlockSize);
        upsamplers[c].setRatio(hostStep, modelStep); // each model sample hostStep / modelStep host samples on
        downsamplers[c].setRatio(modelStep, hostStep); // and back
        // Audio from before a preparation (another rate, a stopped transport) must not reach
        // the first block after it.
        upsamplers[c].reset();
        downsamplers[c].reset();
    }

    auto& model = active();
    convInStage.prepare(model.document, modelRate, modelBlockSize, numOutputChannels);

    gliding = false;
    glidePosition = 0;
    lastInputs = controlInputsFor(width, widthEq, widthEqSwitch);
    model.cell.prepare(numChannels, modelBlockSize);
    model.generator.generate(lastInputs.eqInput, lastInputs.widthInput);
    packWeights(model.generator.ih(), model.generator.hh(), weights);

    antiAliasActive = modelBlockSize > maxHostBlockSize;
    if (antiAliasActive)
        antiAlias.prepare(designAntiAlias(hostRate, modelRate), modelBlockSize,
                          juce::jmax(1, numOutputChannels));

    const auto delay = chainDelay(hostRate, modelRate, antiAliasActive ? antiAlias.numTaps() : 0);
    for (auto& downsampler : downsamplers)
        downsampler.setExtraDelay(delay.downsamplerExtra);
    latencySamples = delay.latency;

    // Where the downsampler keeps every other model sample as it is (2:1, whole-sample delay),
    // the low-pass need only compute those; every block brings an even count, so they keep their
    // parity from block to block.
    const int offset = downsamplers[0].copiedInputOffset();
    keptParity = modelStep == 2 * hostStep && offset != SincResampler::noCopy ? ((offset % 2) + 2) % 2 : -1;
}

WidthEngine::ChainDelay WidthEngine::chainDelay(double hostRate, double modelRate, int antiAliasTaps) noexcept
{
    // Up- and downsampler each hold the signal 16 of their input samples; the linear-phase
    // low-pass delays by half its length at the model rate.
    const double modelDelay =
        SincResampler::latencyInInputSamples + (antiAliasTaps > 0 ? (antiAliasTaps - 1) / 2.0 : 0.0);
    const double delay = SincResampler::latencyInInputSamples + modelDelay * hostRate / modelRate;
    const int whole = static_cast<int>(std::ceil(delay - 1.0e-9));
    return {whole, juce::jmax(0.0, (whole - delay) * modelRate / hostRate)};
}

int WidthEngine::latencyFor(double hostRate) noexcept
{
    const double modelRate = hostRate > highRateThreshold ? highModelRate : lowModelRate;
    const int taps = modelRate > hostRate ? static_cast<int>(designAntiAlias(hostRate, modelRate).size()) : 0;
    return chainDelay(hostRate, modelRate, taps).latency;
}

bool WidthEngine::updateControls(float width, float widthEq, float widthEqSwitch) noexcept
{
    const auto inputs = controlInputsFor(width, widthEq, widthEqSwitch);
    // Exact comparison: any change, however small, glides.
    if (inputs.widthInput == lastInputs.widthInput && inputs.eqInput == lastInputs.eqInput)
        return false;
    // A non-finite control never reaches the generator (the processor filters them; this is the
    // engine's own guard): the weights stay where they are.
    if (!std::isfinite(inputs.widthInput) || !std::isfinite(inputs.eqInput))
        return false;

    // Where the weights are now: the glide's matrix for the next sample, or the settled weights.
    const auto current = gliding ? ramp.at(glidePosition) : weights;
    auto& model = active();
    model.generator.generate(inputs.eqInput, inputs.widthInput);
    packWeights(model.generator.ih(), model.generator.hh(), weights);
    ramp.build(current, weights);
    gliding = true;
    glidePosition = 0;
    lastInputs = inputs;
    return true;
}

int WidthEngine::glideLengthFor(int modelSamples) const noexcept
{
    const int minimum = static_cast<int>(std::ceil(minGlideSeconds * modelRate));
    return juce::jmax(modelSamples, minimum);
}

void WidthEngine::reset() noexcept
{
    workBuffer.clear();
    for (int c = 0; c < 2; ++c)
    {
        upsamplers[c].reset();
        downsamplers[c].reset();
    }
    convInStage.reset();
    antiAlias.reset();
    for (auto* model : {&lowRateModel, &highRateModel})
        model->cell.reset();
    gliding = false; // the weights are the target's already
    glidePosition = 0;
}

void WidthEngine::runCell(int modelSamples) noexcept
{
    auto& cell = active().cell;
    float* channels[2] = {workBuffer.getWritePointer(0), workBuffer.getWritePointer(numChannels > 1 ? 1 : 0)};
    int done = 0;
    if (gliding)
    {
        // The glide's length is fixed by the block it starts in: that block's length, or the
        // minimum glide time when the block is shorter.
        if (glidePosition == 0)
            ramp.setLength(glideLengthFor(modelSamples));
        const int count = juce::jmin(modelSamples, ramp.length() - glidePosition);
        segment.build(ramp.at(glidePosition), ramp.at(glidePosition + count - 1));
        cell.processBlockRamped(channels, count, segment);
        glidePosition += count;
        done = count;
        if (glidePosition >= ramp.length())
            gliding = false;
    }
    if (done < modelSamples)
    {
        float* rest[2] = {channels[0] + done, channels[1] + done};
        cell.processBlock(rest, modelSamples - done, weights);
    }
}

void WidthEngine::process(juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (modelBlockSize == 0 || numSamples < 1)
        return;
    const int channels = juce::jmin(numChannels, buffer.getNumChannels());

    // Every channel's stream is at the same position, so each brings the same count (none when
    // the block is too short to reach the next model sample: the downsampler then works from
    // what the blocks before brought).
    int modelSamples = 0;
    for (int c = 0; c < channels; ++c)
    {
        float* host = buffer.getWritePointer(c);
        cleanInput(host, numSamples);
        modelSamples = upsamplers[c].process(host, numSamples, workBuffer.getWritePointer(c), modelBlockSize);
    }

    if (modelSamples > 0)
    {
        if (!identityNetwork)
        {
            convInStage.process(workBuffer, modelSamples);
            runCell(modelSamples);
        }
        if (antiAliasActive && keptParity >= 0)
            antiAlias.processEveryOther(workBuffer, modelSamples, keptParity);
        else if (antiAliasActive)
            antiAlias.process(workBuffer, modelSamples);
    }

    for (int c = 0; c < channels; ++c)
        downsamplers[c].process(workBuffer.getReadPointer(c), modelSamples, buffer.getWritePointer(c),
                                numSamples);
}
