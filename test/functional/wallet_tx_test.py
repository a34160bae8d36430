#!/usr/bin/env python3
"""The regtest wallet's transactions on running nodes: generate 101 makes the first coinbase the
balance and leaves the rest immature; on the fork-era chain a payment to the wallet sent through
another node is announced by -walletnotify when it enters the pool and again when that node's
block arrives, while the balance rises only with the block; -litemode leaves getinfo's mixed
balance out, and getinfo shows the -paytxfee rate."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import read_test_keys  # noqa: E402
from forkchain_import_test import FEE, fork_chain, out_bytes, tx_bytes  # noqa: E402
from test_framework import check, check_equal, run_tests, wait_until  # noqa: E402
from walletutil import ZELLS, zells  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0"]


def notified(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return f.read().split()


def coinbase_output(node, block_hash):
    txid = node.rpc("getblock", [block_hash])["tx"][0]
    return txid, node.rpc("gettxout", [txid, 0])


def five_coins_to(signer, chain, payee):
    """The signed payment of 5 coins from the lockholder test key's 460-coin output to the
    coinbase output payee, the rest back to the key; signed by the node signer."""
    key = read_test_keys()["lockholder"][0]
    change = chain.outputs("change")[0]
    raw = tx_bytes(102, [(change["txid"], change["vout"], b"")],
                   [out_bytes(5 * ZELLS, bytes.fromhex(payee["scriptPubKey"]["hex"])),
                    out_bytes(change["value"] - 5 * ZELLS - FEE, key.script)])
    signed = signer.rpc("signrawtransaction", [raw.hex(), None, [key.wif]])
    check(signed["complete"], "signing the payment: %r" % signed.get("errors"))
    return signed


def test_generate_101_makes_the_first_coinbase_the_balance(ctx):
    node = ctx.add_node().start(QUIET + ["-listen=0"])
    info = node.rpc("getinfo")
    check_equal((info["balance"], info["locked_balance"], info["quelmix_balance"]), (0, 0, 0), "a new wallet's balances")
    check(info["keypoolsize"] > 0 and info["walletversion"] > 0, "the wallet lines of getinfo: %r" % info)
    check_equal(info["paytxfee"], 0, "no -paytxfee: the wallet pays by estimate")
    hashes = node.rpc("generate", [100])
    check_equal(node.rpc("getinfo")["balance"], 0, "the balance with every coinbase immature")
    hashes += node.rpc("generate", [1])
    _, first = coinbase_output(node, hashes[0])
    check(first["value"] > 0, "the first coinbase pays: %r" % first)
    check_equal(zells(node.rpc("getinfo")["balance"]), zells(first["value"]), "the balance after generate 101")
    node.stop()


def test_litemode_leaves_out_the_mixed_balance(ctx):
    node = ctx.add_node().start(QUIET + ["-listen=0", "-litemode", "-paytxfee=0.00012"])
    info = node.rpc("getinfo")
    check("quelmix_balance" not in info, "getinfo in lite mode lists no mixed balance")
    check_equal(zells(info["paytxfee"]), 12000, "getinfo shows the -paytxfee rate per kB")
    node.stop()


def test_a_payment_through_another_node(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    a = chain.add_node(ctx)
    notify = os.path.join(a.datadir, "notified")
    a.start(QUIET + ["-bind=127.0.0.1", "-walletnotify=echo %%s >> %s" % notify])
    b = chain.add_node(ctx)
    b.start(QUIET + ["-listen=0", "-connect=127.0.0.1:%d" % a.port])
    wait_until("B to connect to A", lambda: len(a.rpc("getpeerinfo")) == 1)

    # A's own block pays a key of its wallet; its coinbase is immature and worth a few zells.
    mined = a.rpc("generate", [1])[0]
    coinbase_txid, payee = coinbase_output(a, mined)
    wait_until("A's block at B", lambda: b.rpc("getbestblockhash") == mined)
    wait_until("the coinbase announced", lambda: coinbase_txid in notified(notify))
    before = zells(a.rpc("getinfo")["balance"])

    # 5 coins of the lockholder's 460 to A's payee, the rest back, sent through B.
    signed = five_coins_to(b, chain, payee)
    txid = b.rpc("sendrawtransaction", [signed["hex"]])
    wait_until("the payment in A's pool", lambda: txid in a.rpc("getrawmempool"))
    wait_until("the pool entry announced", lambda: notified(notify).count(txid) == 1)
    check_equal(zells(a.rpc("getinfo")["balance"]), before, "the balance while the payment is only pooled")

    block = b.rpc("generate", [1])[0]
    wait_until("B's block at A", lambda: a.rpc("getbestblockhash") == block)
    check(txid in b.rpc("getblock", [block])["tx"], "B's block holds the payment")
    wait_until("the block announced", lambda: notified(notify).count(txid) == 2)
    check_equal(zells(a.rpc("getinfo")["balance"]), before + 5 * ZELLS, "the balance once the payment is mined")
    check_equal(a.rpc("getrawtransaction", [txid]), signed["hex"], "the payment's bytes")
    # Nothing else was announced: every line is a txid of the wallet.
    check(all(len(line) == 64 for line in notified(notify)), "only txids: %r" % notified(notify))
    b.stop()
    a.stop()


if __name__ == "__main__":
    run_tests(globals())
