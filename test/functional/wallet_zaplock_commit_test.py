#!/usr/bin/env python3
"""An instant-lock payment out of a coin whose reserve is a bare 42-byte payload header (no body,
command 0), on the fork-era chain. The pool counts such a coin as plain coin, and so does the
instant-lock manager: zaplocktoaddress answers with the payment's id and the manager takes the
request. A caller that pays again with sendtoaddress whenever the first answer is -4 pays once:
the payee gets exactly the one amount, and the wallet's balance falls by it and its fee only."""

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


def paid_to(node, txids, address):
    """What the transactions pay the address, in zells."""
    total = 0
    for txid in txids:
        for out in node.rpc("getrawtransaction", [txid, 1])["vout"]:
            if address in out["scriptPubKey"].get("addresses", []):
                total += zells(out["value"])
    return total


def test_a_coin_with_a_bare_header_pays_an_instant_lock_once(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    check_equal(len(BARE_HEADER), 42, "the header's length")
    key = read_test_keys()["lockholder"][0]
    change = chain.outputs("change")[0]
    node = chain.add_node(ctx).start(ARGS)
    past_the_chain_wait(node)
    own = node.rpc("getnewaddress")
    own_script = bytes.fromhex(node.rpc("validateaddress", [own])["scriptPubKey"])

    # 50 coins of the lockholder's to the wallet in one output carrying the bare header.
    raw = tx_bytes(102, [(change["txid"], change["vout"], b"")],
                   [out_with_reserve(50 * ZELLS, own_script, BARE_HEADER),
                    out_bytes(change["value"] - 50 * ZELLS - FEE - RESERVE_FEE, key.script)])
    signed = node.rpc("signrawtransaction", [raw.hex(), None, [key.wif]])
    check(signed["complete"], "signing the funding: %r" % signed.get("errors"))
    funding = node.rpc("sendrawtransaction", [signed["hex"]])
    node.rpc("generate", [LOCK_INPUT_AGE])
    check_equal(node.rpc("gettransaction", [funding])["confirmations"], LOCK_INPUT_AGE, "the funding's depth")
    check_equal(zells(node.rpc("getbalance")), 50 * ZELLS, "the balance once funded")

    since = len(node.log_lines())
    txid, error = node.rpc_call("zaplocktoaddress", [key.address, PAID])
    if error is not None:
        # What a caller told the payment was rejected does: it pays again, without the lock.
        check_equal(error["code"], -4, "the instant-lock payment's error: %r" % error)
        node.rpc("sendtoaddress", [key.address, PAID])
    block = node.rpc("generate", [1])[0]
    mined = node.rpc("getblock", [block])["tx"]
    check_equal(paid_to(node, mined, key.address), PAID * ZELLS, "what the payee got")
    check(error is None, "zaplocktoaddress answered %r" % error)
    check(txid in mined, "the block holds the payment")
    check(any(line.endswith("CZaplock::ProcessTxLockRequest -- accepted, txid=%s" % txid)
              for line in node.log_lines()[since:]), "the manager took the lock request")
    spent = node.rpc("decoderawtransaction", [node.rpc("gettransaction", [txid])["hex"]])["vin"]
    check_equal([(i["txid"], i["vout"]) for i in spent], [(funding, 0)], "the lock payment's input")
    fee = -zells(node.rpc("gettransaction", [txid])["fee"])
    check_equal(zells(node.rpc("getbalance")), 50 * ZELLS - PAID * ZELLS - fee, "the balance after paying")
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
