"""Training material made by the tool (nothing downloaded): stereo clips at the model rate.

Noise (white, pink, brown) with random inter-channel correlation and spectral tilt; harmonic tones
with envelopes, vibrato and random panning (hard-panned and mono-centred among them); transients
(clicks, synthetic drums); sweeps; silence and near-silence. Peak levels from -40 to +12 dBFS.
Everything is band-limited to what the host rate can carry. The held-out set uses other seeds.
"""
import numpy as np
from scipy import signal

KINDS = ("noise", "tones", "drums", "sweep", "quiet")
KIND_WEIGHTS = (0.34, 0.28, 0.18, 0.12, 0.08)


def _coloured_noise(rng, length, exponent):
    """Noise with a 1 / f^exponent power spectrum (0 white, 1 pink, 2 brown)."""
    spectrum = rng.normal(size=length // 2 + 1) + 1j * rng.normal(size=length // 2 + 1)
    f = np.arange(length // 2 + 1, dtype=np.float64)
    f[0] = 1.0
    spectrum /= f ** (exponent / 2.0)
    spectrum[0] = 0.0
    out = np.fft.irfft(spectrum, n=length)
    return out / (np.std(out) + 1e-12)


def _noise(rng, length, fs):
    exponent = rng.choice([0.0, 1.0, 2.0]) + rng.uniform(-0.3, 0.3)  # random tilt around each colour
    a = _coloured_noise(rng, length, exponent)
    b = _coloured_noise(rng, length, exponent)
    rho = rng.uniform(-1.0, 1.0)  # inter-channel correlation
    return np.stack([a, rho * a + np.sqrt(max(0.0, 1.0 - rho * rho)) * b])


def _envelope(rng, length, fs):
    attack = min(length, int(rng.uniform(0.001, 0.03) * fs))
    decay = rng.uniform(2.0, 40.0)
    t = np.arange(length) / fs
    env = np.exp(-t * decay / 10.0)
    env[:attack] *= np.linspace(0.0, 1.0, attack, endpoint=False)
    return env


def _tones(rng, length, fs, top):
    out = np.zeros((2, length))
    t = np.arange(length) / fs
    for _ in range(rng.integers(1, 5)):
        f0 = np.exp(rng.uniform(np.log(40.0), np.log(3000.0)))
        vibrato = 1.0 + rng.uniform(0.0, 0.01) * np.sin(2 * np.pi * rng.uniform(3, 7) * t)
        phase = 2 * np.pi * np.cumsum(f0 * vibrato) / fs
        voice = np.zeros(length)
        for k in range(1, 12):
            if f0 * k > top:
                break
            voice += rng.uniform(0.0, 1.0) / k * np.sin(k * phase + rng.uniform(0, 2 * np.pi))
        voice *= _envelope(rng, length, fs)
        pan = rng.choice([0.0, 1.0, rng.uniform(0.0, 1.0), 0.5])  # hard left/right, anywhere, centre
        out[0] += np.cos(pan * np.pi / 2) * voice
        out[1] += np.sin(pan * np.pi / 2) * voice
    return out


def _drums(rng, length, fs):
    out = np.zeros((2, length))
    t = np.arange(length) / fs
    for _ in range(rng.integers(1, 6)):
        start = rng.integers(0, length)
        n = length - start
        tt = t[:n]
        kind = rng.integers(0, 3)
        if kind == 0:  # kick
            hit = np.sin(2 * np.pi * (50 * tt + 80 * (1 - np.exp(-tt * 30)) / 30)) * np.exp(-tt * 12)
        elif kind == 1:  # snare / hat
            hit = rng.normal(size=n) * np.exp(-tt * rng.uniform(20, 80))
        else:  # click
            hit = np.zeros(n)
            hit[: rng.integers(1, 4)] = 1.0
        pan = rng.uniform(0.0, 1.0)
        out[0, start:] += np.cos(pan * np.pi / 2) * hit
        out[1, start:] += np.sin(pan * np.pi / 2) * hit
    return out


def _sweep(rng, length, fs, top):
    t = np.arange(length) / fs
    f1, f2 = np.exp(rng.uniform(np.log(20.0), np.log(top), size=2))
    duration = length / fs
    k = np.log(f2 / f1) / duration
    phase = 2 * np.pi * f1 * (np.exp(k * t) - 1) / k if abs(k) > 1e-9 else 2 * np.pi * f1 * t
    s = np.sin(phase)
    pan = rng.uniform(0.0, 1.0)
    return np.stack([np.cos(pan * np.pi / 2) * s, np.sin(pan * np.pi / 2) * s])


def make_clip(rng, length, fs, host_nyquist):
    """One stereo clip (2 x length) at fs, band-limited below host_nyquist, at a random peak level."""
    kind = rng.choice(KINDS, p=KIND_WEIGHTS)
    top = 0.9 * host_nyquist
    if kind == "noise":
        x = _noise(rng, length, fs)
    elif kind == "tones":
        x = _tones(rng, length, fs, top)
    elif kind == "drums":
        x = _drums(rng, length, fs)
    elif kind == "sweep":
        x = _sweep(rng, length, fs, top)
    else:
        x = _noise(rng, length, fs) * (0.0 if rng.uniform() < 0.5 else 1.0)
    sos = signal.butter(8, top, fs=fs, output="sos")
    x = signal.sosfilt(sos, x, axis=-1)
    peak = np.max(np.abs(x))
    if peak > 0:
        level_db = rng.uniform(-40.0, 12.0) if kind != "quiet" else rng.uniform(-90.0, -50.0)
        x *= 10 ** (level_db / 20.0) / peak
    return x


def make_set(seed, count, length, fs, host_nyquist):
    rng = np.random.default_rng(seed)
    return np.stack([make_clip(rng, length, fs, host_nyquist) for _ in range(count)]).astype(np.float32)


def draw_controls(rng):
    """A control setting: Width input w in [-1, 1] with extra weight at -1, 0, 1; EQ input e = 0
    (switch off) in about a fifth of the draws, else uniform in [0.2, 0.8]."""
    u = rng.uniform()
    if u < 0.12:
        w = -1.0
    elif u < 0.24:
        w = 0.0
    elif u < 0.36:
        w = 1.0
    else:
        w = rng.uniform(-1.0, 1.0)
    e = 0.0 if rng.uniform() < 0.2 else rng.uniform(0.2, 0.8)
    return float(np.float32(w)), float(np.float32(e))
