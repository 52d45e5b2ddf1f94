#!/usr/bin/env python3
"""Trains the weight generator so that the cell, run with the generated weights, responds like the
reference widener at every setting a user can reach (Width in steps of 0.1, Width EQ in steps of
0.1 or off).

The cell is used in the regime `design.py` describes: gates at 0.5, candidate in its linear range.
There the network is the linear system h[t] = F h[t-1] + G x[t], y = C h with F = 0.5 I + 0.25 Un^T,
G = 0.5 Wn^T and C the output layer, whose frequency response C (I - F/z)^-1 G is exact and cheap.
The loss per setting is the error-to-signal ratio of that response against the widener's over
log-spaced frequencies from 20 Hz to 20 kHz (a spectrum between pink and white), averaged over
a batch of settings. Weights the widener does not need to change (gates, the mid unit, the
all-pass sections) are not generated: their projection rows are zero and their biases hold the
designed values, so they are exact at every setting.

  fit_generator.py --rate 96000 --out runs/gen96k [--steps 6000]

Checkpoints (runs/<name>/generator.pt) every 250 steps, resumed automatically; a log
(runs/<name>/log.csv); the model document (runs/<name>/model.json) at the end.
"""
import argparse
import csv
import sys
import time
from pathlib import Path

import numpy as np
import torch

sys.path.insert(0, str(Path(__file__).resolve().parent))
import design  # noqa: E402
import teacher  # noqa: E402
import material  # noqa: E402
from checkpoints import Checkpoint  # noqa: E402
from network import Generator, WidthNetwork, modeldoc  # noqa: E402

HIDDEN = design.HIDDEN
GATES = 3 * HIDDEN
EQ_VALUES = np.concatenate([[0.0], np.round(np.arange(10, 41) / 50.0, 6)])  # off, Width EQ 1.0 .. 4.0
WIDTH_VALUES = np.round(np.arange(-150, 151) / 150.0, 9)  # Width -15.0 .. 15.0
GRID_WIDTHS = (-15, -10, -5, 0, 5, 10, 15)
GRID_EQS = (0, 1, 2, 3, 4)


def control_inputs(width, eq):
    """The engine's generator inputs for Width and Width EQ (0: switch off), in single precision."""
    w = float(np.float32(width / 15.0))
    e = 0.0 if eq == 0 else float(np.float32(eq / 5.0))
    return w, e


def flat_weights(width_input, eq_input, fs):
    ih, hh = design.cell_weights(width_input, eq_input, fs)
    return np.concatenate([ih.reshape(-1), hh.reshape(-1)])


class Fit:
    """The generator with fixed rows for the weights that never change."""

    def __init__(self, fs):
        self.fs = fs
        probe = np.array([flat_weights(w, e, fs) for e in (0.0, 0.2, 0.5, 0.8) for w in (-1.0, -0.3, 0.0, 0.4, 1.0)])
        self.varying = torch.from_numpy(probe.std(axis=0) > 1e-9)
        self.constant = torch.from_numpy(np.where(self.varying.numpy(), 0.0, probe.mean(axis=0)))
        self.generator = Generator().double()
        self.wout = torch.from_numpy(design.output_layer())
        frequencies = np.geomspace(20.0, 20000.0, 96)
        self.omega = torch.from_numpy(2.0 * np.pi * frequencies / fs)
        self.weight = torch.from_numpy((frequencies / 1000.0) ** 0.5)

    def weights(self, eq_inputs, width_inputs):
        z = torch.stack([eq_inputs, width_inputs], dim=-1)
        a = self.generator.prelayers(z)
        out = torch.cat([self.generator.proj_ih(a), self.generator.proj_hh(a)], dim=-1)
        return torch.where(self.varying, out, self.constant)

    def response(self, flat):
        """Frequency responses (batch, frequencies, 2, 2) of the linearised cell."""
        ih = flat[:, :2 * GATES].reshape(-1, 2, GATES)[:, :, 2 * HIDDEN:]
        hh = flat[:, 2 * GATES:].reshape(-1, HIDDEN, GATES)[:, :, 2 * HIDDEN:]
        F = 0.5 * torch.eye(HIDDEN, dtype=flat.dtype) + 0.25 * hh.transpose(1, 2)
        G = 0.5 * ih.transpose(1, 2)
        zinv = torch.exp(-1j * self.omega)[None, :, None, None]
        M = torch.eye(HIDDEN, dtype=torch.complex128) - F[:, None].to(torch.complex128) * zinv
        X = torch.linalg.solve(M, G[:, None].to(torch.complex128).expand(-1, len(self.omega), -1, -1))
        return self.wout.to(torch.complex128) @ X

    def esr(self, eq_inputs, width_inputs, targets):
        predicted = self.response(self.weights(eq_inputs, width_inputs))
        err = (torch.abs(predicted - targets) ** 2).sum(dim=(-1, -2))
        ref = (torch.abs(targets) ** 2).sum(dim=(-1, -2))
        return (err * self.weight).sum(-1) / (ref * self.weight).sum(-1)

    def document_params(self):
        """The generator's arrays for the document, with the fixed rows written in."""
        params = {}
        state = self.generator.state_dict()
        for key, value in state.items():
            params["rnn." + key] = value.detach().numpy().copy()
        varying = self.varying.numpy()
        constant = self.constant.numpy()
        for name, part in (("proj_ih", slice(0, 2 * GATES)), ("proj_hh", slice(2 * GATES, None))):
            weight, bias = params[f"rnn.{name}.weight"], params[f"rnn.{name}.bias"]
            fixed = ~varying[part]
            weight[fixed, :] = 0.0
            bias[fixed] = constant[part][fixed]
        return params


def leaky(x):
    return np.maximum(0.2 * x, x)


# The Width EQ values a user can reach (off, then 1.0 .. 4.0 in steps of 0.1) as the generator sees
# them, and the breaks of the piecewise-linear functions of the Width EQ input: at each value from
# 1.0 to 3.9 (so between two values a function is the straight line joining them, and its pieces'
# slopes change little), fourteen in the first layer and eight in each of the next two.
EQ_POINTS = np.array([0.0] + [float(np.float32(i / 50.0)) for i in range(10, 41)])
BREAKS = EQ_POINTS[1:-1]
LAYER_BREAKS = (BREAKS[:14], BREAKS[14:22], BREAKS[22:])
ACCUMULATED = 6  # functions of the Width EQ carried through the layers
GADGETS = 6  # units forming the band-pass's direct share times the drive's gain


def band_functions(eq_input, fs):
    """The Width EQ functions every designed weight is an affine combination of: a1 and a2 of the
    band section (its matrices are affine in them), the two weights of its delayed output on the
    lagging states and the one on the held drive, and whether the Width EQ is off. With the Width
    EQ off the band section runs at the Width EQ 1 setting, so the first five hold their values
    there (the last one, "off", carries what differs) and no piece starts with a steep slope."""
    f, g, c, d = design.svf(teacher.centre_frequency(eq_input if eq_input > 0.0 else 0.2), teacher.BAND_Q, fs)
    cf = c @ f
    return np.array([(f[0, 0] + 1.0) / 2.0, -f[0, 1] / 2.0, cf[0], cf[1], c @ g, 1.0 if eq_input == 0.0 else 0.0])


def direct_share(eq_input, fs):
    """The band-pass's direct share d(e) (none with the Width EQ off, where nothing is band-weighted)."""
    return design.svf(teacher.centre_frequency(eq_input), teacher.BAND_Q, fs)[3] if eq_input > 0.0 else 0.0


def piece_coefficients(values):
    """Coefficients (constant, slope, one per break) of the piecewise-linear function through the
    values at EQ_POINTS."""
    basis = np.concatenate([np.ones((len(EQ_POINTS), 1)), EQ_POINTS[:, None],
                            np.maximum(EQ_POINTS[:, None] - BREAKS[None, :], 0.0)], axis=1)
    return np.linalg.solve(basis, values)


def width_rows(fs, widths):
    """Settings (e, w), the feature values the hand-built layers produce there (without the gadgets),
    the gadgets' input d(e) (a2 / Q from the features) and the direct share itself (zero with the
    Width EQ off)."""
    functions = np.array([band_functions(e, fs) for e in EQ_POINTS])
    rows, features, inputs, shares = [], [], [], []
    for i, e in enumerate(EQ_POINTS):
        for w in widths:
            off = functions[i, 5]
            rows.append((e, w))
            features.append(np.concatenate([functions[i], [w + 1.0, leaky(w), leaky(w + off - 1.0),
                                                           leaky(-w + off - 1.0)]]))
            inputs.append(functions[i, 1] / teacher.BAND_Q)
            shares.append(direct_share(e, fs))
    return np.array(rows), np.array(features), np.array(inputs), np.array(shares)


def gadget_off(beta, gamma):
    """How far the Width EQ being off pushes each gadget down: into its linear part for every w."""
    return np.abs(beta) + np.abs(gamma) + 0.5


def product_tolerances(eqs, widths):
    """How far the two products d w- and d w+ may miss: about a tenth of the narrowed side's level
    at negative Width (the side gain there is 1 + w down to the notch), a flat 0.02 at positive
    Width, and nothing at Width 0 or with the Width EQ off."""
    w = widths
    narrow = 0.06 * (1.0 + np.minimum(w, 0.0)) + 0.002
    minus = np.where(w < 0.0, narrow, 0.01)
    plus = np.where(w > 0.0, 0.02, narrow)
    exact = (np.abs(w) < 1e-9) | (eqs == 0.0)
    return np.where(exact, 1e-6, minus), np.where(exact, 1e-6, plus)


def fit_gadgets(fs):
    """The gadget units leaky(alpha d(e) + beta w + gamma): chosen so that with the other features
    they form d w- and d w+ within product_tolerances at every reachable Width and Width EQ."""
    from scipy.optimize import least_squares

    rows, base, inputs, shares = width_rows(fs, np.arange(-30, 31) / 30.0)
    w = rows[:, 1]
    off = base[:, 5]
    targets = (shares * np.minimum(w, 0.0), shares * np.maximum(w, 0.0))
    tolerances = product_tolerances(rows[:, 0], w)

    def gadgets(p):
        alpha, beta, gamma = p[:GADGETS], p[GADGETS:2 * GADGETS], p[2 * GADGETS:]
        return leaky(inputs[:, None] * alpha[None, :] + w[:, None] * beta[None, :] + gamma[None, :] -
                     gadget_off(beta, gamma)[None, :] * off[:, None])

    def residuals(p):
        X = np.concatenate([np.ones((len(w), 1)), base, gadgets(p)], axis=1)
        out = []
        for target, tolerance in zip(targets, tolerances):
            coefficients, *_ = np.linalg.lstsq(X / tolerance[:, None], target / tolerance, rcond=None)
            out.append((X @ coefficients - target) / tolerance)
        return np.concatenate(out)

    def refine(start):
        # Least squares on ever higher powers of the residuals: towards the smallest worst case.
        p = start
        for power in (2, 4, 8):
            p = least_squares(lambda q: residuals(q) ** power, p, max_nfev=300).x
        return np.abs(residuals(p)).max(), p

    rng = np.random.default_rng(int(fs))
    side = np.where(np.arange(GADGETS) < GADGETS // 2, -1.0, 1.0)
    best = None
    for _ in range(16):
        start = np.concatenate([rng.uniform(-3.0, 3.0, GADGETS), side * rng.uniform(0.3, 3.0, GADGETS),
                                rng.uniform(-1.5, 0.0, GADGETS)])
        candidate = refine(start)
        if best is None or candidate[0] < best[0]:
            best = candidate
    for _ in range(16):
        candidate = refine(best[1] * (1.0 + 0.2 * rng.standard_normal(3 * GADGETS)))
        if candidate[0] < best[0]:
            best = candidate
    return best


def designed_start(fit):
    """Sets the generator to a hand-built network that reproduces the designed weights at every
    reachable setting: exactly wherever a weight depends on one control alone, and within
    product_tolerances where it holds the band-pass's direct share times the drive's gain.

    Every such weight is an affine combination of the six Width EQ functions of band_functions,
    of w, its positive part, its two parts gated by the Width EQ being off, and the two products.
    The first three layers build the six Width EQ functions as exact piecewise-linear functions
    through the 32 reachable values (each layer adds its breaks to six running sums, kept positive
    so the leaky rectifier passes them), carrying e and w + 1 along; the last layer holds the six
    functions, the width features and the gadgets. The projections are solved by least squares
    over every reachable setting. Returns the largest weight error over the weights that do not
    hold the product, and the gadgets' worst error as a share of the tolerance."""
    fs = fit.fs
    values = np.array([band_functions(e, fs) for e in EQ_POINTS])
    coefficients = np.array([piece_coefficients(values[:, j]) for j in range(ACCUMULATED)])
    gadget_worst, gadget_parameters = fit_gadgets(fs)
    dense = np.linspace(0.0, 0.8, 4001)

    def partial(j, breaks_used):
        """Running sum j over the first breaks_used breaks, on a dense grid (for its minimum)."""
        c = coefficients[j]
        total = c[0] + c[1] * dense
        for k in range(breaks_used):
            total = total + c[2 + k] * np.maximum(dense - BREAKS[k], 0.0)
        return total

    W = [np.zeros((16, 2)), np.zeros((16, 16)), np.zeros((16, 16)), np.zeros((16, 16))]
    b = [np.zeros(16) for _ in range(4)]
    # Layer 1: e, w + 1, leaky(e - break) for its breaks.
    W[0][0, 0] = 1.0
    W[0][1, 1] = 1.0
    b[0][1] = 1.0
    for i, brk in enumerate(LAYER_BREAKS[0]):
        W[0][2 + i, 0] = 1.0
        b[0][2 + i] = -brk
    # Layers 2 and 3: e, w + 1, the six running sums, leaky(e - break) for their breaks. A rectified
    # break of the previous layer is (leaky(e - break) - 0.2 (e - break)) / 0.8.
    offsets = np.zeros(ACCUMULATED)
    first = 0
    for layer in (1, 2):
        previous_breaks = LAYER_BREAKS[layer - 1]
        W[layer][0, 0] = 1.0
        W[layer][1, 1] = 1.0
        used = first + len(previous_breaks)
        for j in range(ACCUMULATED):
            c = coefficients[j]
            row = W[layer][2 + j]
            bias = 0.0
            if layer == 1:
                row[0] += c[1]
                bias += c[0]
            else:
                row[2 + j] = 1.0
                bias -= offsets[j]
            for i, brk in enumerate(previous_breaks):
                slope = c[2 + first + i]
                row[2 + i if layer == 1 else 8 + i] += slope / 0.8
                row[0] -= slope * 0.2 / 0.8
                bias += slope * 0.2 * brk / 0.8
            offset = 0.05 - min(0.0, partial(j, used).min())
            b[layer][2 + j] = bias + offset
            offsets[j] = offset
        for i, brk in enumerate(LAYER_BREAKS[layer]):
            W[layer][8 + i, 0] = 1.0
            b[layer][8 + i] = -brk
        first = used

    # Layer 4. The complete function j as a linear combination of layer 3's outputs.
    def complete(j):
        row = np.zeros(16)
        row[2 + j] = 1.0
        bias = -offsets[j]
        for i, brk in enumerate(LAYER_BREAKS[2]):
            slope = coefficients[j][2 + first + i]
            row[8 + i] += slope / 0.8
            row[0] -= slope * 0.2 / 0.8
            bias += slope * 0.2 * brk / 0.8
        return row, bias

    for j in range(ACCUMULATED):
        row, bias = complete(j)
        W[3][j] = row
        b[3][j] = bias + 0.05 - min(0.0, partial(j, len(BREAKS)).min())
    width_unit = ACCUMULATED
    W[3][width_unit, 1] = 1.0
    W[3][width_unit + 1, 1] = 1.0
    b[3][width_unit + 1] = -1.0
    off_row, off_bias = complete(5)
    W[3][width_unit + 2] = off_row
    W[3][width_unit + 2, 1] += 1.0
    b[3][width_unit + 2] = off_bias - 2.0
    W[3][width_unit + 3] = off_row
    W[3][width_unit + 3, 1] -= 1.0
    b[3][width_unit + 3] = off_bias
    # The gadgets: d(e) = 2 a2 (the band section's k = 1 / Q times a2) from function 1; with the
    # Width EQ off (function 5) they are linear in w, which the gated width features cancel.
    share_row, share_bias = complete(1)
    share_row, share_bias = share_row / teacher.BAND_Q, share_bias / teacher.BAND_Q
    alpha, beta, gamma = (gadget_parameters[:GADGETS], gadget_parameters[GADGETS:2 * GADGETS],
                          gadget_parameters[2 * GADGETS:])
    push = gadget_off(beta, gamma)
    for g in range(GADGETS):
        unit = width_unit + 4 + g
        W[3][unit] = alpha[g] * share_row - push[g] * off_row
        W[3][unit, 1] += beta[g]
        b[3][unit] = alpha[g] * share_bias - beta[g] + gamma[g] - push[g] * off_bias

    layers = [fit.generator.prelayers[i] for i in (0, 2, 4, 6)]
    with torch.no_grad():
        for layer, weight, bias in zip(layers, W, b):
            layer.weight.copy_(torch.from_numpy(weight))
            layer.bias.copy_(torch.from_numpy(bias))

    # Projections: weighted least squares per weight over every reachable setting (Width in steps
    # of 0.1), weighted by the products' tolerances (the weights without a product come out exact
    # whatever the weighting).
    widths = np.array([float(np.float32(k / 150.0)) for k in range(-150, 151)])
    settings = [(e, w) for e in EQ_POINTS for w in widths]
    with torch.no_grad():
        features = fit.generator.prelayers(torch.tensor(settings, dtype=torch.float64)).numpy()
    design_matrix = np.concatenate([features, np.ones((len(settings), 1))], axis=1)
    wanted = np.array([flat_weights(w, e, fs) for e, w in settings])
    minus, plus = product_tolerances(np.array([e for e, _ in settings]), np.array([w for _, w in settings]))
    tolerance = np.minimum(minus, plus)
    solution, *_ = np.linalg.lstsq(design_matrix / tolerance[:, None], wanted / tolerance[:, None], rcond=None)
    error = np.abs(design_matrix @ solution - wanted).max(axis=0)
    with torch.no_grad():
        fit.generator.proj_ih.weight.copy_(torch.from_numpy(solution[:16, :2 * GATES].T.copy()))
        fit.generator.proj_ih.bias.copy_(torch.from_numpy(solution[16, :2 * GATES].copy()))
        fit.generator.proj_hh.weight.copy_(torch.from_numpy(solution[:16, 2 * GATES:].T.copy()))
        fit.generator.proj_hh.bias.copy_(torch.from_numpy(solution[16, 2 * GATES:].copy()))
    product_columns = product_weights(fs)
    return error[~product_columns].max(), gadget_worst


def product_weights(fs):
    """Which flat weights hold the band-pass's direct share times the drive's gain (the side unit's
    candidate weights on the inputs and on the all-pass states)."""
    a = flat_weights(0.5, 0.6, fs) - flat_weights(0.5, 0.4, fs)
    b = flat_weights(0.25, 0.6, fs) - flat_weights(0.25, 0.4, fs)
    return np.abs(a - b) > 1e-12


def targets_for(fit, eq_inputs, width_inputs):
    flat = np.array([flat_weights(w, e, fit.fs) for e, w in zip(eq_inputs, width_inputs)])
    with torch.no_grad():
        return fit.response(torch.from_numpy(flat))


def grid_settings():
    pairs = [control_inputs(w, e) for w in GRID_WIDTHS for e in GRID_EQS]
    return [p[1] for p in pairs], [p[0] for p in pairs]


def polish(fit, iterations, grid_weight, out):
    """Full-batch L-BFGS on a fixed set: every Width EQ value (off, 1.0 .. 4.0) at Width -15, -12
    .. 15, plus the acceptance grid with its worst point weighted. Deterministic, so it converges
    much further than the stochastic steps."""
    eqs, widths = [], []
    for e in EQ_VALUES:
        for width in range(-15, 16, 3):
            w, _ = control_inputs(width, 0)
            eqs.append(float(np.float32(e)))
            widths.append(w)
    targets = targets_for(fit, eqs, widths)
    eqs, widths = torch.tensor(eqs, dtype=torch.float64), torch.tensor(widths, dtype=torch.float64)
    grid_e, grid_w = grid_settings()
    grid_targets = targets_for(fit, grid_e, grid_w)
    grid_e, grid_w = torch.tensor(grid_e, dtype=torch.float64), torch.tensor(grid_w, dtype=torch.float64)
    optimiser = torch.optim.LBFGS(fit.generator.parameters(), lr=0.5, max_iter=iterations, history_size=50,
                                  line_search_fn="strong_wolfe")

    def closure():
        optimiser.zero_grad()
        lattice = fit.esr(eqs, widths, targets)
        grid = fit.esr(grid_e, grid_w, grid_targets)
        loss = (lattice / (1.0 + lattice / 4.0)).mean() + grid.mean() + grid_weight * grid.max()
        loss.backward()
        return loss

    optimiser.step(closure)
    with torch.no_grad():
        lattice = fit.esr(eqs, widths, targets).numpy()
        grid = fit.esr(grid_e, grid_w, grid_targets).numpy()
    message = (f"polished: lattice median {np.median(lattice):.3g} worst {lattice.max():.3g}, "
               f"grid median {np.median(grid):.3g} worst {grid.max():.3g}")
    print(message, flush=True)
    with open(out / "polish.txt", "w") as f:
        f.write(message + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rate", type=int, choices=(88200, 96000, 192000), required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--steps", type=int, default=6000)
    parser.add_argument("--batch", type=int, default=96)
    parser.add_argument("--lr", type=float, default=5e-4)
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--grid-weight", type=float, default=0.0,
                        help="weight of the worst of the acceptance grid's settings in the loss")
    parser.add_argument("--init-from", default=None, help="a generator.pt to start from")
    parser.add_argument("--polish", type=int, default=0,
                        help="after the steps, this many L-BFGS iterations on a fixed set of settings")
    args = parser.parse_args()

    torch.set_num_threads(args.threads)
    torch.manual_seed(args.rate)
    fs = float(args.rate)
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    fit = Fit(fs)
    optimiser = torch.optim.Adam(fit.generator.parameters(), lr=args.lr)
    scheduler = torch.optim.lr_scheduler.CosineAnnealingLR(optimiser, T_max=args.steps, eta_min=args.lr * 0.01)
    rng = np.random.default_rng(args.rate + 11)
    checkpoint = Checkpoint(out / "generator.pt", "generator", fit.generator, optimiser, scheduler, rng)
    step = checkpoint.resume()
    if step is None:
        step = 0
        if args.init_from:
            fit.generator.load_state_dict(torch.load(args.init_from)["generator"])
            print(f"starting from {args.init_from}", flush=True)
        else:
            exact, gadgets = designed_start(fit)
            print(f"hand-built start: largest error of the single-control weights {exact:.2g}, "
                  f"products within {gadgets:.2f} of their tolerance", flush=True)

    grid_e, grid_w = grid_settings()
    grid_targets = targets_for(fit, grid_e, grid_w)
    grid_e, grid_w = torch.tensor(grid_e, dtype=torch.float64), torch.tensor(grid_w, dtype=torch.float64)

    log_path = out / "log.csv"
    new_log = not log_path.exists()
    started = time.time()
    with open(log_path, "a", newline="") as log_file:
        log = csv.writer(log_file)
        if new_log:
            log.writerow(["step", "loss", "grid_median", "grid_worst", "seconds"])
        while step < args.steps:
            eqs = rng.choice(EQ_VALUES, size=args.batch)
            widths = rng.choice(WIDTH_VALUES, size=args.batch)
            eqs = np.array([float(np.float32(e)) for e in eqs])
            widths = np.array([float(np.float32(w)) for w in widths])
            targets = targets_for(fit, eqs, widths)
            optimiser.zero_grad()
            batch = fit.esr(torch.from_numpy(eqs), torch.from_numpy(widths), targets)
            batch = (batch / (1.0 + batch / 4.0)).mean()  # a setting far off cannot swamp the step
            grid = fit.esr(grid_e, grid_w, grid_targets)
            loss = batch + grid.mean() + args.grid_weight * grid.max()
            loss.backward()
            optimiser.step()
            scheduler.step()
            step += 1
            values = grid.detach().numpy()
            log.writerow([step, f"{float(loss):.6g}", f"{np.median(values):.3g}", f"{values.max():.3g}",
                          f"{time.time() - started:.1f}"])
            if step % 250 == 0 or step == args.steps:
                checkpoint.save(step)
                log_file.flush()
                print(f"step {step} loss {float(loss):.3g} grid median {np.median(values):.3g} "
                      f"worst {values.max():.3g} ({time.time() - started:.0f} s)", flush=True)

    if args.polish:
        polish(fit, args.polish, args.grid_weight, out)
        checkpoint.save(step)

    network = WidthNetwork()
    params = network.document_params()
    params.update(fit.document_params())
    params["linear_out.weight"] = design.output_layer().reshape(-1)
    reference = material.make_set(9000 + args.rate, 1, 4096, fs, args.rate / 4.0 if args.rate < 192000 else 48000.0)[0]
    modeldoc.write_document(out / "model.json", params, reference * (0.25 / max(np.abs(reference).max(), 1e-9)))
    print(f"wrote {out / 'model.json'}", flush=True)


if __name__ == "__main__":
    main()
