"""A -reindex killed at any moment: the next plain start goes on with it (or from its last flush)
and reaches the same chain as an uninterrupted run, with no second -reindex."""

import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import (TestFailure, chain_state, check, check_equal, run_tests, run_to_end,  # noqa: E402
                            testblocks)

BLOCKS = 3000
ROUNDS = 20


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
    print("the rounds took %.0f s" % (time.monotonic() - start))


if __name__ == "__main__":
    # Twenty reindexes of 3,000 blocks take 150 s in a release build and several times that
    # under a sanitizer; the release run of the suite covers it.
    run_tests(globals(), skip_under_sanitizer="twenty reindexes of 3,000 blocks are too slow under a sanitizer")
