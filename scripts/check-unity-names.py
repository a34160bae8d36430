#!/usr/bin/env python3
"""Fails when two source files of one unity-built library define the same file-local name.

The libraries compile their files a few at a time as one (CMake's unity build): what a file
may define beside another file's same name only because each is compiled alone is then shared
with the files of its batch, and two such names clash, or quietly overload, once a new file moves
the batches. At namespace scope these are names in an anonymous namespace or declared static,
const and constexpr objects, inline functions and variables, types, and the enumerators of plain
enumerations, each within its named namespaces. Which files share a batch changes with every
file added, so the check takes every pair of files of a library as neighbours. A macro that a
file defines and does not undefine clashes with the same macro of another file, and rewrites any
other file that uses its name.

The libraries are read from src/CMakeLists.txt (vesk_glob folders, the RPC client files) and
src/qt/CMakeLists.txt (the rooms); crypto, which is not built as one, is left out.
"""

import os
import re
import sys
from collections import defaultdict

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SRC = os.path.join(ROOT, "src")

KEYWORDS = {
    "alignas", "auto", "bool", "char", "class", "const", "constexpr", "consteval", "constinit", "decltype",
    "double", "enum", "explicit", "extern", "final", "float", "friend", "inline", "int", "long", "mutable",
    "noexcept", "operator", "override", "return", "short", "signed", "static", "static_assert", "struct",
    "template", "thread_local", "typedef", "typename", "union", "unsigned", "using", "virtual", "void",
    "volatile", "namespace", "std", "size_t", "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t",
    "uint16_t", "uint32_t", "uint64_t",
}
TOKEN = re.compile(r"[A-Za-z_]\w*|::|->|[{}()\[\];=<>,:]|\S")


def strip_code(text):
    """The text without comments, string and character literals (newlines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def macros(code):
    """Macros the file leaves defined."""
    defined = {}
    for m in re.finditer(r"^[ \t]*#[ \t]*(define|undef)[ \t]+(\w+)", code, re.M):
        if m.group(1) == "define":
            defined[m.group(2)] = True
        else:
            defined.pop(m.group(2), None)
    return set(defined)


ANNOTATIONS = {"GUARDED_BY", "PT_GUARDED_BY", "ACQUIRED_AFTER", "ACQUIRED_BEFORE", "REQUIRES", "EXCLUDES",
               "NO_THREAD_SAFETY_ANALYSIS", "LOCKABLE", "SCOPED_LOCKABLE", "LOCK_RETURNED"}


def without_annotations(toks):
    """The tokens without the lock annotations and their arguments."""
    out, i = [], 0
    while i < len(toks):
        if toks[i] in ANNOTATIONS:
            i += 1
            if i < len(toks) and toks[i] == "(":
                depth = 0
                while i < len(toks):
                    depth += {"(": 1, ")": -1}.get(toks[i], 0)
                    i += 1
                    if depth == 0:
                        break
            continue
        out.append(toks[i])
        i += 1
    return out


IDENT = re.compile(r"[A-Za-z_]\w*$")


def strip_template(toks):
    """The tokens without their template <...> prefixes."""
    while toks and toks[0] == "template":
        depth, k = 0, 1
        while k < len(toks):
            if toks[k] == "<":
                depth += 1
            elif toks[k] == ">":
                depth -= 1
                if depth == 0:
                    break
            k += 1
        toks = toks[k + 1:]
    return toks


def declarator_head(toks):
    """The tokens up to the first '=', '(', '{' or '[' outside template arguments."""
    head, angle = [], 0
    for t in toks:
        if t == "<":
            angle += 1
        elif t == ">" and angle:
            angle -= 1
        elif angle == 0 and t in ("=", "(", "{", "["):
            break
        head.append(t)
    return head


def declared_name(tokens):
    """The name a namespace-scope declaration or definition introduces, or None."""
    toks = strip_template(without_annotations(list(tokens)))
    if not toks or toks[0] in ("static_assert", "namespace", "extern", "friend"):
        return None
    if toks[0] == "using":
        return toks[1] if len(toks) > 2 and toks[2] == "=" else None
    if toks[0] == "typedef":
        idents = [t for t in toks if IDENT.match(t) and t not in KEYWORDS]
        return idents[-1] if idents else None
    # The declarator's name is the last identifier of the head.
    head = declarator_head(toks)
    for kw in ("struct", "class", "union", "enum"):
        if kw in head:
            rest = head[head.index(kw) + 1:]
            rest = [t for t in rest if t not in ("class", "struct", "final", "alignas")]
            if ":" in rest:
                rest = rest[:rest.index(":")]
            idents = [t for t in rest if IDENT.match(t)]
            if not idents or rest[rest.index(idents[0]) + 1:rest.index(idents[0]) + 2] in (["<"], ["::"]):
                return None  # anonymous, a specialisation, or a member type defined out of line
            return idents[0]
    if "operator" in head:
        return None
    if len(head) >= 2 and head[-2] == "::":
        return None  # a member or a name of another namespace, defined out of line
    idents = [t for t in head if IDENT.match(t) and t not in KEYWORDS]
    return idents[-1] if idents and len(head) > 1 else None


def split_top_level(toks):
    """The declaration cut at its commas outside parentheses and template arguments."""
    parts, cur, paren, angle, initialiser = [], [], 0, 0, False
    for t in toks:
        if t in "([":
            paren += 1
        elif t in ")]":
            paren -= 1
        elif t == "=" and paren == 0 and angle == 0:
            initialiser = True
        elif t == "<" and not initialiser:
            angle += 1
        elif t == ">" and angle and not initialiser:
            angle -= 1
        if t == "," and paren == 0 and angle == 0:
            parts.append(cur)
            cur, initialiser = [], False
            continue
        cur.append(t)
    parts.append(cur)
    return parts


def object_is_const(prefix):
    """Whether tokens ahead of a declarator's name make the object itself const (and so file-local)."""
    angle, last_pointer, last_const = 0, -1, -1
    for k, t in enumerate(prefix):
        if t == "<":
            angle += 1
        elif t == ">" and angle:
            angle -= 1
        elif angle == 0 and t in ("*", "&"):
            last_pointer = k
        elif angle == 0 and t == "const":
            last_const = k
    return last_const > last_pointer


def declarations(tokens, at_brace):
    """[(name, why)] of the names a namespace-scope statement declares: why is "const", "inline" or
    "type" for what a unity build shares between files even outside an anonymous namespace and
    without static, and "" for the rest (names of external linkage, which the linker keeps apart)."""
    toks = strip_template(without_annotations(list(tokens)))
    name = declared_name(tokens)
    if not toks or toks[0] in ("static_assert", "namespace", "extern", "friend", "using", "typedef"):
        return [(name, "")] if name else []
    head = declarator_head(toks)
    if at_brace and any(kw in head for kw in ("struct", "class", "union", "enum")) and "(" not in toks:
        return [(name, "type")] if name else []
    if name is None:
        return []
    if any(kw in head for kw in ("struct", "class", "union", "enum")):
        return [(name, "")]  # a declaration of a type defined elsewhere
    specifiers = head[:len(head) - 1 - head[::-1].index(name)]
    following = toks[len(specifiers) + 1:len(specifiers) + 2]
    if "inline" in specifiers:
        return [(name, "inline")]
    if following == ["("] or at_brace:
        return [(name, "")]  # a function
    names = [(name, "const" if "constexpr" in specifiers or object_is_const(specifiers) else "")]
    # A later declarator shares the specifiers, less the first one's pointer or reference.
    shared = specifiers
    for k, t in enumerate(specifiers):
        if t in ("*", "&", "&&"):
            shared = specifiers[:k]
            break
    for part in split_top_level(toks)[1:]:
        idents = [k for k, t in enumerate(part) if IDENT.match(t) and t not in KEYWORDS]
        if not idents:
            continue
        k = idents[0]
        const = "constexpr" in shared or object_is_const(shared + part[:k])
        names.append((part[k], "const" if const else ""))
    return names


def enumerators(body):
    """The enumerators of an enumeration's body tokens."""
    found, depth, expect = [], 0, True
    for t in body:
        if t in "({[":
            depth += 1
        elif t in ")}]":
            depth -= 1
        elif depth == 0 and t == ",":
            expect = True
        elif expect and depth == 0 and IDENT.match(t):
            found.append(t)
            expect = False
    return found


def matching_brace(tokens, i):
    depth = 0
    for j in range(i, len(tokens)):
        depth += {"{": 1, "}": -1}.get(tokens[j], 0)
        if depth == 0:
            return j
    return len(tokens)


def assigns(stmt):
    """Whether the statement has an initialiser: an '=' outside parentheses and template arguments."""
    paren = angle = 0
    for t in stmt:
        if t in "([":
            paren += 1
        elif t in ")]":
            paren -= 1
        elif t == "<" and paren == 0:
            angle += 1
        elif t == ">" and angle and paren == 0:
            angle -= 1
        elif t == "=" and paren == 0 and angle == 0:
            return True
    return False


def after_parameters(stmt):
    """The tokens after a function's parameter list (none when the statement has none)."""
    if "(" not in stmt:
        return []
    depth = 0
    for k in range(stmt.index("("), len(stmt)):
        depth += {"(": 1, ")": -1}.get(stmt[k], 0)
        if depth == 0:
            return stmt[k + 1:]
    return []


def file_local_names(code, everything=False):
    """Names that a unity build shares between the files of a batch: those declared in an
    anonymous namespace or static, const objects, inline functions and variables, types and the
    enumerators of plain enumerations, all at namespace scope (with everything, every name
    declared at namespace scope). Each is qualified by its named namespaces, since an anonymous
    namespace's names are seen in the namespace around it."""
    code = re.sub(r"^[ \t]*#.*$", "", code.replace("\\\n", " "), flags=re.M)
    tokens = TOKEN.findall(code)
    names = set()
    # Scope stack for each open brace: ("anon"|"ns", name) at namespace scope, ("block",) for a body,
    # ("init",) for a brace of a constructor's member initialiser.
    stack = []
    stmt = []
    paren = 0

    def scope_of(name):
        return "::".join([s[1] for s in stack if s[0] == "ns" and s[1]] + [name])

    def record(at_brace):
        local = "anon" in [s[0] for s in stack] or stmt[0] == "static" or "static" in stmt[:3]
        for name, why in declarations(stmt, at_brace):
            if everything or local or why:
                names.add(scope_of(name))

    i = 0
    while i < len(tokens):
        t = tokens[i]
        in_namespace_scope = all(s[0] in ("anon", "ns") for s in stack)
        if t in "([":
            paren += 1
        elif t in ")]":
            paren -= 1
        if t == "{" and paren == 0:
            if in_namespace_scope and stmt and (stmt[0] == "namespace" or stmt[:2] == ["inline", "namespace"]):
                rest = stmt[stmt.index("namespace") + 1:]
                stack.append(("anon", "") if not rest else ("ns", "".join(rest)))
                stmt = []
                i += 1
                continue
            if in_namespace_scope and stmt and stmt[0] == "extern":
                stack.append(("ns", ""))
                stmt = []
                i += 1
                continue
            if in_namespace_scope and stmt and after_parameters(stmt).count(":") \
                    and (IDENT.match(stmt[-1]) or stmt[-1] == ">"):
                stack.append(("init",))  # a{1} between a constructor's ':' and its body
                i += 1
                continue
            if in_namespace_scope and stmt:
                if not assigns(stmt) and "(" not in stmt and not any(
                        kw in stmt for kw in ("struct", "class", "union", "enum", "namespace", "extern")):
                    stmt.append("=")  # a brace initialiser: the statement ends at its ';'
                elif not assigns(stmt):
                    record(True)
                    if "enum" in stmt and not {"class", "struct"} & set(stmt[stmt.index("enum"):]):
                        for e in enumerators(tokens[i + 1:matching_brace(tokens, i)]):
                            names.add(scope_of(e))
                # Initialisers and bodies are skipped whole.
            stack.append(("block",))
            if in_namespace_scope and not assigns(stmt):
                stmt = []
            i += 1
            continue
        if t == "}" and paren == 0:
            if stack:
                closed = stack.pop()
                if closed[0] == "init":
                    stmt.append("}")
                elif not all(s[0] in ("anon", "ns") for s in stack):
                    pass  # a brace within a body or an initialiser
                elif closed[0] == "block" and assigns(stmt):
                    pass  # the end of a brace initialiser: the statement ends at its ';'
                else:
                    stmt = []
            i += 1
            continue
        if t == ";" and paren == 0:
            if in_namespace_scope and stmt:
                record(False)
            stmt = []
            i += 1
            continue
        if in_namespace_scope:
            stmt.append(t)
        i += 1
    return names


def cmake_libraries():
    """{library: [source paths]} of the unity-built libraries."""
    text = open(os.path.join(SRC, "CMakeLists.txt")).read()
    globs = {}
    for m in re.finditer(r"vesk_glob\((\w+)\s+([^)]*)\)", text):
        files = []
        for folder in m.group(2).split():
            d = os.path.join(SRC, folder)
            files += sorted(os.path.join(d, f) for f in os.listdir(d) if f.endswith(".cpp"))
        globs[m.group(1)] = files
    m = re.search(r"set\(RPC_CLIENT_SOURCES([^)]*)\)", text)
    client = [os.path.join(SRC, p.split("}/", 1)[1]) for p in m.group(1).split()] if m else []
    globs["RPC_CLIENT_SOURCES"] = client
    for m in re.finditer(r"list\(REMOVE_ITEM (\w+) \$\{(\w+)\}\)", text):
        globs[m.group(1)] = [f for f in globs.get(m.group(1), []) if f not in globs.get(m.group(2), [])]
    libraries = {}
    for m in re.finditer(r"vesk_layer\((\w+) SOURCES((?:\s+\$\{\w+\}|\s+\$\{CANDY_ARCHIVE_DIR\}\S*)+)", text):
        name = m.group(1)
        if re.search(r"set_target_properties\(%s PROPERTIES UNITY_BUILD OFF\)" % name, text):
            continue
        files = []
        for var in re.findall(r"\$\{(\w+)\}", m.group(2)):
            files += globs.get(var, [])
        libraries[name] = files
    qt = os.path.join(SRC, "qt")
    qt_cmake = os.path.join(qt, "CMakeLists.txt")
    qt_text = open(qt_cmake).read() if os.path.exists(qt_cmake) else ""
    m = re.search(r"set\(QT_ROOMS([^)]*)\)", qt_text)
    if m:
        files = []
        for room in m.group(1).split():
            d = os.path.join(qt, room)
            files += sorted(os.path.join(d, f) for f in os.listdir(d) if f.endswith(".cpp"))
        libraries["vesk_qt"] = [f for f in files if not f.endswith(os.path.join("shell", "main.cpp"))]
    return libraries


def header_names():
    """{name: headers} of the names the headers under src/ declare at namespace scope."""
    owners = defaultdict(set)
    for folder, _, names in os.walk(SRC):
        if os.path.relpath(folder, SRC).split(os.sep)[0] in ("test", "bench"):
            continue
        for f in names:
            if f.endswith(".h"):
                path = os.path.join(folder, f)
                for name in file_local_names(strip_code(open(path, encoding="utf-8").read()), everything=True):
                    owners[name].add(path)
    return owners


def includes(path):
    """The headers under src/ that the file includes directly."""
    text = open(path, encoding="utf-8").read()
    return {os.path.join(SRC, h) for h in re.findall(r'^[ \t]*#[ \t]*include[ \t]*[<"]([\w/.]+\.h)[>"]', text, re.M)}


def identifiers(code):
    """The identifiers a file uses, #include lines left out."""
    return set(re.findall(r"[A-Za-z_]\w*", re.sub(r"^[ \t]*#[ \t]*include.*$", "", code, flags=re.M)))


def clashes(libraries):
    found = []
    headers = header_names()
    for library, files in sorted(libraries.items()):
        owners = defaultdict(set)
        used = {}
        for path in files:
            code = strip_code(open(path, encoding="utf-8").read())
            for name in file_local_names(code):
                owners[name].add(path)
            for name in macros(code):
                owners["#" + name].add(path)
            used[path] = identifiers(code)
        included = {path: includes(path) for path in files}
        reached = set().union(*included.values())
        for name, paths in sorted(owners.items()):
            if not name.startswith("#") and name in headers:
                # A header the file includes itself already shares its batch's translation unit.
                for path in list(paths):
                    paths = paths | {h for h in headers[name] & reached if h not in included[path]}
            if len(paths) > 1:
                found.append((library, name, sorted(os.path.relpath(p, ROOT) for p in paths)))
            elif name.startswith("#"):
                # A macro that another file of the batch reads as a name of its own rewrites that file.
                readers = [p for p in files if p not in paths and name[1:] in used[p]]
                if readers:
                    found.append((library, name, sorted(os.path.relpath(p, ROOT) for p in paths | set(readers))))
    return found


def main(argv):
    global ROOT, SRC
    if len(argv) == 3 and argv[1] == "--root":
        ROOT = os.path.abspath(argv[2])
        SRC = os.path.join(ROOT, "src")
    libraries = cmake_libraries()
    if not libraries or any(not files for files in libraries.values()):
        print("check-unity-names: could not read the libraries' sources from the CMake files")
        return 1
    found = clashes(libraries)
    for library, name, paths in found:
        if name.startswith("#"):
            print("%s: the macro %s is defined or read as a name in %s" % (library, name[1:], ", ".join(paths)))
        else:
            print("%s: the file-local name %s is defined in %s" % (library, name, ", ".join(paths)))
    if found:
        print("%d file-local names clash in a unity build: give each one definition or a name of its own" % len(found))
        return 1
    print("file-local names: no clash in %d libraries (%d files)" % (len(libraries), sum(map(len, libraries.values()))))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
