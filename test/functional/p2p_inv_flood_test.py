#!/usr/bin/env python3
"""Block announcements from peers that never read: 20 inbound peers each announce 50,000 unknown
block hashes in one "inv" and then read nothing. The node asks each for headers once, so its
memory stays near where it was."""

import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import fresh_chain_builder  # noqa: E402
from p2p_relay_test import KEY, RawPeer  # noqa: E402
from rpc_chain_commands_test import call  # noqa: E402
from rpc_hostile_test import rss_kib  # noqa: E402
from test_framework import check, run_tests  # noqa: E402

PEERS = 20
HASHES = 50000
# Enough blocks for a locator of about 20 hashes, so each request for headers is some 700 bytes.
CHAIN = 200


def test_inv_flood_from_peers_that_do_not_read(ctx):
    # No net debugging: 1,000,000 "got inv" lines would be most of the work.
    node = ctx.add_node().start(["-dnsseed=0", "-discover=0", "-bind=127.0.0.1"])
    builder = fresh_chain_builder(node, KEY, lambda m, p: call(node, m, p))
    builder.mine(CHAIN)
    peers = []
    for _ in range(PEERS):
        peer = RawPeer(node)
        peer.handshake()
        peers.append(peer)
    before = rss_kib(node.process.pid)
    for i, peer in enumerate(peers):
        items = b"".join(struct.pack("<I", 2) + struct.pack("<II", i, n) + os.urandom(24) for n in range(HASHES))
        peer.send("inv", b"\xfd" + struct.pack("<H", HASHES) + items)
        # Queued behind the inv: its answer shows the inv was handled.
        peer.send("ping", struct.pack("<Q", i + 1))

    def answered():
        return sum(1 for p in node.rpc("getpeerinfo") if "pong" in p.get("bytessent_per_msg", {}))

    deadline = time.monotonic() + 120
    while answered() < PEERS and time.monotonic() < deadline:
        time.sleep(0.5)
    after = rss_kib(node.process.pid)
    getheaders = sum(p.get("bytessent_per_msg", {}).get("getheaders", 0) for p in node.rpc("getpeerinfo"))
    print("RSS %d KiB before, %d KiB after (%+d KiB); %d of %d peers answered; %d bytes of getheaders queued"
          % (before, after, after - before, answered(), PEERS, getheaders))
    if ctx.sanitizer == "none":
        check(after - before < 50 * 1024, "memory grew by %d KiB" % (after - before))
    check(answered() == PEERS, "only %d of %d peers had their inv handled" % (answered(), PEERS))
    for peer in peers:
        peer.close()
    node.stop()


if __name__ == "__main__":
    # The memory bound is the plain build's, and twenty 50,000-hash messages are too slow to
    # handle under a sanitizer.
    run_tests(globals(), skip_under_sanitizer="the memory bound is for the plain build")
