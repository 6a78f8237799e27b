#!/usr/bin/env python3
"""Writes a few small, valid modules into a directory, as the starting corpus of the module
loader's fuzzer. Usage: make_seeds.py DIR"""

import os
import struct
import sys


def module(signature=b"M.K.", order=(0,), song_length=None, samples=(), cells=()):
    """samples: up to 31 (words, repeat_start, repeat_length); cells: (pattern, row, channel, 4 bytes)."""
    channels = 8 if signature == b"8CHN" else 4
    table = list(order) + [0] * (128 - len(order))
    out = bytearray(b"seed".ljust(20, b"\0"))
    headers = list(samples) + [(0, 0, 1)] * (31 - len(samples))
    for number, (words, start, length) in enumerate(headers, 1):
        out += (b"s%d" % number).ljust(22, b"\0")
        out += struct.pack(">HBBHH", words, 0, 64, start, length)
    out += bytes([len(order) if song_length is None else song_length, 0])
    out += bytes(table)
    out += signature
    pattern_bytes = 64 * channels * 4
    patterns = bytearray((max(table) + 1) * pattern_bytes)
    for pattern, row, channel, cell in cells:
        at = pattern * pattern_bytes + ((row - 1) * channels + channel - 1) * 4
        patterns[at:at + 4] = bytes(cell)
    out += patterns
    for number, (words, _, _) in enumerate(headers, 1):
        out += bytes(((number * 37 + i * 3) & 0xFF) for i in range(words * 2))
    return bytes(out)


def seeds():
    c3 = (0x10, 0xD6, 0x00, 0x00)  # sample 1, period 214
    yield "four_channels.mod", module(
        order=(0, 1, 0), samples=((16, 0, 1), (8, 2, 6)),
        cells=((0, 1, 1, c3), (0, 17, 2, (0x20, 0xFE, 0x0C, 0x20)), (1, 64, 4, (0, 0, 0x0D, 0))))
    yield "eight_channels.mod", module(
        signature=b"8CHN", samples=((4, 0, 1),), cells=((0, 1, 8, c3), (0, 64, 5, (0, 0, 0x0F, 3))))
    yield "pattern_beyond_song_length.mod", module(
        order=(0, 0, 2), song_length=1, samples=((0, 0, 1), (3, 1, 1)), cells=((2, 5, 3, c3),))
    yield "empty_samples.mod", module(order=(0,), samples=())
    yield "looping_samples.mod", module(
        samples=tuple((n % 5 + 1, n % 3, n % 4 + 1) for n in range(31)), cells=((0, 2, 1, c3),))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_seeds.py DIR")
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
