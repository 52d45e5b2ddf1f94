"""The reference widener the network learns to imitate (a plain DSP widener at the model rate).

Mid/side; a band weight B (full band, or a 0 dB-peak band-pass with Q 0.5 at fc(e)); side gain
g(w) applied to the weighted side; for w > 0 a widened mid (two all-pass sections) added to the
side; the mid untouched; a soft saturator on each output channel. Causal, no delay.
"""
import numpy as np
from scipy import signal

BAND_Q = 0.5
ALLPASS = ((400.0, 0.7), (3000.0, 0.7))
SAT_KNEE = 0.8
SAT_RANGE = 0.4


def centre_frequency(eq_input):
    """fc(e) = 120 Hz x (8000 / 120)^((e - 0.2) / 0.6): Width EQ 1 (LF) 120 Hz .. 4 (HF) 8 kHz."""
    return 120.0 * (8000.0 / 120.0) ** ((eq_input - 0.2) / 0.6)


def bandpass(fc, q, fs):
    """RBJ band-pass with 0 dB peak gain."""
    w0 = 2.0 * np.pi * fc / fs
    alpha = np.sin(w0) / (2.0 * q)
    b = np.array([alpha, 0.0, -alpha])
    a = np.array([1.0 + alpha, -2.0 * np.cos(w0), 1.0 - alpha])
    return b / a[0], a / a[0]


def allpass(fc, q, fs):
    """RBJ second-order all-pass."""
    w0 = 2.0 * np.pi * fc / fs
    alpha = np.sin(w0) / (2.0 * q)
    b = np.array([1.0 - alpha, -2.0 * np.cos(w0), 1.0 + alpha])
    a = np.array([1.0 + alpha, -2.0 * np.cos(w0), 1.0 - alpha])
    return b / a[0], a / a[0]


def side_gain(width_input):
    """g(w): 1 + w for w <= 0 (0 at -1: mono), 1 + 3 w above (x4 at +1)."""
    return 1.0 + width_input if width_input <= 0.0 else 1.0 + 3.0 * width_input


def saturate(x):
    """Identity up to |x| = 0.8, then a smooth bend towards 1.2."""
    magnitude = np.abs(x)
    bent = np.sign(x) * (SAT_KNEE + SAT_RANGE * np.tanh((magnitude - SAT_KNEE) / SAT_RANGE))
    return np.where(magnitude <= SAT_KNEE, x, bent)


def widen(x, width_input, eq_input, fs):
    """x: (..., 2, T) stereo at the model rate fs; returns the teacher's output, same shape."""
    x = np.asarray(x, dtype=np.float64)
    mid = 0.5 * (x[..., 0, :] + x[..., 1, :])
    side = 0.5 * (x[..., 0, :] - x[..., 1, :])

    if eq_input > 0.0:
        band_b, band_a = bandpass(centre_frequency(eq_input), BAND_Q, fs)

        def band(v):
            return signal.lfilter(band_b, band_a, v, axis=-1)
    else:
        band = lambda v: v

    side = side + (side_gain(width_input) - 1.0) * band(side)
    if width_input > 0.0:
        widened = mid
        for fc, q in ALLPASS:
            pass_b, pass_a = allpass(fc, q, fs)
            widened = signal.lfilter(pass_b, pass_a, widened, axis=-1)
        side = side + 0.5 * width_input * band(widened)

    out = np.stack([mid + side, mid - side], axis=-2)
    return saturate(out)
