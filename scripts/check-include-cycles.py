#!/usr/bin/env python3
"""Fails when a module of src/ reaches itself through #include lines, or when a folder includes
one above it in the folder order of doc/design.md.

A module is a header together with the source files of the same stem (foo.h, foo.cpp,
foo_avx2.cpp ... count as one module only when they share the stem exactly). Includes are
resolved against src/ and against the including file's folder; system headers are ignored.

A file's folder is the first part of its path under src/. The order is the line
"Folder order, bottom first: a, b, c" of doc/design.md; a folder may include its own folder and
the ones before it. Lines "Climb allowed: from -> to-folder-or-file: reason" there let one folder
include a higher folder, or one file of it, until that is mended. Every folder of src/ must be
in the order, except bench/ and test/, which sit above everything and are not checked.

A folder with a line "Room order of qt, bottom first: a, b" keeps its code in those rooms
(qt/a/, qt/b/), none directly in the folder, and a room includes only itself and the rooms
before it; the folder's other subfolders (forms, resources) hold no code.

    check-include-cycles.py [--root DIR]   DIR holds src/ and doc/design.md (default: this tree)
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
EXTS = (".h", ".hpp", ".cpp", ".cc")
ORDER_LINE = re.compile(r"^\s*Folder order, bottom first:\s*(.*?)\s*$")
ROOM_LINE = re.compile(r"^\s*Room order of\s+`?([\w-]+)/?`?,\s*bottom first:\s*(.*?)\s*$")
CLIMB_LINE = re.compile(r"^\s*Climb allowed:\s*(.*?)\s*$")
CLIMB_ENTRY = re.compile(r"^([\w-]+)\s*->\s*([\w./-]+):\s*(\S.*)$")
UNCHECKED = ("bench", "test")


def module_of(rel):
    stem, _ = os.path.splitext(rel)
    return stem


def folder_of(rel):
    return rel.split("/", 1)[0] if "/" in rel else ""


def read_includes(src):
    """Every file under src/ and its resolved includes: {file: [(line number, target file)]}."""
    files = []
    for base, _, names in os.walk(src):
        for n in names:
            if n.endswith(EXTS):
                files.append(os.path.relpath(os.path.join(base, n), src).replace(os.sep, "/"))
    files.sort()
    known = set(files)
    includes = {}
    for rel in files:
        found = []
        with open(os.path.join(src, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                inc = m.group(1)
                local = os.path.normpath(os.path.join(os.path.dirname(rel), inc)).replace(os.sep, "/")
                target = inc if inc in known else (local if local in known else None)
                if target is not None:
                    found.append((number, target))
        includes[rel] = found
    return includes


def check_cycles(includes):
    edges = {}
    for rel, found in includes.items():
        src = module_of(rel)
        edges.setdefault(src, set())
        for _, target in found:
            dst = module_of(target)
            if dst != src:
                edges[src].add(dst)
                edges.setdefault(dst, set())

    # Tarjan's strongly connected components, iteratively so deep graphs are fine.
    index, low, on_stack, stack, sccs = {}, {}, set(), [], []
    counter = [0]
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter[0]; counter[0] += 1
        stack.append(start); on_stack.add(start)
        while work:
            node, it = work[-1]
            advanced = False
            for nxt in it:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter[0]; counter[0] += 1
                    stack.append(nxt); on_stack.add(nxt)
                    work.append((nxt, iter(sorted(edges[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                comp = []
                while True:
                    w = stack.pop(); on_stack.discard(w); comp.append(w)
                    if w == node:
                        break
                if len(comp) > 1:
                    sccs.append(sorted(comp))

    if not sccs:
        print("include cycles: none among %d modules" % len(edges))
        return True
    for comp in sccs:
        members = set(comp)
        # Show the shortest loop through the component's first module.
        first = comp[0]
        prev, frontier, found = {first: None}, [first], None
        while frontier and found is None:
            nxt_frontier = []
            for node in frontier:
                for e in sorted(edges[node]):
                    if e == first:
                        found = node
                        break
                    if e in members and e not in prev:
                        prev[e] = node
                        nxt_frontier.append(e)
                if found is not None:
                    break
            frontier = nxt_frontier
        path, node = [], found
        while node is not None:
            path.append(node)
            node = prev[node]
        path.reverse()
        print("include cycle among %s: %s -> %s" % (", ".join(comp), " -> ".join(path), first))
    return False


def read_order(design):
    """The folder order and the allowed climbs, or a list of errors."""
    order, climbs, errors = None, [], []
    try:
        with open(design, encoding="utf-8") as f:
            lines = f.read().split("\n")
    except OSError as e:
        return None, [], ["folder order: cannot read %s (%s)" % (design, e.strerror)]
    where = os.path.basename(design)
    for number, line in enumerate(lines, 1):
        m = ORDER_LINE.match(line)
        if m:
            if order is not None:
                errors.append("folder order: %s:%d: a second order line" % (where, number))
                continue
            order = [name.strip().strip("`").rstrip("/") for name in m.group(1).rstrip(".").split(",")]
            if not all(order):
                errors.append("folder order: %s:%d: an empty folder name" % (where, number))
            twice = sorted({name for name in order if order.count(name) > 1})
            if twice:
                errors.append("folder order: %s:%d: named twice: %s" % (where, number, ", ".join(twice)))
            continue
        m = CLIMB_LINE.match(line)
        if m:
            e = CLIMB_ENTRY.match(m.group(1).replace("`", ""))
            if not e:
                errors.append("folder order: %s:%d: a climb needs 'from -> to-folder-or-file: reason'" % (where, number))
                continue
            climbs.append({"from": e.group(1), "to": e.group(2).rstrip("/"), "line": number, "used": 0})
    if order is None:
        errors.append("folder order: %s has no line 'Folder order, bottom first: ...'" % where)
    return order, climbs, errors


def check_order(includes, design):
    order, climbs, errors = read_order(design)
    if order is None:
        for e in errors:
            print(e)
        return False
    pos = {name: i for i, name in enumerate(order)}
    where = os.path.basename(design)
    folders = sorted({folder_of(rel) for rel in includes} - set(UNCHECKED))
    for folder in folders:
        if not folder:
            errors.append("folder order: files directly in src/ belong in a folder")
        elif folder not in pos:
            errors.append("folder order: %s/ is not in the order of %s; place it" % (folder, where))
    for c in climbs:
        for end in (c["from"], folder_of(c["to"]) or c["to"]):
            if end not in pos:
                errors.append("folder order: %s:%d: %s is not in the order" % (where, c["line"], end))

    crossing, excepted, climbing = 0, 0, []
    top = len(order)
    for rel, found in sorted(includes.items()):
        here = folder_of(rel)
        if here in UNCHECKED or here not in pos:
            continue
        for number, target in found:
            there = folder_of(target)
            if there == here:
                continue
            crossing += 1
            if pos.get(there, top) <= pos[here]:
                continue
            allowed = [c for c in climbs if c["from"] == here and c["to"] in (there, target)]
            for c in allowed:
                c["used"] += 1
            if allowed:
                excepted += 1
            else:
                climbing.append("%s:%d -> %s" % (rel, number, target))
    for c in climbs:
        if not c["used"]:
            errors.append("folder order: %s:%d: the climb %s -> %s is allowed but no longer made; remove it"
                          % (where, c["line"], c["from"], c["to"]))
    print("folder order: %d includes climb the order (and %d allowed climbs, of %d includes between folders)"
          % (len(climbing), excepted, crossing))
    for c in climbing:
        print("climbs the folder order: %s" % c)
    for e in errors:
        print(e)
    return not climbing and not errors


def read_rooms(design):
    """{folder: [rooms, bottom first]} and errors."""
    rooms, errors = {}, []
    try:
        with open(design, encoding="utf-8") as f:
            lines = f.read().split("\n")
    except OSError:
        return rooms, errors  # the folder order reports the missing page
    where = os.path.basename(design)
    for number, line in enumerate(lines, 1):
        m = ROOM_LINE.match(line)
        if not m:
            continue
        folder = m.group(1)
        names = [name.strip().strip("`").rstrip("/") for name in m.group(2).rstrip(".").split(",")]
        if folder in rooms:
            errors.append("room order: %s:%d: a second room order for %s/" % (where, number, folder))
        elif not all(names):
            errors.append("room order: %s:%d: an empty room name" % (where, number))
        elif len(set(names)) != len(names):
            errors.append("room order: %s:%d: a room named twice" % (where, number))
        else:
            rooms[folder] = names
    return rooms, errors


def room_of(rel):
    parts = rel.split("/")
    return parts[1] if len(parts) > 2 else ""


def check_rooms(includes, design):
    rooms, errors = read_rooms(design)
    climbing, inside = [], 0
    for folder, names in sorted(rooms.items()):
        pos = {name: i for i, name in enumerate(names)}
        members = sorted(rel for rel in includes if folder_of(rel) == folder)
        for rel in members:
            room = room_of(rel)
            if room not in pos:
                errors.append("room order: %s is in no room of %s/ (%s)" % (rel, folder, ", ".join(names)))
                continue
            for number, target in includes[rel]:
                if folder_of(target) != folder:
                    continue
                there = room_of(target)
                if there == room:
                    continue
                inside += 1
                if there not in pos or pos[there] > pos[room]:
                    climbing.append("%s:%d -> %s" % (rel, number, target))
        print("room order of %s/: %d includes climb it (of %d includes between its rooms)"
              % (folder, len(climbing), inside))
    for c in climbing:
        print("climbs the room order: %s" % c)
    for e in errors:
        print(e)
    return not climbing and not errors


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."),
                        help="the tree that holds src/ and doc/design.md")
    args = parser.parse_args(argv)
    src = os.path.join(args.root, "src")
    if not os.path.isdir(src):
        print("include check: no folder %s" % src)
        return 1
    includes = read_includes(src)
    cycles_ok = check_cycles(includes)
    design = os.path.join(args.root, "doc", "design.md")
    order_ok = check_order(includes, design)
    rooms_ok = check_rooms(includes, design)
    return 0 if cycles_ok and order_ok and rooms_ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
