#!/usr/bin/env python3
"""The fee estimates a stop writes survive a kill in the middle of that write. The node's file
size limit (RLIMIT_FSIZE, lowered on the running process) kills it with SIGXFSZ when the write of
fee_estimates.dat passes the limit; at each of several points inside the file, the next start
reads the estimates of the stop before (nothing logged about them), and its clean stop writes
them again as they were. The same holds for a kill before each call of the write that creates,
renames or syncs a file (vesk-killcall), and the write renames a whole file over the old one."""

import os
import resource
import shutil
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import call_sweep, check, check_equal, logged, run_tests, strip_timestamp  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0"]
# No wallet: its file is larger than the limits, and the flush at the stop would pass them first.
ARGS = QUIET + ["-disablewallet"]
FILE = "fee_estimates.dat"
# Points inside the file, as shares of its size; all beyond what the debug log holds at the stop.
SHARES = (0.55, 0.75, 0.95)


def estimates_lines(node):
    return [strip_timestamp(l) for l in node.log_lines()[node.log_offset:] if "ReadFeeEstimates" in l]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def estimates_source(ctx):
    """A stopped node whose estimator saw blocks, so its file differs from that of an estimator
    that read nothing, without a debug log; with the bytes of its file."""
    source = ctx.add_node()
    source.start(QUIET)
    source.rpc("generate", [3])
    source.stop()
    os.remove(source.log_path())
    return source, read(os.path.join(source.chain_dir(), FILE))


def test_a_kill_inside_the_write_of_the_estimates_keeps_the_old_file(ctx):
    source, good = estimates_source(ctx)
    for share in SHARES:
        limit = int(len(good) * share)
        datadir = os.path.join(ctx.tmpdir, "limit.%d" % limit)
        shutil.copytree(source.datadir, datadir)
        node = ctx.add_node(datadir=datadir)
        node.start(ARGS)
        check_equal(estimates_lines(node), [], "the start reads the estimates")
        _, hard = resource.prlimit(node.process.pid, resource.RLIMIT_FSIZE)
        resource.prlimit(node.process.pid, resource.RLIMIT_FSIZE, (limit, hard))
        code = node.stop(expect_code=None)
        check_equal(code, -signal.SIGXFSZ, "limit %d: the stop is killed by a write past the limit" % limit)
        # The file that passed the limit was the estimates' (the others the stop writes are small).
        check(os.path.getsize(node.log_path()) < limit, "limit %d: the debug log reached the limit first" % limit)

        node.start(ARGS)
        check_equal(estimates_lines(node), [], "limit %d: the start after the kill reads the estimates" % limit)
        node.stop()
        check(read(os.path.join(node.chain_dir(), FILE)) == good,
              "limit %d: the clean stop after writes the estimates the stop before the kill wrote" % limit)
        left = [n for n in os.listdir(node.chain_dir()) if FILE in n and n != FILE]
        check_equal(left, [], "limit %d: files the killed write left beside the estimates" % limit)
        shutil.rmtree(datadir, ignore_errors=True)


def check_estimates_kept(good):
    def after(node, what):
        node.start(ARGS)
        check_equal(estimates_lines(node), [], "%s: the next start reads the estimates" % what)
        node.stop()
        check(read(os.path.join(node.chain_dir(), FILE)) == good, "%s: the estimates after the next clean stop" % what)
    return after


def stop_when_ready(node):
    node.wait_ready()
    node.rpc("stop")


def test_a_kill_before_each_call_of_the_write_keeps_the_old_file(ctx):
    source, good = estimates_source(ctx)
    calls = call_sweep(ctx, source.datadir, ARGS, lambda node: [os.path.join(os.path.realpath(node.chain_dir()), "*" + FILE)],
                       check_estimates_kept(good), name="the stop's write of the estimates", until=logged("Shutdown: done"),
                       during=stop_when_ready)
    check(any(" rename " in l and l.endswith(" " + FILE) for l in calls),
          "the estimates are renamed into place: %r" % calls)


if __name__ == "__main__":
    run_tests(globals())
