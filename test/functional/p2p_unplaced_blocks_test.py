#!/usr/bin/env python3
"""Blocks on parents the node does not know, sent by a raw peer while the node's headers lag behind
the clock (so their work is not judged): a flood of them neither fills the bounded debug.log nor
keeps its sender connected, and a peer whose new headers or blocks end its runs keeps its link."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from p2p_relay_test import KEY, RawPeer, call, frame, wait_until, without_work  # noqa: E402
from blockbuilder import fresh_chain_builder  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402

# The node's bound on a run of such blocks from one peer.
MAX_UNPLACED_BLOCKS = 500
FLOOD = 8000
# The least -logsize: the flood of an unbounded log crosses twice this.
LOG_SIZE = 1048576


def junk_blocks(template, count, first=0):
    """count blocks on distinct unknown parents, their headers naming a target they miss."""
    junk = without_work(template, 0x61)
    return [junk[:4] + struct.pack("<I", first + n) + junk[8:] for n in range(count)]


def file_lines(node):
    """debug.log as it is on disk now, cuts included."""
    with open(node.log_path(), errors="replace") as f:
        return f.read().splitlines()


def send_all(peer, blocks):
    """Sends the blocks in one stream; False when the node closed the link before all went out."""
    data = b"".join(frame("block", b) for b in blocks)
    try:
        peer.sock.sendall(data)
    except OSError:
        return False
    return True


def mined_old_block(ctx):
    """A block of a fresh chain whose time is near its genesis: a node that takes it still has
    headers that lag behind the clock."""
    miner = ctx.add_node().start(["-dnsseed=0", "-discover=0", "-bind=127.0.0.1"])
    builder = fresh_chain_builder(miner, KEY, lambda m, p: call(miner, m, p))
    genesis = miner.rpc("getblockheader", [miner.rpc("getblockhash", [0])])
    miner.rpc("setmocktime", [genesis["time"] + 60])
    tip = builder.mine(1)[0]
    block = bytes.fromhex(miner.rpc("getblock", [tip, False]))
    builder.close()
    miner.stop()
    return tip, block


def test_a_flood_of_unplaced_blocks_is_bounded_in_the_log_and_drops_its_sender(ctx):
    node = ctx.add_node().start(["-dnsseed=0", "-discover=0", "-bind=127.0.0.1", "-logsize=%d" % LOG_SIZE])
    tip, block = mined_old_block(ctx)
    before = file_lines(node)
    flood = RawPeer(node)
    flood.handshake()
    send_all(flood, junk_blocks(block, FLOOD))
    kept = flood.pong()
    flood.close()
    wait_until(lambda: node.rpc("getpeerinfo") == [], "the flooding peer's removal")
    after = file_lines(node)
    grown = len(after) - len(before)
    kept_lines = set(after)
    lost = [line for line in before if line not in kept_lines]
    print("debug.log: %d lines before %d blocks on unknown parents, %d after (%d more); %d earlier lines lost; "
          "sender %s" % (len(before), FLOOD, len(after), grown, len(lost), "kept" if kept else "disconnected"))
    check(not kept, "the sender of %d blocks on unknown parents was kept" % FLOOD)
    check(grown < 20, "the flood added %d lines to debug.log" % grown)
    check_equal(lost[:3], [], "the earlier lines the flood cut from debug.log")
    check_equal(sum("sent %d blocks in a row on unknown parents, disconnecting" % MAX_UNPLACED_BLOCKS in line
                    for line in after[len(before):]), 1, "disconnections at the bound")

    # What ends a run: headers new to the node, or a block it takes; a header or block it already
    # has ends nothing, anyone can send those. Runs one short of the bound keep the link.
    headers = b"\x01" + block[:80] + b"\x00"
    short = MAX_UNPLACED_BLOCKS - 1
    mark = len(file_lines(node))
    peer = RawPeer(node)
    peer.handshake()
    runs = [[("headers", headers)], [("block", block)], [("headers", headers), ("block", block)]]
    for step, ends_run in enumerate(runs):
        check(send_all(peer, junk_blocks(block, short, first=FLOOD + step * short)), "the node closed the link "
              "within run %d" % step)
        for command, payload in ends_run:
            peer.send(command, payload)
    check(peer.pong(), "the peer was dropped although a new header and a new block ended its runs")
    check_equal(node.rpc("getbestblockhash"), tip, "the node's tip after the placed block")
    lines = file_lines(node)[mark:]
    check_equal(sum("on an unknown parent" in line for line in lines), 3, "lines for the first of each run")
    check_equal(sum("sent %d blocks on unknown parents before one the node could place" % short in line
                    for line in lines), 2, "lines for the ends of runs")
    check(len(lines) < 30, "three runs added %d lines to debug.log" % len(lines))
    # The known header and block did not end the third run: one more block reaches the bound.
    send_all(peer, junk_blocks(block, 1, first=2 * FLOOD))
    check(peer.closed_by_node(), "the peer was kept past the bound by a known header and block")
    peer.close()
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
