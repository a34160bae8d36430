#!/usr/bin/env python3
"""A whole mixing session on the fork-era regtest chain: one masternode (started from its list
entry in mncache.dat) and three scripted users on loopback, each bringing one 10.0001 VESK input
and a collateral; a fourth user finds the session full; the masternode sends the final
transaction, takes the three signatures and answers code 20 to everyone; the signed result,
which the masternode only announces, reaches the pool of a plain node that fetched it from the
masternode as "mxtx" and of one that fetched it from that node; once mined, every node's store
of mixing broadcasts sees it confirmed."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey  # noqa: E402
from forkchain import ForkChain, Skipped  # noqa: E402
from mixclient import (DENOM_VALUE, MSG_SUCCESS, STATUS_ACCEPTED, MixUser, masternode_network,  # noqa: E402
                       mine_block, run_session, split_for_users)
from mn_announce_test import wait_until  # noqa: E402
from mnnetwork import SANITIZER_SKIP  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402

STATUS_REJECTED = 0
ERR_QUEUE_FULL = 14


def test_three_users_finish_a_session_and_every_pool_holds_it(ctx):
    try:
        chain = ForkChain(ctx)
    except Skipped as e:
        print("SKIP %s" % e)
        return
    nodes, mn_outpoint = masternode_network(ctx, chain, others=2)
    masternode, plain = nodes[0], nodes[1:]
    coins = split_for_users(masternode, chain, 4)
    height = masternode.rpc("getblockcount")
    for node in plain:
        wait_until("node%d has the split" % node.index, lambda n=node: n.rpc("getblockcount") == height)

    out_keys = [TestKey(0x6d69786f75 + i) for i in range(3)]
    users = [MixUser(masternode, c, k) for c, k in zip(coins, out_keys)]
    late = MixUser(masternode, coins[3], TestKey(0x6d69786f7f))

    # The session fills with the third user; a fourth is turned away, not told to wait.
    for user in users:
        user.accept()
        _, _, _, status, _ = user.status()
        check_equal(status, STATUS_ACCEPTED, "an accept answer of the first three")
    late.accept()
    _, _, _, status, code = late.status()
    check_equal((status, code), (STATUS_REJECTED, ERR_QUEUE_FULL), "the fourth user's answer")
    late.close()
    final, codes, _ = run_session(users, accepted=True)

    check_equal(len({user.session for user in users}), 1, "one session number in every final transaction")
    check_equal(codes, [(users[0].session, MSG_SUCCESS)] * 3, "every user's completion")
    check_equal(sorted((i["txid"], i["vout"]) for i in final["vin"]), sorted(c.denom for c in coins[:3]),
                "the final transaction spends the three inputs")

    # The result as the network serves it: signed, the same inputs and outputs, vouched for by
    # the masternode's collateral.
    tx, record = users[0].fetch_broadcast()
    check_equal([(i["txid"], i["vout"]) for i in tx["vin"]], [(i["txid"], i["vout"]) for i in final["vin"]],
                "the broadcast's inputs")
    check(all(i["script"] for i in tx["vin"]), "every input of the broadcast is signed")
    check_equal(sorted((o["value"], o["script"]) for o in tx["vout"]),
                sorted((DENOM_VALUE, k.script) for k in out_keys),
                "the broadcast's outputs")
    check_equal("%s-%d" % (record["vin"]["txid"], record["vin"]["vout"]), mn_outpoint_text(mn_outpoint),
                "the broadcast names the masternode")
    check(record["sig"], "the broadcast is signed")
    for user in users:
        user.close()

    for node in plain:
        wait_until("node%d's pool holds the result" % node.index, lambda n=node: tx["txid"] in n.rpc("getrawmempool"))
        node.wait_for_log(r"received: mxtx \(\d+ bytes\) peer=\d+$")
        node.wait_for_log(r"MXTX -- Masternode transaction accepted, txid=%s, peer=\d+$" % tx["txid"])

    # Mined: the block's transactions and the new tip reach every store.
    since = [len(node.log_lines()) for node in nodes]
    height = mine_block(plain[-1], [tx["raw"].hex()])
    for node, first in zip(nodes, since):
        wait_until("node%d at the mined block" % node.index, lambda n=node: n.rpc("getblockcount") == height)
        node.wait_for_log(r"CQuelmixClient::SyncTransaction -- txid=%s$" % tx["txid"], since=first)
        node.wait_for_log(r"CQuelmix::CheckMXTXes -- mapMXTX.size\(\)=1$", since=first)
    for node in nodes:
        node.stop()


def mn_outpoint_text(outpoint):
    return "%s-%d" % (outpoint[:32][::-1].hex(), struct.unpack("<I", outpoint[32:36])[0])


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer=SANITIZER_SKIP)
