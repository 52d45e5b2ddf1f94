"""The reference widener the network learns to imitate (a plain DSP widener at the model rate).

Mid/side; a band weight B (full band, or a 0 dB-peak band-pass with Q 0.5 at fc(e)); side gain
g(w) applied to the weighted side; for w > 0 a widened mid D added to the side through the same
band weight, w B(D); the mid untouched; a soft saturator on each output channel. Causal, no delay.

The widened mid keeps a centred source centred. With the side S = 0 the output is
L = M (1 + w H), R = M (1 - w H), H the response from the mid to D: only the share of D in phase
with the mid leans the image, and over a band that share adds up to the band's lean. D is the
mid through state-variable sections in parallel (band-pass and low-pass outputs, and a direct
share). With the Width EQ off (CENTRED_OFF, chosen by spread_search.py) there are three, the
third on the mid one sample late (it runs in the band section, which nothing else needs then):
mono pink noise at Width 15 comes out with its side 5 to 10 dB under its mid in every octave from
500 Hz to 8 kHz, while the image leans by at most 0.04 dB on pink noise in all, 0.16 dB below
150 Hz and 2.5 dB in any octave (narrow bands alternating left and right is how a mono source
widens), by at most 0.6 dB on the mono fold-down of recorded music, and a centred sine (150 Hz -
16 kHz) by at most 5.8 dB at Width 10. With the Width EQ on the band section weights the side and
the widened mid alike (S2 = S + B((g - 1) S + w D)), so a mono source widens in the chosen band;
D keeps two broad sections (CENTRED, chosen by band_search.py) that every band finds, and leans a
centred tone by at most 3.5 dB.
"""
import numpy as np
from scipy import signal

BAND_Q = 0.5
# The widened mid with the Width EQ on: (fc, Q, band-pass weight, low-pass weight) of each section,
# then the direct weight: D = direct M + sum over the sections of band BP(M) + low LP(M).
CENTRED = ((151.139, 0.787132, -0.199337, -0.220438), (1394.83, 0.615435, -0.351003, 0.101734), 0.154152)
# With the Width EQ off, where nothing is band-weighted and the band section is free: a third
# section, on the mid one sample late, spreads the widening over the octaves a listener hears.
CENTRED_OFF = ((5113.95, 1.67686, -0.592637, 0.354738), (1622.66, 1.69776, -0.960519, -0.38748),
               (621.183, 5.65946, -0.00369314, -0.16259), 0.206496)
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


def lowpass(fc, q, fs):
    """RBJ second-order low-pass."""
    w0 = 2.0 * np.pi * fc / fs
    alpha = np.sin(w0) / (2.0 * q)
    b = np.array([(1.0 - np.cos(w0)) / 2.0, 1.0 - np.cos(w0), (1.0 - np.cos(w0)) / 2.0])
    a = np.array([1.0 + alpha, -2.0 * np.cos(w0), 1.0 - alpha])
    return b / a[0], a / a[0]


def widened_mid(mid, fs, eq_off=False):
    """D: the mid through the sections of CENTRED (or, with the Width EQ off, CENTRED_OFF, whose
    last section reads the mid one sample late) in parallel, plus its direct share."""
    design = CENTRED_OFF if eq_off and CENTRED_OFF is not None else CENTRED
    *sections, direct = design
    out = direct * mid
    late = np.concatenate([np.zeros(mid.shape[:-1] + (1,)), mid[..., :-1]], axis=-1)
    for k, (fc, q, band, low) in enumerate(sections):
        source = late if k == 2 else mid
        out = out + band * signal.lfilter(*bandpass(fc, q, fs), source, axis=-1)
        out = out + low * signal.lfilter(*lowpass(fc, q, fs), source, axis=-1)
    return out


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

    # The band weight shapes what the Width adds to the side: the side's own change and, for
    # w > 0, the widened mid (S2 = S + B((g - 1) S + w D)), so with the Width EQ on a mono source
    # widens in the chosen band too.
    added = (side_gain(width_input) - 1.0) * side
    if width_input > 0.0:
        added = added + width_input * widened_mid(mid, fs, eq_input <= 0.0)
    side = side + band(added)

    out = np.stack([mid + side, mid - side], axis=-2)
    return saturate(out)
