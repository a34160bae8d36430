#!/usr/bin/env python3
"""scripts/check-unity-names.py on the real tree and on a small library of two files for each kind
of name that two files of one unity batch cannot both define."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CHECKER = os.path.join(REPO, "scripts", "check-unity-names.py")

CMAKE = "vesk_glob(LIB_SOURCES lib)\nvesk_layer(vesk_lib SOURCES ${LIB_SOURCES} LINK other)\n"

# (kind, a.cpp, b.cpp, the name the check must report)
CLASHES = [
    ("static function", "static int Size() { return 1; }\n", "static int Size() { return 2; }\n", "Size"),
    ("anonymous namespace", "namespace {\nint g_count;\n}\n", "static int g_count;\n", "g_count"),
    ("const without static", "const int LIMIT = 3;\n", "const int LIMIT = 4;\n", "LIMIT"),
    ("constexpr without static", "constexpr int LIMIT{3};\n", "constexpr int LIMIT = 4;\n", "LIMIT"),
    ("const pointer", "const char* const NAME = \"a\";\n", "const char* const NAME = \"b\";\n", "NAME"),
    ("struct at namespace scope", "struct Entry {\n    int a;\n};\n",
     "class Entry final : public Base {\n};\n", "Entry"),
    ("inline function", "inline int Twice(int x) { return 2 * x; }\n",
     "inline int Twice(int x) { return x + x; }\n", "Twice"),
    ("enumerator", "enum Colour { RED, GREEN = 2 };\n", "enum Shade : int { DARK, GREEN };\n", "GREEN"),
    ("enumeration", "enum Colour { RED };\n", "enum class Colour { BLUE };\n", "Colour"),
    ("later declarator", "static int first = 1, second = 2;\n", "static int second;\n", "second"),
    ("later const declarator", "const int A = 1, B = 2;\n", "namespace {\nint B = 3;\n}\n", "B"),
    ("named namespace", "namespace wallet {\nconst int LIMIT = 3;\n}\n",
     "namespace wallet {\nnamespace {\nint LIMIT;\n}\n}\n", "wallet::LIMIT"),
    ("function with default arguments",
     "static bool Reject(int score, bool quiet = false)\n{\n    if (quiet) {\n        return false;\n    }\n    return score > 0;\n}\n",
     "static int Reject;\n", "Reject"),
    ("nested brace initialiser", "namespace {\nFlag FLAGS[] = {\n    {1, {2}},\n};\n}\n", "static int FLAGS;\n", "FLAGS"),
    ("brace-initialised object", "namespace {\nSlot<int> g_slot{\"a\", {Make<int>(\"b\")}};\n}\n",
     "static Slot<int> g_slot;\n", "g_slot"),
    ("macro read as a name", "#define WIDTH 5\nint Area() { return WIDTH * WIDTH; }\n",
     "int Width() {\n    int WIDTH = 1;\n    return WIDTH;\n}\n", "WIDTH"),
    ("macro in both", "#define CHECKED(x) (x)\n", "#define CHECKED(x) ((x) != 0)\n", "CHECKED"),
]

# What a unity build allows: members, locals, distinct namespaces, scoped enumerators, names of
# external linkage, forward declarations, specialisations, member types defined out of line,
# constructor braces, undefined macros.
PASSES = {
    "lib/a.cpp": """#include <lib/shared.h>
#define LOCAL_MACRO 1
int UsesLocal() { return LOCAL_MACRO; }
#undef LOCAL_MACRO
struct Forward;
const char* g_name = "a";
namespace alpha {
const int LIMIT = 3;
static int g_shared;
}
enum class Mode { FAST, SLOW };
class Holder {
public:
    static const int LIMIT = 1;
    Holder() : value{1}, other(2) {}
    int value;
    int other;
};
template <> struct hash<Holder> {
    int operator()(const Holder&) const { return 0; }
};
struct Outer::Inner {
    int a;
};
int Function(int Size)
{
    const int count = 2;
    return Size + count;
}
""",
    "lib/b.cpp": """#include <lib/shared.h>
struct Forward;
namespace beta {
const int LIMIT = 4;
static int g_shared;
}
namespace {
enum class Speed { FAST, SLOW };
struct Holder2 {
    int value;
};
}
template <> struct hash<Holder2> {
    int operator()(const Holder2&) const { return 1; }
};
struct Outer::Other {
    int b;
};
int Other(int value)
{
    static int count = 0;
    return value + count + LOCAL_NAME;
}
""",
    "lib/shared.h": "#pragma once\n#define LOCAL_NAME 2\n",
}


def run(root):
    p = subprocess.run([sys.executable, CHECKER, "--root", root], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, universal_newlines=True)
    return p.returncode, p.stdout


class CheckUnityNamesTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="unity-names-")
        self.addCleanup(shutil.rmtree, self.root)

    def library(self, files):
        shutil.rmtree(os.path.join(self.root, "src"), ignore_errors=True)
        for rel, text in dict(files, **{"CMakeLists.txt": CMAKE}).items():
            path = os.path.join(self.root, "src", rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        return run(self.root)

    def test_real_tree_passes(self):
        code, out = run(REPO)
        self.assertEqual(code, 0, out)
        self.assertIn("no clash", out)

    def test_each_kind_is_flagged(self):
        for kind, a, b, name in CLASHES:
            with self.subTest(kind=kind):
                code, out = self.library({"lib/a.cpp": a, "lib/b.cpp": b})
                self.assertEqual(code, 1, out)
                self.assertRegex(out, r"vesk_lib: the (file-local name|macro) %s is defined (or read as a name )?in "
                                      r"src/lib/a\.cpp, src/lib/b\.cpp\n" % name)
                self.assertIn("1 file-local names clash", out)

    def test_what_a_unity_build_allows_passes(self):
        code, out = self.library(PASSES)
        self.assertEqual(code, 0, out)
        self.assertIn("no clash in 1 libraries (2 files)", out)


if __name__ == "__main__":
    unittest.main()
