#!/usr/bin/env python3
"""release_diff.py names the first difference between two builds of a download."""
import gzip
import hashlib
import io
import lzma
import os
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "release_diff.py")


def make_zip(members):
    """members: (name, bytes, date_time, mode)"""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, body, when, mode in members:
            info = zipfile.ZipInfo(name, when)
            info.external_attr = mode << 16
            archive.writestr(info, body)
    return buffer.getvalue()


def make_tar(members):
    """members: (name, bytes, mtime, mode)"""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for name, body, mtime, mode in members:
            info = tarfile.TarInfo(name)
            info.size, info.mtime, info.mode = len(body), mtime, mode
            tar.addfile(info, io.BytesIO(body))
    return buffer.getvalue()


def make_deb(data_members):
    # The control member lists the files' checksums, as a real package's does.
    md5sums = "".join(f"{hashlib.md5(body).hexdigest()}  {name[2:]}\n" for name, body, _, _ in data_members)
    control = make_tar([("./control", b"Package: x\n", 0, 0o644), ("./md5sums", md5sums.encode(), 0, 0o644)])
    parts = [("debian-binary", b"2.0\n"),
             ("control.tar.gz", gzip.compress(control, mtime=0)),
             ("data.tar.xz", lzma.compress(make_tar(data_members)))]
    out = b"!<arch>\n"
    for name, body in parts:
        out += f"{name:<16}{0:<12}{0:<6}{0:<6}{100644:<8}{len(body):<10}`\n".encode()
        out += body + (b"\n" if len(body) & 1 else b"")
    return out


WHEN = (2026, 12, 14, 0, 0, 0)
ZIP = [("intro-show.exe", b"MZ" + bytes(300), WHEN, 0o100755), ("LICENSE", b"MIT\n", WHEN, 0o100644)]
TAR = [("intro-1.0.0/README.md", b"# intro\n", 1, 0o644), ("intro-1.0.0/run.sh", b"echo\n", 1, 0o755)]
DATA = [("./usr/bin/intro-show", b"\x7fELF" + bytes(100), 1, 0o755)]


class ReleaseDiff(unittest.TestCase):
    def run_diff(self, name, first, second):
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            for side, data in (("a", first), ("b", second)):
                os.mkdir(os.path.join(folder, side))
                paths.append(os.path.join(folder, side, name))
                with open(paths[-1], "wb") as f:
                    f.write(data)
            result = subprocess.run([sys.executable, SCRIPT, *paths], capture_output=True, text=True)
            return result.returncode, result.stdout.strip()

    def test_identical_files_pass(self):
        for name, data in (("x.zip", make_zip(ZIP)), ("x.tar.gz", gzip.compress(make_tar(TAR), mtime=0)),
                           ("x.deb", make_deb(DATA)), ("SHA256SUMS", b"abc\n")):
            with self.subTest(name):
                self.assertEqual(self.run_diff(name, data, data), (0, ""))

    def test_names_the_file_the_member_and_what_differs(self):
        later = (2026, 12, 15, 0, 0, 0)
        cases = [
            ("x.zip", make_zip(ZIP), make_zip([ZIP[0], ("LICENSE", b"MIT\n", later, 0o100644)]),
             "x.zip: LICENSE: time"),
            ("x.zip", make_zip(ZIP), make_zip([ZIP[0], ("LICENSE", b"MIT\n", WHEN, 0o100600)]),
             "x.zip: LICENSE: attributes"),
            ("x.zip", make_zip(ZIP), make_zip(ZIP[::-1]), "x.zip: members in another order"),
            ("x.zip", make_zip(ZIP), make_zip(ZIP[:1]), "x.zip: different members: only in the first ['LICENSE']"),
            ("x.zip", make_zip(ZIP), make_zip([("intro-show.exe", b"MZ" + bytes(200) + b"1" + bytes(99), WHEN, 0o100755),
                                               ZIP[1]]), "x.zip: intro-show.exe: bytes differ from offset 202"),
            ("x.tar.gz", gzip.compress(make_tar(TAR), mtime=0),
             gzip.compress(make_tar([TAR[0], ("intro-1.0.0/run.sh", b"echo\n", 1, 0o775)]), mtime=0),
             "x.tar.gz: intro-1.0.0/run.sh: mode"),
            ("x.tar.gz", gzip.compress(make_tar(TAR), mtime=0),
             gzip.compress(make_tar([TAR[0], ("intro-1.0.0/run.sh", b"echo\n", 2, 0o755)]), mtime=0),
             "x.tar.gz: intro-1.0.0/run.sh: time"),
            ("x.tar.gz", gzip.compress(make_tar(TAR), mtime=0), gzip.compress(make_tar(TAR), mtime=5),
             "x.tar.gz: the archives differ outside their members"),
            ("x.deb", make_deb(DATA), make_deb([("./usr/bin/intro-show", b"\x7fELF" + bytes(50) + b"2" + bytes(49), 1, 0o755)]),
             "x.deb: data.tar.xz: ./usr/bin/intro-show: bytes differ from offset 54"),
            ("SHA256SUMS", b"abc\n", b"abd\n", "SHA256SUMS: bytes differ from offset 2"),
        ]
        for name, first, second, expected in cases:
            with self.subTest(expected):
                status, output = self.run_diff(name, first, second)
                self.assertEqual(status, 1)
                self.assertTrue(output.startswith(expected), output)


if __name__ == "__main__":
    unittest.main()
