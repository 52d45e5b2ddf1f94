/*
 * Turns two control values into the recurrent cell's weights: load sets every size and must come
 * first, then generate runs four leaky layers in turn and feeds the last one's output to both
 * projections.
 */
#include "WeightGenerator.h"

void GeneratorLayer::load(const ModelData::Layer& stored, int in, int out)
{
    weights.resize(in, out);
    for (int o = 0; o < out; ++o)
        for (int i = 0; i < in; ++i)
            weights(i, o) = stored.weights[static_cast<size_t>(o * in + i)];
    bias = Eigen::Map<const Eigen::RowVectorXf>(stored.bias.data(), out);
    output = Eigen::RowVectorXf::Zero(out);
}
void GeneratorLayer::run(const Eigen::RowVectorXf& in, bool leaky) noexcept
{
    // Writing without a temporary is valid only while the input is not this layer's own output.
    output.noalias() = in * weights;
    output += bias;
    // Negative sums shrink to a fifth: -1 becomes -0.2, while 3 stays 3.
    if (leaky)
        output = output.cwiseMax(0.2f * output);
}

void WeightGenerator::load(const ModelData& model)
{
    layer1.load(model.layers[0], 2, 16);
    layer2.load(model.layers[1], 16, 16);
    layer3.load(model.layers[2], 16, 16);
    layer4.load(model.layers[3], 16, 16);
    projectionIh.load(model.projectionIh, 16, inputs * gateColumns);
    projectionHh.load(model.projectionHh, 16, hidden * gateColumns);
}

void WeightGenerator::generate(float eqInput, float widthInput) noexcept
{
    input << eqInput, widthInput;
    layer1.run(input, true);
    layer2.run(layer1.output, true);
    layer3.run(layer2.output, true);
    layer4.run(layer3.output, true);
    projectionIh.run(layer4.output, false);
    projectionHh.run(layer4.output, false);

    // v[36 c + k] -> ih[c][k] and u[36 j + k] -> hh[j][k]: both row-major, so a straight copy.
    ihResult = Eigen::Map<const InputWeights>(projectionIh.output.data());
    // Reads 12 x 36 = 432 floats unchecked, the length load gave this projection's output.
    hhResult = Eigen::Map<const HiddenWeights>(projectionHh.output.data());
}
