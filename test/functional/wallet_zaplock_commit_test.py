#!/usr/bin/env python3
"""Instant-lock payments and requests on the fork-era chain.

A coin whose reserve is a bare 42-byte payload header (no body, command 0) is coin to the pool,
but every node counts nothing for it in a lock request: zaplocktoaddress, and sendtoaddress and
sendmany asked for the lock, refuse with -6 (as every insufficient-funds answer) and the reason
before anything is sent, and a caller that then pays without the lock pays once. A request sent by sendrawtransaction whose transaction the pool refuses
leaves no lock candidate behind: sent again, the manager makes a new one."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import compact_size  # noqa: E402
from forkchain import read_test_keys  # noqa: E402
from forkchain_import_test import FEE, fork_chain, out_bytes, tx_bytes  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402
from walletutil import ZELLS, zells  # noqa: E402

ARGS = ["-dnsseed=0", "-discover=0", "-listenonion=0", "-listen=0", "-debug=zaplock"]
# "vesk", version 1, a zero application id and command 0: the header alone.
BARE_HEADER = b"vesk" + struct.pack("<H", 1) + bytes(32) + struct.pack("<I", 0)
# A reserve longer than the plain four bytes pays this much more fee per started 300 bytes.
RESERVE_FEE = 10000
# Deep enough for a lock request before the block interval changes (the tip block counts one).
LOCK_INPUT_AGE = 5
PAID = 10


def out_with_reserve(value, script, reserve):
    return struct.pack("<q", value) + compact_size(len(script)) + script + struct.pack("<q", 0) + \
        compact_size(len(reserve)) + reserve


def lockholder_node(ctx):
    """A node of the fork-era chain past its start-up wait, with the lockholder's key and change
    coin and a script of the node's wallet; None without the chain."""
    chain = fork_chain(ctx)
    if chain is None:
        return None
    node = chain.add_node(ctx).start(ARGS)
    past_the_chain_wait(node)
    own = node.rpc("getnewaddress")
    own_script = bytes.fromhex(node.rpc("validateaddress", [own])["scriptPubKey"])
    return node, read_test_keys()["lockholder"][0], chain.outputs("change")[0], own_script


def spend_change(node, key, change, outputs):
    """The lockholder's change coin spent to these outputs, signed; the hex."""
    raw = tx_bytes(102, [(change["txid"], change["vout"], b"")], outputs)
    signed = node.rpc("signrawtransaction", [raw.hex(), None, [key.wif]])
    check(signed["complete"], "signing: %r" % signed.get("errors"))
    return signed["hex"]


def paid_to(node, txids, address):
    """What the transactions pay the address, in zells."""
    total = 0
    for txid in txids:
        for out in node.rpc("getrawtransaction", [txid, 1])["vout"]:
            if address in out["scriptPubKey"].get("addresses", []):
                total += zells(out["value"])
    return total


def test_a_coin_the_lock_does_not_count_never_pays_an_instant_lock(ctx):
    setup = lockholder_node(ctx)
    if setup is None:
        return
    node, key, change, own_script = setup
    check_equal(len(BARE_HEADER), 42, "the header's length")

    # 50 coins of the lockholder's to the wallet in one output carrying the bare header.
    funding = node.rpc("sendrawtransaction", [spend_change(node, key, change, [
        out_with_reserve(50 * ZELLS, own_script, BARE_HEADER),
        out_bytes(change["value"] - 50 * ZELLS - FEE - RESERVE_FEE, key.script)])])
    node.rpc("generate", [LOCK_INPUT_AGE])
    check_equal(node.rpc("gettransaction", [funding])["confirmations"], LOCK_INPUT_AGE, "the funding's depth")
    check_equal(zells(node.rpc("getbalance")), 50 * ZELLS, "the balance once funded")

    since = len(node.log_lines())
    for method, params in [("zaplocktoaddress", [key.address, PAID]),
                           ("sendtoaddress", [key.address, PAID, "", "", False, True]),
                           ("sendmany", ["", {key.address: PAID}, 1, False, "", [], True])]:
        txid, error = node.rpc_call(method, params)
        check(error is not None, "%s paid with a coin the lock does not count: %r" % (method, txid))
        check_equal((error["code"], error["message"]),
                    (-6, "Insufficient funds. 50.00 VESK of the balance cannot pay with Zaplock: its outputs carry a "
                         "payload whose value an instant-lock request does not count."), method + "'s error")
    sent = [line for line in node.log_lines()[since:] if "CommitTransaction" in line or "ProcessTxLockRequest" in line]
    check_equal(sent, [], "what the refusal sent")
    check_equal(node.rpc("getrawmempool"), [], "the pool after the refusal")
    check_equal(zells(node.rpc("getbalance")), 50 * ZELLS, "the balance after the refusal")

    # What a caller told the balance cannot pay with the lock does: it pays again, without it.
    paid = node.rpc("sendtoaddress", [key.address, PAID])
    block = node.rpc("generate", [1])[0]
    mined = node.rpc("getblock", [block])["tx"]
    check(paid in mined, "the block holds the payment")
    check_equal(paid_to(node, mined, key.address), PAID * ZELLS, "what the payee got")
    fee = -zells(node.rpc("gettransaction", [paid])["fee"])
    check_equal(zells(node.rpc("getbalance")), 50 * ZELLS - PAID * ZELLS - fee, "the balance after paying")
    node.stop()


def test_a_request_the_pool_refuses_leaves_no_candidate(ctx):
    setup = lockholder_node(ctx)
    if setup is None:
        return
    node, key, change, _ = setup

    # A fee the lock manager takes and the pool calls absurd.
    signed = spend_change(node, key, change, [out_bytes(change["value"] - 10 * ZELLS, key.script)])
    since = len(node.log_lines())
    for attempt in range(2):
        _, error = node.rpc_call("sendrawtransaction", [signed, False, True])
        check(error is not None and error["code"] == -26 and "absurdly-high-fee" in error["message"],
              "attempt %d: %r" % (attempt + 1, error))
    txid = node.rpc("decoderawtransaction", [signed])["txid"]
    made = [line for line in node.log_lines()[since:] if "CreateTxLockCandidate -- " in line and txid in line]
    check_equal([line.split("CreateTxLockCandidate -- ")[1] for line in made], ["new, txid=" + txid] * 2,
                "the candidates made")
    check_equal(node.rpc("getrawmempool"), [], "the pool")

    # The pool's only objection was the fee.
    check_equal(node.rpc("sendrawtransaction", [signed, True, True]), txid, "the request with high fees allowed")
    check_equal(node.rpc("getrawmempool"), [txid], "the pool")
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
