#!/usr/bin/env python3
"""Instant locks between six regtest masternodes and two plain nodes on the fork-era chain: a
transaction of two inputs sent with sendrawtransaction's Zaplock flag gets the vote of every
masternode on each input, and every node locks it; then a second spend of one of its inputs is
refused by every node's pool, a block holding that spend is refused by every node as a lock
conflict, and the locked transaction itself is mined."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey  # noqa: E402
from forkchain import Skipped, read_test_keys  # noqa: E402
from forkchain_import_test import out_bytes, tx_bytes  # noqa: E402
from mnnetwork import SANITIZER_SKIP, start_network, template_block, wait_until  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402

ZAPLOCK_ARGS = ["-debug=zaplock"]
# An input counts as old enough for a lock request once it is this many blocks deep (the tip
# block counts one) before the block interval changes.
LOCK_INPUT_AGE = 5
FEE = 1000000
LOCKED_LINE = "CZaplock::LockTransactionInputs -- done, txid=%s"
COUNT_LINE = "CZaplock::ProcessTxLockVote -- Transaction Lock signatures count: "
VOTED_LINE = "CZaplock::Vote -- Vote created successfully, relaying: txHash=%s, outpoint=%s, "
PAYEE = TestKey(0x7a61706c6f636b)


def spend(node, inputs, outputs, key):
    """A signed version-103 transaction; inputs: (txid, vout), outputs: (value, script)."""
    raw = tx_bytes(103, [(txid, vout, b"") for txid, vout in inputs], [out_bytes(v, s) for v, s in outputs])
    signed = node.rpc("signrawtransaction", [raw.hex(), None, [key.wif]])
    check(signed["complete"], "signing: %r" % signed.get("errors"))
    return signed["hex"]


def split_change(net, parts):
    """The chain's spendable change output of the lock-holder key split into parts outputs and
    mined deep enough for a lock request; answers [(txid, vout, value)]."""
    key = read_test_keys()["lockholder"][0]
    change = net.chain.outputs("change")[0]
    each = (change["value"] - FEE) // parts
    tx_hex = spend(net.hub, [(change["txid"], change["vout"])], [(each, key.script)] * parts, key)
    txid = net.hub.rpc("sendrawtransaction", [tx_hex])
    for _ in range(LOCK_INPUT_AGE):
        net.mine_block()
    check_equal(net.hub.rpc("gettxout", [txid, 0])["confirmations"], LOCK_INPUT_AGE, "the split's depth")
    return key, [(txid, n, each) for n in range(parts)]


def locked_on(node, txid):
    return any(line.endswith(LOCKED_LINE % txid) for line in node.log_lines())


def rpc_error(node, method, params):
    result, error = node.rpc_call(method, params)
    check(error is not None, "%s on node%d was accepted: %r" % (method, node.index, result))
    return error["code"], error["message"]


def test_a_zaplock_transaction_locks_and_its_double_spend_is_refused(ctx):
    try:
        net = start_network(ctx, 6, 2, ZAPLOCK_ARGS)
    except Skipped as e:
        print("SKIP %s" % e)
        return
    key, coins = split_change(net, 2)
    inputs = [(txid, n) for txid, n, _ in coins]
    total = sum(value for _, _, value in coins)
    lock_hex = spend(net.hub, inputs, [(total - FEE, PAYEE.script)], key)
    lock_txid = net.hub.rpc("sendrawtransaction", [lock_hex, False, True])

    for node in net.all:
        wait_until("node%d locked %s" % (node.index, lock_txid), lambda n=node: locked_on(n, lock_txid), 60)
    # Every masternode is among the ten that may vote for an input, so each voted on both inputs.
    for mn in net.masternodes:
        for txid, n in inputs:
            wanted = VOTED_LINE % (lock_txid, "%s-%d" % (txid, n))
            wait_until("masternode %d's vote on %s-%d" % (mn.index, txid, n),
                       lambda m=mn, w=wanted: sum(w in line for line in m.log_lines()) == 1, 30)
    # A plain node counts all six votes of each input, one by one.
    for node in net.plain:
        wait_until("node%d counted 12 votes" % node.index,
                   lambda n=node: any((COUNT_LINE + "12/") in line for line in n.log_lines()), 30)
        counts = [int(line.split(COUNT_LINE)[1].split("/")[0]) for line in node.log_lines() if COUNT_LINE in line]
        check_equal(sorted(counts), list(range(1, 13)), "node%d's vote counts" % node.index)

    # Another spend of the second input, back to the lock holder.
    other_hex = spend(net.hub, [inputs[1]], [(coins[1][2] - FEE, key.script)], key)
    other_txid = net.hub.rpc("decoderawtransaction", [other_hex])["txid"]
    for node in net.all:
        check_equal(rpc_error(node, "sendrawtransaction", [other_hex]), (-26, "16: tx-txlock-conflict"),
                    "node%d's pool refuses the second spend" % node.index)
        check(other_txid not in node.rpc("getrawmempool"), "node%d pooled the second spend" % node.index)
        wait_until("node%d pooled the locked transaction" % node.index,
                   lambda n=node: lock_txid in n.rpc("getrawmempool"), 30)

    # A block holding the second spend instead of the locked transaction.
    tmpl = net.hub.rpc("getblocktemplate")
    check_equal([t["hash"] for t in tmpl["transactions"]], [lock_txid], "the template holds the locked transaction")
    tmpl["transactions"] = [{"data": other_hex}]
    tip = net.hub.rpc("getbestblockhash")
    for node in net.all:
        check_equal(template_block(node, tmpl), "conflict-tx-lock", "node%d's answer to the block" % node.index)
        check_equal(node.rpc("getbestblockhash"), tip, "node%d's tip" % node.index)
        check(any("CheckBlock(VESK): transaction %s conflicts with transaction lock %s" % (other_txid, lock_txid) in line
                  for line in node.log_lines()), "node%d did not log the conflict" % node.index)

    # The locked transaction itself is mined.
    height = net.mine_block()
    check(lock_txid in net.hub.rpc("getblock", [net.hub.rpc("getblockhash", [height])])["tx"], "the locked tx was mined")
    for node in net.all:
        check_equal(node.rpc("getrawmempool"), [], "node%d's pool after the block" % node.index)
    net.stop()


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer=SANITIZER_SKIP)
