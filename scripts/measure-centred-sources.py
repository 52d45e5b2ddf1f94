#!/usr/bin/env python3
"""How a centred (mono) source widens on real music: each file's mono fold-down (L = R) through
brevane-render at a few widening settings, and for each
- the inter-channel correlation of the output (1: still mono),
- its side over mid (dB),
- left over right, broadband and below 150 Hz (dB): how far the centred source leans.
Usage: measure-centred-sources.py BUILD_DIR MUSIC... (any rate the renderer reads; Debian's
extremetuxracer-data has recordings under /usr/share/games/etr/music)"""
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np
import soundfile as sf
from scipy.signal import butter, sosfilt

SETTINGS = (("Width 15, EQ off", ["--width", "15", "--eq", "off"]),
            ("Width 7, EQ off", ["--width", "7", "--eq", "off"]),
            ("Width 15, EQ 2", ["--width", "15", "--eq", "on", "--width-eq", "2"]),
            ("Width 15, EQ 4", ["--width", "15", "--eq", "on", "--width-eq", "4"]))


def lean(y, rate, below=None):
    if below is not None:
        y = sosfilt(butter(4, below, fs=rate, output="sos"), y, axis=0)
    return 10 * np.log10(np.sum(y[:, 0] ** 2) / np.sum(y[:, 1] ** 2))


def main():
    build = Path(sys.argv[1])
    worst = {name: [0.0, 0.0, 0.0] for name, _ in SETTINGS}
    with tempfile.TemporaryDirectory() as tmp:
        source, out = Path(tmp) / "mono.wav", Path(tmp) / "out.wav"
        for music in sys.argv[2:]:
            x, rate = sf.read(music, always_2d=True)
            m = x.mean(axis=1)
            sf.write(source, np.stack([m, m], axis=1), rate, subtype="FLOAT")
            for name, args in SETTINGS:
                subprocess.run([str(build / "tools/brevane-render"), str(source), str(out), *args], check=True,
                               capture_output=True)
                y, _ = sf.read(out, always_2d=True)
                correlation = np.sum(y[:, 0] * y[:, 1]) / np.sqrt(np.sum(y[:, 0] ** 2) * np.sum(y[:, 1] ** 2))
                side, mid = (y[:, 0] - y[:, 1]) / 2, (y[:, 0] + y[:, 1]) / 2
                broadband, low = lean(y, rate), lean(y, rate, 150.0)
                w = worst[name]
                w[0], w[1], w[2] = max(w[0], abs(broadband)), max(w[1], abs(low)), max(w[2], correlation)
                print(f"{Path(music).stem:16s} {name:17s} correlation {correlation:.3f}, side/mid "
                      f"{10 * np.log10(np.sum(side ** 2) / np.sum(mid ** 2)):6.1f} dB, left/right {broadband:+.2f} dB, "
                      f"below 150 Hz {low:+.2f} dB", flush=True)
    for name, (broadband, low, correlation) in worst.items():
        print(f"{name}: largest lean {broadband:.2f} dB broadband, {low:.2f} dB below 150 Hz; "
              f"highest correlation {correlation:.3f}")


if __name__ == "__main__":
    main()
