#!/usr/bin/env python3
"""Match Loudness on a music file: renders it at every Width from -15 to 15 (Width EQ off) and at
Width 15 and -15 in each Width EQ band, with --match-loudness on and off, and prints for each the
integrated loudness of the output minus the input's (BS.1770-4, gated) and the movement of the
matching gain (the matched output over the unmatched one, both rendered 12 dB down so neither
clips): its largest swing within any 3 s of the stretches where the music is steady (where the
unmatched short-term difference from the input stays within 1 dB for 6 s around: the same
arrangement), and the median of those swings over the whole file (changes of arrangement
included, which the gain follows over about three seconds).
Usage: measure-match-loudness.py BUILD_DIR MUSIC.wav (48 kHz)"""
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np
import soundfile as sf
from scipy.signal import lfilter

# BS.1770-4 K-weighting at 48 kHz (Tables 1 and 2).
PRE = ([1.53512485958697, -2.69169618940638, 1.19839281085285], [1.0, -1.69065929318241, 0.73248077421585])
RLB = ([1.0, -2.0, 1.0], [1.0, -1.99004745483398, 0.99007225036621])


def weighted_squares(x):
    y = lfilter(*RLB, lfilter(*PRE, x, axis=0), axis=0)
    return (y ** 2).sum(axis=1)


def integrated(x, rate):
    z = weighted_squares(x)
    block, hop = int(0.4 * rate), int(0.1 * rate)
    blocks = np.array([z[s:s + block].mean() for s in range(0, len(z) - block + 1, hop)])
    blocks = blocks[-0.691 + 10 * np.log10(np.maximum(blocks, 1e-30)) > -70]
    relative = -0.691 + 10 * np.log10(blocks.mean()) - 10
    blocks = blocks[-0.691 + 10 * np.log10(blocks) > relative]
    return -0.691 + 10 * np.log10(blocks.mean())


def short_term(x, rate):
    z = weighted_squares(x)
    window, hop = int(3 * rate), int(0.1 * rate)
    c = np.concatenate([[0.0], np.cumsum(z)])
    starts = np.arange(0, len(z) - window + 1, hop)
    return -0.691 + 10 * np.log10(np.maximum((c[starts + window] - c[starts]) / window, 1e-30))


def main():
    build, music = Path(sys.argv[1]), Path(sys.argv[2])
    x, rate = sf.read(music, always_2d=True)
    base, base_st = integrated(x, rate), short_term(x, rate)
    settings = [(w, None) for w in range(-15, 16)] + [(w, b) for w in (15, -15) for b in (1, 2, 3, 4)]
    worst, worst_swing = 0.0, 0.0
    with tempfile.TemporaryDirectory() as tmp:
        def render(out, width, eq, match, extra=()):
            subprocess.run([str(build / "tools/brevane-render"), str(music), str(out), "--width", str(width), *eq,
                            "--match-loudness", match, *extra], check=True, capture_output=True)
            return sf.read(out, always_2d=True)[0]

        for width, band in settings:
            eq = ["--eq", "off"] if band is None else ["--eq", "on", "--width-eq", str(band)]
            unmatched = render(Path(tmp) / "off.wav", width, eq, "off")
            matched = render(Path(tmp) / "on.wav", width, eq, "on")
            # The gain, sample by sample, where the unmatched output is clearly above the
            # quantisation; then per 100 ms its median.
            quiet_u = render(Path(tmp) / "qoff.wav", width, eq, "off", ("--input-gain", "-12"))[:, 0]
            quiet_m = render(Path(tmp) / "qon.wav", width, eq, "on", ("--input-gain", "-12"))[:, 0]
            usable = np.abs(quiet_u) > 3e-3
            ratio = np.full(len(quiet_u), np.nan)
            ratio[usable] = quiet_m[usable] / quiet_u[usable]
            hop = int(0.1 * rate)
            gain_db = np.array([20 * np.log10(np.nanmedian(ratio[i:i + hop])) if usable[i:i + hop].any() else np.nan
                                for i in range(0, len(ratio) - hop + 1, hop)])
            difference = short_term(unmatched, rate) - base_st
            steady = np.array([np.ptp(difference[max(0, i - 30):i + 31]) < 1.0 for i in range(len(difference))])
            steady[:30] = False
            # Swings of the gain within 3 s windows (30 steps), steady ones and all.
            swings, steady_swings = [], []
            for i in range(30, len(gain_db) - 30):
                window = gain_db[i:i + 30]
                if np.isnan(window).all():
                    continue
                swing = np.nanmax(window) - np.nanmin(window)
                swings.append(swing)
                if i < len(steady) and steady[i]:
                    steady_swings.append(swing)
            steady_swing = max(steady_swings) if steady_swings else 0.0
            lu = integrated(matched, rate) - base
            worst, worst_swing = max(worst, abs(lu)), max(worst_swing, steady_swing)
            print(f"Width {width:+3d} {'EQ off' if band is None else f'EQ {band}   '}: "
                  f"{integrated(unmatched, rate) - base:+5.2f} LU unmatched, {lu:+5.2f} LU matched; gain swing per 3 s "
                  f"{steady_swing:.2f} dB at most where steady ({100 * steady.mean():.0f} % of the file), "
                  f"median {np.median(swings) if swings else 0.0:.2f} dB over the file")
    print(f"worst matched difference {worst:.2f} LU (goal 0.5), largest steady gain swing {worst_swing:.2f} dB (goal 1)")


if __name__ == "__main__":
    main()
