#!/usr/bin/env python3
"""Writes the reference widener's output for a fixed input at a few control settings, so the C++
copy of the widener (in the evaluation tool) can be checked against this one.
Usage: export_teacher_reference.py OUT.json"""
import json
import sys

import numpy as np

import teacher

FS = 96000.0
SETTINGS = [(2.0 / 3.0, 0.6), (-1.0, 0.0), (1.0, 0.2), (0.3, 0.0), (-0.4, 0.8)]


def main():
    rng = np.random.default_rng(5)
    t = np.arange(2048) / FS
    x = np.stack([0.9 * np.sin(2 * np.pi * 330 * t) + 0.2 * rng.normal(size=t.size),
                  0.5 * np.sin(2 * np.pi * 97 * t + 1.0) + 0.2 * rng.normal(size=t.size)]).astype(np.float32)
    cases = []
    for w, e in SETTINGS:
        w32, e32 = float(np.float32(w)), float(np.float32(e))
        y = teacher.widen(x, w32, e32, FS)
        cases.append({"width": w32, "eq": e32, "output": [float(v) for v in y.reshape(-1)]})
    with open(sys.argv[1], "w") as f:
        json.dump({"rate": FS, "input": [float(v) for v in x.reshape(-1)], "cases": cases}, f)


if __name__ == "__main__":
    main()
