#!/usr/bin/env python3
"""Writes provisional model documents from seeded random weights of sensible scale, until the
trained documents replace them. Usage: make_provisional.py OUT_DIR"""
import sys

import numpy as np

import modeldoc


def provisional_params(seed):
    rng = np.random.default_rng(seed)
    params = {}
    fan_in = {0: 2, 2: 16, 4: 16, 6: 16}
    for layer, n_in in fan_in.items():
        params[f"rnn.prelayers.{layer}.weight"] = rng.normal(0.0, 1.0 / np.sqrt(n_in), (16, n_in))
        params[f"rnn.prelayers.{layer}.bias"] = rng.normal(0.0, 0.1, 16)
    params["rnn.proj_ih.weight"] = rng.normal(0.0, 0.15, (2 * modeldoc.GATES, 16))
    params["rnn.proj_ih.bias"] = rng.normal(0.0, 0.3, 2 * modeldoc.GATES)
    params["rnn.proj_hh.weight"] = rng.normal(0.0, 0.05, (modeldoc.HIDDEN * modeldoc.GATES, 16))
    params["rnn.proj_hh.bias"] = rng.normal(0.0, 0.2, modeldoc.HIDDEN * modeldoc.GATES)
    params["linear_out.weight"] = rng.normal(0.0, 0.4, (2, modeldoc.HIDDEN))
    # The input kernel: a unit impulse at its first impulse-response tap (the last correlation
    # tap) with a faint decaying tail, so the stage adds no delay.
    kernel = rng.normal(0.0, 1e-3, modeldoc.KERNEL_TAPS) * np.exp(-np.arange(modeldoc.KERNEL_TAPS)[::-1] / 64.0)
    kernel[-1] = 1.0
    params["conv_in.weight"] = kernel
    return params


def reference_input(seed):
    rng = np.random.default_rng(seed)
    noise = rng.normal(0.0, 0.3, (2, modeldoc.REFERENCE_LENGTH))
    # Mildly low-passed and partly correlated, like programme material.
    mixed = np.stack([noise[0], 0.6 * noise[0] + 0.8 * noise[1]])
    smooth = np.copy(mixed)
    for t in range(1, smooth.shape[1]):
        smooth[:, t] = 0.5 * smooth[:, t - 1] + 0.5 * mixed[:, t]
    return smooth


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, seed in (("params_48x2.json", 48), ("params_96x2.json", 96)):
        modeldoc.write_document(f"{out_dir}/{name}", provisional_params(seed), reference_input(seed + 1))
        print(f"wrote {out_dir}/{name}")


if __name__ == "__main__":
    main()
