"""Search for the widened mid with the Width EQ off (teacher.CENTRED_OFF): a mono source widened
across the octaves a listener hears, while a centred source stays centred.

With the Width EQ off nothing is band-weighted, so the band section is free for a third section
of the widened mid; it reads the mid one sample late (it runs on the held drive unit, design.py).
D = direct M + sum over three sections of band BP(M) + low LP(M), the third on M delayed a sample:
six poles, seven weights. The search holds, at every Width, the lean of pink noise broadband and
below 150 Hz under --balance and in every octave from 31.5 Hz to 16 kHz under --octave, a mono
source's correlation on the acceptance material (white noise below 6 kHz) under --correlation, a
centred sine's lean (150 Hz - 16 kHz) at Width 10 and 15 under --tone, |H| under
--ceiling up to the Nyquist frequency, and at Width 15 the side over mid of mono pink noise in each
octave 500 Hz - 8 kHz at -10 dB or more, within --spread of each other; under those limits it makes
least, by differential evolution started around --start (default: the shipped CENTRED_OFF, or
CENTRED with a third section), the correlation of mono pink noise (20 Hz - 24 kHz) at Width 15.

    /usr/bin/python3 spread_search.py [--fs 96000] [--octave 2.3] [--balance 0.3] [--spread 5]
        [--ceiling 1.0] [--correlation 0.66] [--tone W10 W15] [--seed N] [--iterations N]

Prints the best design as teacher.CENTRED_OFF and its figures (about five minutes).
"""
import argparse

import numpy as np
from scipy import optimize

import centred_search
import teacher

OCTAVES = (500.0, 1000.0, 2000.0, 4000.0, 8000.0)


def response(params, fs, freqs):
    """H for a design of two sections (9 parameters: f1 q1 f2 q2 b1 l1 b2 l2 direct) or three (13:
    f1 q1 f2 q2 f3 q3 b1 l1 b2 l2 b3 l3 direct), the third on the mid one sample late."""
    count = 3 if len(params) == 13 else 2
    poles, weights, direct = params[:2 * count], params[2 * count:-1], params[-1]
    z1 = np.exp(-2j * np.pi * freqs / fs)
    out = direct + 0j
    for k in range(count):
        band, low = centred_search.section_response(poles[2 * k], poles[2 * k + 1], fs, z1)
        out = out + (z1 if k == 2 else 1.0) * (weights[2 * k] * band + weights[2 * k + 1] * low)
    return out


def music_spectra(paths):
    """The long-term power spectra (frequencies, power) of the files' mono fold-downs."""
    import soundfile
    from scipy.signal import welch

    spectra = []
    for path in paths:
        x, rate = soundfile.read(path, always_2d=True)
        f, p = welch(x.mean(axis=1), rate, nperseg=16384)
        spectra.append((f[1:], p[1:]))
    return spectra


def music_lean(params, fs, spectra):
    """Left over right (dB) of each mono fold-down at Width 15."""
    out = []
    for f, p in spectra:
        h = response(params, fs, f)
        a, x, q = p.sum(), (p * h.real).sum(), (p * np.abs(h) ** 2).sum()
        out.append(10 * np.log10((a + 2 * x + q) / (a - 2 * x + q)))
    return np.array(out)


class Figures(centred_search.Figures):
    def __init__(self, fs):
        super().__init__(fs)
        self.audible = (self.freqs >= 20.0) & (self.freqs <= 24000.0)

    def octave_levels(self, h):
        """Side over mid (dB) of mono pink noise at Width 15 in each octave of OCTAVES."""
        levels = []
        for f in OCTAVES:
            m = (self.freqs >= f / np.sqrt(2)) & (self.freqs < f * np.sqrt(2))
            levels.append(10 * np.log10((self.pink[m] * np.abs(h[m]) ** 2).sum() / self.pink[m].sum()))
        return np.array(levels)

    def pink_correlation(self, h):
        w, hh = self.pink[self.audible], h[self.audible]
        p, d, x = w.sum(), (w * np.abs(hh) ** 2).sum(), (w * hh.real).sum()
        return (p - d) / np.sqrt((p + d) ** 2 - 4 * x * x)


def flatten(design):
    *sections, direct = design
    return tuple([v for fc, q, _, _ in sections for v in (fc, q)] +
                 [v for _, _, band, low in sections for v in (band, low)] + [direct])


def as_design(p):
    p = [float("%.6g" % v) for v in p]
    count = 3 if len(p) == 13 else 2
    return tuple((p[2 * k], p[2 * k + 1], p[2 * count + 2 * k], p[2 * count + 2 * k + 1]) for k in range(count)) + (p[-1],)


def bounds(count):
    return [(np.log(60.0), np.log(30000.0)), (np.log(0.2), np.log(15.0))] * count + [(-3, 3)] * (2 * count) + [(-1.5, 1.5)]


def pack(p):
    count = 3 if len(p) == 13 else 2
    return np.array([np.log(v) for v in p[:2 * count]] + list(p[2 * count:]))


def unpack(v):
    count = 3 if len(v) == 13 else 2
    return tuple(np.exp(v[i]) if i < 2 * count else v[i] for i in range(len(v)))


MUSIC_OCTAVES = ("octave 252", "octave 504", "octave 1008", "octave 2016", "octave 4032")


def tone_lean(h, c):
    """Left over right (dB) of a centred sine at each frequency of h, at Width share c."""
    return 20.0 * np.log10(np.abs(1.0 + c * h) / np.maximum(np.abs(1.0 - c * h), 1e-12))


TONE_FREQUENCIES = np.geomspace(150.0, 16000.0, 1500)
TONE_WIDTHS = (2.0 / 3.0, 1.0)  # Width 10 and 15


def search(fs, octave_limit, balance, spread, ceiling, seed, iterations, start, third_limit, spectra, music_limit,
           music_octave_limit, tone_limits=(99.0, 99.0), correlation_limit=0.66):
    figures = Figures(fs)
    everywhere = np.geomspace(20.0, 0.49 * fs, 600)

    def cost(v):
        p = unpack(v)
        h = response(p, fs, figures.freqs)
        worst, octave, third = figures.balance(h)
        levels = figures.octave_levels(h)
        penalty = max(0.0, octave - octave_limit) ** 2 * 1000
        penalty += max(0.0, max(worst[name] for name in MUSIC_OCTAVES) - music_octave_limit) ** 2 * 1000
        penalty += max(0.0, third - third_limit) ** 2 * 100
        penalty += max(0.0, worst["broadband"] - balance) ** 2 * 4000
        penalty += max(0.0, worst["below 150 Hz"] - balance) ** 2 * 4000
        penalty += max(0.0, figures.correlation(h) - correlation_limit) ** 2 * 4000
        penalty += max(0.0, np.abs(response(p, fs, everywhere)).max() - ceiling) ** 2 * 4000
        penalty += np.sum(np.maximum(0.0, -10.0 - levels) ** 2) * 40
        penalty += max(0.0, levels.max() - levels.min() - spread) ** 2 * 40
        if spectra:
            penalty += np.sum(np.maximum(0.0, np.abs(music_lean(p, fs, spectra)) - music_limit) ** 2) * 4000
        tones = response(p, fs, TONE_FREQUENCIES)
        for c, limit in zip(TONE_WIDTHS, tone_limits):
            penalty += max(0.0, np.abs(tone_lean(tones, c)).max() - limit) ** 2 * 40
        return 20.0 * figures.pink_correlation(h) + penalty

    rng = np.random.default_rng(seed)
    centre = pack(start)
    count = 3 if len(start) == 13 else 2
    limits = bounds(count)
    low, high = np.array([b[0] for b in limits]), np.array([b[1] for b in limits])
    population = centre + rng.normal(0.0, 1.0, (20 * len(start), len(start))) * np.array(
        [0.3] * (2 * count) + [0.2] * (2 * count + 1))
    population = np.clip(population, low, high)
    population[0] = np.clip(centre, low, high)
    result = optimize.differential_evolution(cost, limits, init=population, seed=seed, maxiter=iterations,
                                             tol=1e-10, polish=True)
    return unpack(result.x), figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fs", type=float, default=96000.0)
    parser.add_argument("--octave", type=float, default=2.3)
    parser.add_argument("--balance", type=float, default=0.3)
    parser.add_argument("--spread", type=float, default=5.0)
    parser.add_argument("--ceiling", type=float, default=1.0)
    parser.add_argument("--third", type=float, default=8.0)
    parser.add_argument("--sections", type=int, choices=(2, 3), default=3,
                        help="3: the Width EQ off design (CENTRED_OFF); 2: the Width EQ on one (CENTRED)")
    parser.add_argument("--music", nargs="*", default=[],
                        help="recordings whose mono fold-down must lean at most --music-lean at Width 15")
    parser.add_argument("--music-lean", type=float, default=0.5)
    parser.add_argument("--music-octave", type=float, default=99.0,
                        help="the largest lean in the octaves 250 Hz - 4 kHz, where programme's energy lies")
    parser.add_argument("--tone", type=float, nargs=2, default=(99.0, 99.0), metavar=("WIDTH10", "WIDTH15"),
                        help="the largest lean of a centred sine (150 Hz - 16 kHz) at Width 10 and at Width 15")
    parser.add_argument("--correlation", type=float, default=0.66,
                        help="the largest correlation of a mono source on the acceptance material (white noise below 6 kHz)")
    parser.add_argument("--iterations", type=int, default=250)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.sections == 2:
        start = flatten(teacher.CENTRED)
    elif teacher.CENTRED_OFF is not None:
        start = flatten(teacher.CENTRED_OFF)
    else:
        (f1, q1, b1, l1), (f2, q2, b2, l2), direct = teacher.CENTRED
        start = (f1, q1, f2, q2, 500.0, 3.0, b1, l1, b2, l2, 0.5, 0.0, direct)
    spectra = music_spectra(args.music)
    params, figures = search(args.fs, args.octave, args.balance, args.spread, args.ceiling, args.seed,
                             args.iterations, start, args.third, spectra, args.music_lean, args.music_octave,
                             args.tone, args.correlation)
    h = response(params, args.fs, figures.freqs)
    worst = figures.worst(h)
    levels = figures.octave_levels(h)
    print("CENTRED_OFF =" if len(params) == 13 else "CENTRED =", as_design(params))
    if spectra:
        print("mono fold-downs of the recordings at Width 15: lean", " ".join("%.2f" % v for v in music_lean(params, args.fs, spectra)), "dB")
    print("mono pink noise at Width 15: side over mid 500 Hz .. 8 kHz", " ".join("%.1f" % v for v in levels),
          "dB (spread %.1f), correlation %.3f; acceptance material %.3f" %
          (levels.max() - levels.min(), figures.pink_correlation(h), figures.correlation(h)))
    print("lean at every Width: broadband %.2f, below 150 Hz %.2f, worst octave %.2f, worst third-octave %.2f dB; "
          "|H| at most %.2f" %
          (worst["broadband"], worst["below 150 Hz"],
           max(v for k, v in worst.items() if k.startswith("octave")), max(figures.worst(h, figures.thirds).values()),
           np.abs(response(params, args.fs, np.geomspace(20.0, 0.49 * args.fs, 600))).max()))
    tones = response(params, args.fs, TONE_FREQUENCIES)
    print("centred sine, largest lean 150 Hz - 16 kHz: Width 10 %.2f dB, Width 15 %.2f dB" %
          tuple(np.abs(tone_lean(tones, c)).max() for c in TONE_WIDTHS))


if __name__ == "__main__":
    main()
