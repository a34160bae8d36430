#!/usr/bin/env python3
"""A payment the pool refuses at its commit, on the fork-era chain with the pool's ancestor limit
at 3: two chains of two unconfirmed payments joined by one payment. sendtoaddress answers -4 with
a text that names the pool's reason (no copied wallet file); the balance, listtransactions and
listunspent are what they were, gettransaction does not know the payment and -walletnotify never named it. Coins
whose unconfirmed chain is at the limit are named in "Insufficient funds.". After a restart with
the default limits the pool holds the wallet's other payments but not the refused one, and
paying again pays once."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import read_test_keys  # noqa: E402
from forkchain_import_test import FEE, fork_chain, out_bytes, tx_bytes  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from test_framework import check, check_equal, run_tests, wait_until  # noqa: E402
from walletutil import ZELLS, expect_error, rpc_error, zells  # noqa: E402

ARGS = ["-dnsseed=0", "-discover=0", "-listenonion=0", "-listen=0"]
AT_LIMIT = (" VESK of the balance waits for a block: the unconfirmed transactions paying it are at the pool's "
            "chain limit.")


def coin_text(n_zells):
    """The node's amount text: eight decimals, trailing zeros dropped down to two."""
    text = "%d.%08d" % divmod(n_zells, ZELLS)
    while text.endswith("0") and len(text.split(".")[1]) > 2:
        text = text[:-1]
    return text


def balance(node):
    return zells(node.rpc("getbalance"))


def history(node):
    return sorted((t["txid"], t["category"], t["amount"]) for t in node.rpc("listtransactions", ["*", 1000]))


def unspent(node):
    return sorted((u["txid"], u["vout"]) for u in node.rpc("listunspent", [0]))


def notified(path):
    """The txids -walletnotify wrote, in order."""
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return f.read().split()


def pay_self(node, address, amount, spent_from):
    """A payment to the wallet's own address, checked to spend the given payment's output."""
    txid = node.rpc("sendtoaddress", [address, amount])
    raw = node.rpc("decoderawtransaction", [node.rpc("gettransaction", [txid])["hex"]])
    if spent_from is not None:
        check(spent_from in [i["txid"] for i in raw["vin"]], "payment of %s spends %s" % (amount, spent_from))
    return txid, raw


def test_a_refused_payment_leaves_the_wallet(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    key = read_test_keys()["lockholder"][0]
    change = chain.outputs("change")[0]
    node = chain.add_node(ctx)
    notify = os.path.join(node.datadir, "notified")
    node.start(ARGS + ["-limitancestorcount=3", "-walletnotify=echo %%s >> %s" % notify])
    past_the_chain_wait(node)
    own = node.rpc("getnewaddress")
    own_script = bytes.fromhex(node.rpc("validateaddress", [own])["scriptPubKey"])

    # 100 coins of the lockholder's in two outputs of 50, mined.
    raw = tx_bytes(102, [(change["txid"], change["vout"], b"")],
                   [out_bytes(50 * ZELLS, own_script), out_bytes(50 * ZELLS, own_script),
                    out_bytes(change["value"] - 100 * ZELLS - FEE, key.script)])
    signed = node.rpc("signrawtransaction", [raw.hex(), None, [key.wif]])
    check(signed["complete"], "signing the funding: %r" % signed.get("errors"))
    funding = node.rpc("sendrawtransaction", [signed["hex"]])
    node.rpc("generate", [1])
    check_equal(node.rpc("gettransaction", [funding])["confirmations"], 1, "confirmations of the funding")

    # Two chains of two: each payment takes the smallest output that covers it.
    a1, _ = pay_self(node, own, 40, funding)
    a2, _ = pay_self(node, own, 39, a1)
    b1, _ = pay_self(node, own, 45, funding)
    b2, _ = pay_self(node, own, 44, b1)
    pooled = set(node.rpc("getrawmempool"))
    check({a1, a2, b1, b2} <= pooled, "the four payments are pooled")

    # 80 takes the 44 and the 39, the tips of both chains: five in a chain the pool limits to 3.
    before = (balance(node), history(node), unspent(node))
    since = len(node.log_lines())
    code, message = rpc_error(node, "sendtoaddress", [key.address, 80])
    check_equal((code, message), (-4, "Error: The transaction was rejected (code 64: too-long-mempool-chain)."), "the refused payment")
    added = [m.group(1) for m in (re.search(r"AddToWallet ([0-9a-f]{64})  new", line)
                                  for line in node.log_lines()[since:]) if m]
    check_equal(len(added), 1, "transactions the refused payment added")
    refused = added[0]
    check_equal((balance(node), history(node), unspent(node)), before, "balance, history and coins after the refusal")
    expect_error(node, "gettransaction", [refused], -5, "Invalid or non-wallet transaction id")
    check(refused not in node.rpc("getrawmempool"), "the refused payment is not pooled")

    # A third payment on the 39 fills its chain: its outputs wait for a block, and a payment
    # that only they would cover is short by exactly them.
    a3, a3_raw = pay_self(node, own, 38, a2)
    # The commands run in order: once the next payment is told, the refused one would have been.
    wait_until("the next payment told", lambda: a3 in notified(notify))
    check(refused not in notified(notify), "-walletnotify named the refused payment")
    at_limit = sum(zells(out["value"]) for out in a3_raw["vout"])
    expect_error(node, "sendtoaddress", [key.address, 90], -6, "Insufficient funds. " + coin_text(at_limit) + AT_LIMIT)

    # The restart offers the wallet's unconfirmed payments to the pool again: not the refused one.
    wallet_balance = balance(node)
    node.stop()
    node.start(ARGS)
    past_the_chain_wait(node)
    wait_until("the five payments in the pool again", lambda: {a1, a2, a3, b1, b2} <= set(node.rpc("getrawmempool")))
    check(refused not in node.rpc("getrawmempool"), "the refused payment is offered after the restart")
    expect_error(node, "gettransaction", [refused], -5, "Invalid or non-wallet transaction id")
    check_equal(balance(node), wallet_balance, "the balance after the restart")

    # Paying again pays once.
    paid = node.rpc("sendtoaddress", [key.address, 80])
    fee = -zells(node.rpc("gettransaction", [paid])["fee"])
    to_payee = [txid for txid in node.rpc("getrawmempool")
                if any(key.address in out["scriptPubKey"].get("addresses", [])
                       for out in node.rpc("getrawtransaction", [txid, 1])["vout"])]
    check_equal(to_payee, [paid], "pooled payments to the payee")
    check_equal(balance(node), wallet_balance - 80 * ZELLS - fee, "the balance after paying again")
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
