#!/usr/bin/env python3
"""Names the first difference between two builds of a download.

Usage: release_diff.py FILE_A FILE_B
Looks inside .deb (ar), tar (plain or compressed) and zip archives, recursively, and
prints where the two first differ: the member's path and what about it differs (the list
of members, a member's mode, owner, time or bytes). Exits 0 when the files are identical,
1 when they differ.
"""
import gzip
import io
import lzma
import sys
import tarfile
import zipfile


def ar_members(data):
    """The members of an ar archive (a .deb): name -> (header fields, bytes), in order."""
    if not data.startswith(b"!<arch>\n"):
        return None
    members, at = [], 8
    while at + 60 <= len(data):
        header = data[at:at + 60]
        name = header[:16].decode("ascii", "replace").strip().rstrip("/")
        size = int(header[48:58].decode("ascii").strip())
        fields = {"time": header[16:28].strip(), "owner": header[28:34].strip(),
                  "group": header[34:40].strip(), "mode": header[40:48].strip()}
        members.append((name, fields, data[at + 60:at + 60 + size]))
        at += 60 + size + (size & 1)
    return members


def tar_members(data):
    try:
        with tarfile.open(fileobj=io.BytesIO(data), mode="r:") as tar:
            members = []
            for info in tar.getmembers():
                body = tar.extractfile(info).read() if info.isfile() else b""
                fields = {"type": info.type, "mode": oct(info.mode), "owner": (info.uid, info.uname),
                          "group": (info.gid, info.gname), "time": info.mtime,
                          "link": info.linkname}
                members.append((info.name, fields, body))
            return members
    except tarfile.TarError:
        return None


def zip_members(data):
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            return [(info.filename,
                     {"time": info.date_time, "attributes": hex(info.external_attr),
                      "system": info.create_system, "extra": info.extra.hex(),
                      "compression": info.compress_type, "comment": info.comment},
                     archive.read(info)) for info in archive.infolist()]
    except zipfile.BadZipFile:
        return None


def unpacked(data):
    """The bytes inside a gzip or xz stream, or None."""
    for opener in (gzip.decompress, lzma.decompress):
        try:
            return opener(data)
        except (OSError, EOFError, lzma.LZMAError):
            pass
    return None


def members(data):
    for reader in (ar_members, zip_members):
        found = reader(data)
        if found is not None:
            return found
    if data[:2] == b"\x1f\x8b" or data[:6] == b"\xfd7zXZ\x00":
        inner = unpacked(data)
        if inner is not None:
            found = tar_members(inner)
            return found if found is not None else [("(compressed stream)", {}, inner)]
    if len(data) > 262 and data[257:262] == b"ustar":
        return tar_members(data)
    return None


def first_difference(a, b, where):
    """A line naming where a and b first differ, or None."""
    if a == b:
        return None
    ours, theirs = members(a), members(b)
    if ours is None or theirs is None:
        at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        return f"{where}: bytes differ from offset {at} ({len(a)} and {len(b)} bytes)"
    names_a, names_b = [m[0] for m in ours], [m[0] for m in theirs]
    if names_a != names_b:
        if sorted(names_a) == sorted(names_b):
            at = next(i for i, (x, y) in enumerate(zip(names_a, names_b)) if x != y)
            return f"{where}: members in another order from {names_a[at]!r} / {names_b[at]!r}"
        only_a = sorted(set(names_a) - set(names_b))
        only_b = sorted(set(names_b) - set(names_a))
        return f"{where}: different members: only in the first {only_a}, only in the second {only_b}"
    # A package's control member repeats its files' checksums: the files themselves first.
    pairs = sorted(zip(ours, theirs), key=lambda pair: pair[0][0].startswith("control.tar"))
    for (name, fields_a, body_a), (_, fields_b, body_b) in pairs:
        inner = first_difference(body_a, body_b, f"{where}: {name}")
        if inner:
            return inner
        for key in fields_a:
            if fields_a[key] != fields_b.get(key):
                return f"{where}: {name}: {key} {fields_a[key]!r} / {fields_b.get(key)!r}"
    return f"{where}: the archives differ outside their members (headers or compression)"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as a, open(sys.argv[2], "rb") as b:
        difference = first_difference(a.read(), b.read(), sys.argv[1].rsplit("/", 1)[-1])
    if difference:
        print(difference)
        sys.exit(1)


if __name__ == "__main__":
    main()
