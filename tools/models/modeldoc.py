"""Model documents of the width network: the exact text format, and a forward pass of our own.

A document is one JSON object of 19 flat numeric arrays, in a fixed order, written on one line
with ", " between members and elements and ": " after keys; numbers are single-precision values
printed in full (shortest round-trip form of the double that equals the float, at most 17
significant digits). The reference members "ih", "hh" and "y" are computed here with numpy, never
by the C++ engine, so the engine's tests compare against an independent implementation.
"""
import json

import numpy as np

HIDDEN = 12
GATES = 3 * HIDDEN
KERNEL_TAPS = 2048
REFERENCE_LENGTH = 4096
REFERENCE_EQ = 0.6
REFERENCE_WIDTH = float(np.float32(2.0 / 3.0))

# (key, count) in document order.
MEMBERS = [
    ("hidden", HIDDEN),
    ("x", 2 * REFERENCE_LENGTH),
    ("y", 2 * (REFERENCE_LENGTH - KERNEL_TAPS + 1)),
    ("ih", 2 * GATES),
    ("hh", HIDDEN * GATES),
    ("conv_in.weight", KERNEL_TAPS),
    ("rnn.prelayers.0.weight", 16 * 2),
    ("rnn.prelayers.0.bias", 16),
    ("rnn.prelayers.2.weight", 16 * 16),
    ("rnn.prelayers.2.bias", 16),
    ("rnn.prelayers.4.weight", 16 * 16),
    ("rnn.prelayers.4.bias", 16),
    ("rnn.prelayers.6.weight", 16 * 16),
    ("rnn.prelayers.6.bias", 16),
    ("rnn.proj_ih.weight", 2 * GATES * 16),
    ("rnn.proj_ih.bias", 2 * GATES),
    ("rnn.proj_hh.weight", HIDDEN * GATES * 16),
    ("rnn.proj_hh.bias", HIDDEN * GATES),
    ("linear_out.weight", 2 * HIDDEN),
]

TRAINED_KEYS = [key for key, _ in MEMBERS[5:]]


def generate(params, eq_input, width_input):
    """The weight generator: four leaky layers, then the two projections.

    Returns ih (2 x 36) and hh (12 x 36); row c / j, column k = gate unit (reset 0..11,
    update 12..23, candidate 24..35). Weights are stored out x in (y = W x + b)."""
    a = np.array([eq_input, width_input], dtype=np.float64)
    for layer in (0, 2, 4, 6):
        w = np.asarray(params[f"rnn.prelayers.{layer}.weight"], dtype=np.float64)
        b = np.asarray(params[f"rnn.prelayers.{layer}.bias"], dtype=np.float64)
        a = w.reshape(16, -1) @ a + b
        a = np.maximum(0.2 * a, a)
    v = np.asarray(params["rnn.proj_ih.weight"], np.float64).reshape(2 * GATES, 16) @ a + np.asarray(
        params["rnn.proj_ih.bias"], np.float64)
    u = np.asarray(params["rnn.proj_hh.weight"], np.float64).reshape(HIDDEN * GATES, 16) @ a + np.asarray(
        params["rnn.proj_hh.bias"], np.float64)
    return v.reshape(2, GATES), u.reshape(HIDDEN, GATES)


def correlate(kernel, x):
    """Fully overlapping cross-correlation: out[t] = sum_k w[k] x[t + k], per channel."""
    kernel = np.asarray(kernel, np.float64)
    return np.stack([np.correlate(np.asarray(ch, np.float64), kernel, mode="valid") for ch in x])


def sigmoid(a):
    return 1.0 / (1.0 + np.exp(-a))


def run_cell(ih, hh, wout, inputs):
    """The recurrent cell from a zero state: inputs is 2 x T, returns 2 x T outputs."""
    h = np.zeros(HIDDEN)
    out = np.zeros((2, inputs.shape[1]))
    for t in range(inputs.shape[1]):
        gi = inputs[:, t] @ ih
        gh = h @ hh
        r = sigmoid(gi[:HIDDEN] + gh[:HIDDEN])
        z = sigmoid(gi[HIDDEN:2 * HIDDEN] + gh[HIDDEN:2 * HIDDEN])
        n = np.tanh(gi[2 * HIDDEN:] + r * gh[2 * HIDDEN:])
        h = (1.0 - z) * n + z * h
        out[:, t] = wout @ h
    return out


def reference_members(params, x):
    """"ih", "hh" and "y" for the trained params and a 2 x 4096 reference input x."""
    to32 = lambda a: np.asarray(a, np.float32).astype(np.float64)
    ih, hh = generate(params, REFERENCE_EQ, REFERENCE_WIDTH)
    ih, hh = to32(ih), to32(hh)
    wout = to32(params["linear_out.weight"]).reshape(2, HIDDEN)
    y = run_cell(ih, hh, wout, correlate(to32(params["conv_in.weight"]), to32(x)))
    return ih, hh, y


def write_document(path, params, x):
    """Writes a complete document: the trained params (dict of arrays) plus reference members."""
    ih, hh, y = reference_members(params, x)
    values = {
        "hidden": np.zeros(HIDDEN),
        "x": np.asarray(x).reshape(-1),
        "y": y.reshape(-1),
        "ih": ih.reshape(-1),
        "hh": hh.reshape(-1),
    }
    for key in TRAINED_KEYS:
        values[key] = np.asarray(params[key]).reshape(-1)
    document = {}
    for key, count in MEMBERS:
        array = np.asarray(values[key], np.float32)
        if array.size != count:
            raise ValueError(f"{key}: {array.size} values, {count} expected")
        document[key] = [float(v) for v in array]
    text = json.dumps(document)  # ", " and ": " separators, one line, shortest round-trip floats
    with open(path, "w", encoding="ascii") as f:
        f.write(text)
    return text
