"""A -reindex killed at any moment: the next plain start goes on with it (or from its last flush)
and reaches the same chain as an uninterrupted run, with no second -reindex."""

import os
import random
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import TestFailure, check, check_equal, run_tests, strip_timestamp  # noqa: E402

BLOCKS = 3000
ROUNDS = 20


def testblocks(ctx, *args):
    tool = os.path.join(ctx.bindir, "vesk-testblocks")
    check(os.access(tool, os.X_OK), "no vesk-testblocks under %s" % ctx.bindir)
    return subprocess.run([tool] + [str(a) for a in args], check=True, capture_output=True, text=True).stdout.split()


def chain_state(ctx, node):
    """(best block, hash of the unspent outputs) of a stopped node."""
    best, utxo, _ = testblocks(ctx, "utxohash", node.chain_dir())
    return best, utxo


def run_to_end(node, extra):
    """A start that imports and then stops by itself; its log lines."""
    offset = len(node.log_lines())
    node.start(list(extra) + ["-stopafterblockimport"], wait=False)
    check_equal(node.wait_exit(timeout=120), 0, "exit code with %r" % (extra,))
    return [strip_timestamp(l) for l in node.log_lines()[offset:]]


def test_kill_during_reindex_resumes_it(ctx):
    path = os.path.join(ctx.tmpdir, "blocks.dat")
    testblocks(ctx, "make", path, BLOCKS, 10)
    node = ctx.add_node()
    run_to_end(node, ["-loadblock=" + path])
    reference = chain_state(ctx, node)
    # A clean reindex gives the same chain, and its length sets the range of the kill moments.
    begin = time.monotonic()
    lines = run_to_end(node, ["-reindex"])
    clean = time.monotonic() - begin
    check("Reindexing finished" in lines, "no 'Reindexing finished'")
    check_equal(chain_state(ctx, node), reference, "tip and unspent outputs after a clean -reindex")

    rng = random.Random(110)
    start = time.monotonic()
    resumed = 0
    for round_number in range(ROUNDS):
        node.start(["-reindex"], wait=False)
        time.sleep(rng.uniform(0.05, clean))
        node.process.kill()
        node.process.wait()
        node.kill()
        lines = run_to_end(node, [])
        state = chain_state(ctx, node)
        if state != reference:
            raise TestFailure("round %d: %r after the restart, expected %r; last lines %r" %
                              (round_number, state, reference, lines[-8:]))
        if "Reindexing finished" in lines:
            resumed += 1
    # The kill moments spread over the whole run: some restarts had a reindex to finish.
    check(resumed > 0, "no restart went on with a reindex")
    print("%d of %d restarts finished a reindex; clean reindex %.1f s" % (resumed, ROUNDS, clean))
    check(time.monotonic() - start < 250, "the rounds took %.0f s" % (time.monotonic() - start))


if __name__ == "__main__":
    # Twenty reindexes of 3,000 blocks take 150 s in a release build and several times that
    # under a sanitizer; the release run of the suite covers it.
    run_tests(globals(), skip_under_sanitizer="twenty reindexes of 3,000 blocks are too slow under a sanitizer")
