"""An import of post-fork blocks killed at random moments: after the restarts the candy tables
hold, byte for byte, what an uninterrupted import of the same blocks wrote, and the chain reaches
the same tip. The blocks are the asset chain's past the default fork-era chain's tip."""

import os
import random
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import FORK_HEIGHT, LONG_CHAIN_START_TIMEOUT, ForkChain, Skipped, asset_chain  # noqa: E402
from test_framework import check, check_equal, run_tests, run_to_end, skip_script  # noqa: E402

ROUNDS = 6
# The writer leaves this many blocks queued once it has caught up.
QUEUED_AFTER_CATCH_UP = 19
DRAIN_TIMEOUT = 300


def table_files(datadir):
    """The candy tables of a stopped node: each file of the folder "height" (not the kept
    changes of single blocks, which an older build kept as files) and its bytes."""
    folder = os.path.join(datadir, "regtest", "height")
    files = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                files[name] = f.read()
    return files


def detail_last_height(datadir):
    return FORK_HEIGHT - 1 + os.path.getsize(os.path.join(datadir, "regtest", "height", "detail.dat")) // 32


def catch_up(node, tip):
    """A plain start that lets the writer catch up with the tip, then a clean stop."""
    node.start()
    check_equal(node.rpc("getblockcount"), tip, "tip")
    deadline = time.monotonic() + DRAIN_TIMEOUT
    while detail_last_height(node.datadir) < tip - QUEUED_AFTER_CATCH_UP and time.monotonic() < deadline:
        time.sleep(0.2)
    check_equal(detail_last_height(node.datadir), tip - QUEUED_AFTER_CATCH_UP, "last height of the tables after the catch-up")
    node.stop()


def test_kills_during_a_post_fork_import_leave_the_tables_an_uninterrupted_one_writes(ctx):
    try:
        base = ForkChain(ctx)
        longer = asset_chain(ctx)
    except Skipped as e:
        skip_script(str(e))
    tail = os.path.join(ctx.tmpdir, "tail.dat")
    longer._write_tail(tail)

    reference_node = ctx.add_node(datadir=longer.fresh_datadir(ctx), start_timeout=LONG_CHAIN_START_TIMEOUT)
    catch_up(reference_node, longer.tip)
    reference = table_files(reference_node.datadir)
    check(len(reference["detail.dat"]) > 0, "the reference tables are empty")

    node = base.add_node(ctx)
    rng = random.Random(111)
    start = time.monotonic()
    kills_past_start = 0
    for round_number in range(ROUNDS):
        before = detail_last_height(node.datadir)
        node.start(["-loadblock=" + tail], wait=False)
        # Killed while blocks connect and the writer commits runs of them.
        node.wait_for_log("Importing blocks: height", timeout=LONG_CHAIN_START_TIMEOUT)
        time.sleep(rng.uniform(0.0, 3.0))
        node.kill()
        after = detail_last_height(node.datadir)
        print("round %d: tables from %d to %d" % (round_number + 1, before, after))
        if after > before:
            kills_past_start += 1
    run_to_end(node, ["-loadblock=" + tail], timeout=2 * LONG_CHAIN_START_TIMEOUT)
    catch_up(node, longer.tip)
    # The kills landed while the tables moved, not all before the first write.
    check(kills_past_start > 0, "no round got past the tables' start height")
    tables = table_files(node.datadir)
    check_equal(sorted(tables), sorted(reference), "files of the candy tables")
    for name in reference:
        check(tables[name] == reference[name], "%s differs from the uninterrupted import's (%d and %d bytes)" %
              (name, len(tables[name]), len(reference[name])))
    print("%d rounds, %d with the tables moved, took %.0f s" % (ROUNDS, kills_past_start, time.monotonic() - start))


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer="imports of 118,000 fork-era blocks are too slow under a sanitizer")
