#!/usr/bin/env python3
"""A start of a wallet whose rebuild is due, one of its calls on the wallet file failing (EIO,
then ENOSPC; strace's injection, on the node's calls on that one path): whichever call fails,
no copy the start or a backupwallet makes holds a plain secret, and while the file still holds
them the node warns. A mark the start cannot read counts as due."""

import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, run_tests  # noqa: E402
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


def sweep(ctx, source, needles, error, calls, stride=1):
    """A start of a copy of source for each call on the wallet file (every stride-th of each kind
    of calls) failed with error, until the kind's calls are past; the checks of each run. The runs."""
    runs = 0
    for call in calls:
        number = 1
        while True:
            datadir = os.path.join(ctx.tmpdir, "%s.%s.%d" % (error, call, number))
            shutil.copytree(source, datadir, symlinks=True)
            node = ctx.add_node(datadir=datadir)
            trace = os.path.join(ctx.tmpdir, "trace.%s.%s.%d" % (error, call, number))
            what = "the %s call %d failing with %s" % (call, number, error)
            ready = start_traced(ctx, node, QUIET, strace_args(node, trace, call, "error=%s:when=%d" % (error, number)))
            check_equal(holders(copies_in(node), needles), {}, "%s: plain secrets in a copy the start made" % what)
            if ready:
                copy = os.path.join(ctx.tmpdir, "copy.dat")
                answer, failure = node.rpc_call("backupwallet", [copy])
                if failure is None:
                    check_equal(holders([copy], needles), {}, "%s: plain secrets in a backupwallet copy" % what)
                    os.remove(copy)
                if holders([wallet_path(node)], needles):
                    check(any(w in errors(node) for w in WARNINGS),
                          "%s: the file holds plain secrets and getinfo warns of none: %r" % (what, errors(node)))
                    check(failure is not None, "%s: backupwallet copied a file with plain secrets" % what)
                node.stop()
            injected = any("INJECTED" in l for l in calls_of(trace))
            shutil.rmtree(datadir, ignore_errors=True)
            runs += 1
            if not injected:
                break
            number += stride
    return runs


def test_a_failed_call_in_a_start_with_a_rebuild_due_lets_no_plain_key_into_a_copy(ctx):
    needs_strace()
    node, needles = marked_file_with_plain_keys(ctx)
    # Every read and write of a page is too many runs: a sample of them, every open, status and
    # sync; under a sanitizer, every fourth of those.
    every = 1 if ctx.sanitizer == "none" else 4
    runs = sweep(ctx, node.datadir, needles, "EIO", ["openat", "newfstatat", "fdatasync"], stride=every)
    runs += sweep(ctx, node.datadir, needles, "EIO", ["pread64", "read"], stride=37 * every)
    runs += sweep(ctx, node.datadir, needles, "ENOSPC", ["openat", "fdatasync"], stride=every)
    runs += sweep(ctx, node.datadir, needles, "ENOSPC", ["pwrite64"], stride=41 * every)
    print("%d starts, each with one failed call" % runs)


if __name__ == "__main__":
    run_tests(globals())
