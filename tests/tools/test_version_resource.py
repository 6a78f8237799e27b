#!/usr/bin/env python3
"""version_resource.py passes a Windows version resource only when it names the version."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
sys.path.insert(0, SCRIPTS)
import version_resource  # noqa: E402


def pad(data):
    return data + b"\0" * (-len(data) % 4)


def node(key, value=b"", text=False, children=()):
    """One node as the resource compiler lays it out: header, key, value and children, each
    starting on four bytes."""
    body = (key + "\0").encode("utf-16-le")
    body += b"\0" * (-(6 + len(body)) % 4) + value
    body += b"\0" * (-(6 + len(body)) % 4) + b"".join(pad(child) for child in children)
    value_length = len(value) // 2 if text else len(value)
    return struct.pack("<HHH", 6 + len(body), value_length, 1 if text else 0) + body


def string(key, value):
    return node(key, (value + "\0").encode("utf-16-le"), text=True)


def resource(version="1.2.3", numbers=None, signature=0xFEEF04BD, strings=None):
    major, minor, patch = numbers or [int(n) for n in version.split(".")]
    fixed = struct.pack("<13I", signature, 0x10000, major << 16 | minor, patch << 16,
                        major << 16 | minor, patch << 16, 0x3F, 0, 4, 1, 0, 0, 0)
    table = {"FileDescription": "The intro", "FileVersion": version, "ProductVersion": version,
             "LegalCopyright": "Copyright, MIT License"}
    table.update(strings or {})
    children = [string(k, v) for k, v in table.items() if v is not None]
    info = node("StringFileInfo", children=[node("040904B0", children=children)])
    return node("VS_VERSION_INFO", fixed, children=[info])


class VersionResource(unittest.TestCase):
    def test_a_resource_that_names_the_version_passes(self):
        self.assertEqual(version_resource.problems(resource("1.2.3"), "1.2.3"), [])

    def test_each_wrong_part_is_named(self):
        cases = [
            ({"signature": 0}, "signature"),
            ({"numbers": [1, 2, 4]}, "file version numbers"),
            ({"strings": {"FileVersion": "1.2.4"}}, "FileVersion"),
            ({"strings": {"ProductVersion": None}}, "ProductVersion"),
            ({"strings": {"FileDescription": ""}}, "FileDescription"),
            ({"strings": {"LegalCopyright": "All rights reserved"}}, "LegalCopyright names the licence"),
        ]
        for arguments, problem in cases:
            with self.subTest(problem):
                self.assertIn(problem, version_resource.problems(resource("1.2.3", **arguments), "1.2.3"))

    def test_another_version_fails_in_numbers_and_words(self):
        wrong = version_resource.problems(resource("1.2.3"), "1.3.0")
        for problem in ["file version numbers", "product version numbers", "FileVersion", "ProductVersion"]:
            self.assertIn(problem, wrong)

    def test_no_resource_or_garbage_fails(self):
        for data in [b"", b"\x10\x00garbage", node("NotVersionInfo", b"\0" * 52)]:
            with self.subTest(data=data[:16]):
                self.assertNotEqual(version_resource.problems(data, "1.2.3"), [])

    def test_the_command_exits_by_the_verdict(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "resource")
            with open(path, "wb") as out:
                out.write(resource("1.2.3"))
            script = os.path.join(SCRIPTS, "version_resource.py")
            good = subprocess.run([sys.executable, script, path, "1.2.3"], capture_output=True)
            bad = subprocess.run([sys.executable, script, path, "2.0.0"], capture_output=True, text=True)
        self.assertEqual(good.returncode, 0)
        self.assertEqual(bad.returncode, 1)
        self.assertIn("FileVersion", bad.stdout)


if __name__ == "__main__":
    unittest.main()
