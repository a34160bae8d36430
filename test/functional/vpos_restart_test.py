"""The producer selection's stored state across restarts: veskd reads the payee records and the
start height of its own payee recording at start-up, leaves them as they are through further
restarts and blocks, and refuses to start on a payee record it cannot decode."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import chain_state, check, check_equal, run_tests, strip_timestamp, testblocks  # noqa: E402

# A start height past the payee-recording start: the value a node that recorded payees keeps.
LOCAL_START = 1088900
PAYEES = 3



def loaded_lines(node, since):
    return [strip_timestamp(l) for l in node.log_lines()[since:]
            if strip_timestamp(l).startswith("VPOS_Message:loaded masternode payees:")]


def started_node(ctx):
    """A stopped regtest node with 20 blocks, so its block index and payee state exist on disk."""
    path = os.path.join(ctx.tmpdir, "blocks-20.dat")
    testblocks(ctx, "make", path, 20)
    node = ctx.add_node()
    node.start(["-loadblock=" + path, "-stopafterblockimport"], wait=False)
    check_equal(node.wait_exit(timeout=120), 0, "exit code of the import")
    check_equal(testblocks(ctx, "vposstate", node.chain_dir()), ["none", "0"], "payee state of a new chain")
    return node


def test_stored_state_is_read_at_startup_and_kept(ctx):
    node = started_node(ctx)
    testblocks(ctx, "setvposstate", node.chain_dir(), LOCAL_START, PAYEES)
    expected = "VPOS_Message:loaded masternode payees:%d,local start save payee height:%d" % (PAYEES, LOCAL_START)

    since = len(node.log_lines())
    node.start()
    check_equal(loaded_lines(node, since), [expected], "the payee state loaded at the first restart")
    node.stop()
    check_equal(testblocks(ctx, "vposstate", node.chain_dir()), [str(LOCAL_START), str(PAYEES)],
                "stored payee state after the first restart")

    # The next start connects ten more blocks on top of the loaded state.
    more = os.path.join(ctx.tmpdir, "blocks-30.dat")
    tip = testblocks(ctx, "make", more, 30)[0]
    since = len(node.log_lines())
    node.start(["-loadblock=" + more, "-stopafterblockimport"], wait=False)
    check_equal(node.wait_exit(timeout=120), 0, "exit code of the second import")
    check_equal(chain_state(ctx, node)[0], tip, "the tip after the import: block 30")
    check_equal(loaded_lines(node, since), [expected], "the payee state loaded at the second restart")
    check_equal(testblocks(ctx, "vposstate", node.chain_dir()), [str(LOCAL_START), str(PAYEES)],
                "stored payee state after blocks were connected")


def test_damaged_payee_record_stops_the_start(ctx):
    node = started_node(ctx)
    testblocks(ctx, "setvposstate", node.chain_dir(), LOCAL_START, PAYEES, "damaged")
    since = len(node.log_lines())
    node.start(wait=False)
    code = node.wait_exit(timeout=120)
    check(code != 0, "veskd started on a damaged payee record (exit code %d)" % code)
    lines = [strip_timestamp(l) for l in node.log_lines()[since:]]
    check("ERROR: failed to get masternode payee index value" in lines,
          "no report of the damaged record; last lines %r" % lines[-6:])
    check(not loaded_lines(node, since), "a damaged state was taken as loaded")


if __name__ == "__main__":
    run_tests(globals())
