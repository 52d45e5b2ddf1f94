"""The width network in PyTorch, with the same equations as the engine.

conv_in: one 2048-tap kernel in correlation order, applied causally to both channels (the impulse
response is the kernel reversed). rnn: the weight generator (four leaky layers, two projections)
that turns (eqInput, widthInput) into the recurrent weights ih (2 x 36) and hh (12 x 36). The cell
is a GRU without biases, reset gate on the hidden part of the candidate, gates in the order reset,
update, candidate (PyTorch's order), run by torch's fused GRU with the generated weights.
linear_out: 12 -> 2, no bias. Parameter names are the model document's keys.
"""
import sys
from pathlib import Path

import numpy as np
import torch
from torch import nn

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "models"))
import modeldoc  # noqa: E402

HIDDEN = 12
TAPS = 2048


class Generator(nn.Module):
    def __init__(self):
        super().__init__()
        self.prelayers = nn.Sequential(
            nn.Linear(2, 16), nn.LeakyReLU(0.2),
            nn.Linear(16, 16), nn.LeakyReLU(0.2),
            nn.Linear(16, 16), nn.LeakyReLU(0.2),
            nn.Linear(16, 16), nn.LeakyReLU(0.2))
        self.proj_ih = nn.Linear(16, 2 * 3 * HIDDEN)
        self.proj_hh = nn.Linear(16, HIDDEN * 3 * HIDDEN)

    def forward(self, eq_input, width_input):
        z = torch.tensor([eq_input, width_input], dtype=torch.float32)
        a = self.prelayers(z)
        ih = self.proj_ih(a).view(2, 3 * HIDDEN)
        hh = self.proj_hh(a).view(HIDDEN, 3 * HIDDEN)
        return ih, hh


class WidthNetwork(nn.Module):
    def __init__(self):
        super().__init__()
        self.conv_in = nn.Conv1d(1, 1, TAPS, bias=False)
        self.rnn = Generator()
        self.linear_out = nn.Linear(HIDDEN, 2, bias=False)
        with torch.no_grad():
            # A unit impulse at the first impulse-response tap: no delay, no colour to start from.
            self.conv_in.weight.zero_()
            self.conv_in.weight[0, 0, -1] = 1.0
            # Small recurrent weights keep the cell near its linear region at first.
            self.rnn.proj_ih.weight.mul_(0.3)
            self.rnn.proj_hh.weight.mul_(0.3)

    def filter_input(self, x):
        """Causal filtering by the impulse response h[j] = w[2047 - j], through FFTs.
        x: (B, 2, T) -> (B, 2, T)."""
        length = x.shape[-1]
        size = 1 << int(np.ceil(np.log2(length + TAPS)))
        response = torch.flip(self.conv_in.weight.view(-1), dims=[0])
        spectrum = torch.fft.rfft(x, n=size) * torch.fft.rfft(response, n=size)
        return torch.fft.irfft(spectrum, n=size)[..., :length]

    def forward(self, x, width_input, eq_input):
        """x: (B, 2, T) at the model rate, one control setting for the whole batch."""
        ih, hh = self.rnn(eq_input, width_input)
        filtered = self.filter_input(x).transpose(1, 2).contiguous()  # (B, T, 2)
        h0 = torch.zeros(1, x.shape[0], HIDDEN)
        states, _ = torch._VF.gru(filtered, h0, [ih.t().contiguous(), hh.t().contiguous()], False, 1, 0.0,
                                  self.training, False, True)
        return self.linear_out(states).transpose(1, 2)  # (B, 2, T)

    def document_params(self):
        """The trained arrays, keyed as in the model document."""
        return {key: value.detach().cpu().numpy().astype(np.float32).reshape(-1)
                for key, value in self.state_dict().items()}


def export(network, path, reference_input):
    """Writes the model document; the reference members come from modeldoc's own forward pass."""
    return modeldoc.write_document(path, network.document_params(), reference_input)
