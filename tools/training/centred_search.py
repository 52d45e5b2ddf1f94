"""Search for the widened-mid filter D: a mono (centred) source gets width without leaning.

With the mid M fed to a filter H (the injected signal is c H(M), added to the side), a centred
source comes out as L = M (1 + c H), R = M (1 - c H). Over a band with the source's power
density p(f), the left-over-right ratio is

    (P + 2 c X + c^2 Q) / (P - 2 c X + c^2 Q),   P = int p, X = int p Re H, Q = int p |H|^2,

so only the real part of H (the share in phase with the mid) leans the image. H here is two
trapezoidal state-variable sections driven by the mid in parallel, read at their band-pass and
low-pass outputs, plus a direct share: four poles, five free weights. The search holds, at every
width, the lean of pink noise broadband and below 150 Hz under 0.25 dB and in every octave from
31.5 Hz to 16 kHz under --octave, the correlation of a mono source at the largest width (white
noise below 6 kHz, as the acceptance figure measures it) under --correlation, and |H| under the
ceiling up to the Nyquist frequency; under those limits it makes least, by differential
evolution, the worst third-octave's lean, or with --objective octave the worst octave's.

    /usr/bin/python3 centred_search.py [--fs 96000] [--correlation 0.66] [--ceiling 1.0]
        [--octave 2.5] [--objective third|octave] [--seed N] [--iterations N]

Prints the best filter as the parameters teacher.py takes (CENTRED) and its figures.
"""
import argparse

import numpy as np
from scipy import optimize

import design


def section_response(fc, q, fs, z1):
    """Band-pass (0 dB peak) and low-pass responses of one trapezoidal SVF at z^-1 = z1."""
    F, G, c_band, d_band = design.svf(fc, q, fs)
    g = np.tan(np.pi * fc / fs)
    k = 1.0 / q
    a1 = 1.0 / (1.0 + g * (g + k))
    a2 = g * a1
    a3 = g * a2
    c_low = np.array([a2, 1.0 - a3])
    d_low = a3
    # (I - F z1)^-1 G, the states per unit of input, by the 2 x 2 inverse
    m00, m01, m10, m11 = 1 - F[0, 0] * z1, -F[0, 1] * z1, -F[1, 0] * z1, 1 - F[1, 1] * z1
    det = m00 * m11 - m01 * m10
    s0 = (m11 * G[0] - m01 * G[1]) / det
    s1 = (-m10 * G[0] + m00 * G[1]) / det
    band = (c_band[0] * s0 + c_band[1] * s1) * z1 + d_band
    low = (c_low[0] * s0 + c_low[1] * s1) * z1 + d_low
    return band, low


def response(params, fs, freqs):
    f1, q1, f2, q2, b1, l1, b2, l2, direct = params
    z1 = np.exp(-2j * np.pi * freqs / fs)
    band1, low1 = section_response(f1, q1, fs, z1)
    band2, low2 = section_response(f2, q2, fs, z1)
    return direct + b1 * band1 + l1 * low1 + b2 * band2 + l2 * low2


class Figures:
    def __init__(self, fs, top=24000.0):
        self.fs = fs
        self.freqs = np.geomspace(5.0, min(top, 0.49 * fs), 1400)
        self.dlog = np.gradient(np.log(self.freqs))
        # pink: equal power per octave; the acceptance noise: white, two poles at 6 kHz
        self.pink = self.dlog
        self.white = self.freqs * self.dlog / (1.0 + (self.freqs / 6000.0) ** 2) ** 2
        octaves = 31.5 * 2.0 ** np.arange(10)
        self.bands = {"broadband": (20.0, top), "below 150 Hz": (5.0, 150.0)}
        for f in octaves:
            self.bands["octave %g" % f] = (f / np.sqrt(2), f * np.sqrt(2))
        thirds = 20.0 * 2.0 ** (np.arange(31) / 3.0)
        self.thirds = {"third %.0f" % f: (f / 2 ** (1 / 6), f * 2 ** (1 / 6)) for f in thirds}

    def lean(self, h, c, band):
        lo, hi = band
        m = (self.freqs >= lo) & (self.freqs < hi)
        p = self.pink[m].sum()
        x = (self.pink[m] * h[m].real).sum()
        q = (self.pink[m] * np.abs(h[m]) ** 2).sum()
        return 10.0 * np.log10((p + 2 * c * x + c * c * q) / max(p - 2 * c * x + c * c * q, 1e-12))

    def correlation(self, h, c=1.0):
        w = self.white
        p = w.sum()
        d = (w * np.abs(c * h) ** 2).sum()
        x = (w * (c * h).real).sum()
        return (p - d) / np.sqrt((p + d) ** 2 - 4 * x * x)

    def balance(self, h):
        """The worst lean of each band over every width, the worst octave's and the worst
        third-octave's (the thirds at three widths, which is where they peak)."""
        worst = self.worst(h)
        octave = max(value for name, value in worst.items() if name.startswith("octave"))
        return worst, octave, max(self.worst(h, self.thirds, widths=(0.4, 0.7, 1.0)).values())

    def worst(self, h, names=None, widths=np.linspace(0.1, 1.0, 10)):
        bands = self.bands if names is None else names
        out = {}
        for name, band in bands.items():
            out[name] = max(abs(self.lean(h, c, band)) for c in widths)
        return out


BOUNDS = [(np.log(60.0), np.log(30000.0)), (np.log(0.2), np.log(10.0)),
          (np.log(60.0), np.log(30000.0)), (np.log(0.2), np.log(10.0)),
          (-3, 3), (-3, 3), (-3, 3), (-3, 3), (-1.5, 1.5)]


def unpack(v):
    return (np.exp(v[0]), np.exp(v[1]), np.exp(v[2]), np.exp(v[3]), *v[4:])


def search(fs, correlation, ceiling, octave_limit=2.5, seed=1, iterations=300, objective="third"):
    figures = Figures(fs)

    # |H| is held under the ceiling up to the model rate's Nyquist frequency: a resonance above
    # 20 kHz would boost a mono source's ultrasound at 88.2 to 192 kHz hosts and drive the output
    # towards the saturator.
    everywhere = np.geomspace(20.0, 0.49 * fs, 600)

    def cost(v):
        p = unpack(v)
        h = response(p, fs, figures.freqs)
        worst, octaves, thirds = figures.balance(h)
        penalty = 0.0
        penalty += max(0.0, octaves - octave_limit) ** 2 * 40
        penalty += max(0.0, worst["broadband"] - 0.25) ** 2 * 400
        penalty += max(0.0, worst["below 150 Hz"] - 0.25) ** 2 * 400
        penalty += max(0.0, figures.correlation(h) - correlation) ** 2 * 400
        penalty += max(0.0, np.abs(response(p, fs, everywhere)).max() - ceiling) ** 2 * 400
        return (thirds if objective == "third" else octaves) + penalty

    result = optimize.differential_evolution(cost, BOUNDS, seed=seed, maxiter=iterations, popsize=20,
                                             tol=1e-8, polish=True)
    return unpack(result.x), result.fun, figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fs", type=float, default=96000.0)
    parser.add_argument("--correlation", type=float, default=0.65)
    parser.add_argument("--ceiling", type=float, default=1.0)
    parser.add_argument("--octave", type=float, default=2.5)
    parser.add_argument("--objective", choices=("third", "octave"), default="third",
                        help="what to make least: the worst third-octave's lean or the worst octave's")
    parser.add_argument("--iterations", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    params, cost, figures = search(args.fs, args.correlation, args.ceiling, args.octave, args.seed, args.iterations,
                                     args.objective)
    h = response(params, args.fs, figures.freqs)
    print("CENTRED =", tuple(float("%.6g" % p) for p in params))
    print("cost %.4f, mono-source correlation at Width 15: %.4f" % (cost, figures.correlation(h)))
    for name, value in figures.worst(h).items():
        print("  %-14s %6.2f dB" % (name, value))
    thirds = figures.worst(h, figures.thirds)
    print("  worst third-octave %.2f dB" % max(thirds.values()))


if __name__ == "__main__":
    main()
