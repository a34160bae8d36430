#!/usr/bin/env python3
"""Mixing with real wallets against the masternode's mixing server: three -enablequelmix
wallet nodes behind the fork-era masternode, each funded 50 VESK from the lockholder's change,
switch mixing on, denominate, join one session and all get code 20; the joint transaction is
mined and their mixed balance grows."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import ForkChain, Skipped, read_test_keys  # noqa: E402
from forkchain_import_test import out_bytes, tx_bytes  # noqa: E402
from mixclient import masternode_network, mine_block, signed, txid_of  # noqa: E402
from mnnetwork import SANITIZER_SKIP  # noqa: E402
from test_framework import TestFailure, check, check_equal, run_tests, wait_until  # noqa: E402

COIN = 100000000
FUNDING = 50 * COIN
FEE = 1000000
# The blocks the test mines while the wallets mix, and how long they have.
BLOCK_SECONDS = 10
MIX_SECONDS = 15 * 60


def mempool_in_order(node):
    """The pool's transactions, parents before children."""
    txids = node.rpc("getrawmempool")
    raws = {t: node.rpc("getrawtransaction", [t, 1]) for t in txids}
    done, ordered = set(), []
    while len(ordered) < len(raws):
        progressed = False
        for t, tx in raws.items():
            if t in done or any(i.get("txid") in raws and i["txid"] not in done for i in tx["vin"]):
                continue
            done.add(t)
            ordered.append(tx["hex"])
            progressed = True
        check(progressed, "the pool's transactions form no cycle")
    return ordered


def fund(node, chain, wallets):
    change = chain.outputs("change")[0]
    holder = read_test_keys()["lockholder"][0]
    outputs = []
    for w in wallets:
        script = bytes.fromhex(w.rpc("validateaddress", [w.rpc("getnewaddress")])["scriptPubKey"])
        outputs.append(out_bytes(FUNDING, script))
    rest = change["value"] - len(wallets) * FUNDING - FEE
    check(rest > 0, "the change output pays for the wallets")
    outputs.append(out_bytes(rest, holder.script))
    result = signed(node, tx_bytes(103, [(change["txid"], change["vout"], b"")], outputs), [holder])
    check(result["complete"], "signing the funding: %r" % result.get("errors"))
    mine_block(node, [result["hex"]])
    return txid_of(bytes.fromhex(result["hex"]))


def test_three_wallets_mix_in_one_session(ctx):
    try:
        chain = ForkChain(ctx)
    except Skipped as e:
        print("SKIP %s" % e)
        return
    nodes, _ = masternode_network(ctx, chain, others=3, others_extra=["-enablequelmix", "-quelmixrounds=2"])
    masternode, wallets = nodes[0], nodes[1:]
    funding = fund(masternode, chain, wallets)
    # -enablequelmix: a wallet starts denominating as soon as the funds confirm, so the funding
    # transaction is waited for, not the balance.
    for w in wallets:
        wait_until("node%d holds the funding" % w.index,
                   lambda n=w: any(t["txid"] == funding and t["confirmations"] > 0
                                   for t in n.rpc("listtransactions", ["*", 100])), timeout=120)

    starts = [w.rpc("quelmix", ["start"]) for w in wallets]
    for text in starts:
        check(text.startswith("Mixing "), "quelmix start answers: %r" % text)

    # Blocks every 10 s confirm the denominations and collateral, then the joint transaction.
    since = [len(w.log_lines()) for w in wallets]
    deadline = time.monotonic() + MIX_SECONDS
    done = [False] * len(wallets)
    while not all(done):
        if time.monotonic() > deadline:
            raise TestFailure("not every wallet got code 20: %r" % [w.rpc("getpoolinfo") for w in wallets])
        mine_block(masternode, mempool_in_order(masternode))
        time.sleep(BLOCK_SECONDS)
        for i, w in enumerate(wallets):
            done[i] = done[i] or any("MXCOMPLETE -- nMsgSessionID" in line and "nMsgMessageID 20" in line
                                     for line in w.log_lines()[since[i]:])
    mine_block(masternode, mempool_in_order(masternode))
    for w in wallets:
        info = w.rpc("getinfo")
        check(info.get("quelmix_balance", 0) > 0, "a mixed balance after the session: %r" % info)
    check_equal(len({w.rpc("getpoolinfo")["state"] for w in wallets}), 1, "every client is back to one state")
    for node in nodes:
        node.stop()


if __name__ == "__main__":
    run_tests(globals(), skip_under_sanitizer=SANITIZER_SKIP)
