// The weight generator: a small feed-forward network that turns the two control inputs (the
// equaliser input and the width input) into the recurrent cell's weights. Runs at prepare and in
// any block whose controls changed, on the thread that processes; allocates only when loading.
#pragma once

#include "ModelData.h"

#include <Eigen/Dense>

// One dense layer y = x W + b. The document stores W as out x in, row-major; the layer holds its
// transpose (in x out) so a 1 x in row vector multiplies it directly.
class GeneratorLayer
{
public:
    void load(const ModelData::Layer& stored, int in, int out);

    // output = input W + b, then max(0.2 x, x) element-wise when leaky.
    void run(const Eigen::RowVectorXf& input, bool leaky) noexcept;

    Eigen::MatrixXf weights;
    Eigen::RowVectorXf bias;
    Eigen::RowVectorXf output;
};

class WeightGenerator
{
public:
    static constexpr int inputs = 2;
    static constexpr int hidden = 12;
    static constexpr int gateColumns = 36; // reset 0..11, update 12..23, candidate 24..35

    // ih[c][k]: input channel c to gate column k; hh[j][k]: hidden unit j to gate column k.
    using InputWeights = Eigen::Matrix<float, inputs, gateColumns, Eigen::RowMajor>;
    using HiddenWeights = Eigen::Matrix<float, hidden, gateColumns, Eigen::RowMajor>;

    // Takes the four generator layers and the two projections of a model.
    void load(const ModelData& model);

    // Runs the network for (eqInput, widthInput); ih and hh then hold the new weights.
    void generate(float eqInput, float widthInput) noexcept;

    const InputWeights& ih() const noexcept { return ihResult; }
    const HiddenWeights& hh() const noexcept { return hhResult; }

private:
    GeneratorLayer layer1, layer2, layer3, layer4, projectionIh, projectionHh;
    Eigen::RowVectorXf input = Eigen::RowVectorXf::Zero(2);
    InputWeights ihResult = InputWeights::Zero();
    HiddenWeights hhResult = HiddenWeights::Zero();
};
