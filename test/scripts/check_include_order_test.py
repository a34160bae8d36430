#!/usr/bin/env python3
"""scripts/check-include-cycles.py on the real tree and on small trees that break one rule each."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECKER = os.path.join(REPO, "scripts", "check-include-cycles.py")

DESIGN = """# Design

    Folder order, bottom first: low, mid, high

    Climb allowed: mid -> high/allowed.h: the fixture's one allowed climb
"""

# low/a.h <- mid/b.h <- high/c.h; mid/b.h also includes the one allowed climb.
FILES = {
    "low/a.h": "#pragma once\n",
    "low/a.cpp": "#include <low/a.h>\n",
    "mid/b.h": "#pragma once\n#include <low/a.h>\n#include <high/allowed.h>\n",
    "high/allowed.h": "#pragma once\n",
    "high/c.h": "#pragma once\n#include <mid/b.h>\n#include <vector>\n",
    "test/c_tests.cpp": "#include <high/c.h>\n",
}


def run(root):
    p = subprocess.run([sys.executable, CHECKER, "--root", root], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, universal_newlines=True)
    return p.returncode, p.stdout


class CheckIncludeOrderTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="include-order-")
        self.addCleanup(shutil.rmtree, self.root)

    def write(self, rel, text):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def fixture(self, design=DESIGN, **changes):
        """The fixture tree; a change maps a file (with "__" for "/") to its text, or None to drop it."""
        files = dict(FILES)
        for name, text in changes.items():
            rel = name.replace("__", "/")
            if text is None:
                files.pop(rel)
            else:
                files[rel] = text
        for rel, text in files.items():
            self.write(os.path.join("src", rel), text)
        if design is not None:
            self.write("doc/design.md", design)
        return run(self.root)

    def test_real_tree_passes_with_no_climb(self):
        rc, out = run(REPO)
        self.assertEqual(rc, 0, out)
        self.assertIn("include cycles: none", out)
        self.assertRegex(out, r"folder order: 0 includes climb the order \(and \d+ allowed climbs")
        self.assertRegex(out, r"room order of qt/: 0 includes climb it \(of [1-9]\d* includes")

    def test_real_order_names_a_planted_climb(self):
        # A copy of the real sources and design page, with util reaching up into primitives.
        for base, _, names in os.walk(os.path.join(REPO, "src")):
            for n in names:
                if n.endswith((".h", ".cpp")):
                    src = os.path.join(base, n)
                    dst = os.path.join(self.root, os.path.relpath(src, REPO))
                    os.makedirs(os.path.dirname(dst), exist_ok=True)
                    shutil.copyfile(src, dst)
        os.makedirs(os.path.join(self.root, "doc"))
        shutil.copyfile(os.path.join(REPO, "doc", "design.md"), os.path.join(self.root, "doc", "design.md"))
        path = os.path.join(self.root, "src", "util", "random.h")
        with open(path) as f:
            lines = f.read().split("\n")
        lines.insert(3, "#include <primitives/uint256.h>")
        with open(path, "w") as f:
            f.write("\n".join(lines))
        rc, out = run(self.root)
        self.assertEqual(rc, 1, out)
        self.assertIn("folder order: 1 includes climb the order", out)
        self.assertIn("climbs the folder order: util/random.h:4 -> primitives/uint256.h", out)

    def test_fixture_cases(self):
        cases = [
            # (what, changes, design, exit code, expected lines)
            ("the fixture as it is", {}, DESIGN, 0,
             ["folder order: 0 includes climb the order (and 1 allowed climbs, of 3 includes between folders)"]),
            ("a lower folder including a higher one",
             {"low__d.cpp": "#include <low/a.h>\n\n#include <high/c.h>\n"}, DESIGN, 1,
             ["folder order: 1 includes climb the order", "climbs the folder order: low/d.cpp:3 -> high/c.h"]),
            ("a climb to another file of the allowed folder",
             {"mid__b.h": "#include <high/allowed.h>\n#include <high/c.h>\n"}, DESIGN, 1,
             ["climbs the folder order: mid/b.h:2 -> high/c.h"]),
            ("a climb allowed by folder covers every file of it",
             {"mid__b.h": "#include <high/allowed.h>\n#include <high/other.h>\n", "high__other.h": ""},
             DESIGN.replace("mid -> high/allowed.h", "mid -> high"), 0,
             ["folder order: 0 includes climb the order (and 2 allowed climbs"]),
            ("the allowed climb without its line",
             {}, DESIGN.replace("    Climb allowed: mid -> high/allowed.h: the fixture's one allowed climb\n", ""), 1,
             ["climbs the folder order: mid/b.h:3 -> high/allowed.h"]),
            ("an allowed climb no longer made",
             {"mid__b.h": "#include <low/a.h>\n"}, DESIGN, 1,
             ["folder order: design.md:5: the climb mid -> high/allowed.h is allowed but no longer made"]),
            ("an allowed climb without a reason",
             {}, DESIGN.replace(": the fixture's one allowed climb", ""), 1,
             ["design.md:5: a climb needs 'from -> to-folder-or-file: reason'"]),
            ("a folder missing from the order",
             {"extra__e.h": "#include <low/a.h>\n"}, DESIGN, 1,
             ["folder order: extra/ is not in the order of design.md; place it"]),
            ("a folder named twice",
             {}, DESIGN.replace("low, mid, high", "low, mid, high, low"), 1, ["named twice: low"]),
            ("no order line",
             {}, "# Design\n", 1, ["design.md has no line 'Folder order, bottom first: ...'"]),
            ("no design page", {}, None, 1, ["folder order: cannot read"]),
            ("a module cycle inside one folder",
             {"low__x.h": "#include <low/y.h>\n", "low__y.h": "#include <low/x.h>\n"}, DESIGN, 1,
             ["include cycle among low/x, low/y: low/x -> low/y -> low/x"]),
            ("a test including any folder is not checked",
             {"test__more_tests.cpp": "#include <high/c.h>\n#include <mid/b.h>\n"}, DESIGN, 0,
             ["folder order: 0 includes climb the order"]),
        ]
        rooms = DESIGN + "\n    Room order of high, bottom first: lower, upper\n"
        in_rooms = {"high__c.h": None, "high__allowed.h": None, "test__c_tests.cpp": None,
                    "mid__b.h": "#include <low/a.h>\n",
                    "high__lower__l.h": "#include <mid/b.h>\n",
                    "high__upper__u.h": "#include <high/lower/l.h>\n"}
        cases += [
            ("rooms that include downwards only",
             in_rooms, rooms.replace("    Climb allowed: mid -> high/allowed.h: the fixture's one allowed climb\n", ""), 0,
             ["room order of high/: 0 includes climb it (of 1 includes between its rooms)"]),
            ("a lower room including a higher one",
             dict(in_rooms, **{"high__lower__m.cpp": "#include <high/upper/u.h>\n"}),
             rooms.replace("    Climb allowed: mid -> high/allowed.h: the fixture's one allowed climb\n", ""), 1,
             ["climbs the room order: high/lower/m.cpp:1 -> high/upper/u.h"]),
            ("code directly in a folder of rooms, or in a room not in the order",
             dict(in_rooms, **{"high__loose.h": "", "high__other__o.h": ""}),
             rooms.replace("    Climb allowed: mid -> high/allowed.h: the fixture's one allowed climb\n", ""), 1,
             ["room order: high/loose.h is in no room of high/", "room order: high/other/o.h is in no room of high/"]),
        ]
        for what, changes, design, code, expected in cases:
            with self.subTest(what):
                shutil.rmtree(self.root)
                os.makedirs(self.root)
                rc, out = self.fixture(design=design, **changes)
                self.assertEqual(rc, code, out)
                for line in expected:
                    self.assertIn(line, out)


if __name__ == "__main__":
    unittest.main()
