#!/usr/bin/python3
"""Puts a 48 kHz stereo float WAV on track "T" of a session made by session.lua, laid out as
Ardour's own import does (one mono file per channel in the session, a whole-file region and one
in T's playlist, the session range over it). usage: place-audio.py SESSION_DIR SESSION_NAME WAV"""
import os
import re
import sys

import soundfile as sf

session_dir, name, wav = sys.argv[1:4]
data, rate = sf.read(wav, dtype="float32")
assert rate == 48000 and data.ndim == 2 and data.shape[1] == 2
base = os.path.splitext(os.path.basename(wav))[0]
files = os.path.join(session_dir, "interchange", name, "audiofiles")
for channel, tag in ((0, "L"), (1, "R")):
    sf.write(os.path.join(files, f"{base}_{tag}.wav"), data[:, channel], rate, subtype="FLOAT")
length = len(data) * (282240000 // 48000)  # Ardour 7's superclock ticks
LEFT, RIGHT, WHOLE, PLACED, RANGE = 9001, 9002, 9003, 9004, 9005


def region(ident, whole):
    return (f'<Region name="{base}" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" '
            f'whole-file="{whole}" import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" '
            f'hidden="0" position-locked="0" valid-transients="0" start="a0" length="a{length}@a0" position="a0" '
            f'sync-position="a0" ancestral-start="a0" ancestral-length="a0@a0" stretch="1" shift="1" '
            f'layering-index="0" tags="" contents="0" envelope-active="0" default-fade-in="0" default-fade-out="0" '
            f'fade-in-active="0" fade-out-active="0" scale-amplitude="1" id="{ident}" type="audio" '
            f'first-edit="nothing" source-0="{LEFT}" source-1="{RIGHT}" master-source-0="{LEFT}" '
            f'master-source-1="{RIGHT}" channels="2"/>')


path = os.path.join(session_dir, name + ".ardour")
xml = open(path).read()
sources = "".join(f'\n    <Source name="{base}_{tag}.wav" type="audio" flags="" id="{ident}" captured-for="" '
                  f'channel="0" origin="" gain="1"/>' for tag, ident in (("L", LEFT), ("R", RIGHT)))
xml = xml.replace("<Sources/>", f"<Sources>{sources}\n  </Sources>", 1)
xml = xml.replace("<Regions/>", f"<Regions>\n    {region(WHOLE, 1)}\n  </Regions>", 1)
xml = xml.replace("<Locations/>", f'<Locations>\n    <Location id="{RANGE}" name="session" start="a0" '
                  f'end="a{length}" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n  </Locations>', 1)
# Ardour 7 names a new track's playlist after the track ("T"), Ardour 8 "T.1".
playlist = re.search(r'(<Playlist id="\d+" name="T(?:\.1)?" type="audio"[^>]*?)/>', xml)
assert playlist, "no playlist T"
xml = xml[:playlist.start()] + playlist.group(1) + f">\n      {region(PLACED, 0)}\n    </Playlist>" + xml[playlist.end():]
xml = re.sub(r'id-counter="\d+"', 'id-counter="20000"', xml, count=1)
open(path, "w").write(xml)
print("placed", len(data), "samples")
