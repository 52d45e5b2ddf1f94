#!/usr/bin/env python3
"""Match Loudness over sets of music files: renders every file of each set at every Width from -15
to 15 (Width EQ off) and at Width 15, 10 and -15 in each Width EQ band, unmatched and with the
plug-in's own matcher (--match-loudness realtime, as a host plays and exports), and prints a table
per set of the worst figures over its files and settings, with how many cases miss each goal:
- whole: the integrated loudness (BS.1770-4, gated) of the matched output minus the input's (0.5 LU);
- first 4 s: the same over the first 4 s, where the matcher has least to go on (0.5 LU);
- 10 s: the worst of the same over every 10 s stretch, a second apart (1 LU);
- swing: the matching gain's largest swing within any 3 s where the music is steady by level
  (its loudness and side-to-mid ratio within 1.5 dB over the swing and the 5 s before), as
  measure-match-loudness.py reads it (1 dB).
Keep the sets a matcher was tuned on apart from those it is judged on, and name them so.
Usage: measure-match-loudness-sets.py BUILD_DIR NAME=DIR [NAME=DIR ...] [-j JOBS]   (48 kHz files)"""
import importlib.util
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np
import soundfile as sf

_spec = importlib.util.spec_from_file_location("single", Path(__file__).with_name("measure-match-loudness.py"))
single = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(single)

SETTINGS = [(w, None) for w in range(-15, 16)] + [(w, b) for w in (15, 10, -15) for b in (1, 2, 3, 4)]
GOALS = {"whole": 0.5, "first 4 s": 0.5, "10 s": 1.0, "swing": 1.0}


def stretches(matched, source, rate):
    """The matched output's loudness minus the source's over every 10 s stretch, a second apart."""
    length = 10 * rate
    starts = range(0, max(1, len(source) - length + 1), rate)
    return [single.integrated(matched[s:s + length], rate) - single.integrated(source[s:s + length], rate)
            for s in starts]


def swing(unmatched, matched, steady, rate):
    """The matching gain's largest swing within a 3 s window starting where the music is steady."""
    energy_u = single.per_step((unmatched ** 2).sum(axis=1), rate)
    energy_m = single.per_step((matched ** 2).sum(axis=1), rate)
    gain_db = 10 * np.log10(np.maximum(energy_m, 1e-30) / np.maximum(energy_u, 1e-30))
    gain_db[energy_u < 1e-6 * rate * single.STEP] = np.nan  # (next to) silence: no gain to see
    largest = 0.0
    for i in np.flatnonzero(steady[:len(gain_db) - single.WINDOW + 1]):
        window = gain_db[i:i + single.WINDOW]
        if not np.isnan(window).all():
            largest = max(largest, np.nanmax(window) - np.nanmin(window))
    return largest


def measure_file(build, path, tmp):
    """Every setting's figures for one file: (setting, unmatched, {figure: value})."""
    x, rate = sf.read(path, always_2d=True)
    if rate != 48000:
        raise SystemExit(f"{path}: {rate} Hz; the K-weighting here is the one for 48 kHz")
    steady = single.steady_stretches(x, rate)["level"]
    base, base_first = single.integrated(x, rate), single.integrated(x[:4 * rate], rate)
    rows = []
    for width, band in SETTINGS:
        eq = ["--eq", "off"] if band is None else ["--eq", "on", "--width-eq", str(band)]
        renders = {}
        for match in ("off", "realtime"):
            out = Path(tmp) / f"{path.stem}.{width}.{band}.{match}.wav"
            subprocess.run([str(build / "tools/brevane-render"), str(path), str(out), "--width", str(width), *eq,
                            "--match-loudness", match], check=True, capture_output=True)
            renders[match] = sf.read(out, always_2d=True)[0]
            out.unlink()
        unmatched, matched = renders["off"], renders["realtime"]
        figures = {"whole": single.integrated(matched, rate) - base,
                   "first 4 s": single.integrated(matched[:4 * rate], rate) - base_first,
                   "10 s": max(stretches(matched, x, rate), key=abs),
                   "swing": swing(unmatched, matched, steady, rate)}
        setting = f"{width:+d} {'off' if band is None else f'band {band}'}"
        rows.append((setting, single.integrated(unmatched, rate) - base, figures))
    return path.stem, rows


def main():
    args = sys.argv[1:]
    jobs = 3
    if "-j" in args:
        i = args.index("-j")
        jobs = int(args[i + 1])
        del args[i:i + 2]
    if len(args) < 2 or any("=" not in a for a in args[1:]):
        raise SystemExit(__doc__)
    build = Path(args[0])
    sets = [a.split("=", 1) for a in args[1:]]
    print(f"| set | files x settings | unmatched | whole | first 4 s | worst 10 s | swing (steady) | misses "
          f"(whole, 4 s, 10 s, swing) |\n|---|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as tmp, ThreadPoolExecutor(jobs) as pool:
        for name, folder in sets:
            files = sorted(Path(folder).glob("*.wav"))
            if not files:
                raise SystemExit(f"{folder}: no .wav files")
            results = list(pool.map(lambda p: measure_file(build, p, tmp), files))
            worst = {k: (0.0, "") for k in GOALS}
            misses = {k: 0 for k in GOALS}
            unmatched_worst = 0.0
            for stem, rows in results:
                for setting, unmatched, figures in rows:
                    unmatched_worst = max(unmatched_worst, unmatched, key=abs)
                    for k, value in figures.items():
                        misses[k] += abs(value) > GOALS[k]
                        if abs(value) > abs(worst[k][0]):
                            worst[k] = (value, f"{stem}, {setting}")
            cells = [f"{worst[k][0]:+.2f} ({worst[k][1]})" if k != "swing" else f"{worst[k][0]:.2f} ({worst[k][1]})"
                     for k in GOALS]
            count = sum(len(rows) for _, rows in results)
            print(f"| {name} | {len(files)} x {len(SETTINGS)} | {unmatched_worst:+.2f} | {' | '.join(cells)} | "
                  f"{', '.join(str(misses[k]) for k in GOALS)} of {count} |", flush=True)


if __name__ == "__main__":
    main()
