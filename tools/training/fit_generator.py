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
import os
import sys
import time
from pathlib import Path

import numpy as np
import torch

sys.path.insert(0, str(Path(__file__).resolve().parent))
import design  # noqa: E402
import material  # noqa: E402
from network import Generator, WidthNetwork, export  # noqa: E402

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


def designed_start(fit):
    """Sets the generator to a hand-built network that is exact at Width EQ off, 1, 2, 3, 4 for
    every Width: its last hidden layer holds the hat functions of the Width EQ input around those
    five values, the width input, and the width's positive and negative parts each gated by one
    hat; at those five values every weight the widener needs is affine in the two parts of the
    width, so the projections (solved by least squares) reproduce them. Between the five values it
    only interpolates roughly; training takes it from there."""
    knots = (0.2, 0.4, 0.6)
    centres = (0.0, 0.2, 0.4, 0.6, 0.8)
    layers = [fit.generator.prelayers[i] for i in (0, 2, 4, 6)]
    W = [np.zeros((16, 2)), np.zeros((16, 16)), np.zeros((16, 16)), np.zeros((16, 16))]
    b = [np.zeros(16) for _ in range(4)]
    # Layer 1: e, w + 1 (both never negative).
    W[0][0, 0] = 1.0
    W[0][1, 1] = 1.0
    b[0][1] = 1.0
    # Layer 2: e, leaky(e - knot) for the three inner knots, w + 1.
    W[1][0, 0] = 1.0
    for i, knot in enumerate(knots):
        W[1][1 + i, 0] = 1.0
        b[1][1 + i] = -knot
    W[1][4, 1] = 1.0

    # relu(e - knot) as a combination of layer 2's outputs: (leaky(e - knot) - 0.2 (e - knot)) / 0.8.
    def relu_row(i):
        row = np.zeros(16)
        row[1 + i] += 1.0 / 0.8
        row[0] -= 0.2 / 0.8
        return row, 0.2 * knots[i] / 0.8

    # Hats on {0} and [0.2, 0.8] as combinations of e and relu(e - knot).
    hats = []
    e_row = np.zeros(16)
    e_row[0] = 1.0
    r = [relu_row(i) for i in range(3)]
    hats.append((-5.0 * e_row + 5.0 * r[0][0], 1.0 + 5.0 * r[0][1]))
    hats.append((5.0 * e_row - 10.0 * r[0][0] + 5.0 * r[1][0], -10.0 * r[0][1] + 5.0 * r[1][1]))
    hats.append((5.0 * r[0][0] - 10.0 * r[1][0] + 5.0 * r[2][0], 5.0 * r[0][1] - 10.0 * r[1][1] + 5.0 * r[2][1]))
    hats.append((5.0 * r[1][0] - 10.0 * r[2][0], 5.0 * r[1][1] - 10.0 * r[2][1]))
    hats.append((5.0 * r[2][0], 5.0 * r[2][1]))
    # Layer 3: the five hats, w + 1.
    for k, (row, bias) in enumerate(hats):
        W[2][k] = row
        b[2][k] = bias
    W[2][5, 4] = 1.0
    # Layer 4: hats, w + 1, leaky(w + hat - 1), leaky(-w + hat - 1).
    for k in range(5):
        W[3][k, k] = 1.0
        W[3][6 + k, 5] = 1.0
        W[3][6 + k, k] = 1.0
        b[3][6 + k] = -2.0
        W[3][11 + k, 5] = -1.0
        W[3][11 + k, k] = 1.0
        b[3][11 + k] = 0.0
    W[3][5, 5] = 1.0
    with torch.no_grad():
        for layer, weight, bias in zip(layers, W, b):
            layer.weight.copy_(torch.from_numpy(weight))
            layer.bias.copy_(torch.from_numpy(bias))

    # Projections by least squares over the five Width EQ values and a fine Width grid.
    settings = [(e, w) for e in centres for w in np.linspace(-1.0, 1.0, 61)]
    with torch.no_grad():
        z = torch.tensor(settings, dtype=torch.float64)
        features = fit.generator.prelayers(z).numpy()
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
    step = 0
    checkpoint = out / "generator.pt"
    if checkpoint.exists():
        state = torch.load(checkpoint)
        fit.generator.load_state_dict(state["generator"])
        optimiser.load_state_dict(state["optimiser"])
        scheduler.load_state_dict(state["scheduler"])
        rng.bit_generator.state = state["rng"]
        step = state["step"]
        print(f"resuming at step {step}", flush=True)
    elif args.init_from:
        fit.generator.load_state_dict(torch.load(args.init_from)["generator"])
        print(f"starting from {args.init_from}", flush=True)
    else:
        print(f"hand-built start, largest weight error at the five Width EQ values {designed_start(fit):.2g}",
              flush=True)

    grid_e, grid_w = grid_settings()
    grid_targets = targets_for(fit, grid_e, grid_w)
    grid_e, grid_w = torch.tensor(grid_e, dtype=torch.float64), torch.tensor(grid_w, dtype=torch.float64)

    def save():
        tmp = out / "generator.tmp"
        torch.save({"generator": fit.generator.state_dict(), "optimiser": optimiser.state_dict(),
                    "scheduler": scheduler.state_dict(), "rng": rng.bit_generator.state, "step": step}, tmp)
        os.replace(tmp, checkpoint)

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
                save()
                log_file.flush()
                print(f"step {step} loss {float(loss):.3g} grid median {np.median(values):.3g} "
                      f"worst {values.max():.3g} ({time.time() - started:.0f} s)", flush=True)

    network = WidthNetwork()
    params = network.document_params()
    params.update(fit.document_params())
    params["linear_out.weight"] = design.output_layer().reshape(-1)
    reference = material.make_set(9000 + args.rate, 1, 4096, fs, 24000.0 if args.rate == 96000 else 48000.0)[0]
    from network import modeldoc
    modeldoc.write_document(out / "model.json", params, reference * (0.25 / max(np.abs(reference).max(), 1e-9)))
    print(f"wrote {out / 'model.json'}", flush=True)


if __name__ == "__main__":
    main()
