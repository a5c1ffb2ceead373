#!/usr/bin/env python3
"""Writes a small seed corpus for fuzz_wavinfo into the folder given."""
import os
import struct
import sys


def chunk(ident, body, declared=None):
    size = len(body) if declared is None else declared
    return ident + struct.pack("<I", size) + body + (b"\0" if len(body) % 2 else b"")


def riff(content, form=b"WAVE"):
    return b"RIFF" + struct.pack("<I", 4 + len(content)) + form + content


def fmt(rate, avg, size=16, fill=b"\0"):
    body = struct.pack("<HHIIHH", 1, 2, rate, avg, 4, 16)
    return chunk(b"fmt ", (body + fill * max(0, size - 16))[:size])


def data(declared, present=16):
    return b"data" + struct.pack("<I", declared) + b"\x5a" * present


SEEDS = {
    "plain": riff(fmt(44100, 176400) + data(176400)),
    "extensible": riff(fmt(48000, 192000, 40, b"\xff") + data(384000)),
    "list-odd": riff(fmt(22050, 88200, 17) + chunk(b"LIST", b"INFOISFT\x05\0\0\0tool\0")
                     + chunk(b"JUNK", b"odd") + data(88200)),
    "junk-first": chunk(b"JUNK", b"xyz") + riff(data(100) + fmt(8000, 0) + data(0xFFFFFFFF)),
    "short-fmt": riff(fmt(11025, 11025, 10) + chunk(b"\0\0\0\0", b"") * 4 + data(0x80000000)),
    "aiff": b"FORM" + struct.pack(">I", 30) + b"AIFFCOMM" + struct.pack(">I", 18) + b"\1" * 18,
}

if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "corpus"
    os.makedirs(folder, exist_ok=True)
    for name, content in SEEDS.items():
        with open(os.path.join(folder, name + ".wav"), "wb") as out:
            out.write(content)
