#include "WidthEngine.h"

#include "BinaryData.h"

#include <cmath>
#include <complex>
#include <numeric>

namespace
{
// Network rate for a host rate: 96 kHz up to and including 48 kHz, 192 kHz above.
constexpr double lowModelRate = 96000.0;
constexpr double highModelRate = 192000.0;
constexpr double highRateThreshold = 48000.0;
constexpr double rate44ModelRate = 88200.0;

// The conversion's filters: flat to 20 kHz (or 0.4535 of the lower rate, where that is less), and
// -100 dB wherever what passes would fold into that band; Kaiser windows, whose length follows
// from the transition band (Kaiser's formula).
constexpr double passbandEdge = 20000.0;
constexpr double passbandShare = 0.4535;
constexpr double stopbandDb = 100.0;
constexpr double kaiserBeta = 0.1102 * (stopbandDb - 8.7);
// The chain's delay may not exceed this; where the full design would (44.1 kHz), the upsampler
// gets what the decimating low-pass leaves.
constexpr double latencyLimitSeconds = 0.001;

// Taps for a transition band given as a fraction of the rate the filter runs at.
int kaiserTaps(double transition)
{
    return static_cast<int>(std::ceil((stopbandDb - 7.95) / (14.357 * transition))) + 1;
}

// A FIR's gain at a frequency given in cycles per sample.
double firGainAt(const std::vector<float>& taps, double cyclesPerSample)
{
    std::complex<double> sum = 0.0;
    for (size_t k = 0; k < taps.size(); ++k)
        sum += static_cast<double>(taps[k]) * std::polar(1.0, -2.0 * juce::MathConstants<double>::pi *
                                                                  cyclesPerSample * static_cast<double>(k));
    return std::abs(sum);
}

// The shortest half-band filter from Kaiser's estimate on (which is loose for short filters) that
// keeps everything from stopbandStart (Hz) to the Nyquist frequency 100 dB down.
int shortestHalfBand(double stopbandStart, double rate)
{
    int taps = kaiserTaps(2.0 * (stopbandStart - rate / 4.0) / rate) | 1;
    for (;; taps += 2)
    {
        const auto h = WidthEngine::halfBandFilter(taps);
        double worst = 0.0;
        for (double f = stopbandStart; f <= rate / 2.0; f += rate / 4000.0)
            worst = std::max(worst, firGainAt(h, f / rate));
        if (20.0 * std::log10(worst) <= -stopbandDb || taps > 1000)
            return taps;
    }
}

// The exact ratio of the host and model rates (to a thousandth of a hertz), reduced.
struct Steps
{
    std::int64_t host, model;
};
Steps reducedSteps(double hostRate, double modelRate)
{
    const std::int64_t host = std::max<std::int64_t>(1, std::llround(hostRate * 1000.0));
    const std::int64_t model = std::llround(modelRate * 1000.0);
    const auto divisor = std::gcd(host, model);
    return {host / divisor, model / divisor};
}

// A design's least attenuation (dB, positive) just past its transition band: over the 2 kHz
// (at 44.1 kHz) from the frequency given in cycles per input sample.
double edgeAttenuation(const ResamplerDesign& design, double from)
{
    PolyphaseTable table;
    table.build(design, 1, 16, 0.0); // the kernel sampled every 1/16 of an input sample
    double worst = 0.0;
    for (int k = 0; k <= 20; ++k)
        worst = std::max(worst, table.gainAt(from + k * 0.0025));
    return -20.0 * std::log10(std::max(worst, 1e-30));
}

int even(int n)
{
    return n + n % 2;
}

// Host input is held to this magnitude (about +80 dBFS); beyond it nothing is audio.
constexpr float inputLimit = 1.0e4f;

bool sameInputs(const WidthEngine::ControlInputs& a, const WidthEngine::ControlInputs& b) noexcept
{
    return a.widthInput == b.widthInput && a.eqInput == b.eqInput;
}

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
    // The embedded documents are read once per process and shared by every engine.
    auto shared = [](const char* data, int size)
    { return ModelData::shared(data, static_cast<std::size_t>(size)); };
    useModels(shared(BinaryData::params_48x2_json, BinaryData::params_48x2_jsonSize),
              shared(BinaryData::params_96x2_json, BinaryData::params_96x2_jsonSize),
              shared(BinaryData::params_44x2_json, BinaryData::params_44x2_jsonSize));
}

WidthEngine::WidthEngine(const std::string& lowRateDocument, const std::string& highRateDocument)
{
    loadModels(lowRateDocument, highRateDocument);
}

void WidthEngine::loadModels(const std::string& lowRateDocument, const std::string& highRateDocument,
                             const std::string& rate44Document)
{
    modelBlockSize = 0; // nothing runs until the next prepare
    hasRate44Model = false;
    auto low = ModelData::fromText(lowRateDocument);
    auto high = ModelData::fromText(highRateDocument);
    useModels(std::move(low), std::move(high),
              rate44Document.empty() ? nullptr : ModelData::fromText(rate44Document));
}

void WidthEngine::useModels(std::shared_ptr<const ModelData> low, std::shared_ptr<const ModelData> high,
                            std::shared_ptr<const ModelData> rate44)
{
    modelBlockSize = 0;
    lowRateModel.load(std::move(low));
    highRateModel.load(std::move(high));
    hasRate44Model = rate44 != nullptr;
    if (hasRate44Model)
        rate44Model.load(std::move(rate44));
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
    modelRate = modelRateFor(hostRate, hasRate44Model);
    rate44 = modelRate == rate44ModelRate;
    const auto steps = reducedSteps(hostRate, modelRate);
    hostStep = steps.host;
    modelStep = steps.model;
    modelBlockSize = modelBlockSizeFor(maxHostBlockSize);
    numChannels = juce::jlimit(1, 2, numInputChannels);

    workBuffer.setSize(numChannels, modelBlockSize);
    workBuffer.clear();
    networkInput.setSize(numChannels, modelBlockSize);
    networkInput.clear();
    plan = planFor(hostRate, modelRate, hostStep, modelStep);
    if (!plan.sameRate)
    {
        upTable.build(plan.up, hostStep, modelStep, 0.0);
        downTable.build(plan.down, modelStep, hostStep, plan.downExtra);
    }
    for (int c = 0; c < 2; ++c)
    {
        // Audio from before a preparation (another rate, a stopped transport) must not reach
        // the first block after it: preparing clears the history.
        upsamplers[c].prepare(upTable, maxHostBlockSize);
        downsamplers[c].prepare(downTable, modelBlockSize);
    }

    auto& model = active();
    convInStage.prepare(*model.data, modelRate, modelBlockSize, numOutputChannels);

    gliding = false;
    glidePosition = 0;
    changeHeld = false;
    lastInputs = controlInputsFor(width, widthEq, widthEqSwitch);
    glideTarget = lastInputs;
    model.cell.prepare(numChannels, modelBlockSize);
    model.generator.generate(lastInputs.eqInput, lastInputs.widthInput);
    packWeights(model.generator.ih(), model.generator.hh(), weights);

    antiAliasActive = plan.antiAliasTaps > 0;
    if (antiAliasActive)
        antiAlias.prepare(halfBandFilter(plan.antiAliasTaps, plan.antiAliasBeta), modelBlockSize,
                          juce::jmax(1, numOutputChannels));
    latencySamples = plan.latency;
    // The dry signal at the host rate, held back by the chain's whole-sample delay.
    dryLine.prepare(numChannels, latencySamples, maxHostBlockSize);
    dryOut.setSize(numChannels, juce::jmax(1, maxHostBlockSize));

    // At 2:1 the downsampler keeps every other model sample as it is, so the low-pass need only
    // compute those; every block brings an even count, so they keep their parity from block to
    // block.
    const int offset = downsamplers[0].copiedInputOffset();
    keptParity = antiAliasActive && offset != SincResampler::noCopy ? ((offset % 2) + 2) % 2 : -1;
}

WidthEngine::ConversionPlan WidthEngine::planFor(double hostRate, double modelRate, std::int64_t hostStep,
                                                 std::int64_t modelStep) noexcept
{
    ConversionPlan plan;
    if (hostStep == modelStep)
        return plan; // the network runs at the host rate: no conversion, no delay
    plan.sameRate = false;
    const double low = std::min(hostRate, modelRate);
    const double passband = std::min(passbandEdge, passbandShare * low);
    // Everything above low - passband folds into the band when brought to the lower rate.
    const double transition = low - 2.0 * passband;
    double delay = 0.0; // in host samples
    if (modelRate > hostRate)
    {
        // Up: a low-pass at the host's Nyquist frequency whose images of the band are gone before
        // they could fold (at 2:1 its every other row is a unit impulse: those outputs copy).
        plan.up = {even(kaiserTaps(transition / hostRate)), 0.5, kaiserBeta};
        double downDelay = 0.0; // model samples
        const double budget = std::floor(latencyLimitSeconds * hostRate + 1.0e-9);
        if (modelStep == 2 * hostStep)
        {
            // Down at 2:1: a half-band low-pass computed at the kept samples only, then a copy.
            plan.antiAliasTaps = shortestHalfBand(hostRate - passband, modelRate);
            plan.antiAliasBeta = kaiserBeta;
            plan.down = {2, 0.5, kaiserBeta};
            downDelay = (plan.antiAliasTaps - 1) / 2 + plan.down.points / 2;
            if (plan.up.points / 2 + downDelay * hostRate / modelRate > budget)
            {
                // Both full designs do not fit (44.1 kHz: the band edge and the first folding
                // frequency are only 4.1 kHz apart). The upsampler and the half-band filter share
                // the delay for about equal attenuation from that edge on, the upsampler with the
                // window that holds its second images 100 dB down (beta 7), the half-band filter
                // with the window that does best. Its length is 3 more than a multiple of 4, so
                // its delay with the copy is a whole number of host samples.
                plan.up.beta = 7.0;
                const double edge = hostRate - passband;
                // The best window for each half-band length (its worst gain over everything that
                // folds into the band, from the edge to the model's Nyquist frequency).
                auto bestHalfBand = [edge, modelRate](int taps)
                {
                    std::pair<double, double> best{-1.0, kaiserBeta}; // attenuation (dB), beta
                    for (const double beta : {5.0, 5.5, 6.0, 6.5, 7.0, 7.5})
                    {
                        const auto halfBand = halfBandFilter(taps, beta);
                        double worst = 0.0;
                        for (double f = edge; f <= modelRate / 2.0; f += 200.0)
                            worst = std::max(worst, firGainAt(halfBand, f / modelRate));
                        const double attenuation = -20.0 * std::log10(std::max(worst, 1e-30));
                        if (attenuation > best.first)
                            best = {attenuation, beta};
                    }
                    return best;
                };
                double best = -1.0;
                int lastTaps = -1;
                std::pair<double, double> halfBand{-1.0, kaiserBeta};
                for (int up = 8; up / 2 < budget; up += 2)
                {
                    const int longest =
                        static_cast<int>(std::floor(2.0 * (2.0 * (budget - up / 2) - 1.0))) + 1;
                    const int taps = longest - ((longest - 3) % 4 + 4) % 4;
                    if (taps < 7)
                        continue;
                    if (taps != lastTaps)
                        halfBand = bestHalfBand(lastTaps = taps);
                    const ResamplerDesign upDesign{up, plan.up.cutoff, plan.up.beta};
                    const double attenuation =
                        std::min(edgeAttenuation(upDesign, edge / hostRate), halfBand.first);
                    if (attenuation > best)
                    {
                        best = attenuation;
                        plan.up.points = up;
                        plan.antiAliasTaps = taps;
                        plan.antiAliasBeta = halfBand.second;
                    }
                }
                downDelay = (plan.antiAliasTaps - 1) / 2 + plan.down.points / 2;
            }
        }
        else
        {
            // Down at any other ratio: the low-pass is the downsampler's own kernel.
            plan.down = {even(kaiserTaps(transition / modelRate)), 0.5 * hostRate / modelRate, kaiserBeta};
            downDelay = plan.down.points / 2;
        }
        double downDelayHost = downDelay * hostRate / modelRate;
        if (plan.up.points / 2 + downDelayHost > budget && plan.antiAliasTaps == 0)
        {
            // Both full designs do not fit (44.1 kHz: the band edge and the first folding
            // frequency are only 4.1 kHz apart). The upsampler's first images are as harmful as
            // what the low-pass lets fold: in the network they mix with the band (a 20 kHz tone
            // and its 24.1 kHz image), so the two share the delay for about equal attenuation
            // there. Their windows hold what folds straight into the band 100 dB down: the
            // upsampler's second images (beta 7), the model rate's images of the band at the
            // downsampler (beta 7.5).
            plan.up.beta = 7.0;
            plan.down.beta = 7.5;
            double best = -1.0;
            for (int up = 8; up / 2 < budget; up += 2)
            {
                const int down =
                    even(static_cast<int>(std::floor(2.0 * (budget - up / 2) * modelRate / hostRate)) - 1);
                const ResamplerDesign upDesign{up, plan.up.cutoff, plan.up.beta};
                const ResamplerDesign downDesign{down, plan.down.cutoff, plan.down.beta};
                const double attenuation =
                    std::min(edgeAttenuation(upDesign, (hostRate - passband) / hostRate),
                             edgeAttenuation(downDesign, (hostRate - passband) / modelRate));
                if (attenuation > best)
                {
                    best = attenuation;
                    plan.up.points = up;
                    plan.down.points = down;
                }
            }
            downDelayHost = plan.down.points / 2 * hostRate / modelRate;
        }
        delay = plan.up.points / 2 + downDelayHost;
    }
    else
    {
        // A model rate below the host's: a low-pass at the model's Nyquist frequency on the way
        // down, an interpolator on the way up.
        plan.up = {even(kaiserTaps(transition / hostRate)), 0.5 * modelRate / hostRate, kaiserBeta};
        plan.down = {even(kaiserTaps(transition / modelRate)), 0.5, kaiserBeta};
        delay = plan.up.points / 2 + (plan.down.points / 2) * hostRate / modelRate;
    }
    plan.latency = static_cast<int>(std::ceil(delay - 1.0e-9));
    plan.downExtra = std::max(0.0, (plan.latency - delay) * modelRate / hostRate);
    return plan;
}

std::vector<float> WidthEngine::halfBandFilter(int taps, double beta)
{
    // The half-band filter is the windowed sinc with its cutoff at a quarter of the rate, taken at
    // whole samples: every other tap but the centre one is a zero of the sinc (made exact here).
    const ResamplerDesign design{taps - 1, 0.25, beta > 0.0 ? beta : kaiserBeta};
    const int centre = taps / 2;
    std::vector<double> values(static_cast<size_t>(taps));
    double sum = 0.0;
    for (int k = 0; k < taps; ++k)
        sum += values[static_cast<size_t>(k)] = design.at(k - centre);
    std::vector<float> result(static_cast<size_t>(taps));
    for (int k = 0; k < taps; ++k)
    {
        const double v = values[static_cast<size_t>(k)] / sum; // unity gain at 0 Hz
        result[static_cast<size_t>(k)] = std::abs(v) < 1.0e-12 ? 0.0f : static_cast<float>(v);
    }
    return result;
}

double WidthEngine::modelRateFor(double hostRate, bool withRate44Model) noexcept
{
    if (hostRate > highRateThreshold)
        return highModelRate;
    // A whole ratio to 88.2 kHz (44.1, 22.05, 11.025 kHz): that model, where it is loaded.
    const double ratio = rate44ModelRate / hostRate;
    if (withRate44Model && ratio >= 2.0 && std::abs(ratio - std::round(ratio)) < 1.0e-9)
        return rate44ModelRate;
    return lowModelRate;
}

int WidthEngine::latencyFor(double hostRate) noexcept
{
    const double modelRate = modelRateFor(hostRate, true);
    const auto steps = reducedSteps(hostRate, modelRate);
    return planFor(hostRate, modelRate, steps.host, steps.model).latency;
}

double WidthEngine::foldingGainAt(double frequency) const
{
    if (plan.sameRate)
        return 1.0;
    const double gain = downTable.gainAt(frequency / modelRate);
    return antiAliasActive ? gain * firGainAt(antiAlias.coefficients(), frequency / modelRate) : gain;
}

bool WidthEngine::updateControls(float width, float widthEq, float widthEqSwitch) noexcept
{
    const auto inputs = controlInputsFor(width, widthEq, widthEqSwitch);
    // Exact comparison: any change, however small, glides.
    if (sameInputs(inputs, lastInputs))
        return false;
    // A non-finite control never reaches the generator (the processor filters them; this is the
    // engine's own guard): the weights stay where they are.
    if (!std::isfinite(inputs.widthInput) || !std::isfinite(inputs.eqInput))
        return false;

    lastInputs = inputs;
    // A change while a glide is under way waits for its end (then glides from its target): the
    // generator runs at most once per glide, however often the host's small blocks bring
    // automation. Before the glide has run a sample it is simply aimed anew.
    if (gliding && glidePosition > 0)
        changeHeld = !sameInputs(inputs, glideTarget); // back at the glide's target: nothing held
    else
        startGlide();
    return true;
}

void WidthEngine::startGlide() noexcept
{
    // Where the weights are now: the glide's matrix for the next sample, or the settled weights.
    const auto current = gliding ? ramp.at(glidePosition) : weights;
    auto& model = active();
    model.generator.generate(lastInputs.eqInput, lastInputs.widthInput);
    packWeights(model.generator.ih(), model.generator.hh(), weights);
    ramp.build(current, weights);
    glideTarget = lastInputs;
    gliding = true;
    glidePosition = 0;
    changeHeld = false;
}

int WidthEngine::glideLengthFor(int modelSamples) const noexcept
{
    const int minimum = static_cast<int>(std::ceil(minGlideSeconds * modelRate));
    return juce::jmax(modelSamples, minimum);
}

void WidthEngine::reset() noexcept
{
    workBuffer.clear();
    networkInput.clear();
    dryLine.clear();
    for (int c = 0; c < 2; ++c)
    {
        upsamplers[c].reset();
        downsamplers[c].reset();
    }
    convInStage.reset();
    antiAlias.reset();
    for (auto* model : {&lowRateModel, &highRateModel, &rate44Model})
        model->cell.reset();
    if (changeHeld)
    {
        // The latest controls' weights at once, as a freshly prepared engine has them.
        auto& model = active();
        model.generator.generate(lastInputs.eqInput, lastInputs.widthInput);
        packWeights(model.generator.ih(), model.generator.hh(), weights);
        changeHeld = false;
    }
    gliding = false; // the weights are the target's already
    glidePosition = 0;
}

void WidthEngine::runCell(int modelSamples) noexcept
{
    auto& cell = active().cell;
    float* channels[2] = {workBuffer.getWritePointer(0), workBuffer.getWritePointer(numChannels > 1 ? 1 : 0)};
    int done = 0;
    if (changeHeld && !gliding)
        startGlide();
    if (gliding)
    {
        // The glide's length is fixed by the block it starts in: that block's length, or the
        // minimum glide time when the block is shorter.
        if (glidePosition == 0)
            ramp.setLength(glideLengthFor(modelSamples));
        const int count = juce::jmin(modelSamples, ramp.length() - glidePosition);
        segment.buildPart(ramp, glidePosition, count);
        cell.processGlidePart(channels, count, segment);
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
        if (plan.sameRate)
        {
            std::copy(host, host + numSamples, workBuffer.getWritePointer(c));
            modelSamples = numSamples;
        }
        else
        {
            modelSamples =
                upsamplers[c].process(host, numSamples, workBuffer.getWritePointer(c), modelBlockSize);
            juce::FloatVectorOperations::copy(networkInput.getWritePointer(c), workBuffer.getReadPointer(c),
                                              modelSamples);
            dryLine.process(c, host, dryOut.getWritePointer(c), numSamples);
        }
    }

    if (modelSamples > 0)
    {
        if (!identityNetwork)
        {
            convInStage.process(workBuffer, modelSamples);
            runCell(modelSamples);
        }
        // Converted back is only what the network changed; the dry signal goes round the
        // conversion (below), so what lies outside the model's band, or what the network leaves
        // alone, passes as it came.
        if (!plan.sameRate)
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::subtract(workBuffer.getWritePointer(c),
                                                      networkInput.getReadPointer(c), modelSamples);
        if (antiAliasActive && keptParity >= 0)
            antiAlias.processEveryOther(workBuffer, modelSamples, keptParity);
        else if (antiAliasActive)
            antiAlias.process(workBuffer, modelSamples);
    }

    for (int c = 0; c < channels; ++c)
    {
        if (plan.sameRate)
            std::copy(workBuffer.getReadPointer(c), workBuffer.getReadPointer(c) + numSamples,
                      buffer.getWritePointer(c));
        else
        {
            downsamplers[c].process(workBuffer.getReadPointer(c), modelSamples, buffer.getWritePointer(c),
                                    numSamples);
            juce::FloatVectorOperations::add(buffer.getWritePointer(c), dryOut.getReadPointer(c), numSamples);
        }
    }
}
