#!/usr/bin/env python3
"""A used wallet's own payments (to itself and to another) whose transaction records are on the
pages a damaged file lost. Mined, they come back with the salvage's rescan, even with the record
of the coin they spent lost too: the coins stay spent and the balance is the one before. Not yet
in a block, they are nowhere to be found again (the node keeps no pool across a stop): their
coins show as unspent, and the salvage's warning, of a plain and of an encrypted wallet, says so
and how to get such a payment back."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey  # noqa: E402
from forkchain import read_test_keys  # noqa: E402
from forkchain_import_test import FEE, fork_chain, out_bytes, tx_bytes  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from test_framework import check, check_equal, run_tests, skip_script  # noqa: E402
from wallet_salvage_change_key_test import live_pages  # noqa: E402
from wallet_salvage_test import DUMP, salvage_warning, text  # noqa: E402
from walletutil import ZELLS, make_used_wallet  # noqa: E402

PASSPHRASE = "amber tollgate"
QUIET = ["-dnsseed=0", "-discover=0", "-listen=0", "-listenonion=0"]
UNMINED = "A payment the wallet made that was not yet in a block cannot be found on the chain"


def tx_page(path, txid):
    """The one leaf page that holds the transaction's record in use."""
    with open(path, "rb") as f:
        body = f.read()
    found, page = live_pages(body, text(b"tx") + bytes.fromhex(txid)[::-1])
    check_equal(len(found), 1, "leaf pages holding the record of %s" % txid)
    return found[0][0], page


def zero_pages(path, pages):
    with open(path, "r+b") as f:
        for at, page in pages:
            f.seek(at)
            f.write(bytes(page))


def own_payments(node):
    """A payment to a new address of the wallet and one to another's: their txids and the coins they spent."""
    sends = [node.rpc("sendtoaddress", [node.rpc("getnewaddress"), 3]), node.rpc("sendtoaddress", [TestKey(0x5a17).address, 2])]
    spent = {(i["txid"], i["vout"]) for txid in sends for i in node.rpc("getrawtransaction", [txid, 1])["vin"]}
    return sends, spent


def unspent(node):
    return {(u["txid"], u["vout"]) for u in node.rpc("listunspent", [0])}


def test_a_lost_payment_not_yet_in_a_block_is_named_by_the_warning(ctx):
    if not DUMP:
        skip_script("db5.3-util is not installed")
    for passphrase in (None, PASSPHRASE):
        kind = "encrypted" if passphrase else "plain"
        node, _ = make_used_wallet(ctx, passphrase)
        node.start(QUIET)
        past_the_chain_wait(node)
        if passphrase:
            node.rpc("walletpassphrase", [passphrase, 600])
        before = node.rpc("getbalance")
        # Below the protocol-v1 height no block takes them: they stay pooled until the stop.
        sends, spent = own_payments(node)
        check(set(sends) <= set(node.rpc("getrawmempool")), "%s: the payments are pooled" % kind)
        node.stop()
        path = os.path.join(node.chain_dir(), "wallet.dat")
        zero_pages(path, {tx_page(path, txid) for txid in sends})

        offset = len(node.log_lines())
        node.start(QUIET)
        _, line = salvage_warning(node, offset)
        past_the_chain_wait(node)
        for txid in sends:
            check(node.rpc_call("gettransaction", [txid])[1] is not None, "%s: %s is no longer the wallet's" % (kind, txid))
        # The coins they spent, but for the first payment's change, which the second may have spent.
        check(spent - {op for op in spent if op[0] in sends} <= unspent(node),
              "%s: the coins the payments spent are unspent" % kind)
        check_equal(node.rpc("getbalance"), before, "%s: the balance before the payments" % kind)
        errors = node.rpc("getinfo")["errors"]
        for said, where in ((line, "the log"), (errors, "getinfo's errors")):
            check(UNMINED in said and "-rescan" in said,
                  "%s: %s says what a payment not yet mined needs: %r" % (kind, where, said))
        node.stop()


def test_mined_payments_come_back_with_the_salvages_rescan(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    if not DUMP:
        skip_script("db5.3-util is not installed")
    key = read_test_keys()["lockholder"][0]
    change = chain.outputs("change")[0]
    node, _ = make_used_wallet(ctx, args=QUIET, new_node=lambda: chain.add_node(ctx))
    node.start(QUIET)
    past_the_chain_wait(node)
    script = bytes.fromhex(node.rpc("validateaddress", [node.rpc("getnewaddress")])["scriptPubKey"])
    raw = tx_bytes(102, [(change["txid"], change["vout"], b"")],
                   [out_bytes(20 * ZELLS, script), out_bytes(30 * ZELLS, script), out_bytes(50 * ZELLS, script),
                    out_bytes(change["value"] - 100 * ZELLS - FEE, key.script)])
    signed = node.rpc("signrawtransaction", [raw.hex(), None, [key.wif]])
    node.rpc("sendrawtransaction", [signed["hex"]])
    node.rpc("generate", [1])
    # One node, salvaged twice: each start of the fork-era chain reads its whole block index.
    for lost_too in (False, True):
        kind = "with the record of the coins they spent lost too" if lost_too else "alone"
        sends, spent = own_payments(node)
        block = node.rpc("generate", [1])[0]
        check(set(sends) <= set(node.rpc("getblock", [block])["tx"]), "%s: the payments are mined" % kind)
        balance = node.rpc("getbalance")
        node.stop()
        path = os.path.join(node.chain_dir(), "wallet.dat")
        pages = {tx_page(path, txid) for txid in sends}
        if lost_too:
            pages |= {tx_page(path, txid) for txid, _ in spent}
        zero_pages(path, pages)

        offset = len(node.log_lines())
        node.start(QUIET)
        salvage_warning(node, offset)
        past_the_chain_wait(node)
        for txid in sends:
            check_equal(node.rpc("gettransaction", [txid])["confirmations"], 1, "%s: %s found again" % (kind, txid))
        check(not spent & unspent(node), "%s: the coins the payments spent stay spent" % kind)
        check_equal(node.rpc("getbalance"), balance, "%s: the balance" % kind)
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
