#!/usr/bin/env python3
"""A start of a wallet whose rebuild is due, one of its calls on the wallet's files failing (EIO,
then ENOSPC; strace's injection, on the node's calls on those paths): whichever call fails, no
copy the start or a backupwallet makes holds a plain secret, and while the file still holds them
the node warns. A mark the start cannot read counts as due. The files are swept in two groups:
the wallet file, then what its rebuild writes beside it (the rebuild's folder, the environment's
log and regions).

CI fails every other open, status lookup and sync of the wallet file (the first ten of each
whole), every call of the rebuild's that makes, renames, removes or syncs, and a sample of the
rest; a full disk only on the opens that may create a file. By hand:
  VESK_SWEEP_EVERY_CALL=1  fails every call of each kind in turn (EIO), and every call that can
                           answer ENOSPC (thousands of starts: an hour with 6 jobs);
  VESK_SWEEP_JOBS=N        N starts at a time (2 by default), each on its own copy of the data
                           directory and its own ports.
A start whose checks fail is reported and the sweep goes on; the test fails at the end with every
fault found, the data directory and the trace of each such start kept."""

import concurrent.futures
import os
import re
import shutil
import signal
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import TestFailure, check, check_equal, run_tests, sweep_share  # noqa: E402
from wallet_encrypt_kill_test import QUIET, holders, wallet_path  # noqa: E402
from wallet_rebuild_fail_test import errors, marked_file_with_plain_keys, needs_strace, start_traced  # noqa: E402
from walletutil import files_under  # noqa: E402

# The warnings of a rebuild that failed and of a mark that could not be read.
WARNINGS = ("still holds secrets in the clear", "may hold secrets in the clear")
# The calls on the swept files one of which fails in a run.
CALLS = "%file,%desc"


def the_wallet_file(chain_dir):
    return [os.path.join(chain_dir, "wallet.dat")]


def beside_the_wallet_file(chain_dir):
    """What a start with a rebuild due writes beside the wallet file, by the names it uses (a
    trace of the call on a renamed or removed file names it by its path then): the rebuild's
    folder and its files, the environment's log and regions, the salvage's temporary."""
    rebuild = os.path.join(chain_dir, "wallet.dat.rebuild")
    database = os.path.join(chain_dir, "database")
    return ([rebuild] + [os.path.join(rebuild, name) for name in
                         ("DB_CONFIG", "__db.001", "__db.002", "__db.003", "__db.wallet.dat", "wallet.dat")] +
            [database, os.path.join(database, "log.0000000001")] +
            [os.path.join(chain_dir, name) for name in
             ("DB_CONFIG", "__db.001", "__db.002", "__db.003", "__db.rep.init", "wallet.dat.salvaged.tmp")])


def strace_args(node, trace, paths, call=None, inject=None):
    """strace's arguments: the node's calls on paths (a function of the chain folder) traced into
    the file trace and, with inject (an strace injection), the call failed."""
    args = ["strace", "-f", "-o", trace]
    for path in paths(node.chain_dir()):
        args += ["-P", path]
    args += ["-e", "trace=" + CALLS]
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


def count_calls(ctx, source, paths):
    """The calls an untouched start of a copy of source makes on paths: {call: (number, most by
    one thread)}, and the numbers among its thread's opens of those that may create the file (an
    injection's when counts a thread's own calls)."""
    datadir = os.path.join(ctx.tmpdir, "count." + paths.__name__)
    shutil.copytree(source, datadir, symlinks=True)
    with _nodes:
        node = ctx.add_node(datadir=datadir)
    trace = os.path.join(ctx.tmpdir, "trace.count." + paths.__name__)
    check(start_traced(ctx, node, QUIET, strace_args(node, trace, paths)), "the untouched start got ready")
    node.stop()
    by_thread = {}
    creating = set()
    for line in calls_of(trace):
        call = kind_of(line)
        if call:
            key = (call, line.split(None, 1)[0])
            by_thread[key] = by_thread.get(key, 0) + 1
            if call == "openat" and "O_CREAT" in line:
                creating.add(by_thread[key])
    counts = {}
    for (call, _), number in by_thread.items():
        total, most = counts.get(call, (0, 0))
        counts[call] = (total + number, max(most, number))
    shutil.rmtree(datadir, ignore_errors=True)
    return counts, sorted(creating)


# Nodes are added, and so given their ports, one at a time.
_nodes = threading.Lock()


def untraced(node):
    """Whether strace could not trace the node's program, so that it never ran: now and then when
    several start at once."""
    with open(node.stderr_path, errors="replace") as f:
        return "PTRACE_TRACEME: Operation not permitted" in f.read()


def failed_start(ctx, source, needles, paths, error, call, number, attempts=5):
    """A start of a copy of source, the number-th call on paths of a thread of the kind call
    failed with error: (whether a call was failed, the faults found). A start strace could not
    trace is started again."""
    for attempt in range(1, attempts + 1):
        injected, faults, node = traced_failed_start(ctx, source, needles, paths, error, call, number, attempt)
        if not (faults and untraced(node)):
            break
        shutil.rmtree(node.datadir, ignore_errors=True)
    return injected, faults


def check_after_start(ctx, node, ready, needles, what, name, faults):
    """Adds to faults those of a start that got ready (or was refused): a copy with a plain
    secret, a file with them that the node copies or does not warn of."""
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


def killed_by(node):
    """The signal that ended the node's process, once a check of it failed (a reply cut off may
    come just before its end); None while it runs or when it exited."""
    code = node.exit_code_soon(timeout=10) if node.process is not None else node.returncode
    node.kill()
    return signal.Signals(-code).name if code is not None and code < 0 else None


def traced_failed_start(ctx, source, needles, paths, error, call, number, attempt):
    name = "%s.%s.%s.%d.%d" % (paths.__name__, error, call, number, attempt)
    datadir = os.path.join(ctx.tmpdir, name)
    shutil.copytree(source, datadir, symlinks=True)
    with _nodes:
        node = ctx.add_node(datadir=datadir)
    trace = os.path.join(ctx.tmpdir, "trace." + name)
    what = "the %s call %d on %s failing with %s" % (call, number, paths.__name__.replace("_", " "), error)
    faults = []
    try:
        try:
            ready = start_traced(ctx, node, QUIET,
                                 strace_args(node, trace, paths, call, "error=%s:when=%d" % (error, number)))
            check_after_start(ctx, node, ready, needles, what, name, faults)
        except TestFailure:
            # The library's open of a file closes the file's handle a second time, freed, when the
            # first close fails: the process dies there as if killed, and what counts is the next
            # start's, as after a kill. Any other death is a fault.
            died = killed_by(node) if call == "close" else None
            if died is None:
                raise
            print("DIED %s: %s, then a plain start" % (what, died))
            what += ", the process killed by %s, then a plain start" % died
            node.start(QUIET, wait=False)
            ready = node.wait_for_log(r"Done loading|Error: |Shutdown: done").endswith("Done loading")
            if ready:
                node.wait_ready()
            else:
                node.wait_exit()
            check_after_start(ctx, node, ready, needles, what, name, faults)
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


def sweep(ctx, source, needles, paths, error, calls, counts, stride=1, jobs=1, only=None, first=1, head=0):
    """A start of a copy of source for each call on paths (the first head of each kind of calls
    and every stride-th from the first-th, or of the numbers only) failed with error, until the
    kind's calls are past; jobs of them at a time. The runs and every fault found."""
    runs, faults = 0, []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for call in calls:
            # As many as an untouched start makes, then one past; on while a start fails one.
            most = counts.get(call, (0, 0))[1]
            numbers = (sorted(set(range(1, min(head, most + 1) + 1)) | set(range(first, most + 2, stride)))
                       if only is None else only[(first - 1) % len(only)::stride] if only else [])
            while numbers:
                results = list(pool.map(lambda n: failed_start(ctx, source, needles, paths, error, call, n), numbers))
                runs += len(results)
                for injected, found in results:
                    faults += found
                    for fault in found:
                        print("FAULT " + fault)
                        sys.stdout.flush()
                numbers = [numbers[-1] + stride] if results[-1][0] and only is None else []
    return runs, faults


# The calls that can answer that the disk is full: those that create, write or make durable.
FULL = {"openat", "creat", "mkdir", "link", "linkat", "rename", "renameat", "renameat2", "write", "pwrite64",
        "writev", "ftruncate", "fallocate", "fdatasync", "fsync", "close"}


def plan_of(paths, counts, creating, sanitizer):
    """The sweeps of a group of files: (error, calls, stride, only the numbers or None, first, head) each."""
    if os.environ.get("VESK_SWEEP_EVERY_CALL"):
        # Every call of every kind the start makes on them.
        return [("EIO", sorted(counts), 1, None, 1, 0), ("ENOSPC", sorted(FULL & set(counts)), 1, None, 1, 0)]
    # Every read and write of a page is too many runs: a sample of them. The wallet file's opens,
    # status lookups and syncs, dozens of each, every other one in the release run (and the first
    # ten each: the check, the start-up backup and the open are each a step of their own) and
    # every twelfth of those between under a sanitizer; what the rebuild does beside it, a few
    # calls of each kind, every one in the release run. An open answers that the disk is full only
    # where it creates the file: those opens only, every one in the release run.
    every, first = sweep_share(sanitizer, 2, 12)
    each = 1 if sanitizer == "none" else every
    head = 10 if sanitizer == "none" and every > 1 else 0
    if paths is the_wallet_file:
        return [("EIO", ["openat", "newfstatat", "fdatasync"], every, None, first, head),
                ("EIO", ["pread64", "read"], 37 * every, None, first, 0),
                ("ENOSPC", ["openat"], each, creating, first, 0), ("ENOSPC", ["fdatasync"], every, None, first, 0),
                ("ENOSPC", ["pwrite64"], 41 * every, None, first, 0)]
    # Beside it the rebuild makes and removes its folder and files and renames its copy over the
    # wallet file: each of those calls, and a sample of the rest.
    return [("EIO", ["mkdir", "rename", "unlink", "rmdir", "fdatasync", "fsync"], each, None, first, 0),
            ("EIO", ["openat", "newfstatat", "getdents64"], 3 * each, None, first, 0),
            ("EIO", ["pread64", "read", "write", "pwrite64"], 11 * each, None, first, 0),
            ("ENOSPC", ["mkdir", "rename", "fdatasync", "fsync"], each, None, first, 0),
            ("ENOSPC", ["openat"], each, creating, first, 0), ("ENOSPC", ["write", "pwrite64"], 11 * each, None, first, 0)]


def test_a_failed_call_in_a_start_with_a_rebuild_due_lets_no_plain_key_into_a_copy(ctx):
    needs_strace()
    node, needles = marked_file_with_plain_keys(ctx)
    jobs = int(os.environ.get("VESK_SWEEP_JOBS", "2"))
    runs, faults = 0, []
    for paths in (the_wallet_file, beside_the_wallet_file):
        counts, creating = count_calls(ctx, node.datadir, paths)
        print("calls of a start on %s: %s" % (paths.__name__.replace("_", " "), ", ".join(
            "%s %d (at most %d by one thread)" % (call, total, most) for call, (total, most) in sorted(counts.items()))))
        print("of its opens, those that may create a file: %s" % creating)
        check("openat" in counts, "the untouched start opens %s" % paths.__name__.replace("_", " "))
        for error, calls, stride, only, first, head in plan_of(paths, counts, creating, ctx.sanitizer):
            more, found = sweep(ctx, node.datadir, needles, paths, error, calls, counts, stride, jobs, only, first, head)
            runs, faults = runs + more, faults + found
    print("%d starts, each with one failed call" % runs)
    check_equal(faults, [], "faults of the starts with a failed call")


if __name__ == "__main__":
    run_tests(globals())
