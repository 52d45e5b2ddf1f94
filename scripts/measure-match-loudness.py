#!/usr/bin/env python3
"""Match Loudness on a music file: renders it at every Width from -15 to 15 (Width EQ off) and at
Width 15 and -15 in each Width EQ band, with --match-loudness on and off, and prints for each:
- the integrated loudness of the output minus the input's (BS.1770-4, gated), unmatched and matched,
  over the whole file and over its first 4 s (where the matcher has least to go on);
- the movement of the matching gain (the matched output's energy over the unmatched one's, per
  100 ms; both rendered in floating point, so nothing clips): its largest swing within any 3 s
  where the music is steady, and the median of the swings over the whole file (changes of
  arrangement included, which the gain follows over a few seconds).
Steady is judged from the input alone, so that it does not depend on the matcher: over the 3 s of
a swing and the 5 s before it (the matcher's memory), every 3 s window of the input keeps
- "level": its loudness and its side-to-mid ratio (K-weighted) within 1.5 dB, or
- "bands": its mid and its side energy, broadband and in each Width EQ band, within 3 dB.
Usage: measure-match-loudness.py BUILD_DIR (MUSIC.wav | --bass-heavy | --quiet) [--whole-file]   (48 kHz)
The renders use the plug-in's own matcher (--match-loudness realtime, as a host plays and exports);
--whole-file measures the renderer's whole-file match (--match-loudness on) instead.
--bass-heavy and --quiet make a piece of their own instead of reading one: 20 s in sections (a
stereo bass line with a centred part, then a break with the centred part alone, much quieter),
nearly half its energy below 200 Hz, at about -20 LUFS, or the same at about -61 LUFS with a
fade in and out. Widened at the Width EQ's low bands, its sections grow unequally, which is where
a match of plain energy and a meter's gated reading part."""
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np
import soundfile as sf
from scipy.signal import butter, lfilter

# BS.1770-4 K-weighting at 48 kHz (Tables 1 and 2).
PRE = ([1.53512485958697, -2.69169618940638, 1.19839281085285], [1.0, -1.69065929318241, 0.73248077421585])
RLB = ([1.0, -2.0, 1.0], [1.0, -1.99004745483398, 0.99007225036621])
STEP, WINDOW, MEMORY = 0.1, 30, 50  # 100 ms steps; 3 s windows; 5 s of memory, in steps
BAND_CENTRES = (120.0, 487.0, 1973.0, 8000.0)  # the Width EQ's bands: band-pass, Q 0.5


def weighted_squares(x):
    y = lfilter(*RLB, lfilter(*PRE, x, axis=0), axis=0)
    return (y ** 2).sum(axis=1) if y.ndim > 1 else y ** 2


def integrated(x, rate):
    z = weighted_squares(x)
    block, hop = int(0.4 * rate), int(0.1 * rate)
    blocks = np.array([z[s:s + block].mean() for s in range(0, len(z) - block + 1, hop)])
    blocks = blocks[-0.691 + 10 * np.log10(np.maximum(blocks, 1e-30)) > -70]
    relative = -0.691 + 10 * np.log10(blocks.mean()) - 10
    blocks = blocks[-0.691 + 10 * np.log10(blocks) > relative]
    return -0.691 + 10 * np.log10(blocks.mean())


def per_step(samples, rate):
    hop = int(STEP * rate)
    n = len(samples) // hop
    return samples[:n * hop].reshape(n, hop).sum(axis=1)


def windows_db(steps):
    """The level of each 3 s window (starting at each step), in dB."""
    c = np.concatenate([[0.0], np.cumsum(steps)])
    return 10 * np.log10(np.maximum((c[WINDOW:] - c[:-WINDOW]) / WINDOW, 1e-20))


def band_pass(centre, rate, q=0.5):
    w = 2 * np.pi * centre / rate
    alpha = np.sin(w) / (2 * q)
    a = np.array([1 + alpha, -2 * np.cos(w), 1 - alpha])
    return np.array([alpha, 0.0, -alpha]) / a[0], a / a[0]


def steady_stretches(x, rate):
    """For each step, whether the swing window starting there and the memory before it are
    steady, by each criterion."""
    mid, side = (x[:, 0] + x[:, 1]) / 2, (x[:, 0] - x[:, 1]) / 2
    k_mid, k_side = per_step(weighted_squares(mid), rate), per_step(weighted_squares(side), rate)
    level = np.array([windows_db(k_mid + k_side), windows_db(k_side) - windows_db(k_mid)])
    bands = np.array([windows_db(k_mid), windows_db(k_side)] +
                     [windows_db(per_step(lfilter(*band_pass(f, rate), s) ** 2, rate))
                      for s in (mid, side) for f in BAND_CENTRES])
    # Bands with next to nothing in them (30 dB under the loudest) do not count.
    bands = bands[bands.max(axis=1) > bands.max() - 30]
    steps = len(k_mid)
    result = {}
    for name, features, limit in (("level", level, 1.5), ("bands", bands, 3.0)):
        steady = np.zeros(steps, dtype=bool)
        for i in range(MEMORY + WINDOW, features.shape[1]):
            span = features[:, i - MEMORY - WINDOW:i + 1]  # the windows covering the memory and the swing
            steady[i] = bool((np.ptp(span, axis=1) < limit).all())
        result[name] = steady
    return result


def made_piece(quiet, rate=48000, length=20.0):
    """The piece --bass-heavy / --quiet stand for (see the top)."""
    n = int(length * rate)
    t = np.arange(n) / rate
    rng = np.random.default_rng(11)
    section = lfilter([0.001], [1, -0.999], ((t // 2.0) % 3 < 2).astype(float))  # bass in two bars of three
    bass = np.zeros((2, n))
    for j, start in enumerate(np.arange(0, length, 0.5)):
        f, i = (41.2, 55.0, 49.0, 36.7)[j % 4], int(start * rate)
        k = np.arange(min(n - i, int(0.5 * rate)))
        decay = np.exp(-k / rate * 2)
        for h in range(1, 5):  # each channel its own tuning and phase: a stereo bass
            bass[0, i:i + len(k)] += decay * np.sin(2 * np.pi * f * h * 1.004 * k / rate) / h
            bass[1, i:i + len(k)] += decay * np.sin(2 * np.pi * f * h * 0.996 * k / rate + 1.1 * h) / h
    x = 0.04 * lfilter(*butter(2, 250 / (rate / 2)), bass, axis=1) * section
    for j, start in enumerate(np.arange(0, length, 0.25)):  # a centred part, quieter in the breaks
        f, i = (262, 330, 392, 523)[j % 4], int(start * rate)
        k = np.arange(min(n - i, int(0.6 * rate)))
        tone = 0.05 * np.exp(-k / rate * 5) * sum(np.sin(2 * np.pi * f * h * k / rate) / h ** 2 for h in range(1, 6))
        x[:, i:i + len(k)] += tone * (0.12 + 0.88 * section[i])
    high = butter(2, 6000 / (rate / 2), "high")
    for start in np.arange(0, length, 0.25):  # hats, a little apart
        i = int(start * rate)
        k = np.arange(min(n - i, int(0.05 * rate)))
        x[:, i:i + len(k)] += 0.03 * lfilter(*high, rng.standard_normal((2, len(k))) * np.exp(-k / rate * 80), axis=1)
    x = x.T * (0.5 / np.abs(x).max())
    if quiet:
        fade = np.clip(t / 4.0, 0, 1) * np.clip((length - t) / 4.0, 0, 1)
        x = x * 10 ** ((-60 - integrated(x, rate)) / 20) * fade[:, None]
    return x, rate


def main():
    build = Path(sys.argv[1])
    whole_file = "--whole-file" in sys.argv[3:]
    mode = "on" if whole_file else "realtime"
    if sys.argv[2] in ("--bass-heavy", "--quiet"):
        x, rate = made_piece(sys.argv[2] == "--quiet")
    else:
        x, rate = sf.read(Path(sys.argv[2]), always_2d=True)
    base = integrated(x, rate)
    steady = steady_stretches(x, rate)
    settings = [(w, None) for w in range(-15, 16)] + [(w, b) for w in (15, -15) for b in (1, 2, 3, 4)]
    worst = worst_first = 0.0
    largest = {name: [] for name in steady}
    with tempfile.TemporaryDirectory() as tmp:
        source = Path(tmp) / "in.wav"
        sf.write(source, x, rate, subtype="FLOAT")  # the renders are written as their input is

        def render(width, eq, match):
            out = Path(tmp) / f"{match}.wav"
            subprocess.run([str(build / "tools/brevane-render"), str(source), str(out), "--width", str(width), *eq,
                            "--match-loudness", match], check=True, capture_output=True)
            return sf.read(out, always_2d=True)[0]

        for width, band in settings:
            eq = ["--eq", "off"] if band is None else ["--eq", "on", "--width-eq", str(band)]
            unmatched, matched = render(width, eq, "off"), render(width, eq, mode)
            energy_u = per_step((unmatched ** 2).sum(axis=1), rate)
            energy_m = per_step((matched ** 2).sum(axis=1), rate)
            gain_db = 10 * np.log10(np.maximum(energy_m, 1e-30) / np.maximum(energy_u, 1e-30))
            gain_db[energy_u < 1e-6 * rate * STEP] = np.nan  # (next to) silence: no gain to see
            swings = np.full(len(gain_db), np.nan)
            for i in range(len(gain_db) - WINDOW + 1):
                window = gain_db[i:i + WINDOW]
                if not np.isnan(window).all():
                    swings[i] = np.nanmax(window) - np.nanmin(window)
            line = []
            for name, where in steady.items():
                picked = swings[:len(where)][where[:len(swings)]]
                picked = picked[~np.isnan(picked)]
                largest[name].append(picked.max() if len(picked) else 0.0)
                line.append(f"{largest[name][-1]:.2f} dB where steady by {name} ({100 * where.mean():.0f} %)")
            lu = integrated(matched, rate) - base
            first = integrated(matched[:4 * rate], rate) - integrated(x[:4 * rate], rate)
            worst = max(worst, abs(lu))
            worst_first = max(worst_first, abs(first))
            print(f"Width {width:+3d} {'EQ off' if band is None else f'EQ {band}   '}: "
                  f"{integrated(unmatched, rate) - base:+5.2f} LU unmatched, {lu:+5.2f} LU matched ({first:+5.2f} in the first 4 s); gain swing per 3 s "
                  f"{', '.join(line)}; median {np.nanmedian(swings):.2f} dB over the file", flush=True)
    print(f"worst matched difference {worst:.2f} LU, in the first 4 s {worst_first:.2f} LU (goal 0.5)")
    for name, values in largest.items():
        values = np.array(values)
        print(f"steady by {name}: largest gain swing per 3 s {values.max():.2f} dB (goal 1), median over the "
              f"settings {np.median(values):.2f} dB, {int((values > 1.0).sum())} of {len(values)} settings over 1 dB")


if __name__ == "__main__":
    main()
