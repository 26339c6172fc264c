#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2027 Korvel Sound
# SPDX-License-Identifier: ISC
"""The cost of the distribution's hardening flags on quillon-render.

Renders the same 10-minute 24-bit stereo file with notes through two builds
of quillon-render, one with the hardening flags (stack protector, fortify,
relro, PIE) and one without, in alternating runs (A B A B ...) so a change
in the machine's load touches both alike, and prints the best wall and
processor time of each and their ratio.  Works in /dev/shm where it exists.

  hardening_ratio.py HARDENED_RENDER PLAIN_RENDER [RUNS]

Make the plain build beside the release one, e.g.:
  cmake --preset release -B build/release-plain -DCMAKE_C_FLAGS= -DCMAKE_CXX_FLAGS= \\
      -DCMAKE_EXE_LINKER_FLAGS= -DCMAKE_SHARED_LINKER_FLAGS= -DCMAKE_MODULE_LINKER_FLAGS=
"""
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SECONDS = 600
RATE = 44100


def midi_file(path, seconds):
    """Format 0, 480 ticks per quarter at 120 bpm: a note every half second, held a quarter second."""
    events = bytearray()
    for _ in range(seconds * 2):
        events += b"\x00\x90\x3c\x64"            # note on at once
        events += b"\x81\x70\x80\x3c\x00"        # 240 ticks later off
        events += b"\x81\x70"                    # 240 ticks to the next note
        events += b"\x90\x3c\x00"                # a running-status note-off with velocity 0 (no sound)
    events += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
        f.write(b"MTrk" + struct.pack(">I", len(events)) + events)


def run(render, work, audio, notes, out):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run([render, audio, "--midi", notes, "-o", out], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=work)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    user = after.ru_utime - before.ru_utime
    cpu = user + (after.ru_stime - before.ru_stime)
    return wall, cpu, user


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    hardened, plain = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    base = "/dev/shm" if os.path.isdir("/dev/shm") else None
    work = tempfile.mkdtemp(dir=base)
    try:
        audio = os.path.join(work, "in.wav")
        notes = os.path.join(work, "notes.mid")
        subprocess.run(["sox", "-n", "-r", str(RATE), "-b", "24", "-c", "2", audio, "synth", str(SECONDS),
                        "sine", "220", "sine", "330", "gain", "-6"], check=True)
        midi_file(notes, SECONDS)
        # Best wall, processor (user and system) and user time of each build.
        best = {"hardened": [float("inf")] * 3, "plain": [float("inf")] * 3}
        for _ in range(runs):
            for name, render in (("hardened", hardened), ("plain", plain)):
                times = run(render, work, audio, notes, os.path.join(work, name + ".wav"))
                best[name] = [min(b, t) for b, t in zip(best[name], times)]
        for name in ("hardened", "plain"):
            wall, cpu, user = best[name]
            print(f"{name:9s} best of {runs}: wall {wall:.3f} s, processor {cpu:.3f} s, user {user:.3f} s "
                  f"({SECONDS} s of audio)")
        ratios = [h / p for h, p in zip(best["hardened"], best["plain"])]
        print(f"hardened / plain: wall {ratios[0]:.4f}, processor {ratios[1]:.4f}, user {ratios[2]:.4f}")
        same = open(os.path.join(work, "hardened.wav"), "rb").read() == open(os.path.join(work, "plain.wav"), "rb").read()
        print("outputs identical" if same else "outputs differ")
    finally:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
