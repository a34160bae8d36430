#!/usr/bin/env python3
"""The wallet's mixed balance as getinfo shows it. On the fork-era chain a fresh wallet shows a
"quelmix_balance" of 0. Three payments to itself then make one 0.0100001 VESK output two mixing
rounds deep: the first has change (its denominations count 0 rounds), the next two spend only
denominations into denominations, their change going to the fee. getinfo then shows that
output as mixed and listunspent its two rounds, also after a restart; with -quelmixrounds=3 it is not mixed enough, and with
-litemode the field is gone."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import read_test_keys  # noqa: E402
from forkchain_import_test import FEE, fork_chain, out_bytes, tx_bytes  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from test_framework import check, check_equal, run_tests  # noqa: E402
from walletutil import ZELLS, coinbase_address, zells  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listen=0", "-listenonion=0"]
SMALLEST = 1000010  # 0.0100001 VESK, the smallest denomination


def coins(n_zells):
    return "%d.%08d" % divmod(n_zells, ZELLS)


def mixed(node):
    return zells(node.rpc("getinfo")["quelmix_balance"])


def pay_self(node, n_outputs, denominated_only):
    """n_outputs of the smallest denomination to new addresses of the node's wallet, mined."""
    recipients = {node.rpc("getnewaddress"): coins(SMALLEST) for _ in range(n_outputs)}
    txid = node.rpc("sendmany", ["", recipients, 1, False, "", [], False, denominated_only])
    node.rpc("generate", [1])
    return node.rpc("gettransaction", [txid])


def test_mixed_balance_follows_the_rounds(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    key = read_test_keys()["lockholder"][0]
    change = chain.outputs("change")[0]
    node = chain.add_node(ctx).start(QUIET)
    info = node.rpc("getinfo")
    check("quelmix_balance" in info, "getinfo has quelmix_balance: %r" % sorted(info))
    check_equal(mixed(node), 0, "the mixed balance of a fresh wallet")

    # 10 of the lockholder's coins to the wallet.
    block = node.rpc("generate", [1])[0]
    script = bytes.fromhex(node.rpc("validateaddress", [coinbase_address(node, block)])["scriptPubKey"])
    raw = tx_bytes(102, [(change["txid"], change["vout"], b"")],
                   [out_bytes(10 * ZELLS, script), out_bytes(change["value"] - 10 * ZELLS - FEE, key.script)])
    signed = node.rpc("signrawtransaction", [raw.hex(), None, [key.wif]])
    check(signed["complete"], "signing the payment: %r" % signed.get("errors"))
    node.rpc("sendrawtransaction", [signed["hex"]])
    node.rpc("generate", [1])
    past_the_chain_wait(node)

    pay_self(node, 3, False)
    check_equal(mixed(node), 0, "denominations beside change: 0 rounds")
    second = pay_self(node, 2, True)
    # Three inputs, two outputs: the third denomination, less the fee, goes to the fee as well.
    check_equal(zells(second["fee"]), -SMALLEST, "the fee of a denominated-only payment")
    check_equal(mixed(node), 0, "one round is not enough")
    third = pay_self(node, 1, True)
    check_equal(mixed(node), SMALLEST, "the output two rounds deep")
    rounds = {(u["txid"], u["vout"]): u["qx_rounds"] for u in node.rpc("listunspent")}
    check_equal(rounds[(third["txid"], 0)], 2, "listunspent's rounds of the mixed output")

    node.stop()
    node.start(QUIET)
    check_equal(mixed(node), SMALLEST, "the mixed balance after a restart")
    check_equal({u["txid"]: u["qx_rounds"] for u in node.rpc("listunspent")}[third["txid"]], 2,
                "listunspent's rounds after a restart")
    node.stop()
    node.start(QUIET + ["-quelmixrounds=3"])
    check_equal(mixed(node), 0, "two rounds with three required")
    node.stop()
    node.start(QUIET + ["-litemode"])
    info = node.rpc("getinfo")
    check("quelmix_balance" not in info, "lite mode shows no mixed balance: %r" % info.get("quelmix_balance"))
    check("balance" in info, "lite mode keeps the other wallet fields")
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
