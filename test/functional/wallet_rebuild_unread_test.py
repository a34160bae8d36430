#!/usr/bin/env python3
"""A start of a wallet whose rebuild is due, one of its calls on the wallet file failing (EIO,
then ENOSPC; strace's injection, on the node's calls on that one path): whichever call fails,
no copy the start or a backupwallet makes holds a plain secret, and while the file still holds
them the node warns. A mark the start cannot read counts as due.

CI fails every open, status lookup and sync, and a sample of the page reads and writes. By hand:
  VESK_SWEEP_EVERY_CALL=1  fails every call of each kind in turn, every read and write too
                           (thousands of starts: hours in one go, see VESK_SWEEP_JOBS);
  VESK_SWEEP_JOBS=N        N starts at a time (2 by default), each on its own copy of the data
                           directory and its own ports.
A start whose checks fail is reported and the sweep goes on; the test fails at the end with every
fault found, the data directory and the trace of each such start kept."""

import concurrent.futures
import os
import re
import shutil
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import TestFailure, check, check_equal, run_tests  # noqa: E402
from wallet_encrypt_kill_test import QUIET, holders, wallet_path  # noqa: E402
from wallet_rebuild_fail_test import errors, marked_file_with_plain_keys, needs_strace, start_traced  # noqa: E402
from walletutil import files_under  # noqa: E402

# The warnings of a rebuild that failed and of a mark that could not be read.
WARNINGS = ("still holds secrets in the clear", "may hold secrets in the clear")
# The calls on the wallet file one of which fails in a run.
CALLS = "%file,%desc"


def strace_args(node, trace, call=None, inject=None):
    """strace's arguments: the node's calls on the wallet file traced into the file trace and,
    with inject (an strace injection), the call failed."""
    args = ["strace", "-f", "-o", trace, "-P", wallet_path(node), "-e", "trace=" + CALLS]
    return args + (["-e", "inject=%s:%s" % (call, inject)] if inject else [])


def calls_of(trace):
    with open(trace) as f:
        return [l for l in f.read().splitlines() if "(" in l and not l.split(None, 1)[-1].startswith(("+++", "---"))]


def copies_in(node):
    """Every file of the chain folder but the wallet file and its log, which hold the secrets
    until the rebuild: the backups, a copy kept as found, a temporary left behind."""
    log = os.path.join(node.chain_dir(), "database") + os.sep
    return [p for p in files_under(node.chain_dir()) if p != wallet_path(node) and not p.startswith(log)]


def kind_of(line):
    """The call of a trace line ("pid call(...) = ..."); None for the second half of a split one."""
    match = re.match(r"\d+\s+(\w+)\(", line)
    return match.group(1) if match else None


def count_calls(ctx, source):
    """The calls an untouched start of a copy of source makes on the wallet file: {call: (number,
    most by one thread)}. An injection's when counts a thread's own calls."""
    datadir = os.path.join(ctx.tmpdir, "count")
    shutil.copytree(source, datadir, symlinks=True)
    with _nodes:
        node = ctx.add_node(datadir=datadir)
    trace = os.path.join(ctx.tmpdir, "trace.count")
    check(start_traced(ctx, node, QUIET, strace_args(node, trace)), "the untouched start got ready")
    node.stop()
    by_thread = {}
    for line in calls_of(trace):
        call = kind_of(line)
        if call:
            key = (call, line.split(None, 1)[0])
            by_thread[key] = by_thread.get(key, 0) + 1
    counts = {}
    for (call, _), number in by_thread.items():
        total, most = counts.get(call, (0, 0))
        counts[call] = (total + number, max(most, number))
    shutil.rmtree(datadir, ignore_errors=True)
    return counts


# Nodes are added, and so given their ports, one at a time.
_nodes = threading.Lock()


def untraced(node):
    """Whether strace could not trace the node's program, so that it never ran: now and then when
    several start at once."""
    with open(node.stderr_path, errors="replace") as f:
        return "PTRACE_TRACEME: Operation not permitted" in f.read()


def failed_start(ctx, source, needles, error, call, number, attempts=5):
    """A start of a copy of source, the number-th call of a thread of the kind call failed with
    error: (whether a call was failed, the faults found). A start strace could not trace is
    started again."""
    for attempt in range(1, attempts + 1):
        injected, faults, node = traced_failed_start(ctx, source, needles, error, call, number, attempt)
        if not (faults and untraced(node)):
            break
        shutil.rmtree(node.datadir, ignore_errors=True)
    return injected, faults


def traced_failed_start(ctx, source, needles, error, call, number, attempt):
    name = "%s.%s.%d.%d" % (error, call, number, attempt)
    datadir = os.path.join(ctx.tmpdir, name)
    shutil.copytree(source, datadir, symlinks=True)
    with _nodes:
        node = ctx.add_node(datadir=datadir)
    trace = os.path.join(ctx.tmpdir, "trace." + name)
    what = "the %s call %d failing with %s" % (call, number, error)
    faults = []
    try:
        ready = start_traced(ctx, node, QUIET, strace_args(node, trace, call, "error=%s:when=%d" % (error, number)))
        found = holders(copies_in(node), needles)
        if found:
            faults.append("%s: plain secrets in a copy the start made: %r" % (what, found))
        if ready:
            copy = os.path.join(ctx.tmpdir, "copy.%s.dat" % name)
            answer, failure = node.rpc_call("backupwallet", [copy])
            if failure is None:
                found = holders([copy], needles)
                if found:
                    faults.append("%s: plain secrets in a backupwallet copy: %r" % (what, found))
                os.remove(copy)
            if holders([wallet_path(node)], needles):
                if not any(w in errors(node) for w in WARNINGS):
                    faults.append("%s: the file holds plain secrets and getinfo warns of none: %r" % (what, errors(node)))
                if failure is None:
                    faults.append("%s: backupwallet copied a file with plain secrets" % what)
            node.stop()
    except TestFailure as e:
        faults.append("%s: %s" % (what, e))
    finally:
        node.kill()
    injected = os.path.exists(trace) and any("INJECTED" in l for l in calls_of(trace))
    if not faults:
        # What a faulty run left stays for a look.
        shutil.rmtree(datadir, ignore_errors=True)
        os.remove(trace)
    return injected, faults, node


def sweep(ctx, source, needles, error, calls, counts, stride=1, jobs=1):
    """A start of a copy of source for each call on the wallet file (every stride-th of each kind
    of calls) failed with error, until the kind's calls are past; jobs of them at a time. The
    runs and every fault found."""
    runs, faults = 0, []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for call in calls:
            # As many as an untouched start makes, then one past; on while a start fails one.
            numbers = list(range(1, counts.get(call, (0, 0))[1] + 2, stride))
            while numbers:
                results = list(pool.map(lambda n: failed_start(ctx, source, needles, error, call, n), numbers))
                runs += len(results)
                for injected, found in results:
                    faults += found
                    for fault in found:
                        print("FAULT " + fault)
                        sys.stdout.flush()
                numbers = [numbers[-1] + stride] if results[-1][0] else []
    return runs, faults


def test_a_failed_call_in_a_start_with_a_rebuild_due_lets_no_plain_key_into_a_copy(ctx):
    needs_strace()
    node, needles = marked_file_with_plain_keys(ctx)
    counts = count_calls(ctx, node.datadir)
    print("calls of a start on the wallet file: %s" % ", ".join(
        "%s %d (at most %d by one thread)" % (call, total, most) for call, (total, most) in sorted(counts.items())))
    jobs = int(os.environ.get("VESK_SWEEP_JOBS", "2"))
    if os.environ.get("VESK_SWEEP_EVERY_CALL"):
        reads = writes = every = 1
    else:
        # Every read and write of a page is too many runs: a sample of them, every open, status
        # and sync; under a sanitizer, every fourth of those.
        reads, writes, every = 37, 41, 1 if ctx.sanitizer == "none" else 4
    plan = [("EIO", ["openat", "newfstatat", "fdatasync"], every), ("EIO", ["pread64", "read"], reads * every),
            ("ENOSPC", ["openat", "fdatasync"], every), ("ENOSPC", ["pwrite64"], writes * every)]
    runs, faults = 0, []
    for error, calls, stride in plan:
        more, found = sweep(ctx, node.datadir, needles, error, calls, counts, stride, jobs)
        runs, faults = runs + more, faults + found
    print("%d starts, each with one failed call" % runs)
    check_equal(faults, [], "faults of the starts with a failed call")


if __name__ == "__main__":
    run_tests(globals())
