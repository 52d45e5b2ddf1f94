#include "SincResampler.h"

#include "Silence.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <juce_dsp/juce_dsp.h>

double ResamplerDesign::at(double t) const
{
    const double halfWidth = points / 2.0;
    const double x = t / halfWidth;
    if (std::abs(x) > 1.0)
        return 0.0;
    using juce::dsp::SpecialFunctions;
    const double window = SpecialFunctions::besselI0(beta * std::sqrt(std::max(0.0, 1.0 - x * x))) /
                          SpecialFunctions::besselI0(beta);
    const double a = 2.0 * cutoff * t;
    const double sinc = std::abs(a) < 1e-12 ? 1.0
                                            : std::sin(juce::MathConstants<double>::pi * a) /
                                                  (juce::MathConstants<double>::pi * a);
    return 2.0 * cutoff * sinc * window;
}

void PolyphaseTable::build(const ResamplerDesign& design, std::int64_t newInputStep,
                           std::int64_t newOutputStep, double newExtraDelay)
{
    points = std::max(2, design.points + design.points % 2);
    stride = (points + 7) / 8 * 8;
    inputStep = std::max<std::int64_t>(1, newInputStep);
    outputStep = std::max<std::int64_t>(1, newOutputStep);
    exact = outputStep <= maxExactPhases;
    rows = exact ? static_cast<int>(outputStep) : maxExactPhases;
    extraDelay = std::max(0.0, newExtraDelay);
    auto designed = design;
    designed.points = points;

    const int lead = stride - points;
    std::vector<double> values(static_cast<size_t>(rows * stride), 0.0);
    shifts.assign(static_cast<size_t>(rows), 0);
    fractions.assign(static_cast<size_t>(rows), 0.0);
    double total = 0.0;
    for (int r = 0; r < rows; ++r)
    {
        // Row r serves the outputs whose position in the stream is a whole number plus r / rows,
        // before the extra delay moves them back.
        const double position = static_cast<double>(r) / rows - extraDelay;
        const double shift = std::floor(position);
        const double fraction = position - shift;
        shifts[static_cast<size_t>(r)] = static_cast<int>(shift);
        fractions[static_cast<size_t>(r)] = fraction;
        for (int m = 0; m < points; ++m)
        {
            const double t = (m - (points / 2 - 1)) - fraction; // the point's distance from the output
            const double v = designed.at(t);
            values[static_cast<size_t>(r * stride + lead + m)] = v;
            total += v;
        }
    }

    cycleRows.assign(exact ? static_cast<size_t>(rows) : 0, 0);
    cycleOffsets.assign(exact ? static_cast<size_t>(rows) : 0, 0);
    for (int k = 0; exact && k < rows; ++k)
    {
        cycleRows[static_cast<size_t>(k)] = static_cast<int>(k * inputStep % outputStep);
        cycleOffsets[static_cast<size_t>(k)] = static_cast<int>(k * inputStep / outputStep);
    }

    // Unity gain at 0 Hz over the whole kernel (each row's sum is within the stopband's ripple of
    // it; scaling rows apart would modulate the level at the output's rhythm). Weights that are
    // zeros of the sinc (about 1e-17) become exact zeros, so a row that is a unit impulse copies.
    const double scale = rows / total;
    weights.assign(values.size(), 0.0f);
    copies.assign(static_cast<size_t>(rows), -1);
    for (int r = 0; r < rows; ++r)
    {
        int live = 0, last = -1;
        for (int k = 0; k < stride; ++k)
        {
            const double v = values[static_cast<size_t>(r * stride + k)] * scale;
            if (std::abs(v) > 1.0e-12)
            {
                weights[static_cast<size_t>(r * stride + k)] = static_cast<float>(v);
                ++live;
                last = k;
            }
        }
        if (live == 1 && std::abs(weights[static_cast<size_t>(r * stride + last)] - 1.0f) < 1.0e-5f)
        {
            weights[static_cast<size_t>(r * stride + last)] = 1.0f;
            copies[static_cast<size_t>(r)] = last;
        }
    }
}

double PolyphaseTable::gainAt(double cyclesPerInputSample) const
{
    // The rows interleaved are the kernel sampled every 1 / rows of an input sample.
    const int lead = stride - points;
    std::complex<double> sum = 0.0;
    for (int r = 0; r < rows; ++r)
        for (int m = 0; m < points; ++m)
        {
            const double t = (m - (points / 2 - 1)) - fractions[static_cast<size_t>(r)];
            const double w = weights[static_cast<size_t>(r * stride + lead + m)];
            sum += w * std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * cyclesPerInputSample * t);
        }
    return std::abs(sum) / rows;
}

void SincResampler::prepare(const PolyphaseTable& newTable, int maxInputSamples)
{
    table = &newTable;
    // An output that a call could have made but had no room for is made by the next call, from
    // up to the extra delay plus one step of samples further back.
    historyLength = table->stride + static_cast<int>(std::ceil(table->extraDelay)) +
                    static_cast<int>(table->inputStep / table->outputStep) + 2;
    scratch.assign(static_cast<size_t>(historyLength + std::max(1, maxInputSamples)), 0.0f);
    const auto most = static_cast<size_t>(maxOutputsFor(std::max(1, maxInputSamples)) + 1);
    starts.assign(most, 0);
    rowsOf.assign(most, 0);
    const auto& t = *table;
    twoToOneUp = t.exact && t.inputStep == 1 && t.outputStep == 2 && t.copies[0] >= 0 && t.shifts[0] == 0 &&
                 t.shifts[1] == 0;
    halfTaps.assign(twoToOneUp ? static_cast<size_t>(t.stride) : 0, 0.0f);
    for (size_t k = 0; k < halfTaps.size(); ++k)
        halfTaps[k] = t.weights[static_cast<size_t>(2 * t.stride - 1) - k];
    halfOutputs.assign(twoToOneUp ? static_cast<size_t>(std::max(1, maxInputSamples)) : 0, 0.0f);
    whole = remainder = 0;
}

void SincResampler::reset() noexcept
{
    std::fill(scratch.begin(), scratch.end(), 0.0f);
    whole = remainder = 0;
}

double SincResampler::latencyInInputSamples() const noexcept
{
    return table != nullptr ? table->points / 2 + table->extraDelay : 0.0;
}

int SincResampler::maxOutputsFor(int numIn) const noexcept
{
    if (table == nullptr)
        return 0;
    return static_cast<int>((static_cast<std::int64_t>(numIn) * table->outputStep + table->inputStep - 1) /
                            table->inputStep);
}

int SincResampler::process(const float* input, int numIn, float* output, int maxOut) noexcept
{
    if (table == nullptr)
        return 0;
    float* x = scratch.data() + historyLength; // x[-historyLength] .. x[-1]: the previous calls
    std::copy(input, input + numIn, x);
    // Over a history and an input of +0 every output is +0: the filters need not run (silence).
    const bool silent = silence::allPositiveZero(scratch.data(), historyLength + numIn);

    const auto& t = *table;
    const std::int64_t stepWhole = t.inputStep / t.outputStep;
    const std::int64_t stepRemainder = t.inputStep % t.outputStep;
    const int lead = t.stride - t.points;
    maxOut = std::min(maxOut, static_cast<int>(starts.size()));
    int count = 0;
    if (twoToOneUp && whole == 0 && remainder == 0 && 2 * numIn <= maxOut)
    {
        // Output 2j copies input j's point; output 2j + 1 is the second row's filter at input j
        // (its newest point), run across all the outputs at once.
        const float* copyFrom = x + (1 - t.points - lead + t.copies[0]);
        if (silent)
            std::fill(halfOutputs.begin(), halfOutputs.begin() + numIn, 0.0f);
        else
            filter(halfTaps.data(), t.stride, x, halfOutputs.data(), numIn);
        for (int j = 0; j < numIn; ++j)
        {
            output[2 * j] = copyFrom[j];
            output[2 * j + 1] = halfOutputs[static_cast<size_t>(j)];
        }
        count = 2 * numIn;
        whole += numIn; // numIn whole periods
    }
    else if (t.rows == 1 && t.copies[0] >= 0)
    {
        // Every output a copy (2:1 down): input samples at a fixed stride.
        const std::int64_t first = whole + t.shifts[0];
        if (first <= numIn - 1)
            count = static_cast<int>(std::min<std::int64_t>(maxOut, (numIn - 1 - first) / stepWhole + 1));
        const float* from = x + (first - t.points + 1 - lead + t.copies[0]);
        for (int k = 0; k < count; ++k)
            output[k] = from[k * stepWhole];
        whole += count * stepWhole;
    }
    else if (t.exact)
    {
        const int period = t.rows;
        int k = static_cast<int>(remainder);
        while (count < maxOut)
        {
            const int row = t.cycleRows[static_cast<size_t>(k)];
            const std::int64_t newest =
                whole + t.cycleOffsets[static_cast<size_t>(k)] + t.shifts[static_cast<size_t>(row)];
            if (newest > numIn - 1) // an output can be made once its newest point is in
                break;
            starts[static_cast<size_t>(count)] = static_cast<int>(newest) - t.points + 1 - lead;
            rowsOf[static_cast<size_t>(count)] = row;
            ++count;
            if (++k == period)
            {
                k = 0;
                whole += t.inputStep;
            }
        }
        remainder = k;
        runKernel(x, silent, output, count);
    }
    else
    {
        while (count < maxOut)
        {
            const int row = static_cast<int>(remainder * t.rows / t.outputStep);
            const std::int64_t newest = whole + t.shifts[static_cast<size_t>(row)];
            if (newest > numIn - 1)
                break;
            starts[static_cast<size_t>(count)] = static_cast<int>(newest) - t.points + 1 - lead;
            rowsOf[static_cast<size_t>(count)] = row;
            ++count;

            whole += stepWhole;
            remainder += stepRemainder;
            if (remainder >= t.outputStep)
            {
                remainder -= t.outputStep;
                ++whole;
            }
        }
        runKernel(x, silent, output, count);
    }

    // Keep the last input samples as history (older history where the call was shorter), and
    // count the stream's position from the next call's first sample.
    std::copy(scratch.begin() + numIn, scratch.begin() + numIn + historyLength, scratch.begin());
    whole -= numIn;
    return count;
}

void SincResampler::runKernel(const float* x, bool silent, float* output, int count) noexcept
{
    const auto& t = *table;
    if (silent)
        std::fill(output, output + count, 0.0f);
    else
        kernel(x, starts.data(), rowsOf.data(), t.weights.data(), t.copies.data(), t.stride, output, count);
}

int SincResampler::copiedInputOffset() const noexcept
{
    // Every output copies when there is one row and it is a unit impulse; output j of a call then
    // reads input j * inputStep + this (each call starts the stream at the same place, since
    // every call brings a whole number of steps).
    if (table == nullptr || table->rows != 1 || table->copies.empty() || table->copies[0] < 0)
        return noCopy;
    const int lead = table->stride - table->points;
    return table->shifts[0] - table->points + 1 - lead + table->copies[0];
}
