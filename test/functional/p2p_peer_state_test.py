#!/usr/bin/env python3
"""The peer logic's own state on real veskd processes: getpeerinfo's ban score, synced heights and
blocks in flight for a scripted peer that announces headers it never delivers; the user agents of
the refused earlier releases below the height where they are refused; and a stored block that
cannot be read when a peer asks for it, which stops the node with a fatal error."""

import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import compact_size  # noqa: E402
from p2p_relay_test import PROTOCOL_VERSION, QUIET, RawPeer, net_address, start_miner, wait_until  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402

MSG_BLOCK = 2
# The most blocks one peer is asked for at a time.
MAX_BLOCKS_PER_PEER = 16
REFUSED_AGENTS = ["/Vesk Core:2.5.0/", "/Vesk Core:2.5.1/"]
CURRENT_AGENT = "/Vesk Core:2.6.2/"
# Far above every regtest chain a test builds.
REFUSED_FROM_HEIGHT = 1101183


def version_payload(user_agent, nonce=0x1234):
    agent = user_agent.encode()
    return (struct.pack("<iQq", PROTOCOL_VERSION, 1, int(time.time())) + net_address() + net_address() +
            struct.pack("<Q", nonce) + compact_size(len(agent)) + agent + struct.pack("<i", 0) + b"\x01")


def handshake(peer, user_agent):
    """Sends "version" with the agent; the commands received up to the node's "verack", or None
    when the node closed the connection first."""
    peer.send("version", version_payload(user_agent))
    seen = []
    while "verack" not in seen:
        message = peer.receive()
        if message is None:
            return None
        seen.append(message[0])
    peer.send("verack")
    return seen


def only_peer(node):
    peers = node.rpc("getpeerinfo")
    check_equal(len(peers), 1, "peers of node%d" % node.index)
    return peers[0]


def mined_headers(ctx, count):
    """The headers of `count` blocks mined on a node of their own, which is then stopped."""
    miner, builder = start_miner(ctx, [])
    hashes = builder.mine(count)
    builder.close()
    headers = [bytes.fromhex(miner.rpc("getblockheader", [h, False])) for h in hashes]
    miner.stop()
    return headers


def test_getpeerinfo_reports_the_peer_protocol_state(ctx):
    headers = mined_headers(ctx, 20)
    node = ctx.add_node().start(QUIET + ["-bind=127.0.0.1"])
    peer = RawPeer(node)
    peer.handshake()
    fresh = only_peer(node)
    check_equal((fresh["banscore"], fresh["synced_headers"], fresh["synced_blocks"], fresh["inflight"]),
                (0, -1, -1, []), "a peer that has announced nothing")

    # Twenty headers and no blocks: the node asks this peer for as many as one peer may owe.
    peer.send("headers", compact_size(len(headers)) + b"".join(h + b"\x00" for h in headers))
    wait_until(lambda: only_peer(node)["inflight"], "blocks requested from the peer")
    state = only_peer(node)
    check_equal(state["synced_headers"], 20, "the peer's best announced height")
    check_equal(state["synced_blocks"], 0, "the last block both sides have")
    check_equal(state["inflight"], list(range(1, MAX_BLOCKS_PER_PEER + 1)), "heights in flight, oldest request first")
    check_equal(state["banscore"], 0, "no misbehaviour yet")

    # A second "version" costs one point.
    peer.send("version", version_payload("/test/"))
    wait_until(lambda: only_peer(node)["banscore"] == 1, "the duplicate version's point")
    peer.close()
    node.stop()


def test_refused_releases_are_accepted_below_their_height(ctx):
    node = ctx.add_node().start(QUIET + ["-bind=127.0.0.1"])
    check(node.rpc("getblockcount") < REFUSED_FROM_HEIGHT, "the chain is below the refusal height")
    peers = []
    for agent in REFUSED_AGENTS + [CURRENT_AGENT]:
        peer = RawPeer(node)
        check(handshake(peer, agent) is not None, "the node closed the handshake of %s" % agent)
        peers.append(peer)
    wait_until(lambda: len(node.rpc("getpeerinfo")) == 3, "three peers")
    check_equal(sorted(p["subver"] for p in node.rpc("getpeerinfo")), sorted(REFUSED_AGENTS + [CURRENT_AGENT]),
                "the peers' user agents")
    check(not any("using sub version" in line for line in node.log_lines()), "no peer was refused for its agent")
    for peer in peers:
        peer.close()
    node.stop()


def test_unreadable_stored_block_is_fatal(ctx):
    node, builder = start_miner(ctx, [])
    hashes = builder.mine(5)
    builder.close()
    damaged = hashes[1]
    raw = bytes.fromhex(node.rpc("getblock", [damaged, False]))
    node.stop()

    # The block's merkle root, overwritten where the file keeps it: the index still says stored.
    path = os.path.join(node.chain_dir(), "blocks", "blk00000.dat")
    with open(path, "r+b") as f:
        data = f.read()
        at = data.find(raw)
        check(at >= 0 and data.find(raw, at + 1) < 0, "the block is in the file once")
        f.seek(at + 36)
        f.write(bytes(32))

    # Start-up checks only the tip, which is whole.
    node.start(QUIET + ["-bind=127.0.0.1", "-checkblocks=1"])
    peer = RawPeer(node)
    peer.handshake()
    since = len(node.log_lines())
    peer.send("getdata", compact_size(1) + struct.pack("<I", MSG_BLOCK) + bytes.fromhex(damaged)[::-1])
    node.wait_for_log(r"\*\*\* cannot load block from disk", timeout=30, since=since)
    check_equal(node.wait_exit(), 1, "exit code of the fatal error")
    check("Error: A fatal internal error occurred (cannot load block from disk" in node.stderr_text(),
          "the fatal error on the error stream: %r" % node.stderr_text())
    received = []
    while True:
        message = peer.receive(timeout=10)
        if message is None:
            break
        received.append(message[0])
    check("block" not in received, "the damaged block was not served: %r" % received)
    peer.close()


if __name__ == "__main__":
    run_tests(globals())
