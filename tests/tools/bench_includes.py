#!/usr/bin/env python3
"""Fails when a file under bench/ includes a header from tests/: the benchmarks measure the
show through its public interface, so they must build without the tests' ways in."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"](?:\.\./)*tests/', re.MULTILINE)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    bench = os.path.join(root, "bench")
    if not os.path.isdir(bench):
        print(f"no bench/ folder under {root}")
        return 1
    found = []
    for folder, _, files in os.walk(bench):
        for name in sorted(files):
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as source:
                text = source.read()
            for match in INCLUDE.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                found.append(f"{os.path.relpath(path, root)}:{line}: includes a header from tests/")
    for message in found:
        print(message)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
