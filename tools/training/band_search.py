"""Search for the widened mid with the Width EQ on (teacher.CENTRED): with the Width EQ on the
band weight B shapes D as it shapes the side (S2 = S1 + w B(D)), so a mono source widens in the
band the user chose, and D itself must be broad enough for every band to find it.

D = direct M + sum over two sections of band BP(M) + low LP(M): four poles, five weights (the
band section's two units weight it, so no third section is free). What reaches the side is
w B_e(f) H(f) for each Width EQ setting e. The search holds, at every Width EQ value it tries
(1.0 to 4.0 in steps of --eq-step) and every Width:
  - a centred source centred: pink noise's lean broadband and below 150 Hz under --balance, every
    octave 31.5 Hz - 16 kHz under --octave, every third-octave under --third;
  - a centred sine (150 Hz - 16 kHz) leaning at most --tone at Width 10 and at Width 15;
  - the widening in the band: for Width EQ 2, 3 and 4 the third-octave where mono pink noise's
    side over mid is largest within --distance octaves of fc, and for Width EQ 1 the side over
    mid above 1 kHz under --lf-top dB (a centred bass stays mono, and nothing far above it widens);
  - |H| under --ceiling up to the Nyquist frequency;
and under those limits makes least, by differential evolution, the mean correlation of mono pink
noise at Width 15 over the two octaves around each of the Width EQ 2, 3 and 4 centres.

    /usr/bin/python3 band_search.py [--fs 96000] [--tone 5.5 5.8] [--seed N] [--iterations N]

Prints the best design as teacher.CENTRED and its figures (ten to twenty minutes).
"""
import argparse

import numpy as np
from scipy import optimize

import centred_search
import spread_search
import teacher

NAMED_BANDS = {1: 0.2, 2: 0.4, 3: 0.6, 4: 0.8}


def band_weight(eq_input, fs, freqs):
    """B_e at the given frequencies (the RBJ band-pass at fc(e), Q 0.5)."""
    b, a = teacher.bandpass(teacher.centre_frequency(eq_input), teacher.BAND_Q, fs)
    z1 = np.exp(-2j * np.pi * freqs / fs)
    return (b[0] + b[1] * z1 + b[2] * z1 * z1) / (a[0] + a[1] * z1 + a[2] * z1 * z1)


class BandFigures(centred_search.Figures):
    def __init__(self, fs):
        super().__init__(fs)
        self.third_centres = 20.0 * 2.0 ** (np.arange(31) / 3.0)
        self.third_masks = [(self.freqs >= f / 2 ** (1 / 6)) & (self.freqs < f * 2 ** (1 / 6))
                            for f in self.third_centres]
        self.above_1k = (self.freqs >= 1000.0) & (self.freqs <= 20000.0)

    def third_levels(self, h):
        """Side over mid (dB) of mono pink noise at Width 15 per third-octave, 20 Hz - 20 kHz."""
        return np.array([10 * np.log10((self.pink[m] * np.abs(h[m]) ** 2).sum() / self.pink[m].sum() + 1e-30)
                         for m in self.third_masks])

    def peak_distance(self, h, eq_input):
        """Octaves between fc(e) and the third-octave of the largest side over mid."""
        peak = self.third_centres[np.argmax(self.third_levels(h))]
        return abs(np.log2(peak / teacher.centre_frequency(eq_input)))

    def top_level(self, h):
        m = self.above_1k
        return 10 * np.log10((self.pink[m] * np.abs(h[m]) ** 2).sum() / self.pink[m].sum() + 1e-30)

    def band_correlation(self, h, eq_input):
        fc = teacher.centre_frequency(eq_input)
        m = (self.freqs >= fc / 2) & (self.freqs <= min(2 * fc, 20000.0))
        w, hh = self.pink[m], h[m]
        p, d, x = w.sum(), (w * np.abs(hh) ** 2).sum(), (w * hh.real).sum()
        return (p - d) / np.sqrt((p + d) ** 2 - 4 * x * x)


def eq_values(step):
    return [float(np.float32(v)) for v in np.arange(0.2, 0.8 + 1e-9, step / 5.0)]


def figures_of(params, fs, figures, eqs):
    """Every figure the search holds, for one design."""
    h = centred_search.response(params, fs, figures.freqs)
    tones_h = centred_search.response(params, fs, spread_search.TONE_FREQUENCIES)
    out = {"balance": 0.0, "octave": 0.0, "third": 0.0, "tone10": 0.0, "tone15": 0.0}
    for e in eqs:
        weighted = h * band_weight(e, fs, figures.freqs)
        worst, octave, third = figures.balance(weighted)
        out["balance"] = max(out["balance"], worst["broadband"], worst["below 150 Hz"])
        out["octave"] = max(out["octave"], octave)
        out["third"] = max(out["third"], third)
        tones = tones_h * band_weight(e, fs, spread_search.TONE_FREQUENCIES)
        for name, c in zip(("tone10", "tone15"), spread_search.TONE_WIDTHS):
            out[name] = max(out[name], np.abs(spread_search.tone_lean(tones, c)).max())
    for band in (2, 3, 4):
        e = NAMED_BANDS[band]
        weighted = h * band_weight(e, fs, figures.freqs)
        out["distance %d" % band] = figures.peak_distance(weighted, e)
        out["peak %d" % band] = figures.third_levels(weighted).max()
        out["correlation %d" % band] = figures.band_correlation(weighted, e)
    out["lf top"] = figures.top_level(h * band_weight(NAMED_BANDS[1], fs, figures.freqs))
    out["ceiling"] = np.abs(centred_search.response(params, fs, np.geomspace(20.0, 0.49 * fs, 600))).max()
    return out


def search(args):
    figures = BandFigures(args.fs)
    eqs = eq_values(args.eq_step)

    def cost(v):
        p = centred_search.unpack(v)
        f = figures_of(p, args.fs, figures, eqs)
        penalty = max(0.0, f["balance"] - args.balance) ** 2 * 4000
        penalty += max(0.0, f["octave"] - args.octave) ** 2 * 1000
        penalty += max(0.0, f["third"] - args.third) ** 2 * 100
        penalty += max(0.0, f["tone10"] - args.tone[0]) ** 2 * 100
        penalty += max(0.0, f["tone15"] - args.tone[1]) ** 2 * 100
        for band in (2, 3, 4):
            penalty += max(0.0, f["distance %d" % band] - args.distance) ** 2 * 400
        penalty += max(0.0, f["lf top"] - args.lf_top) ** 2 * 40
        penalty += max(0.0, f["ceiling"] - args.ceiling) ** 2 * 4000
        return 20.0 * np.mean([f["correlation %d" % band] for band in (2, 3, 4)]) + penalty

    result = optimize.differential_evolution(cost, centred_search.BOUNDS, seed=args.seed, maxiter=args.iterations,
                                             popsize=20, tol=1e-10, polish=True)
    return centred_search.unpack(result.x), figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fs", type=float, default=96000.0)
    parser.add_argument("--balance", type=float, default=0.3)
    parser.add_argument("--octave", type=float, default=2.3)
    parser.add_argument("--third", type=float, default=6.0)
    parser.add_argument("--tone", type=float, nargs=2, default=(5.5, 5.8), metavar=("WIDTH10", "WIDTH15"))
    parser.add_argument("--distance", type=float, default=0.35, help="octaves from fc (the goal: half an octave)")
    parser.add_argument("--lf-top", type=float, default=-22.0)
    parser.add_argument("--ceiling", type=float, default=1.0)
    parser.add_argument("--eq-step", type=float, default=0.5, help="Width EQ steps the search tries")
    parser.add_argument("--iterations", type=int, default=200)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    params, figures = search(args)
    print("CENTRED =", spread_search.as_design(params))
    f = figures_of(params, args.fs, figures, eq_values(0.1))
    for name, value in f.items():
        print("  %-14s %8.3f" % (name, value))


if __name__ == "__main__":
    main()
