#!/usr/bin/env python3
"""A start of a used wallet whose check of the wallet file meets one failed call on the file (an
fcntl or mmap failing with EIO, an open with ENOSPC; strace's injection, on the node's calls on
that one path): a call that fails says nothing of the file's pages, so the start never salvages
the sound file nor keeps a copy of it as damaged. It goes on, or refuses naming the error, and
the next plain start loads the wallet with no warning.

CI fails each such call up to the wallet's load, whose own errors are its refusals. By hand,
VESK_SWEEP_EVERY_CALL=1 fails every call of those kinds the start makes."""

import concurrent.futures
import os
import re
import shutil
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import TestFailure, check, check_equal, run_tests  # noqa: E402
from wallet_encrypt_kill_test import QUIET, wallet_path  # noqa: E402
from wallet_rebuild_fail_test import errors, needs_strace, start_traced  # noqa: E402
from wallet_rebuild_unread_test import calls_of, kind_of, untraced  # noqa: E402
from walletutil import make_used_wallet  # noqa: E402

# The failed call of a run: (calls, error, the error's text).
FAILURES = [("fcntl", "EIO", "Input/output error"), ("mmap", "EIO", "Input/output error"),
            ("openat", "ENOSPC", "No space left on device")]
# What a salvage or a copy kept as found leaves beside the wallet file.
KEPT = re.compile(r"^wallet\.\d+\.(bak|note)$|\.salvaged|\.kept")
DAMAGE = ("damaged", "rebuilt from the records", "kept as")

_nodes = threading.Lock()


def traced(ctx, source, name, inject=None, attempts=5):
    """A start of a copy of source through strace, its calls on the wallet file traced and, with
    inject (call, error, number), that call failed: (node, whether it got ready, trace lines). A
    start strace could not trace is started again."""
    for attempt in range(1, attempts + 1):
        datadir = os.path.join(ctx.tmpdir, "%s.%d" % (name, attempt))
        shutil.copytree(source, datadir, symlinks=True)
        with _nodes:
            node = ctx.add_node(datadir=datadir)
        trace = datadir + ".trace"
        args = ["strace", "-f", "-o", trace, "-P", wallet_path(node), "-e", "trace=%file,%desc,mmap"]
        if inject:
            call, error, number = inject
            args += ["-e", "inject=%s:error=%s:when=%d" % (call, error, number)]
        try:
            ready = start_traced(ctx, node, QUIET, args)
        except TestFailure:
            node.kill()
            if attempt == attempts or not untraced(node):
                raise
            shutil.rmtree(datadir, ignore_errors=True)
            continue
        return node, ready, calls_of(trace)


def numbers_before_the_load(lines):
    """Per kind of call, how many an untouched start makes before the wallet's load (the
    library's open that may create the file), or all of them by hand."""
    counts, every = {}, os.environ.get("VESK_SWEEP_EVERY_CALL")
    for line in lines:
        if not every and kind_of(line) == "openat" and "O_CREAT" in line:
            break
        call = kind_of(line)
        if call:
            counts[call] = counts.get(call, 0) + 1
    return counts


def faults_of_a_failed_call(ctx, source, call, error, text, number):
    name = "%s.%s.%d" % (call, error, number)
    what = "the %s call %d on the wallet file failing with %s" % (call, number, error)
    node, ready, lines = traced(ctx, source, name, (call, error, number))
    faults = []
    try:
        if not any("INJECTED" in l for l in lines):
            return faults
        said = node.log_lines()
        if ready:
            said.append(errors(node))
            node.stop()
        else:
            refusal = node.stderr_text()
            said.append(refusal)
            if text not in refusal:
                faults.append("%s: the refusal does not name the error: %r" % (what, refusal))
        kept = [f for f in os.listdir(node.chain_dir()) if KEPT.search(f)]
        if kept:
            faults.append("%s: the start kept copies of a sound file: %r" % (what, kept))
        damage = [l for l in said if any(w in l for w in DAMAGE)]
        if damage:
            faults.append("%s: the start speaks of damage: %r" % (what, damage[:2]))
        node.start(QUIET, wait=False)
        line = node.wait_for_log(r"Done loading|Error: |Shutdown: done", timeout=120)
        if not line.endswith("Done loading"):
            node.wait_exit()
            faults.append("%s: the next plain start is refused: %s" % (what, node.stderr_text()))
        else:
            node.wait_ready()
            if errors(node):
                faults.append("%s: the next plain start warns: %r" % (what, errors(node)))
            node.stop()
    finally:
        node.kill()
    if not faults:
        shutil.rmtree(node.datadir, ignore_errors=True)
    return faults


def test_a_failed_call_in_the_check_of_a_sound_file_is_no_damage(ctx):
    needs_strace()
    node, _ = make_used_wallet(ctx, keys=100, pool=400)
    node, ready, lines = traced(ctx, node.datadir, "untouched")
    check(ready, "the untouched start got ready")
    node.stop()
    counts = numbers_before_the_load(lines)
    print("calls on the wallet file before its load: %r" % counts)
    check(counts.get("openat", 0) > 0 and counts.get("fcntl", 0) > 0, "the start opens the wallet file before its load")
    runs = [(call, error, text, n) for call, error, text in FAILURES for n in range(1, counts.get(call, 0) + 1)]
    jobs = int(os.environ.get("VESK_SWEEP_JOBS", "2"))
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        found = list(pool.map(lambda r: faults_of_a_failed_call(ctx, node.datadir, *r), runs))
    faults = [f for run in found for f in run]
    for fault in faults:
        print("FAULT " + fault)
    print("%d starts, each with one failed call" % len(runs))
    check_equal(faults, [], "faults of the starts with one failed call on the sound wallet file")


if __name__ == "__main__":
    run_tests(globals())
