#!/usr/bin/env python3
"""The masternode, list and governance commands on real regtest nodes. A fresh node, with and
without a wallet, gives the empty answers and refusals. On the masternode network of the fork-era
chain (mnnetwork.py) two masternodes are left unannounced: the hot one's own wallet imports its
collateral key and `masternode start` runs it as LOCAL, its collateral frozen, listed everywhere;
the cold one is started from a plain node's wallet and masternode.conf with `start-alias`, the
key masked in `list-conf`, and its own node runs it as REMOTE. The plain node's wallet then pays a
proposal's fee with `gobject prepare` (an output burning it to the object's hash), submits the
proposal once the fee has six confirmations, and votes on it with the cold masternode's alias:
every node holds the proposal and counts the vote. A second proposal submitted when its fee has one
confirmation is held back and reaches every node once the fee has six."""

import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey  # noqa: E402
from forkchain import Skipped, read_test_keys  # noqa: E402
from mnnetwork import (QUIET, SANITIZER_SKIP, STARTED, past_the_chain_wait, start_network,  # noqa: E402
                       wait_until)
from test_framework import check, check_equal, run_tests  # noqa: E402

GOVERNANCE_SUMMARY_EMPTY = "Governance Objects: 0 (Proposals: 0, Triggers: 0, Watchdogs: 0/0, Other: 0; Erased: 0), Votes: 0"
FEE_CONFIRMATIONS = 6
PAYEE = TestKey(0x6d6e7270)


def error_of(node, method, params=()):
    result, error = node.rpc_call(method, params)
    check(error is not None, "%s%r answered %r" % (method, tuple(params), result))
    return error["code"], error["message"]


def proposal_hex(name, now):
    fields = {"type": 1, "name": name, "start_epoch": now, "end_epoch": now + 30 * 86400, "payment_amount": 10,
              "payment_address": PAYEE.address, "url": "https://vesk.example/p/%s" % name}
    return json.dumps([["proposal", fields]], separators=(",", ":")).encode().hex()


def object_on(node, object_hash):
    result, error = node.rpc_call("gobject", ["get", object_hash])
    return result if error is None else None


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
    check_equal(node.rpc("gobject", ["count"]), GOVERNANCE_SUMMARY_EMPTY, "gobject count")
    check_equal(error_of(node, "gobject", ["vote-many", "h", "funding", "maybe"])[0], -8, "vote-many h funding maybe")
    data = proposal_hex("fresh", int(time.time()))
    check_equal(node.rpc("gobject", ["check", data]), {"Object status": "OK"}, "gobject check")
    check_equal(error_of(node, "gobject", ["prepare", "0", "1", "1", data]),
                (-32603, "Error making collateral transaction for governance object. Please check your wallet balance "
                 "and make sure your wallet is unlocked."), "prepare with an empty wallet")
    node.stop()

    # Without a wallet the list commands stay; the wallet's sub-commands are not there.
    node.start(QUIET + ["-listen=0", "-disablewallet"])
    check_equal(node.rpc("masternodelist"), {}, "masternodelist without a wallet")
    for sub in (["start"], ["start-alias", "mn1"], ["start-all"], ["outputs"]):
        check_equal(error_of(node, "masternode", sub), (-32601, "Method not found (disabled)"), "%s without a wallet" % sub)
    check_equal(node.rpc("gobject", ["count"]), GOVERNANCE_SUMMARY_EMPTY, "gobject count without a wallet")
    check_equal(node.rpc("gobject", ["list", "all", "all"]), {}, "gobject list without a wallet")
    check_equal(error_of(node, "gobject", ["prepare", "0", "1", "1", data]), (-32601, "Method not found (disabled)"),
                "prepare without a wallet")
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

        # A proposal paid from the same wallet, submitted and voted on with the cold masternode's alias.
        holder = read_test_keys()["lockholder"][0]
        wallet.rpc("importprivkey", [holder.wif, "fees", True], timeout=600)
        now = int(time.time())
        data = proposal_hex("cold-proposal", now)
        fee_txid = wallet.rpc("gobject", ["prepare", "0", "1", str(now), data])
        fee_tx = wallet.rpc("decoderawtransaction", [wallet.rpc("gettransaction", [fee_txid])["hex"]])
        burns = [o for o in fee_tx["vout"] if o["scriptPubKey"]["hex"].startswith("6a")]
        check_equal(len(burns), 1, "one burning output in %r" % fee_tx["vout"])
        burn_script = burns[0]["scriptPubKey"]["hex"]
        check(len(burn_script) == 68 and burn_script.startswith("6a20"), "OP_RETURN and a 32-byte push: %s" % burn_script)
        check_equal(burns[0]["value"], 5.0, "the proposal fee")
        wait_until("the hub's pool has the fee", lambda: fee_txid in net.hub.rpc("getrawmempool"), 60)
        for _ in range(FEE_CONFIRMATIONS):
            net.mine_block()
        check_equal(wallet.rpc("gettransaction", [fee_txid])["confirmations"], FEE_CONFIRMATIONS, "the fee's confirmations")
        object_hash = wallet.rpc("gobject", ["submit", "0", "1", str(now), data, fee_txid])
        check_equal(bytes.fromhex(burn_script[4:])[::-1].hex(), object_hash, "the fee burns to the object's hash")
        for node in net.all:
            wait_until("node%d holds the proposal" % node.index, lambda n=node: object_on(n, object_hash), 90)
        check_equal(object_on(net.hub, object_hash)["CollateralHash"], fee_txid, "the proposal's collateral")

        voted = wallet.rpc("gobject", ["vote-alias", object_hash, "funding", "yes", "mn1"])
        check_equal(voted, {"overall": "Voted successfully 1 time(s) and failed 0 time(s).",
                            "detail": {"mn1": {"result": "success"}}}, "vote-alias mn1")
        for node in net.all:
            wait_until("node%d counts the vote" % node.index,
                       lambda n=node: object_on(n, object_hash)["FundingResult"]["YesCount"] == 1, 90)
        check_equal(len(net.hub.rpc("gobject", ["getvotes", object_hash])), 1, "the hub's votes on the proposal")
        listed = net.hub.rpc("gobject", ["list", "all", "proposals"])
        check_equal(list(listed), [object_hash], "the hub lists the proposal")
        check_equal(listed[object_hash]["YesCount"], 1, "the listed yes count")

        # Submitted with one confirmation: held back, announced, and taken once the fee has six.
        data = proposal_hex("early-proposal", now)
        fee_txid = wallet.rpc("gobject", ["prepare", "0", "1", str(now), data])
        wait_until("the hub's pool has the second fee", lambda: fee_txid in net.hub.rpc("getrawmempool"), 60)
        net.mine_block()
        early_hash = wallet.rpc("gobject", ["submit", "0", "1", str(now), data, fee_txid])
        check(object_on(wallet, early_hash) is None, "the early proposal is stored before its fee has six confirmations")
        for _ in range(FEE_CONFIRMATIONS - 1):
            net.mine_block()
        for node in net.all:
            wait_until("node%d holds the early proposal" % node.index, lambda n=node: object_on(n, early_hash), 90)
    finally:
        net.stop()


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer=SANITIZER_SKIP)
