#!/usr/bin/env python3
"""Trains one width model against the reference widener, with checkpoints and resume.

  train.py --rate 96000 --out runs/96k            (the low-rate model, host rates up to 48 kHz)
  train.py --rate 192000 --out runs/192k --init-from runs/96k/checkpoint.pt

Runs until --steps, saving runs/.../checkpoint.pt every --save-every steps and appending to
runs/.../log.csv; started again with the same --out it resumes where it stopped. Seeds are fixed,
so a run is reproducible (up to the order of floating-point sums in torch's kernels).
"""
import argparse
import csv
import sys
import time
from pathlib import Path

import numpy as np
import torch

sys.path.insert(0, str(Path(__file__).resolve().parent))
import material  # noqa: E402
import teacher  # noqa: E402
from checkpoints import Checkpoint  # noqa: E402
from network import WidthNetwork, export  # noqa: E402

TRAIN_SEED = 1000
HELD_OUT_SEED = 9000
FLOOR = 1e-10  # per-sample energy floor of the error-to-signal ratios (about -100 dBFS)


def esr_terms(pred, target, source):
    """Error-to-signal ratios per clip: L, R, mid, and side. Each is normalised by the target's
    energy plus a share of the input's (all of it for the side: at Width -15 the target side is
    zero; a hundredth elsewhere: an anti-phase input folds to a silent mid), plus a floor."""
    n = pred.shape[-1]
    floor = FLOOR * n

    def energy(v):
        return (v ** 2).sum(-1)

    def esr(p, t, reference, share):
        return energy(p - t) / (energy(t) + share * energy(reference) + floor)

    mid = lambda v: 0.5 * (v[:, 0] + v[:, 1])
    side = lambda v: 0.5 * (v[:, 0] - v[:, 1])
    return (esr(pred[:, 0], target[:, 0], source[:, 0], 0.01) + esr(pred[:, 1], target[:, 1], source[:, 1], 0.01) +
            esr(mid(pred), mid(target), mid(source) + side(source), 0.01) +
            esr(side(pred), side(target), side(source), 1.0))


def soft_cap(esr, ceiling=4.0):
    """ESR where it is small, levelling off towards `ceiling`: a clip the network gets badly wrong
    (a quiet clip it does not fall silent on) still pulls, but cannot swamp the step."""
    return esr / (1.0 + esr / ceiling)


def grid_esr(network, clips, fs, widths=(-15, -10, -5, 0, 5, 10, 15), eqs=(0, 1, 2, 3, 4)):
    """ESR of the network against the teacher (L and R together) at each grid point."""
    results = {}
    network.eval()
    with torch.no_grad():
        for width in widths:
            for eq in eqs:
                w = float(np.float32(width / 15.0))
                e = 0.0 if eq == 0 else float(np.float32(eq / 5.0))
                target = teacher.widen(clips, w, e, fs)
                pred = network(torch.from_numpy(clips), w, e).numpy()
                err = ((pred - target) ** 2).sum(axis=(-1, -2))
                ref = (target ** 2).sum(axis=(-1, -2)) + FLOOR * clips.shape[-1]
                results[(width, eq)] = float(np.mean(err / ref))
    network.train()
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rate", type=int, choices=(96000, 192000), required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--steps", type=int, default=8000)
    parser.add_argument("--clip", type=int, default=2048, help="samples per training clip")
    parser.add_argument("--clips", type=int, default=3000, help="clips in the training set")
    parser.add_argument("--settings", type=int, default=4, help="control settings per step")
    parser.add_argument("--batch", type=int, default=32, help="clips per control setting")
    parser.add_argument("--lr", type=float, default=1e-3)
    parser.add_argument("--save-every", type=int, default=50)
    parser.add_argument("--validate-every", type=int, default=500)
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--init-from", default=None)
    args = parser.parse_args()

    torch.set_num_threads(args.threads)
    torch.manual_seed(args.rate)
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    fs = float(args.rate)
    host_nyquist = 24000.0 if args.rate == 96000 else 48000.0

    cache = out / "material.npz"
    if cache.exists():
        data = np.load(cache)
        train_clips, held_out = data["train"], data["held_out"]
    else:
        train_clips = material.make_set(TRAIN_SEED + args.rate, args.clips, args.clip, fs, host_nyquist)
        held_out = material.make_set(HELD_OUT_SEED + args.rate, 48, max(args.clip, 4096), fs, host_nyquist)
        np.savez(cache, train=train_clips, held_out=held_out)

    network = WidthNetwork()
    optimiser = torch.optim.Adam(network.parameters(), lr=args.lr)
    scheduler = torch.optim.lr_scheduler.CosineAnnealingLR(optimiser, T_max=args.steps, eta_min=args.lr * 0.03)
    rng = np.random.default_rng(args.rate + 7)
    checkpoint = Checkpoint(out / "checkpoint.pt", "network", network, optimiser, scheduler, rng)
    step = checkpoint.resume()
    if step is None:
        step = 0
        if args.init_from:
            network.load_state_dict(torch.load(args.init_from)["network"])
            print(f"starting from {args.init_from}", flush=True)

    log_path = out / "log.csv"
    new_log = not log_path.exists()
    with open(log_path, "a", newline="") as log_file:
        log = csv.writer(log_file)
        if new_log:
            log.writerow(["step", "loss", "seconds", "lr"])
        started = time.time()
        while step < args.steps:
            optimiser.zero_grad()
            total = 0.0
            for _ in range(args.settings):
                w, e = material.draw_controls(rng)
                picks = rng.integers(0, len(train_clips), size=args.batch)
                clips = train_clips[picks]
                target = torch.from_numpy(teacher.widen(clips, w, e, fs).astype(np.float32))
                source = torch.from_numpy(clips)
                loss = soft_cap(esr_terms(network(source, w, e), target, source)).mean() / args.settings
                loss.backward()
                total += float(loss)
            torch.nn.utils.clip_grad_norm_(network.parameters(), 1.0)
            optimiser.step()
            scheduler.step()
            step += 1
            log.writerow([step, f"{total:.6g}", f"{time.time() - started:.1f}", f"{scheduler.get_last_lr()[0]:.3g}"])
            if step % args.save_every == 0 or step == args.steps:
                checkpoint.save(step)
                log_file.flush()
                print(f"step {step} loss {total:.5f} ({time.time() - started:.0f} s)", flush=True)
            if step % args.validate_every == 0 or step == args.steps:
                grid = grid_esr(network, held_out[:8], fs)
                values = np.array(list(grid.values()))
                print(f"step {step} held-out grid ESR: median {np.median(values):.4f} worst {values.max():.4f}",
                      flush=True)
                export(network, out / "model.json", held_out[0, :, :4096])


if __name__ == "__main__":
    main()
