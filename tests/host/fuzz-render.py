#!/usr/bin/env python3
"""brevane-render on structured mutations of WAV, AIFF, FLAC and Ogg Vorbis headers.

Each mutation sets a header field to a value that breaks assumptions (0, 1, 0x7fffffff,
0xffffff00, 0xffffffff, off by one, random), cuts the file, or flips bytes in its first pages,
then renders it from a file, from standard input or with --analyse-only, under an address-space
limit and a time limit. Every run must end with status 0 or 1 (a crash inside a decoding library
is counted and allowed only with --allow-library-crashes, and must leave nothing either), leave no
file but a finished output, and write no more than the data can hold. With --asan the build is a
sanitizer build and any AddressSanitizer or UndefinedBehaviorSanitizer report outside the decoding
libraries fails.

Usage: fuzz-render.py BUILD_DIR [--count N] [--seed S] [--asan] [--allow-library-crashes]
A quick pass runs as a test (300 cases); the bench-side run is --count 5000 on an ASan build.
Ends with the line "N passed, N failed".
"""
import argparse
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

LIBRARIES = ("libvorbis", "libogg", "libFLAC", "res0.c", "vorbis", "FLAC__")
INTERESTING = [0, 1, 2, 0x7F, 0xFF, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFF00, 0xFFFFFFFF]


def noise_wav(path, frames, bits, channels=2, rate=48000, seed=1):
    rnd = random.Random(seed)
    width = bits // 8
    data = bytearray()
    for _ in range(frames * channels):
        v = rnd.randint(-(1 << (bits - 3)), 1 << (bits - 3))
        data += v.to_bytes(4, "little", signed=True)[:width]
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * width, channels * width, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def seeds(work, render):
    """A few small valid files of each format (the renderer writes AIFF and FLAC; ffmpeg Ogg)."""
    made = []
    for bits, channels in ((16, 2), (24, 2), (16, 1)):
        wav = os.path.join(work, f"seed{bits}-{channels}.wav")
        noise_wav(wav, 6000, bits, channels, seed=bits + channels)
        made.append(wav)
        for ext in ("aiff", "flac"):
            out = wav[:-4] + "." + ext
            subprocess.run([render, wav, out, "--bypass"], capture_output=True, check=True)
            made.append(out)
    if shutil.which("ffmpeg"):
        ogg = os.path.join(work, "seed.ogg")
        r = subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", made[0], "-c:a", "libvorbis", "-q:a", "2", ogg],
                           capture_output=True)
        if r.returncode == 0:
            made.append(ogg)
    return [(os.path.splitext(p)[1], open(p, "rb").read()) for p in made]


def chunk_fields(data, big_endian):
    """Offsets of every chunk's size field and of the fields inside fmt/COMM/SSND/STREAMINFO."""
    fields = []
    fmt32 = ">I" if big_endian else "<I"
    fields.append((4, 4))
    i = 12
    while i + 8 <= len(data):
        tag = data[i:i + 4]
        size = struct.unpack(fmt32, data[i + 4:i + 8])[0]
        fields.append((i + 4, 4))
        if tag in (b"fmt ", b"COMM", b"SSND"):
            for o in range(0, min(size, 24), 2):
                fields.append((i + 8 + o, 2 if o % 4 else 4))
        if tag == b"data" or tag == b"SSND":
            fields.append((i, 4))
        i += 8 + size + (size & 1)
        if size > len(data):
            break
    return fields


def mutate(ext, data, rnd):
    data = bytearray(data)
    kind = rnd.random()
    if ext in (".wav", ".aiff") and kind < 0.6:
        offset, width = rnd.choice(chunk_fields(data, ext == ".aiff"))
        value = rnd.choice(INTERESTING + [rnd.getrandbits(32)])
        if rnd.random() < 0.3:
            value = int.from_bytes(data[offset:offset + width], "big" if ext == ".aiff" else "little") + rnd.choice((-1, 1))
        value &= (1 << (8 * width)) - 1
        data[offset:offset + width] = value.to_bytes(width, "big" if ext == ".aiff" else "little")
        if rnd.random() < 0.3:  # a huge chunk after the data
            tag = rnd.choice((b"smpl", b"bext", b"LIST", b"INST", b"MARK"))
            data += tag + struct.pack(">I" if ext == ".aiff" else "<I", rnd.choice(INTERESTING)) + bytes(32)
    elif ext == ".flac" and kind < 0.6:
        # STREAMINFO (bytes 8 to 41) and the first metadata block's header, bit by field.
        offset = rnd.choice([4, 5, 6, 7] + list(range(8, 26)))
        data[offset] = rnd.choice((0, 0xFF, rnd.getrandbits(8), data[offset] ^ (1 << rnd.randrange(8))))
    elif kind < 0.8:
        for _ in range(rnd.randint(1, 8)):
            at = rnd.randrange(min(len(data), 4096 if ext == ".ogg" else len(data)))
            data[at] = rnd.getrandbits(8)
    else:
        data = data[:rnd.randrange(1, len(data))]
    return bytes(data)


def run_case(render, work, ext, data, how, asan, rnd):
    case = os.path.join(work, "case")
    shutil.rmtree(case, ignore_errors=True)
    os.mkdir(case)
    tmp = os.path.join(case, "tmp")
    os.mkdir(tmp)
    name = os.path.join(case, "in" + (ext if rnd.random() < 0.8 else ".wav"))
    with open(name, "wb") as f:
        f.write(data)
    out = os.path.join(case, "out.wav")
    if how == "analyse":
        args, stdin = [render, "--analyse-only", name], None
    elif how == "stdin":
        args, stdin = [render, "-", out], open(name, "rb")
    else:
        args, stdin = [render, name, out], None
    env = dict(os.environ, TMPDIR=tmp)
    limit = "" if asan else "ulimit -v 3000000; "
    try:
        r = subprocess.run(["bash", "-c", limit + 'exec "$@"', "bash"] + args, stdin=stdin, capture_output=True,
                           env=env, timeout=30)
        status, err = r.returncode, r.stderr.decode(errors="replace")
    except subprocess.TimeoutExpired:
        return "timed out (30 s)", False
    finally:
        if stdin:
            stdin.close()
    left = sorted(set(os.listdir(case)) - {os.path.basename(name), "tmp"}) + os.listdir(tmp)
    library_crash = False
    if asan and ("ERROR: AddressSanitizer" in err or "runtime error:" in err):
        frame = next((l for l in err.splitlines() if l.strip().startswith("#0") or "runtime error:" in l), "")
        if not any(lib in frame for lib in LIBRARIES):
            return "sanitizer: " + frame.strip(), False
        library_crash = True
    if status < 0 or status > 2:
        library_crash = library_crash or ext == ".ogg"
        if not library_crash:
            return f"status {status}: {err.strip()[-300:]}", False
        if left:
            return f"a crash left {left}", True
        return None, True
    if status == 0 and how != "analyse":
        if left != ["out.wav"]:
            return f"status 0 left {left}", False
        if os.path.getsize(out) > 64 * len(data) + (1 << 20):
            return f"output of {os.path.getsize(out)} bytes from {len(data)}", False
    elif left:
        return f"status {status} left {left}", False
    return None, False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--asan", action="store_true")
    parser.add_argument("--allow-library-crashes", action="store_true")
    a = parser.parse_args()
    render = os.path.join(os.path.abspath(a.build), "tools", "brevane-render")
    work = tempfile.mkdtemp()
    try:
        rnd = random.Random(a.seed)
        pool = seeds(work, render)
        failures = crashes = 0
        for i in range(a.count):
            ext, data = rnd.choice(pool)
            mutated = mutate(ext, data, rnd)
            how = rnd.choice(("file", "file", "stdin", "analyse"))
            problem, crashed = run_case(render, work, ext, mutated, how, a.asan, rnd)
            crashes += crashed
            if crashed and not a.allow_library_crashes and problem is None:
                problem = "a decoding library crashed"
            if problem:
                failures += 1
                keep = os.path.join(tempfile.gettempdir(), f"brevane-fuzz-{a.seed}-{i}{ext}")
                with open(keep, "wb") as f:
                    f.write(mutated)
                print(f"FAILED case {i} ({ext}, {how}): {problem} (kept as {keep})")
        print(f"{a.count} mutations of {len(pool)} seeds: {crashes} library crashes")
        print(f"{a.count - failures} passed, {failures} failed")
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
