"""A clock more than two hours behind the chain: a plain start keeps the chain it has; in a
-reindex the blocks too new for the clock are not invalid, they wait for it with their descendants
and the reindex ends only once it allows them (at once when setmocktime puts it right, or at the
next start when the node stops first); no stored block is written over, neither by the reindex
nor by a block mined after it."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_framework import check, check_equal, run_tests, run_to_end, testblocks  # noqa: E402

BLOCKS = 300
# The first height whose time the clock of the reindex leaves more than two hours ahead of it.
EARLY = 200
MAX_FUTURE = 2 * 60 * 60
QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0", "-listen=0"]


def check_every_block_readable(node, hashes, what):
    check_equal(node.rpc("getblockcount"), len(hashes) - 1, "height %s" % what)
    for height, block_hash in enumerate(hashes):
        check_equal(node.rpc("getblockhash", [height]), block_hash, "block %d's hash %s" % (height, what))
        # The whole block is read back from its file and must still be itself.
        check_equal(node.rpc("getblock", [block_hash])["height"], height, "block %d read back %s" % (height, what))


def wait_for_reindex_step(node, early_time):
    """The first of: the reindex waits for the clock, or it has finished (it must not have)."""
    line = node.wait_for_log(r"Reindexing waits for the clock|Reindexing finished")
    check("Reindexing waits for the clock: blocks from %s on (1, and those built on them) lie more than %d seconds "
          "past it" % (time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(early_time)), MAX_FUTURE) in line,
          "the reindex ended without the blocks its clock was behind: %r" % line)
    check_equal(node.rpc("getblockcount"), EARLY - 1, "height while the reindex waits")
    check_equal(node.rpc("getchaintips")[0]["status"], "active", "no tip marked invalid")
    # Peers' blocks are refused meanwhile: the warnings say why, not only the log.
    warning = ("Reindexing waits for the clock: blocks from %s on (height %d) lie more than %d seconds past it; "
               "check the computer's date and time" % (time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(early_time)),
                                                        EARLY, MAX_FUTURE))
    check_equal(node.rpc("getblockchaininfo").get("warnings"), warning, "chain warnings while the reindex waits")
    check_equal(node.rpc("getnetworkinfo")["warnings"], warning, "network warnings while the reindex waits")


def check_no_warnings(node, what):
    check_equal(node.rpc("getblockchaininfo").get("warnings"), "", "chain warnings " + what)
    check_equal(node.rpc("getnetworkinfo")["warnings"], "", "network warnings " + what)


def test_reindex_with_the_clock_behind_waits_and_overwrites_nothing(ctx):
    path = os.path.join(ctx.tmpdir, "blocks.dat")
    testblocks(ctx, "make", path, BLOCKS)
    node = ctx.add_node()
    run_to_end(node, ["-loadblock=" + path])
    node.start(QUIET)
    hashes = [node.rpc("getblockhash", [h]) for h in range(BLOCKS + 1)]
    early_time = node.rpc("getblockheader", [hashes[EARLY]])["time"]
    behind = early_time - MAX_FUTURE - 1
    node.stop()

    # Stored and connected blocks are not checked against the clock again: the start-up
    # verification passes and the chain stays whole.
    node.start(QUIET + ["-mocktime=%d" % behind])
    check_every_block_readable(node, hashes, "after a start with the clock behind")
    check_equal(node.rpc("getchaintips")[0]["status"], "active", "the tip after a start with the clock behind")
    node.stop()

    # The clock set right while the reindex waits: the waiting blocks go in, the reindex ends.
    node.start(QUIET + ["-reindex", "-mocktime=%d" % behind])
    wait_for_reindex_step(node, early_time)
    check_every_block_readable(node, hashes[:EARLY], "while the reindex waits")
    node.rpc("setmocktime", [0])
    node.wait_for_log(r"Reindexing finished")
    node.wait_for_log(r"import thread exit")
    check_every_block_readable(node, hashes, "after the reindex")
    check_no_warnings(node, "after the reindex")

    # A block mined now goes after every stored record.
    hashes += node.rpc("generate", [1])
    check_every_block_readable(node, hashes, "after a new block")
    node.stop()

    # Stopped while it waits, the reindex goes on at the next start, on a clock that allows it.
    node.start(QUIET + ["-reindex", "-mocktime=%d" % behind])
    wait_for_reindex_step(node, early_time)
    node.stop()
    node.start(QUIET)
    node.wait_for_log(r"Reindexing finished")
    node.wait_for_log(r"import thread exit")
    check_every_block_readable(node, hashes, "after the reindex went on at the next start")
    hashes += node.rpc("generate", [1])
    node.stop()
    node.start(QUIET)
    check_every_block_readable(node, hashes, "after a restart")
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
