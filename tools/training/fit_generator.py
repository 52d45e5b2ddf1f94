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


KNOTS = np.linspace(0.2, 0.8, 10)  # Width EQ 1.0, 1.33, 1.67, 2.0, ... 4.0


def designed_start(fit):
    """Sets the generator to a hand-built network that reproduces the designed weights exactly
    with the Width EQ off and at ten Width EQ values from 1 to 4 (every third of a step, so 1, 2,
    3 and 4 among them), for every Width, and interpolates linearly in the Width EQ between them.

    Every designed weight depends on one control only (the band path on the Width EQ, the drive on
    the Width) or on the Width with the EQ off, so the last hidden layer needs just: hat functions
    of the Width EQ input at the eleven values (0 and the ten knots), the width input, its
    positive part, and its two parts gated by the EQ-off hat. The hidden layers are set by hand;
    the projections are solved by least squares and are exact at those values."""
    layers = [fit.generator.prelayers[i] for i in (0, 2, 4, 6)]
    W = [np.zeros((16, 2)), np.zeros((16, 16)), np.zeros((16, 16)), np.zeros((16, 16))]
    b = [np.zeros(16) for _ in range(4)]
    # Layer 1: e, w + 1 (both never negative).
    W[0][0, 0] = 1.0
    W[0][1, 1] = 1.0
    b[0][1] = 1.0
    # Layer 2: e, leaky(e - knot) for the nine knots below the top one, w + 1.
    W[1][0, 0] = 1.0
    for i, knot in enumerate(KNOTS[:-1]):
        W[1][1 + i, 0] = 1.0
        b[1][1 + i] = -knot
    width_unit = len(KNOTS)
    W[1][width_unit, 1] = 1.0
    # Layer 3: the eleven hats (combinations of layer 2, solved on the knots), w + 1.
    centres = np.concatenate([[0.0], KNOTS])
    samples = np.concatenate([[0.0], np.linspace(0.2, 0.8, 61), KNOTS])
    with torch.no_grad():
        z = torch.tensor([[e, 0.0] for e in samples], dtype=torch.float64)
        for layer, weight, bias in zip(layers[:2], W[:2], b[:2]):
            layer.weight.copy_(torch.from_numpy(weight))
            layer.bias.copy_(torch.from_numpy(bias))
        second = fit.generator.prelayers[:4](z).numpy()
    basis = np.concatenate([second[:, :len(KNOTS)], np.ones((len(samples), 1))], axis=1)
    hats = np.array([np.interp(samples, centres, np.eye(len(centres))[k]) for k in range(len(centres))]).T
    solution, *_ = np.linalg.lstsq(basis, hats, rcond=None)
    for k in range(len(centres)):
        W[2][k, :len(KNOTS)] = solution[:-1, k]
        b[2][k] = solution[-1, k]
    hat_count = len(centres)
    W[2][hat_count, width_unit] = 1.0
    # Layer 4: hats, w + 1, leaky(w), leaky(w + hat0 - 1), leaky(-w + hat0 - 1).
    for k in range(hat_count):
        W[3][k, k] = 1.0
    W[3][hat_count, hat_count] = 1.0
    W[3][hat_count + 1, hat_count] = 1.0
    b[3][hat_count + 1] = -1.0
    W[3][hat_count + 2, hat_count] = 1.0
    W[3][hat_count + 2, 0] = 1.0
    b[3][hat_count + 2] = -2.0
    W[3][hat_count + 3, hat_count] = -1.0
    W[3][hat_count + 3, 0] = 1.0
    b[3][hat_count + 3] = 0.0
    with torch.no_grad():
        for layer, weight, bias in zip(layers, W, b):
            layer.weight.copy_(torch.from_numpy(weight))
            layer.bias.copy_(torch.from_numpy(bias))

    # Projections by least squares over the eleven Width EQ values and a fine Width grid.
    settings = [(float(np.float32(e)), w) for e in centres for w in np.linspace(-1.0, 1.0, 61)]
    with torch.no_grad():
        features = fit.generator.prelayers(torch.tensor(settings, dtype=torch.float64)).numpy()
    design_matrix = np.concatenate([features, np.ones((len(settings), 1))], axis=1)
    wanted = np.array([flat_weights(w, e, fit.fs) for e, w in settings])
    solution, *_ = np.linalg.lstsq(design_matrix, wanted, rcond=None)
    residual = np.abs(design_matrix @ solution - wanted).max()
    with torch.no_grad():
        fit.generator.proj_ih.weight.copy_(torch.from_numpy(solution[:16, :2 * GATES].T.copy()))
        fit.generator.proj_ih.bias.copy_(torch.from_numpy(solution[16, :2 * GATES].copy()))
        fit.generator.proj_hh.weight.copy_(torch.from_numpy(solution[:16, 2 * GATES:].T.copy()))
        fit.generator.proj_hh.bias.copy_(torch.from_numpy(solution[16, 2 * GATES:].copy()))
    return residual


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
    parser.add_argument("--rate", type=int, choices=(96000, 192000), required=True)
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
            print(f"hand-built start, largest weight error at its eleven Width EQ values "
                  f"{designed_start(fit):.2g}", flush=True)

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
    reference = material.make_set(9000 + args.rate, 1, 4096, fs, 24000.0 if args.rate == 96000 else 48000.0)[0]
    modeldoc.write_document(out / "model.json", params, reference * (0.25 / max(np.abs(reference).max(), 1e-9)))
    print(f"wrote {out / 'model.json'}", flush=True)


if __name__ == "__main__":
    main()
