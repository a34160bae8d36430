#!/usr/bin/env python3
"""A node that joins a running masternode network while it still has blocks to catch up gets the
masternode list by itself: two masternodes are announced and started on the hub's network, the
hub mines on, and a fresh node on the old fork-era chain connects to the hub, downloads the
missing blocks, asks the hub for the list ("mxeg") and lists both entries, with nothing stepping
its masternode sync by hand."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import Skipped  # noqa: E402
from mnnetwork import SANITIZER_SKIP, new_lines, start_network, start_node  # noqa: E402
from test_framework import check, run_tests  # noqa: E402

LIST_ASKED = re.compile(r"CMasternodeMan::MxegUpdate -- asked 127\.0\.0\.1:\d+ for the list$")
LIST_SENT = re.compile(r"MXEG -- Sent 2 Masternode invs to peer \d+$")


def test_a_node_catching_up_gets_the_list_of_a_running_network(ctx):
    try:
        net = start_network(ctx, 2)
    except Skipped as e:
        print("SKIP %s" % e)
        return
    # Blocks the newcomer has to download before its chain is current.
    for _ in range(3):
        net.mine_block()
    height = net.hub.rpc("getblockcount")
    hub_lines = len(net.hub.log_lines())

    late = start_node(ctx, net.chain, ["-connect=127.0.0.1:%d" % net.hub.port, "-listen=0", "-debug=net"])
    net.plain.append(late)
    net.wait_until("the newcomer has the hub's tip", lambda: late.rpc("getblockcount") == height, 90)
    for mn in net.entries:
        net.wait_until("the newcomer listed %s" % mn.outpoint, lambda o=mn.outpoint: new_lines(late, o) == 1, 120)
    net.wait_until("the newcomer's sync finished", lambda: late.rpc("mnsync", ["status"])["AssetID"] == 999, 90)
    listed = late.rpc("masternodelist")
    for mn in net.entries:
        check(mn.outpoint in listed, "the newcomer's masternodelist lacks %s: %s" % (mn.outpoint, listed))
    check(any(LIST_ASKED.search(line) for line in late.log_lines()), "the newcomer did not ask the hub for the list")
    check(any(LIST_SENT.search(line) for line in net.hub.log_lines()[hub_lines:]),
          "the hub did not answer the newcomer with both entries")
    net.stop()


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer=SANITIZER_SKIP)
