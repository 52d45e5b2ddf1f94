"""residual.py A.wav B.wav [MAX_LAG]: how far A is from B once A's delay against B (0 to MAX_LAG
frames, 200 unless given; a host may or may not compensate the plug-in's latency) is taken out.
Prints "lag N residual_db R" (the difference's energy over B's, in dB) and exits 0."""
import sys

import numpy as np
import soundfile as sf

a, _ = sf.read(sys.argv[1], dtype="float64", always_2d=True)
b, _ = sf.read(sys.argv[2], dtype="float64", always_2d=True)
max_lag = int(sys.argv[3]) if len(sys.argv) > 3 else 200
best = None
for lag in range(0, max_lag + 1):
    n = min(len(a) - lag, len(b))
    if n <= 0 or a.shape[1] != b.shape[1]:
        break
    d = a[lag:lag + n] - b[:n]
    residual = 10 * np.log10(np.sum(d * d) / max(np.sum(b[:n] ** 2), 1e-30) + 1e-30)
    if best is None or residual < best[1]:
        best = (lag, residual)
print("lag %d residual_db %.1f" % best if best else "lag - residual_db 999")
