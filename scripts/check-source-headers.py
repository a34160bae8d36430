#!/usr/bin/env python3
"""One header convention: the licence is stated once, in COPYING, and in no source file.

With --fix, drops a leading copyright/licence comment block (and the blank line after it).
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
FOLDERS = ["src", "test", "scripts", "contrib"]
SUFFIXES = (".cpp", ".h", ".c", ".py", ".sh", ".proto", ".txt", ".cmake")
LICENCE = re.compile(r"^(//|#)\s*(Copyright \(c\)|Distributed under the MIT)", re.IGNORECASE)


def files():
    for folder in FOLDERS:
        for base, _, names in os.walk(os.path.join(ROOT, folder)):
            if "__pycache__" in base:
                continue
            for name in names:
                if name.endswith(SUFFIXES) or name == "CMakeLists.txt":
                    yield os.path.join(base, name)


def main():
    fix = "--fix" in sys.argv[1:]
    bad = []
    for path in files():
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
        start = 1 if lines and lines[0].startswith("#!") else 0
        end = start
        while end < len(lines) and LICENCE.match(lines[end]):
            end += 1
        hits = [i for i, line in enumerate(lines[:40]) if LICENCE.match(line)]
        if not hits:
            continue
        if fix and end > start:
            if end < len(lines) and lines[end] == "":
                end += 1
            del lines[start:end]
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(lines))
            if any(LICENCE.match(line) for line in lines[:40]):
                bad.append(path)
        else:
            bad.append(path)
    for path in bad:
        print("licence line in %s (the licence is in COPYING only)" % os.path.relpath(path, ROOT))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
