"""The widener written directly as recurrent-cell weights.

With every reset- and update-gate weight at zero, both gates sit at exactly 0.5 and the cell is

    h[t] = 0.5 tanh(x[t] Wn + 0.5 h[t-1] Un) + 0.5 h[t-1]

which, while the candidate's argument stays small, is the linear state update

    h[t] = h[t-1] (0.5 I + 0.25 Un) + 0.5 x[t] Wn.

Any linear system s[t] = F s[t-1] + G x[t] whose outputs are states can therefore be written as
cell weights: Wn = 2 G^T, Un = 4 (F - 0.5 I)^T. The reference widener is linear but for its
output saturator, so it fits in the twelve units:

    units 0, 9, 10   mid, at three scales: the colour (each a leaky sum of its own memoryless
                tanh, 0.5 tanh(2 s m[t]) + 0.5 h[t-1])
    unit 11     the weighted sum of the mid units' previous states (memoryless, linear)
    unit 1      the widened side, memoryless
    units 2-3   the widened mid's first section on the mid   (state-variable form, trapezoidal)
    units 4-5   its second section, also on the mid (in parallel)
    units 6-7   the band weight: band-pass states at fc(e), one step behind, fed with the held drive;
                with the Width EQ off (nothing band-weighted) the widened mid's third section
    unit 8      the drive (g - 1) S + w D, memoryless, held for a step; with the Width EQ off the mid,
                held for the third section, which so reads the mid one sample late

The output layer reads L = mid + side, R = mid - side, so the fold-down is the mid units alone
whatever the control inputs.

The colour waits for level, at every frequency. A mid unit's candidate reads no state (its
recurrent weight is zero), so it is tanh(2 s m[t]) of the present sample alone, and the unit
keeps h[t] = 0.5 tanh(2 s m[t]) + 0.5 h[t-1]; the output reads 2 h[t] - h[t-1], the candidate
itself, taking h[t-1] from unit 11. (Cancelling the unit's memory inside the tanh instead, as the
earlier design did, bends by 2 m[t] - m[t-1]: three times harder at the Nyquist frequency than
at low frequencies.) Three scales, weighted so that the sum is m and the terms of orders 3 and 5
cancel, bend only from the seventh order on: a 1 kHz sine at -6 dBFS comes out with about
0.009 % THD, at 0 dBFS 0.32 % (the reference widener's knee: 0.58 %), driven 7 dB harder ("More
Color") 0.53 %; one unit alone bent from the third order on (0.17 % at -6 dBFS). The state-variable form keeps the low-frequency
sections well conditioned in single precision (their coefficients are the distances from 1, not
the poles themselves), so small errors in the generated weights move a filter only slightly.
"""
import numpy as np

import teacher

HIDDEN = 12
SIDE = 1
MIDS = (0, 9, 10)
PREVIOUS = 11
# The mid units' scales (found by a search: the least distortion at -6 dBFS that still leaves
# "More Color" above 0.5 % THD, the cancelling weights at most about 6).
MID_SCALES = (0.34, 0.44, 0.52)
WIDE1, WIDE2, BAND = (2, 3), (4, 5), (6, 7)
DRIVE = 8
# Scales of the units' values: small for the linear units so their tanh stays linear to a few
# parts in 1e5 at programme levels; the mid units' (MID_SCALES) large, their tanh bending loud
# material.
LINEAR_SCALE = 0.002


def svf_low(fc, q, fs):
    """The same filter's low-pass output v2 = c_low . s[t-1] + d_low v[t] (the RBJ low-pass)."""
    g = np.tan(np.pi * fc / fs)
    k = 1.0 / q
    a1 = 1.0 / (1.0 + g * (g + k))
    a2 = g * a1
    a3 = g * a2
    return np.array([a2, 1.0 - a3]), a3


def svf(fc, q, fs):
    """A trapezoidal state-variable filter as (F, G, c_band, d_band): state s = (ic1, ic2),
    s[t] = F s[t-1] + G v[t], and its 0 dB-peak band-pass output k v1 = c_band . s[t-1] + d_band v[t].
    Its band-pass equals the RBJ band-pass at the same fc and Q, its v - 2 k v1 the RBJ all-pass."""
    g = np.tan(np.pi * fc / fs)
    k = 1.0 / q
    a1 = 1.0 / (1.0 + g * (g + k))
    a2 = g * a1
    a3 = g * a2
    F = np.array([[2 * a1 - 1, -2 * a2], [2 * a2, 1 - 2 * a3]])
    G = np.array([2 * a2, 2 * a3])
    c_band = k * np.array([a1, -a2])
    d_band = k * a2
    return F, G, c_band, d_band


class Signal:
    """A signal at time t as a linear combination of the previous physical states (12) and the
    current input (L, R)."""

    def __init__(self, states=None, inputs=None):
        self.states = np.zeros(HIDDEN) if states is None else np.asarray(states, float)
        self.inputs = np.zeros(2) if inputs is None else np.asarray(inputs, float)

    def __add__(self, other):
        return Signal(self.states + other.states, self.inputs + other.inputs)

    def __mul__(self, gain):
        return Signal(self.states * gain, self.inputs * gain)

    __rmul__ = __mul__


def state_signal(unit):
    s = Signal()
    s.states[unit] = 1.0
    return s


def linear_system(width_input, eq_input, fs):
    """The widener as s[t] = F s[t-1] + G x[t] over physical (unscaled) states; returns F, G."""
    F = np.zeros((HIDDEN, HIDDEN))
    G = np.zeros((HIDDEN, 2))

    def section(units, coefficients, drive, low=None):
        """Writes the state rows of one section driven by `drive`; returns its band-pass output
        (and its low-pass output when `low` holds that output's (c_low, d_low))."""
        f, g, c_band, d_band = coefficients
        previous = [state_signal(u) for u in units]
        for row, unit in enumerate(units):
            new = drive * g[row]
            for col in range(2):
                new = new + previous[col] * f[row, col]
            F[unit], G[unit] = new.states, new.inputs
        band = drive * d_band
        for col in range(2):
            band = band + previous[col] * c_band[col]
        if low is None:
            return band
        lowpass = drive * low[1]
        for col in range(2):
            lowpass = lowpass + previous[col] * low[0][col]
        return band, lowpass

    mid = Signal(inputs=[0.5, 0.5])
    side = Signal(inputs=[0.5, -0.5])
    gain = teacher.side_gain(width_input) - 1.0
    spread = width_input if width_input > 0.0 else 0.0

    eq_off = eq_input <= 0.0
    # The widened mid D: two sections on the mid in parallel (teacher.CENTRED, or CENTRED_OFF's
    # first two with the Width EQ off).
    design = teacher.CENTRED_OFF if eq_off and teacher.CENTRED_OFF is not None else teacher.CENTRED
    *sections, direct = design
    widened_mid = mid * direct
    for units, (fc, q, band_weight, low_weight) in zip((WIDE1, WIDE2), sections[:2]):
        band, lowpass = section(units, svf(fc, q, fs), mid, svf_low(fc, q, fs))
        widened_mid = widened_mid + band * band_weight + lowpass * low_weight
    drive = side * gain
    held = state_signal(DRIVE)
    if eq_off and len(sections) > 2:
        # Nothing is band-weighted: the drive unit holds the mid instead, and the band section
        # runs on it as the widened mid's third section, one sample late (its output, read from
        # the lagging states and the held mid, is that of the held sample).
        F[DRIVE], G[DRIVE] = mid.states, mid.inputs
        fc, q, band_weight, low_weight = sections[2]
        band, lowpass = section(BAND, svf(fc, q, fs), held, svf_low(fc, q, fs))
        widened_mid = widened_mid + band * band_weight + lowpass * low_weight
        widened = side + drive + widened_mid * spread
    else:
        # With the Width EQ on, the widened mid joins the drive, so the band weights it as it
        # weights the side: drive = (g - 1) S + w D.
        if eq_input > 0.0:
            drive = drive + widened_mid * spread
        # The drive is held for a sample in its own unit, and the band-pass states run one step
        # behind, on the held drive: their weights depend on the Width EQ only and the drive's on
        # the Width only. The band-pass output is still on time: its delayed part, c s[t-1] =
        # c (F s[t-2] + G v[t-1]), is read from those lagging states, and its direct part d v[t]
        # from the present drive. That direct share d (Width EQ) times the drive's gain (Width) is
        # the one product of the two controls in the weights; the generator forms it
        # (fit_generator.py).
        F[DRIVE], G[DRIVE] = drive.states, drive.inputs
        # With the Width EQ off (and no third section) the band section still runs (at the Width
        # EQ 1 setting) but nothing reads it.
        centre = teacher.centre_frequency(eq_input if eq_input > 0.0 else 0.2)
        coefficients = svf(centre, teacher.BAND_Q, fs)
        section(BAND, coefficients, held)  # the lagging states' rows (its delayed output is not used)
        f, g, c_band, d_band = coefficients
        lagging = [state_signal(u) for u in BAND]
        cf, cg = c_band @ f, c_band @ g
        band = held * cg + drive * d_band
        for col in range(2):
            band = band + lagging[col] * cf[col]
        widened = side + (band if eq_input > 0.0 else drive + widened_mid * spread)
    weights = mid_weights()
    previous = Signal()
    for unit, weight, scale in zip(MIDS, weights, MID_SCALES):
        # h[t] = 0.5 h[t-1] + s m[t] in the linear range: physical p[t] = 0.5 p[t-1] + m[t].
        own = mid + state_signal(unit) * 0.5
        F[unit], G[unit] = own.states, own.inputs
        previous = previous + state_signal(unit) * (weight * scale)
    # Unit 11 holds sum w_k h_k[t-1] (h = s p).
    F[PREVIOUS], G[PREVIOUS] = previous.states, previous.inputs
    F[SIDE], G[SIDE] = widened.states, widened.inputs
    return F, G


def scales():
    s = np.full(HIDDEN, LINEAR_SCALE)
    for unit, scale in zip(MIDS, MID_SCALES):
        s[unit] = scale
    return s


def mid_weights():
    """The weights of the mid units' candidates tanh(2 s_k m): sum w_k (2 s_k)^n = 1 for n = 1,
    0 for n = 3, 5."""
    powers = np.array([[(2.0 * scale) ** (2 * n + 1) for scale in MID_SCALES] for n in range(len(MID_SCALES))])
    target = np.zeros(len(MID_SCALES))
    target[0] = 1.0
    return np.linalg.solve(powers, target)


def cell_weights(width_input, eq_input, fs):
    """ih (2 x 36) and hh (12 x 36) for one control setting (gate columns zero)."""
    F, G = linear_system(width_input, eq_input, fs)
    s = scales()
    F_scaled = F * s[:, None] / s[None, :]
    G_scaled = G * s[:, None]
    ih = np.zeros((2, 3 * HIDDEN))
    hh = np.zeros((HIDDEN, 3 * HIDDEN))
    ih[:, 2 * HIDDEN:] = 2.0 * G_scaled.T
    hh[:, 2 * HIDDEN:] = 4.0 * (F_scaled - 0.5 * np.eye(HIDDEN)).T
    # Units nothing drives stay exactly zero; their recurrence is left at zero too.
    for u in unused_units():
        hh[:, 2 * HIDDEN + u] = 0.0
    return ih, hh


def unused_units():
    return [u for u in range(HIDDEN) if u not in MIDS + (PREVIOUS, SIDE, DRIVE) + WIDE1 + WIDE2 + BAND]


def output_layer():
    """linear_out (2 x 12): L = mid + side, R = mid - side, from the scaled units (the mid from
    the mid units' candidates)."""
    s = scales()
    wout = np.zeros((2, HIDDEN))
    for unit, weight in zip(MIDS, mid_weights()):
        wout[0, unit] = wout[1, unit] = 2.0 * weight  # 2 h[t] - h[t-1]: the candidate
    wout[0, PREVIOUS] = wout[1, PREVIOUS] = -1.0 / s[PREVIOUS]
    wout[0, SIDE] = 1.0 / s[SIDE]
    wout[1, SIDE] = -1.0 / s[SIDE]
    return wout
