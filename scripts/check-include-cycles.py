#!/usr/bin/env python3
"""Fails when a module of src/ reaches itself through #include lines.

A module is a header together with the source files of the same stem (foo.h, foo.cpp,
foo_avx2.cpp ... count as one module only when they share the stem exactly). Includes are
resolved against src/ and against the including file's folder; system headers are ignored.
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
EXTS = (".h", ".hpp", ".cpp", ".cc")


def module_of(rel):
    stem, _ = os.path.splitext(rel)
    return stem


def main():
    files = []
    for base, _, names in os.walk(ROOT):
        for n in names:
            if n.endswith(EXTS):
                files.append(os.path.relpath(os.path.join(base, n), ROOT))
    known = set(files)
    edges = {}
    for rel in files:
        src = module_of(rel)
        edges.setdefault(src, set())
        with open(os.path.join(ROOT, rel), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if not m:
                    continue
                inc = m.group(1)
                local = os.path.normpath(os.path.join(os.path.dirname(rel), inc))
                target = inc if inc in known else (local if local in known else None)
                if target is None:
                    continue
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
        return 0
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
    return 1


if __name__ == "__main__":
    sys.exit(main())
