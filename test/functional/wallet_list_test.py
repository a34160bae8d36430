#!/usr/bin/env python3
"""The wallet's listing, output-control and funding commands on running nodes. On plain regtest
one node shows its mined history's categories, refuses bad parameters, freezes outputs so that
a payment spends only the one left (and forgets the freezes on a restart), and abandons a
payment its pool no longer takes together with the payment that spent its change, whose input
is then listed again; the coinbase of an invalidated block is an orphan until the block is
reconsidered. On the fork-era chain node A, paid 100 VESK in three outputs by the
harness, pages its history (the page of 2 is the first two outputs' entries, the second first);
A pays B while they are not connected, restarts and offers the payment to its pool again, and
once B is back resendwallettransactions hands it to B's pool. A funds a raw transaction to B,
signs it with its wallet's keys, and B accepts and mines it."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from forkchain import read_test_keys  # noqa: E402
from forkchain_import_test import FEE, fork_chain, out_bytes, tx_bytes  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from test_framework import check, check_equal, run_tests, wait_until  # noqa: E402
from walletutil import ZELLS, coinbase_address, expect_error  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0"]
ZERO_HASH = "0" * 64


def inputs_of(node, txid):
    return {(i["txid"], i["vout"]) for i in node.rpc("getrawtransaction", [txid, 1])["vin"]}


def unspent(node, minconf=1):
    return {(u["txid"], u["vout"]) for u in node.rpc("listunspent", [minconf])}


def test_without_a_wallet_the_commands_say_they_are_disabled(ctx):
    node = ctx.add_node().start(QUIET + ["-listen=0", "-disablewallet"])
    for method in ("listtransactions", "listsinceblock", "gettransaction", "listunspent", "freezeunspent",
                   "listfrozenunspent", "abandontransaction", "resendwallettransactions", "fundrawtransaction"):
        expect_error(node, method, [], -32601, "Method not found (disabled)")
    node.stop()
    node = ctx.add_node().start(QUIET + ["-listen=0"])
    listing = node.rpc("help")
    check("\nfundrawtransaction \"hexstring\" includeWatching\n" in listing, "fundrawtransaction in the listing")
    check("resendwallettransactions" not in listing, "the hidden resend command is not listed")
    check(node.rpc("help", ["resendwallettransactions"]).startswith("resendwallettransactions\n"), "its help")
    node.stop()


def test_listing_freezing_and_abandoning_on_regtest(ctx):
    foreign = read_test_keys()["lockholder"][0].address
    node = ctx.add_node().start(QUIET + ["-listen=0"])
    # The last three blocks one call each: a call pays all its blocks to one key.
    blocks = node.rpc("generate", [102]) + [node.rpc("generate", [1])[0] for _ in range(3)]
    past_the_chain_wait(node)

    expect_error(node, "listtransactions", ["*", -1], -8, "Negative count")
    expect_error(node, "listtransactions", ["*", 1, -1], -8, "Negative from")
    check_equal(node.rpc("listtransactions", ["*", 0]), [], "a page of 0 entries")
    categories = {e["category"] for e in node.rpc("listtransactions", ["*", 200])}
    check_equal(categories, {"generate", "immature"}, "the categories of a mining wallet")
    first = node.rpc("getblock", [blocks[0]])["tx"][0]
    receipt = node.rpc("gettransaction", [first])
    check("fee" not in receipt, "a pure receipt has no fee: %r" % receipt)
    check_equal(receipt["confirmations"], 105, "the first coinbase's confirmations")

    expect_error(node, "listsinceblock", [""], -8, "Invalid blockhash")
    expect_error(node, "listsinceblock", ["11" * 32], -8, "Invalid blockhash")
    expect_error(node, "listsinceblock", [blocks[-1], 0], -8, "Invalid parameter")
    check_equal(node.rpc("listsinceblock", [blocks[-1], 107])["lastblock"], ZERO_HASH, "lastblock beyond the genesis")
    since = node.rpc("listsinceblock", [blocks[-3]])
    check_equal(since["lastblock"], blocks[-1], "lastblock at the default target")
    check_equal(len(since["transactions"]), 2, "entries since the third block from the tip")
    check_equal(node.rpc("listunspent", [6, 1]), [], "listunspent with minconf above maxconf")

    # An unconfirmed coin of 1 VESK: the pool lets no payment of it go without a fee.
    selfpay = node.rpc("sendtoaddress", [coinbase_address(node, blocks[-1]), 1])
    small = [(u["txid"], u["vout"]) for u in node.rpc("listunspent", [0]) if u["txid"] == selfpay and u["amount"] == 1]
    check_equal(len(small), 1, "the 1 VESK output")
    small = small[0]

    # Freezing: a bad element stops the list after the elements before it took effect.
    others = sorted(unspent(node, 0) - {small})
    check(len(others) >= 3, "coins to freeze: %r" % others)
    ok = {"txid": others[0][0], "vout": others[0][1]}
    expect_error(node, "freezeunspent", [False, [ok, {"txid": others[1][0], "vout": -1}]], -8,
                 "Invalid parameter, vout must be positive")
    check_equal(node.rpc("listfrozenunspent"), [ok], "the element before the bad one is frozen")
    expect_error(node, "freezeunspent", [False, [{"txid": "abc", "vout": 0}]], -8, "Invalid parameter, expected hex txid")
    # Everything frozen but the 1 VESK output: the payment spends that one.
    check_equal(node.rpc("freezeunspent", [False, [{"txid": t, "vout": n} for t, n in others]]), True, "freezing")
    check_equal(len(node.rpc("listfrozenunspent")), len(others), "frozen outputs")
    check_equal(unspent(node, 0), {small}, "listunspent leaves the frozen outputs out")
    paid = node.rpc("sendtoaddress", [foreign, "0.5"])
    check_equal(inputs_of(node, paid), {small}, "the payment's input is the one output not frozen")
    check("fee" in node.rpc("gettransaction", [paid]), "a payment of the wallet has a fee")
    check_equal([e["category"] for e in node.rpc("listtransactions", ["*", 1])], ["send"], "the payment's entry")

    # A child spending the payment's change, the only output not frozen.
    change = unspent(node, 0)
    check_equal({t for t, _ in change}, {paid}, "the payment's change")
    child = node.rpc("sendtoaddress", [foreign, "0.2"])
    check_equal(inputs_of(node, child), change, "the child spends the payment's change")
    expect_error(node, "abandontransaction", [paid], -5, "Transaction not eligible for abandonment")
    expect_error(node, "abandontransaction", [first], -5, "Transaction not eligible for abandonment")
    expect_error(node, "abandontransaction", ["22" * 32], -5, "Invalid or non-wallet transaction id")

    # After a restart the freezes are gone, and a pool that asks a fee the payments did not pay
    # (their inputs too young to go free) takes neither of them back: they are stuck, and only
    # the user can give them up.
    node.stop()
    node.start(QUIET + ["-listen=0", "-minrelaytxfee=0.5"])
    check_equal(node.rpc("listfrozenunspent"), [], "no frozen outputs after a restart")
    check(paid not in node.rpc("getrawmempool"), "the payment is not in the pool")
    check_equal(node.rpc("abandontransaction", [paid]), None, "abandoning the stuck payment")
    for t in (paid, child):
        details = node.rpc("gettransaction", [t])["details"]
        check(details and all(d["abandoned"] for d in details if d["category"] == "send"), "%s abandoned: %r" % (t, details))
    entries = [e for e in node.rpc("listtransactions", ["*", 20]) if e["txid"] == child]
    check(entries and all(e["confirmations"] == 0 for e in entries), "an abandoned payment shows 0 confirmations: %r" % entries)
    check(selfpay in node.rpc("getrawmempool"), "the payment that made the coin, of old inputs, back in the pool")
    check(small in unspent(node, 0), "the abandoned payment's input is spendable again")

    # A coinbase off the active chain is an orphan; back on it, immature again.
    tip_coinbase = node.rpc("getblock", [blocks[-1]])["tx"][0]

    def categories_of_tip_coinbase():
        return {e["category"] for e in node.rpc("listtransactions", ["*", 1000]) if e["txid"] == tip_coinbase}

    node.rpc("invalidateblock", [blocks[-1]])
    wait_until("the coinbase of the invalidated block listed as orphan", lambda: categories_of_tip_coinbase() == {"orphan"})
    node.rpc("reconsiderblock", [blocks[-1]])
    wait_until("the coinbase immature again", lambda: categories_of_tip_coinbase() == {"immature"})
    node.stop()


def test_resend_and_funding_between_two_nodes(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    key = read_test_keys()["lockholder"][0]
    change = chain.outputs("change")[0]
    a_args = QUIET + ["-bind=127.0.0.1"]
    a = chain.add_node(ctx).start(a_args)
    b = chain.add_node(ctx)
    b_args = QUIET + ["-listen=0", "-connect=127.0.0.1:%d" % a.port]
    b.start(b_args)
    wait_until("B to connect to A", lambda: len(a.rpc("getpeerinfo")) == 1)

    b_block = b.rpc("generate", [1])[0]
    b_address = coinbase_address(b, b_block)
    wait_until("B's block at A", lambda: a.rpc("getbestblockhash") == b_block)
    a_block = a.rpc("generate", [1])[0]
    a_script = bytes.fromhex(a.rpc("validateaddress", [coinbase_address(a, a_block)])["scriptPubKey"])
    wait_until("A's block at B", lambda: b.rpc("getbestblockhash") == a_block)
    # 100 of the lockholder's coins to A in three outputs, sent through B.
    raw = tx_bytes(102, [(change["txid"], change["vout"], b"")],
                   [out_bytes(20 * ZELLS, a_script), out_bytes(30 * ZELLS, a_script), out_bytes(50 * ZELLS, a_script),
                    out_bytes(change["value"] - 100 * ZELLS - FEE, key.script)])
    signed = b.rpc("signrawtransaction", [raw.hex(), None, [key.wif]])
    check(signed["complete"], "signing the payment to A: %r" % signed.get("errors"))
    funding = b.rpc("sendrawtransaction", [signed["hex"]])
    # The page of 2 is the entries of its first two outputs, the second first.
    wait_until("the funding in A's wallet", lambda: a.rpc_call("gettransaction", [funding])[1] is None)
    page = a.rpc("listtransactions", ["*", 2])
    check_equal([(e["txid"], e["category"], e["vout"], e["amount"]) for e in page],
                [(funding, "receive", 1, 30), (funding, "receive", 0, 20)], "the page of 2")
    check_equal(page[0]["confirmations"], 0, "a pooled payment's confirmations")
    check("fee" not in a.rpc("gettransaction", [funding]), "a pure receipt has no fee")
    funding_block = b.rpc("generate", [1])[0]
    wait_until("the funding block at A", lambda: a.rpc("getbestblockhash") == funding_block)
    past_the_chain_wait(a)

    # A pays B while B is away; the restart puts the payment back into A's pool.
    b.stop()
    wait_until("A without peers", lambda: len(a.rpc("getpeerinfo")) == 0)
    txid = a.rpc("sendtoaddress", [b_address, 3])
    check(txid in a.rpc("getrawmempool"), "the payment in A's pool")
    check_equal(a.rpc("gettransaction", [txid])["confirmations"], 0, "the unconfirmed payment's confirmations")
    a.stop()
    a.start(a_args)
    wait_until("the payment back in A's pool", lambda: txid in a.rpc("getrawmempool"))
    b.start(b_args)
    # A relays to a peer only once it has read its version; the peer is listed from its connection on.
    wait_until("B to connect to A again and be relayed to", lambda: [p["relaytxes"] for p in a.rpc("getpeerinfo")] == [True])
    past_the_chain_wait(a)
    check_equal(a.rpc("resendwallettransactions"), [txid], "resendwallettransactions")
    wait_until("the payment in B's pool", lambda: txid in b.rpc("getrawmempool"))

    # Funded by A's wallet, signed with its keys, accepted and mined by B.
    pool_size = a.rpc("getinfo")["keypoolsize"]
    expect_error(a, "fundrawtransaction", ["zz"], -22, "TX decode failed")
    expect_error(a, "fundrawtransaction", [a.rpc("createrawtransaction", [[], {}])], -8, "TX must have at least one output")
    expect_error(a, "fundrawtransaction", [a.rpc("createrawtransaction", [[], {b_address: 1000}])], -6, "Insufficient funds.")
    check_equal(a.rpc("getinfo")["keypoolsize"], pool_size, "the key pool after a refused funding")
    funded = a.rpc("fundrawtransaction", [a.rpc("createrawtransaction", [[], {b_address: 1}])])
    check_equal(sorted(funded), ["changepos", "fee", "hex"], "the result's keys")
    check(funded["changepos"] in (0, 1) and funded["fee"] > 0, "change and fee: %r" % funded)
    decoded = a.rpc("decoderawtransaction", [funded["hex"]])
    check_equal(len(decoded["vout"]), 2, "the payment and the change")
    check(all(i["scriptSig"]["hex"] == "" for i in decoded["vin"]), "added inputs are not signed")
    signed = a.rpc("signrawtransaction", [funded["hex"]])
    check(signed["complete"], "signing with A's keys: %r" % signed.get("errors"))
    funded_txid = b.rpc("sendrawtransaction", [signed["hex"]])
    block = b.rpc("generate", [1])[0]
    mined = b.rpc("getblock", [block])["tx"]
    check(funded_txid in mined and txid in mined, "B's block holds the funded and the resent payment")
    wait_until("B's block at A", lambda: a.rpc("getbestblockhash") == block)
    check_equal(a.rpc("gettransaction", [txid])["confirmations"], 1, "the resent payment mined")
    b.stop()
    a.stop()


if __name__ == "__main__":
    run_tests(globals())
