#!/usr/bin/env python3
"""Value no spend can use is no coin of the wallet's, on the fork-era chain. Anyone may pay the
wallet an output whose reserve carries a payload (a header and a body) of a command that neither
the applications (100 to 103) nor a remark (300) use: the pool takes it, but the input check of
every node counts nothing for it. getbalance leaves it out, listunspent does not list it, and
sendtoaddress never chooses it: a payment larger than the rest is refused as insufficient funds
before anything is built, a smaller one pays with the rest and is mined."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain_import_test import FEE, out_bytes  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402
from wallet_zaplock_commit_test import RESERVE_FEE, lockholder_node, out_with_reserve, spend_change  # noqa: E402
from walletutil import ZELLS, expect_error, zells  # noqa: E402

# "vesk", version 1, an application id no registration made, command 7 and one body byte.
UNKNOWN_COMMAND = b"vesk" + struct.pack("<H", 1) + bytes(range(1, 33)) + struct.pack("<I", 7) + b"\x01"


def test_an_output_no_spend_counts_is_left_out(ctx):
    setup = lockholder_node(ctx)
    if setup is None:
        return
    node, key, change, own_script = setup
    check_equal(len(UNKNOWN_COMMAND), 43, "the reserve's length")
    own = node.rpc("getnewaddress")

    funding = node.rpc("sendrawtransaction", [spend_change(node, key, change, [
        out_bytes(2 * ZELLS, own_script),
        out_with_reserve(5 * ZELLS, own_script, UNKNOWN_COMMAND),
        out_bytes(change["value"] - 7 * ZELLS - FEE - RESERVE_FEE, key.script)])])
    node.rpc("generate", [1])
    check_equal(node.rpc("gettransaction", [funding])["confirmations"], 1, "the funding's depth")

    check_equal(zells(node.rpc("getbalance")), 2 * ZELLS, "getbalance")
    check_equal([(u["txid"], u["vout"], zells(u["amount"])) for u in node.rpc("listunspent")],
                [(funding, 0, 2 * ZELLS)], "listunspent")
    expect_error(node, "sendtoaddress", [own, 4.9], -6, "Insufficient funds")
    check_equal(node.rpc("getrawmempool"), [], "the pool after the refusal")

    paid = node.rpc("sendtoaddress", [own, 1])
    spent = node.rpc("decoderawtransaction", [node.rpc("gettransaction", [paid])["hex"]])["vin"]
    check_equal([(i["txid"], i["vout"]) for i in spent], [(funding, 0)], "the payment's input")
    block = node.rpc("generate", [1])[0]
    check(paid in node.rpc("getblock", [block])["tx"], "the block holds the payment")
    fee = -zells(node.rpc("gettransaction", [paid])["fee"])
    check_equal(zells(node.rpc("getbalance")), 2 * ZELLS - fee, "getbalance after paying itself")
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
