#!/usr/bin/env python3
"""Match Loudness on a music file: renders it at every Width from -15 to 15 (Width EQ off) and at
Width 15 and -15 in each Width EQ band, with --match-loudness on and off, and prints for each the
integrated loudness of the output minus the input's (BS.1770-4, gated) and, matched, the swing
(largest minus smallest) of the short-term (3 s) difference from the input after the first three
seconds: over the stretches where the music is steady (where the unmatched difference stays
within 1 dB for 6 s around: the same arrangement), and over the whole file (which adds the
seconds the 3 s window needs to follow a change of arrangement).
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
        for width, band in settings:
            eq = ["--eq", "off"] if band is None else ["--eq", "on", "--width-eq", str(band)]
            result = []
            for match in ("off", "on"):
                out = Path(tmp) / f"{match}.wav"
                subprocess.run([str(build / "tools/brevane-render"), str(music), str(out), "--width", str(width),
                                *eq, "--match-loudness", match], check=True, capture_output=True)
                y, _ = sf.read(out, always_2d=True)
                result.append((integrated(y, rate) - base, y))
            matched = short_term(result[1][1], rate) - base_st
            unmatched = short_term(result[0][1], rate) - base_st
            steady = np.array([np.ptp(unmatched[max(0, i - 30):i + 31]) < 1.0 for i in range(len(unmatched))])
            steady[:30] = False
            whole = np.ptp(matched[30:]) if len(matched) > 30 else 0.0
            swing = np.ptp(matched[steady]) if steady.any() else 0.0
            worst, worst_swing = max(worst, abs(result[1][0])), max(worst_swing, swing)
            print(f"Width {width:+3d} {'EQ off' if band is None else f'EQ {band}   '}: "
                  f"{result[0][0]:+5.2f} LU unmatched, {result[1][0]:+5.2f} LU matched, short-term swing "
                  f"{swing:.2f} dB steady ({100 * steady.mean():.0f} % of the file), {whole:.2f} dB whole")
    print(f"worst matched difference {worst:.2f} LU (goal 0.5), worst steady short-term swing {worst_swing:.2f} dB "
          f"(goal 1)")


if __name__ == "__main__":
    main()
