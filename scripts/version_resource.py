#!/usr/bin/env python3
"""Checks a Windows executable's version resource against the release's version.

Usage: version_resource.py RESOURCE VERSION
RESOURCE is the raw VS_VERSION_INFO (wrestool -x --raw --type=16). Passes (exit 0) when it
gives VERSION as its file and product version, in numbers and in words, with a description
and the licence; otherwise prints what is wrong and exits 1.
"""
import struct
import sys


def entries(data, at, end):
    """(key, value bytes, text?) of each node from at to end, depth first."""
    while at + 6 <= end:
        length, value_length, text = struct.unpack_from("<HHH", data, at)
        if length == 0:
            return
        key_end = data.index(b"\0\0", at + 6)
        while (key_end - at) % 2:
            key_end = data.index(b"\0\0", key_end + 1)
        key = data[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        size = value_length * 2 if text else value_length
        yield key, data[value_at:value_at + size], text
        yield from entries(data, (value_at + size + 3) & ~3, at + length)
        at = (at + length + 3) & ~3


def problems(data, version):
    """What is wrong with the resource for the version: an empty list when nothing is."""
    try:
        found = list(entries(data, 0, len(data)))
    except (ValueError, struct.error, UnicodeDecodeError) as error:
        return [f"unreadable ({error})"]
    if not found or found[0][0] != "VS_VERSION_INFO" or len(found[0][1]) < 52:
        return ["no VS_VERSION_INFO"]
    fixed = struct.unpack_from("<13I", found[0][1])
    numbers = [int(n) for n in version.split(".")] + [0]
    wanted = (numbers[0] << 16 | numbers[1], numbers[2] << 16 | numbers[3])
    strings = {key: value.decode("utf-16-le").rstrip("\0") for key, value, text in found if text}
    return [what for what, good in {
        "signature": fixed[0] == 0xFEEF04BD,
        "file version numbers": fixed[2:4] == wanted,
        "product version numbers": fixed[4:6] == wanted,
        "FileVersion": strings.get("FileVersion") == version,
        "ProductVersion": strings.get("ProductVersion") == version,
        "FileDescription": bool(strings.get("FileDescription")),
        "LegalCopyright names the licence": "MIT License" in strings.get("LegalCopyright", ""),
    }.items() if not good]


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__.strip())
    with open(argv[1], "rb") as resource:
        data = resource.read()
    wrong = problems(data, argv[2])
    if wrong:
        print("version resource: wrong", ", ".join(wrong))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
