#!/usr/bin/env python3
"""The masternode, list and governance commands on real regtest nodes. A fresh node, with and
without a wallet, gives the empty answers and refusals. On the masternode network of the fork-era
chain (mnnetwork.py) two masternodes are left unannounced: the hot one's own wallet imports its
collateral key and `masternode start` runs it as LOCAL, its collateral frozen, listed everywhere;
the cold one is started from a plain node's wallet and masternode.conf with `start-alias`, the
key masked in `list-conf`, and its own node runs it as REMOTE."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import Skipped  # noqa: E402
from mnnetwork import (QUIET, SANITIZER_SKIP, STARTED, past_the_chain_wait, start_network,  # noqa: E402
                       wait_until)
from test_framework import check, check_equal, run_tests  # noqa: E402


def error_of(node, method, params=()):
    result, error = node.rpc_call(method, params)
    check(error is not None, "%s%r answered %r" % (method, tuple(params), result))
    return error["code"], error["message"]


def test_fresh_node_answers(ctx):
    node = ctx.add_node()
    node.start(QUIET + ["-listen=0"])
    check_equal(node.rpc("masternodelist"), {}, "masternodelist")
    check_equal(node.rpc("masternode", ["count", "all"]), "Total: 0 (QX Compatible: 0 / Enabled: 0 / Qualify: 0)", "count all")
    check_equal(error_of(node, "masternode", ["start-many"]), (-8, "DEPRECATED, please use start-all instead"), "start-many")
    keys = {node.rpc("masternode", ["genkey"]) for _ in range(2)}
    check(len(keys) == 2 and all(len(k) == 51 for k in keys), "genkey: %r" % keys)
    height = node.rpc("getblockcount")
    winners = node.rpc("masternode", ["winners", "0"])
    check_equal(sorted(int(h) for h in winners), list(range(height, height + 20)), "winners 0")
    check_equal(error_of(node, "masternode", ["winners", "1001"])[0], -8, "winners above 1000")
    check_equal(node.rpc("masternode", ["list-conf"]), {}, "list-conf of the empty file")
    check_equal(node.rpc("masternodebroadcast", ["create-all"])["hex"], "00", "create-all of the empty file")
    check_equal(node.rpc("masternodebroadcast", ["decode", "00"]),
                {"overall": "Successfully decoded broadcast messages for 0 masternodes, failed to decode 0, total 0"},
                "decode 00")
    check_equal(node.rpc("getgovernanceinfo"),
                {"governanceminquorum": 1, "masternodewatchdogmaxseconds": 7200, "proposalfee": 5.0,
                 "superblockcycle": 10, "lastsuperblock": 0, "nextsuperblock": 1500}, "getgovernanceinfo")
    check_equal(error_of(node, "getsuperblockbudget", [-1]), (-8, "Block height out of range"), "budget of -1")
    check_equal(error_of(node, "voteraw", ["00" * 32, 0, "00" * 32, "funding", "yes", 1, "abcde"]),
                (-5, "Malformed base64 encoding"), "voteraw with five characters")
    check_equal(node.rpc("masternode", ["start-alias", "nosuch"])["errorMessage"],
                "Could not find alias in config. Verify with list-conf.", "an unknown alias")
    check_equal(node.rpc("listfrozenunspent"), [], "nothing frozen by the unknown alias")
    node.stop()

    # Without a wallet the list commands stay; the wallet's sub-commands are not there.
    node.start(QUIET + ["-listen=0", "-disablewallet"])
    check_equal(node.rpc("masternodelist"), {}, "masternodelist without a wallet")
    for sub in (["start"], ["start-alias", "mn1"], ["start-all"], ["outputs"]):
        check_equal(error_of(node, "masternode", sub), (-32601, "Method not found (disabled)"), "%s without a wallet" % sub)
    node.stop()


def test_hot_and_cold_masternodes(ctx):
    try:
        net = start_network(ctx, 3, n_plain=2, unannounced=2)
    except Skipped as e:
        print("SKIP %s" % e)
        return
    try:
        hot, cold = net.entries[1], net.entries[2]

        # Hot: the masternode's own wallet holds its collateral.
        since = len(hot.node.log_lines())
        hot.node.rpc("importprivkey", [hot.collateral_key.wif, "collateral", True], timeout=600)
        check_equal(hot.node.rpc("masternode", ["outputs"]), {hot.collateral["txid"]: str(hot.collateral["vout"])},
                    "the hot node's collateral output")
        hot.node.rpc("masternode", ["start"])
        hot.node.wait_for_log(r"CActiveMasternode::ManageStateInitial -- End status = .*, type = LOCAL", since=since,
                              timeout=120)
        wait_until("the hot masternode started",
                   lambda: hot.node.rpc("masternode", ["status"])["status"] == "Masternode successfully started", 120)
        frozen = {(o["txid"], o["vout"]) for o in hot.node.rpc("listfrozenunspent")}
        check((hot.collateral["txid"], hot.collateral["vout"]) in frozen, "the hot collateral is frozen: %r" % frozen)
        for node in net.all:
            wait_until("node%d lists the hot masternode" % node.index,
                       lambda n=node: hot.outpoint in n.rpc("masternodelist"), 90)

        # Cold: a plain node's wallet and masternode.conf start the other one.
        wallet = net.plain[1]
        wallet.stop()
        with open(os.path.join(wallet.chain_dir(), "masternode.conf"), "w") as f:
            f.write("mn1 %s %s %s %d\n" % (cold.address(), cold.key.wif, cold.collateral["txid"], cold.collateral["vout"]))
        wallet.start(wallet.extra)
        past_the_chain_wait(wallet)
        wait_until("the wallet node's sync finished", lambda: wallet.rpc("mnsync", ["status"])["AssetID"] == 999, 120)
        wallet.rpc("importprivkey", [cold.collateral_key.wif, "collateral", True], timeout=600)
        check_equal(wallet.rpc("masternode", ["outputs"]), {cold.collateral["txid"]: str(cold.collateral["vout"])},
                    "the cold collateral output")
        conf = wallet.rpc("masternode", ["list-conf"])["masternode"]
        check_equal(conf["alias"], "mn1", "list-conf alias")
        check(conf["privateKey"] != cold.key.wif and cold.key.wif not in str(conf), "list-conf shows the key: %r" % conf)
        # The same entry made into an announcement offline, and read back.
        created = wallet.rpc("masternodebroadcast", ["create-alias", "mn1"])
        check_equal(created["result"], "successful", "create-alias mn1: %r" % created)
        decoded = net.hub.rpc("masternodebroadcast", ["decode", created["hex"]])
        check_equal(decoded.pop("overall"), "Successfully decoded broadcast messages for 1 masternodes, failed to decode 0, "
                    "total 1", "decode on the hub")
        check_equal([d["outpoint"] for d in decoded.values()], [cold.outpoint], "the decoded announcement")
        since = len(cold.node.log_lines())
        started = wallet.rpc("masternode", ["start-alias", "mn1"])
        check_equal(started["result"], "successful", "start-alias mn1: %r" % started)
        for node in net.all:
            wait_until("node%d lists the cold masternode" % node.index,
                       lambda n=node: cold.outpoint in n.rpc("masternodelist"), 90)
        cold.node.wait_for_log(STARTED, since=since, timeout=180)
        check(any("type = REMOTE" in line for line in cold.node.log_lines()[since:]), "the cold node runs REMOTE")
        check_equal(len(net.hub.rpc("masternodelist")), 3, "the hub lists all three")
    finally:
        net.stop()


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer=SANITIZER_SKIP)
