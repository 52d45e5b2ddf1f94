/*
 * Loads a stack of dense layers from a JSON document and evaluates it into two weight matrices.
 * Each layer keeps its result in its own output vector for the next to read, so loading must
 * precede generate and the layers must run in order.
 */
#include "WeightGenerator.h"

#include "ModelDocument.h"

void GeneratorLayer::load(nlohmann::json& document, const char* weightKey, const char* biasKey, int in,
                          int out)
{
    const auto w = readModelArray(document, weightKey, static_cast<size_t>(in * out));
    weights.resize(in, out);
    // With in = 2, the weight from input 1 to output 3 is w[7].
    for (int o = 0; o < out; ++o)
        for (int i = 0; i < in; ++i)
            weights(i, o) = w[static_cast<size_t>(o * in + i)];

    const auto b = readModelArray(document, biasKey, static_cast<size_t>(out));
    bias = Eigen::Map<const Eigen::RowVectorXf>(b.data(), out);
    // Sized here so that run, given a matching input, need not allocate.
    output = Eigen::RowVectorXf::Zero(out);
}

void GeneratorLayer::run(const Eigen::RowVectorXf& in, bool leaky) noexcept
{
    // noalias skips Eigen's temporary, so the input must not be this layer's own output.
    output.noalias() = in * weights;
    output += bias;
    // Negative values shrink (-1 becomes -0.2); others pass unchanged.
    if (leaky)
        output = output.cwiseMax(0.2f * output);
}

void WeightGenerator::load(nlohmann::json& document)
{
    layer1.load(document, "rnn.prelayers.0.weight", "rnn.prelayers.0.bias", 2, 16);
    layer2.load(document, "rnn.prelayers.2.weight", "rnn.prelayers.2.bias", 16, 16);
    layer3.load(document, "rnn.prelayers.4.weight", "rnn.prelayers.4.bias", 16, 16);
    layer4.load(document, "rnn.prelayers.6.weight", "rnn.prelayers.6.bias", 16, 16);
    projectionIh.load(document, "rnn.proj_ih.weight", "rnn.proj_ih.bias", 16, inputs * gateColumns);
    projectionHh.load(document, "rnn.proj_hh.weight", "rnn.proj_hh.bias", 16, hidden * gateColumns);
}

void WeightGenerator::generate(float eqInput, float widthInput) noexcept
{
    input << eqInput, widthInput;
    layer1.run(input, true);
    layer2.run(layer1.output, true);
    layer3.run(layer2.output, true);
    layer4.run(layer3.output, true);
    // Both projections read layer4's output and stay linear, so negative weights keep their full
    // size.
    projectionIh.run(layer4.output, false);
    projectionHh.run(layer4.output, false);

    // v[36 c + k] -> ih[c][k] and u[36 j + k] -> hh[j][k]: both row-major, so a straight copy.
    ihResult = Eigen::Map<const InputWeights>(projectionIh.output.data());
    hhResult = Eigen::Map<const HiddenWeights>(projectionHh.output.data());
}
