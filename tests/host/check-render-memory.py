#!/usr/bin/env python3
"""brevane-render's memory on standard input against a file: a 10-minute input piped (WAV, AIFF,
FLAC) peaks within twice the resident memory of the same render from a file (standard input was
held whole in memory and in a temporary file: 1.02 GB for a one-hour pipe against 11 MB), and the
output is the same. Usage: check-render-memory.py BUILD_DIR"""
import os
import resource
import struct
import subprocess
import sys
import tempfile

build = os.path.abspath(sys.argv[1])
render = os.path.join(build, "tools", "brevane-render")
work = tempfile.mkdtemp()
seconds, rate = 600, 48000
frames = seconds * rate
wav = os.path.join(work, "in.wav")
# Stereo 16-bit: a slow ramp, cheap to make and not silent.
block = b"".join(struct.pack("<hh", (i * 7) % 20000 - 10000, (i * 5) % 16000 - 8000) for i in range(48000))
with open(wav, "wb") as f:
    data_bytes = frames * 4
    f.write(b"RIFF" + struct.pack("<I", 36 + data_bytes) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16) + b"data" + struct.pack("<I", data_bytes))
    for _ in range(seconds):
        f.write(block)


def peak_kib(args, stdin=None):
    """Runs the renderer alone in a child and gives its peak resident memory (KiB)."""
    probe = ("import resource, subprocess, sys; "
             "r = subprocess.run(sys.argv[1:], stdin=sys.stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL); "
             "print(r.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    out = subprocess.run([sys.executable, "-c", probe] + args, stdin=stdin, capture_output=True, text=True,
                         check=True).stdout.split()
    return int(out[0]), int(out[1])


failures = 0
for ext in ("wav", "aiff", "flac"):
    source = wav
    if ext != "wav":
        source = os.path.join(work, "in." + ext)
        subprocess.run([render, wav, source, "--bypass"], check=True, capture_output=True)
    from_file, from_pipe = os.path.join(work, "file.wav"), os.path.join(work, "pipe.wav")
    status_file, file_kib = peak_kib([render, source, from_file, "--width", "8"])
    with open(source, "rb") as f:
        status_pipe, pipe_kib = peak_kib([render, "-", from_pipe, "--width", "8"], stdin=f)
    same = open(from_file, "rb").read() == open(from_pipe, "rb").read()
    ok = status_file == 0 and status_pipe == 0 and same and pipe_kib <= 2 * file_kib
    failures += not ok
    print(f"{'ok' if ok else 'FAILED'}: {ext}, {seconds // 60} minutes: from a file {file_kib // 1024} MB, "
          f"from standard input {pipe_kib // 1024} MB (status {status_file}, {status_pipe}; "
          f"{'same output' if same else 'different output'})")
    for name in (from_file, from_pipe):
        os.remove(name)
subprocess.run(["rm", "-rf", work])
print(f"{3 - failures} passed, {failures} failed")
sys.exit(1 if failures else 0)
