#!/usr/bin/env python3
"""Masternode announcements between four real regtest nodes on the fork-era chain: a test peer of
our own hands node0 the signed announcements (vesk-mnfixture) of two masternodes whose 1000 VESK
collaterals are locked six months, and every node lists each of them once, three of them through
node0's relay; a fifth node started later gets both entries by asking node0 for the list
("mxeg") during its sync; a node stopped with the two entries has them back from mncache.dat."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import ForkChain, Skipped, read_test_keys  # noqa: E402
from mnnetwork import SANITIZER_SKIP  # noqa: E402
from mnnetwork import (QUIET, fixture, masternode_key, mine_current_block, new_lines, outpoint_text,  # noqa: E402
                       past_the_chain_wait, start_node, wait_until)
from p2p_relay_test import RawPeer  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402

# Announced addresses: loopback hosts that nothing listens on, on a port other than main's.
ADDRESSES = ["127.0.0.2:25555", "127.0.0.3:25555"]


def test_announcements_reach_every_node_and_a_late_one_asks_for_them(ctx):
    try:
        chain = ForkChain(ctx)
    except Skipped as e:
        print("SKIP %s" % e)
        return
    collateral_keys = read_test_keys()["masternode"]
    collaterals = chain.outputs("collateral")[:2]
    outpoints = [outpoint_text(c) for c in collaterals]

    node0 = start_node(ctx, chain, ["-bind=127.0.0.1"])
    hub = "-connect=127.0.0.1:%d" % node0.port
    others = [start_node(ctx, chain, [hub, "-listen=0"]) for _ in range(3)]
    nodes = [node0] + others
    wait_until("three peers on node0", lambda: len(node0.rpc("getpeerinfo")) == 3)
    height = mine_current_block(node0)
    for node in nodes:
        wait_until("node%d has the new block" % node.index, lambda n=node: n.rpc("getblockcount") == height)
        past_the_chain_wait(node)
    # Relaying waits for the whole sync; on regtest it ends after a few rounds with a peer.
    for node in nodes:
        wait_until("node%d's sync finished" % node.index, lambda n=node: n.rpc("mnsync", ["status"])["AssetID"] == 999)

    tip = node0.rpc("getblockcount")
    ping_block = node0.rpc("getblockhash", [tip - 12])
    sig_time = max(int(time.time()), node0.rpc("getblockheader", [node0.rpc("getbestblockhash")])["time"])
    records = []
    for collateral, key, mn_key, addr in zip(collaterals, collateral_keys, [masternode_key(0), masternode_key(1)], ADDRESSES):
        records.append(fixture(ctx, "announce", collateral["txid"], collateral["vout"], key.wif, mn_key.wif, addr,
                               ping_block, sig_time))

    peer = RawPeer(node0)
    peer.handshake()
    for record in records:
        peer.send("mnb", record["mnb"])
    for node in nodes:
        for outpoint in outpoints:
            wait_until("node%d listed %s" % (node.index, outpoint), lambda n=node, o=outpoint: new_lines(n, o) >= 1, 60)
    # A moment for any second processing to show, then exactly once everywhere.
    peer.send("mnb", records[0]["mnb"])
    time.sleep(3)
    for node in nodes:
        for outpoint in outpoints:
            check_equal(new_lines(node, outpoint), 1, "node%d's new-entry lines for %s" % (node.index, outpoint))
    check(not any("Misbehaving" in line for line in node0.log_lines()), "node0 punished a peer")
    peer.close()

    # A fifth node asks node0 for the whole list and gets both entries from it.
    late = start_node(ctx, chain, [hub, "-listen=0"])
    wait_until("the fifth node has the new block", lambda: late.rpc("getblockcount") == height)
    past_the_chain_wait(late)
    for outpoint in outpoints:
        wait_until("the fifth node listed %s" % outpoint, lambda o=outpoint: new_lines(late, o) == 1, 90)
    check(any(re.search(r"CMasternodeMan::MxegUpdate -- asked 127\.0\.0\.1:\d+ for the list$", line)
              for line in late.log_lines()), "the fifth node did not ask for the list")
    check(any(re.search(r"SYNCSTATUSCOUNT -- got inventory count: nItemID=2  nCount=2  peer=\d+$", line)
              for line in late.log_lines()), "the fifth node did not get the count of two entries")
    check(any(re.search(r"MXEG -- Sent 2 Masternode invs to peer \d+$", line) for line in node0.log_lines()),
          "node0 did not answer with two entries")

    # Restart with entries: the list comes back from mncache.dat without any peer.
    holder = others[0]
    holder.stop()
    check(os.path.exists(os.path.join(holder.chain_dir(), "mncache.dat")), "no mncache.dat after the stop")
    holder.start(QUIET + ["-listen=0", "-connect=127.0.0.1:1"])
    holder.wait_rpc_ready()
    loaded = holder.wait_for_log(r"Masternodes: \d+, peers who asked us for Masternode list")
    check(loaded.split("Masternodes: ")[1].startswith("2,"), "the restarted list: %s" % loaded)
    for node in [late, node0] + others:
        node.stop()


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer=SANITIZER_SKIP)
