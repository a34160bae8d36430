#!/usr/bin/env python3
"""The block options on real regtest nodes: -blocknotify runs its command once per new tip with
the tip's hash; -assumevalid lets a block with a signature that does not verify through when it
lies deep enough under the assumed-valid block, and checks it when the hash is 0 or the block
is not deep enough; -checkblockindex and -checkpoints are read (the start-up log reports them)."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mining_blocks_test import start  # noqa: E402
from p2p_relay_test import RawPeer  # noqa: E402
from blockbuilder import compact_size  # noqa: E402
from test_framework import check, check_equal, run_tests, strip_timestamp, wait_until  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-bind=127.0.0.1"]
REGTEST_MESSAGE_START = bytes([0x42, 0x49, 0x4E, 0xAA])
# The bad signature sits above the coinbase maturity. Every regtest block is worth 150 s of
# proof, so two weeks (1,209,600 s) are 8064 blocks: the chain's tip lies one block further.
BAD_HEIGHT = 110
TWO_WEEKS_OF_BLOCKS = 1209600 // 150
CHAIN_BLOCKS = BAD_HEIGHT + TWO_WEEKS_OF_BLOCKS + 1
HEADERS_PER_MESSAGE = 2000


def started_lines(node):
    return [strip_timestamp(l) for l in node.log_lines()[node.log_offset:]]


# ---- -blocknotify --------------------------------------------------------------------------------

def test_blocknotify_runs_once_per_new_tip_with_its_hash(ctx):
    out = os.path.join(ctx.tmpdir, "tips.txt")
    # Both "%s" are replaced; the command is the operator's own shell text.
    node, builder = start(ctx, "-blocknotify=echo %s %s >> " + out)
    mined = builder.mine(5)
    builder.close()

    def lines():
        if not os.path.exists(out):
            return []
        with open(out) as f:
            return f.read().splitlines()
    wait_until("five block notices", lambda: len(lines()) >= 5, timeout=30)
    time.sleep(0.5)  # a sixth one, were there any, would come from the same queue right after
    check_equal(lines(), ["%s %s" % (h, h) for h in mined], "one notice per new tip, in order, with its hash")



# ---- -assumevalid ---------------------------------------------------------------------------------

def bad_signature_chain(ctx):
    """(path, block records, block hashes by height) of a regtest chain whose block BAD_HEIGHT
    spends a coinbase with a signature that does not verify; made once per run."""
    path = os.path.join(ctx.tmpdir, "badsig.dat")
    tool = os.path.join(ctx.bindir, "vesk-testblocks")
    check(os.access(tool, os.X_OK), "no vesk-testblocks under %s" % ctx.bindir)
    out = subprocess.run([tool, "badsig", path, str(CHAIN_BLOCKS), str(BAD_HEIGHT)], check=True,
                         capture_output=True, text=True).stdout.split()
    check_equal(len(out), CHAIN_BLOCKS, "hashes printed")
    records = []
    with open(path, "rb") as f:
        data = f.read()
    pos = 0
    while pos < len(data):
        check_equal(data[pos:pos + 4], REGTEST_MESSAGE_START, "record start at %d" % pos)
        size = int.from_bytes(data[pos + 4:pos + 8], "little")
        records.append(data[pos + 8:pos + 8 + size])
        pos += 8 + size
    check_equal(len(records), CHAIN_BLOCKS, "records in the file")
    hashes = {h + 1: out[h] for h in range(CHAIN_BLOCKS)}
    return records, hashes


def feed(node, records, headers_to, blocks_to):
    """Headers 1..headers_to first, then blocks 1..blocks_to, from a peer of the test's own: the
    best header is known before the first block arrives, as in a headers-first sync."""
    peer = RawPeer(node)
    peer.handshake()
    for first in range(0, headers_to, HEADERS_PER_MESSAGE):
        batch = records[first:min(first + HEADERS_PER_MESSAGE, headers_to)]
        peer.send("headers", compact_size(len(batch)) + b"".join(r[:80] + b"\x00" for r in batch))
    for record in records[:blocks_to]:
        peer.send("block", record)
    return peer


def refused(node, block_hash):
    """The log lines that report the block invalid (the script checks may run on the worker
    threads, which report no reason of their own)."""
    return [l for l in started_lines(node) if l.startswith("InvalidChainFound: invalid block=" + block_hash + " ")]


def test_assumevalid_skips_scripts_only_deep_under_the_assumed_block(ctx):
    records, hashes = bad_signature_chain(ctx)
    tip = hashes[CHAIN_BLOCKS]
    # The consistency walk is quadratic over thousands of new entries; it is not what is shown here.
    fast = QUIET + ["-checkblockindex=0"]

    # Under the assumed-valid tip, more than two weeks of proof deep: accepted without its
    # script checks.
    skipping = ctx.add_node().start(fast + ["-assumevalid=" + tip])
    peer = feed(skipping, records, CHAIN_BLOCKS, CHAIN_BLOCKS)
    wait_until("the whole chain", lambda: skipping.rpc("getbestblockhash") == tip or refused(skipping, hashes[BAD_HEIGHT]),
               timeout=180)
    peer.close()
    check_equal(refused(skipping, hashes[BAD_HEIGHT]), [], "the bad block refused")
    check_equal(skipping.rpc("getblockhash", [BAD_HEIGHT]), hashes[BAD_HEIGHT], "the bad block is in the chain")
    check("Script checks: skipped for the ancestors of block %s" % tip in started_lines(skipping),
          "the start-up log names the assumed-valid block")

    # -assumevalid=0 checks every block: the same stream stops before the bad block.
    checking = ctx.add_node().start(fast + ["-assumevalid=0"])
    peer = feed(checking, records, CHAIN_BLOCKS, BAD_HEIGHT)
    wait_until("the bad block refused", lambda: refused(checking, hashes[BAD_HEIGHT]), timeout=120)
    peer.close()
    check_equal(checking.rpc("getbestblockhash"), hashes[BAD_HEIGHT - 1], "tip below the bad block")
    check("Script checks: every block" in started_lines(checking), "the start-up log says every block is checked")

    # The assumed-valid block and best header exactly two weeks of proof above the bad block,
    # not more: checked, and refused.
    shallow_top = BAD_HEIGHT + TWO_WEEKS_OF_BLOCKS
    shallow = ctx.add_node().start(fast + ["-assumevalid=" + hashes[shallow_top]])
    peer = feed(shallow, records, shallow_top, BAD_HEIGHT)
    wait_until("the bad block refused", lambda: refused(shallow, hashes[BAD_HEIGHT]), timeout=120)
    peer.close()
    check_equal(shallow.rpc("getbestblockhash"), hashes[BAD_HEIGHT - 1], "tip below the bad block")


def test_assumevalid_refuses_a_value_that_is_no_block_hash(ctx):
    node = ctx.add_node()
    for value in ("xyz", "1" * 65):
        node.start(QUIET + ["-assumevalid=" + value], wait=False)
        check(node.wait_exit() != 0, "start with -assumevalid=%s must fail" % value)
        check("Invalid block hash for -assumevalid: '%s'" % value in node.stderr_text(),
              "the refusal names the value: %s" % node.stderr_text())


# ---- -checkblockindex and -checkpoints ------------------------------------------------------------

def test_checkblockindex_and_checkpoints_follow_their_options(ctx):
    node = ctx.add_node()
    cases = [
        ([], "on", "on"),  # regtest's consistency-check default is on
        (["-checkblockindex=0", "-checkpoints=0"], "off", "off"),
        (["-checkblockindex=1", "-nocheckpoints"], "on", "off"),
    ]
    for extra, index_checks, checkpoints in cases:
        node.start(QUIET + extra)
        lines = started_lines(node)
        node.stop()
        check("Block index consistency checks: %s" % index_checks in lines, "%r: index checks %s" % (extra, index_checks))
        check("Checkpoints: %s" % checkpoints in lines, "%r: checkpoints %s" % (extra, checkpoints))


if __name__ == "__main__":
    run_tests(globals())
