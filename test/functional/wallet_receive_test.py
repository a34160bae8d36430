#!/usr/bin/env python3
"""The wallet's balance, receipt and locked payment commands on running nodes of the fork-era
chain. Node A, paid 100 VESK by the harness, pays an address of node B's wallet 5 VESK plainly
and 2 VESK locked for a month: while both are pooled B counts them received at 0 confirmations
and 5 unconfirmed; once A mines, B has received 7, holds 7 in all and 5 available, getinfo
shows 2 locked, and the locked output unlocks a month of blocks after the next block's height.
The accounts and receipt listings agree. A locked payment of two entries to one address makes
two locked outputs. The command-line client converts the numbers and lists of these commands,
and bad months, amounts and entries are refused before anything is sent. Without a wallet the
commands say they are disabled."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import REGTEST_KEY_PREFIX, base58check, hash160  # noqa: E402
from cli_test import run_cli  # noqa: E402
from forkchain import read_test_keys  # noqa: E402
from forkchain_import_test import FEE, fork_chain, out_bytes, tx_bytes  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from signature_check import parse_tx  # noqa: E402
from test_framework import check, check_equal, run_tests, wait_until  # noqa: E402
from walletutil import ZELLS, coinbase_address, expect_error, zells  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0"]
# Blocks of a lock month before the VPOS start, where the fork-era chain is.
MONTH_BLOCKS = 17280
MONTH_TEXT = "Invalid locked month, minimum: 1 month, maximum: 120 months"
AMOUNT_TEXT = "Invalid locked amount, minimum: 0.00000001 VESK, maximum: 37000000 VESK"


def default_key_address(ctx, node, args):
    """The address of the wallet's default key, which its start-up put in the address book under
    the label "": read from the wallet file while the node is stopped."""
    node.stop()
    tool = os.path.join(ctx.bindir, "vesk-walletdbfile")
    check(os.access(tool, os.X_OK), "no vesk-walletdbfile in %s" % ctx.bindir)
    done = subprocess.run([tool, "read", node.chain_dir(), "wallet.dat"], capture_output=True, text=True, timeout=60)
    check_equal(done.returncode, 0, "vesk-walletdbfile read: %s" % done.stderr)
    key = (bytes([len("defaultkey")]) + b"defaultkey").hex()
    values = [line.split(" ")[1] for line in done.stdout.splitlines() if line.split(" ")[0] == key]
    check_equal(len(values), 1, "default key records")
    pubkey = bytes.fromhex(values[0])[1:]
    check_equal(len(pubkey), 33, "the default key's size")
    node.start(args)
    return base58check(bytes([REGTEST_KEY_PREFIX]) + hash160(pubkey))


def receiving_address(ctx, node, args):
    """A new address of the wallet, or its default key's where the wallet has no getnewaddress."""
    result, error = node.rpc_call("getnewaddress", [])
    if error is None:
        return result
    check_equal(error["code"], -32601, "getnewaddress: %r" % error)
    return default_key_address(ctx, node, args)


def fund(a, b, chain):
    """100 of the lockholder's coins to A's coinbase key in two outputs of 50, sent through B and mined by B."""
    key = read_test_keys()["lockholder"][0]
    change = chain.outputs("change")[0]
    a_block = a.rpc("generate", [1])[0]
    wait_until("A's block at B", lambda: b.rpc("getbestblockhash") == a_block)
    a_script = bytes.fromhex(a.rpc("validateaddress", [coinbase_address(a, a_block)])["scriptPubKey"])
    raw = tx_bytes(102, [(change["txid"], change["vout"], b"")],
                   [out_bytes(50 * ZELLS, a_script), out_bytes(50 * ZELLS, a_script),
                    out_bytes(change["value"] - 100 * ZELLS - FEE, key.script)])
    signed = b.rpc("signrawtransaction", [raw.hex(), None, [key.wif]])
    check(signed["complete"], "signing the payment to A: %r" % signed.get("errors"))
    b.rpc("sendrawtransaction", [signed["hex"]])
    before = zells(a.rpc("getinfo")["balance"])
    block = b.rpc("generate", [1])[0]
    wait_until("the funding block at A", lambda: a.rpc("getbestblockhash") == block)
    check_equal(zells(a.rpc("getinfo")["balance"]), before + 100 * ZELLS, "A's balance once paid")


def mine_at(a, b):
    block = a.rpc("generate", [1])[0]
    wait_until("A's block at B", lambda: b.rpc("getbestblockhash") == block)
    return block


def outputs_to(node, txid, address):
    """(index, value, unlock height) of each output of the transaction that pays the address."""
    script = bytes.fromhex(node.rpc("validateaddress", [address])["scriptPubKey"])
    tx = parse_tx(bytes.fromhex(node.rpc("getrawtransaction", [txid])))
    return [(n, out["value"], out["unlock"]) for n, out in enumerate(tx["vout"]) if out["script"] == script]


def receipts_of(node, address, params):
    entries = [e for e in node.rpc("listreceivedbyaddress", params) if e["address"] == address]
    check_equal(len(entries), 1, "listreceivedbyaddress%r entries of %s" % (tuple(params), address))
    return entries[0]


def test_without_a_wallet_the_commands_say_they_are_disabled(ctx):
    node = ctx.add_node().start(QUIET + ["-listen=0", "-disablewallet"])
    for method, params in [("getbalance", []), ("getunconfirmedbalance", []), ("getreceivedbyaddress", ["x"]),
                           ("getreceivedbyaccount", [""]), ("listreceivedbyaddress", []), ("listreceivedbyaccount", []),
                           ("listaccounts", []), ("getlockedtxinfo", ["00", "x"]), ("sendwithlock", ["x", 1, 1]),
                           ("sendmanywithlock", [[]])]:
        expect_error(node, method, params, -32601, "Method not found (disabled)")
        check_equal(node.rpc("help", [method]), "help: unknown command: " + method, "help " + method)
    node.stop()


def test_receipts_and_locked_payments_between_two_nodes(ctx):
    chain = fork_chain(ctx)
    if chain is None:
        return
    a = chain.add_node(ctx).start(QUIET + ["-bind=127.0.0.1"])
    b_args = QUIET + ["-listen=0", "-connect=127.0.0.1:%d" % a.port]
    b = chain.add_node(ctx).start(b_args)
    wait_until("B to connect to A", lambda: len(a.rpc("getpeerinfo")) == 1)
    address = receiving_address(ctx, b, b_args)
    wait_until("B to connect to A", lambda: len(a.rpc("getpeerinfo")) == 1)
    check(b.rpc("validateaddress", [address])["ismine"], "B's address is B's")
    fund(a, b, chain)
    past_the_chain_wait(a)

    # Refused before anything is sent, also where the client converts the parameters.
    expect_error(a, "sendwithlock", [address, 0.1, 0], -8, MONTH_TEXT)
    expect_error(a, "sendwithlock", [address, 0.1, 121], -8, MONTH_TEXT)
    expect_error(a, "sendwithlock", [address, 0, 1], -8, AMOUNT_TEXT)
    expect_error(a, "sendmanywithlock", [[{"veskaddress": address, "amount": 1, "month": "6"}]], -8,
                 "Invalid parameter, missing month key")
    expect_error(a, "sendmanywithlock", [None], -8, "Invalid parameter, arguments 1 must be non-null")
    cli = ["-datadir=" + a.datadir, "-regtest", "-rpcport=%d" % a.rpcport]
    for args, message in [(["sendwithlock", address, "0.1", "121"], MONTH_TEXT),
                          (["sendmanywithlock", '[{"veskaddress": "%s", "amount": 1, "month": "6"}]' % address],
                           "Invalid parameter, missing month key")]:
        code, out, err = run_cli(ctx, cli + args)
        check_equal((out, err), ("", "error code: -8\nerror message:\n%s\n" % message), "vesk-cli %s" % " ".join(args))
        check(code != 0, "vesk-cli %s ended with 0" % args[0])
    check_equal(a.rpc("getrawmempool"), [], "A's pool after the refusals")

    # 5 plain and 2 locked for a month, both made at height h.
    h = a.rpc("getblockcount")
    plain = a.rpc("sendtoaddress", [address, 5])
    locked = a.rpc("sendwithlock", [address, 2, 1])
    wait_until("both payments in B's pool", lambda: {plain, locked} <= set(b.rpc("getrawmempool")))
    check_equal(zells(b.rpc("getreceivedbyaddress", [address, 0])), 7 * ZELLS, "received at 0 confirmations")
    check_equal(zells(b.rpc("getreceivedbyaddress", [address])), 0, "received at 1 confirmation while pooled")
    check_equal(zells(b.rpc("getunconfirmedbalance")), 5 * ZELLS, "B's unconfirmed balance: the locked 2 are not spendable")
    pooled = receipts_of(b, address, [0])
    check_equal((zells(pooled["amount"]), pooled["confirmations"]), (7 * ZELLS, 0), "the pooled receipts")

    mine_at(a, b)
    check_equal(zells(b.rpc("getreceivedbyaddress", [address])), 7 * ZELLS, "B's getreceivedbyaddress")
    check_equal(zells(b.rpc("getbalance", ["*"])), 7 * ZELLS, "B's getbalance \"*\"")
    check_equal(zells(b.rpc("getbalance")), 5 * ZELLS, "B's getbalance")
    check_equal(zells(b.rpc("getbalance", [""])), 7 * ZELLS, "B's default account")
    check_equal(zells(b.rpc("getunconfirmedbalance")), 0, "B's unconfirmed balance once mined")
    check_equal(zells(b.rpc("getinfo")["locked_balance"]), 2 * ZELLS, "B's locked balance")
    [(n, value, unlock)] = outputs_to(b, locked, address)
    check_equal((value, unlock), (2 * ZELLS, h + 1 + MONTH_BLOCKS), "the locked output")
    check_equal(b.rpc("getlockedtxinfo", [locked, address]),
                {"txid": locked, "address": address, "exist": 1, "n": n, "locked": 1, "unlockedHeight": unlock},
                "getlockedtxinfo of the locked payment")
    plain_info = b.rpc("getlockedtxinfo", [plain, address])
    check_equal((plain_info["exist"], plain_info["locked"], plain_info["unlockedHeight"]), (1, 0, 0),
                "getlockedtxinfo of the plain payment")

    check_equal({k: zells(v) for k, v in b.rpc("listaccounts").items()}, {"": 7 * ZELLS}, "B's listaccounts")
    entry = receipts_of(b, address, [])
    check_equal((zells(entry["amount"]), entry["confirmations"], entry["account"], sorted(entry["txids"])),
                (7 * ZELLS, 1, "", sorted([plain, locked])), "B's listreceivedbyaddress")
    accounts = b.rpc("listreceivedbyaccount")
    check_equal([(e["account"], zells(e["amount"]), e["confirmations"]) for e in accounts], [("", 7 * ZELLS, 1)],
                "B's listreceivedbyaccount")
    code, out, err = run_cli(ctx, ["-datadir=" + b.datadir, "-regtest", "-rpcport=%d" % b.rpcport, "getbalance", "*", "1"])
    check_equal((code, zells(float(out)), err), (0, 7 * ZELLS, ""), "vesk-cli getbalance \"*\" 1")

    # Two entries for one address: two locked outputs, each for its own months.
    h2 = a.rpc("getblockcount")
    many = a.rpc("sendmanywithlock", [[{"veskaddress": address, "amount": 1, "month": 1},
                                       {"veskaddress": address, "amount": "0.5", "month": 2}]])
    wait_until("the two-entry payment in B's pool", lambda: many in b.rpc("getrawmempool"))
    mine_at(a, b)
    check_equal(sorted((value, unlock) for _, value, unlock in outputs_to(b, many, address)),
                [(ZELLS // 2, h2 + 1 + 2 * MONTH_BLOCKS), (ZELLS, h2 + 1 + MONTH_BLOCKS)], "the two locked outputs")
    check_equal(zells(b.rpc("getinfo")["locked_balance"]), 2 * ZELLS + ZELLS + ZELLS // 2, "B's locked balance")
    check_equal(zells(b.rpc("getbalance", ["*"])), 8 * ZELLS + ZELLS // 2, "B's getbalance \"*\" at the end")
    check_equal(zells(b.rpc("getbalance")), 5 * ZELLS, "B's available balance at the end")
    entry = receipts_of(b, address, [])
    check_equal(sorted(entry["txids"]), sorted([plain, locked, many, many]), "one txid per output received")
    check_equal(b.rpc("getlockedtxinfo", [many, address])["locked"], 1, "the two-entry payment's lock")

    # A label moves the address's receipts to its account; the groupings show what the chain links.
    before = {k: zells(v) for k, v in b.rpc("listaccounts").items()}
    b.rpc("setaccount", [address, "savings"])
    check_equal(b.rpc("getaccount", [address]), "savings", "B's getaccount")
    check_equal(b.rpc("getaddressesbyaccount", ["savings"]), [address], "B's savings addresses")
    after = {k: zells(v) for k, v in b.rpc("listaccounts").items()}
    check_equal(after["savings"], 8 * ZELLS + ZELLS // 2, "B's savings account")
    check_equal(after[""], before[""] - 8 * ZELLS - ZELLS // 2, "B's default account gave the receipts up")
    check_equal(zells(b.rpc("getreceivedbyaccount", ["savings"])), 8 * ZELLS + ZELLS // 2, "received by savings")
    [listed] = [e for group in b.rpc("listaddressgroupings") for e in group if e[0] == address]
    check_equal((zells(listed[1]), listed[2]), (8 * ZELLS + ZELLS // 2, "savings"), "B's grouping entry of the address")
    # A spent both coinbase outputs' coins: its funded address and the change of its payments form one group.
    a_address = coinbase_address(a, a.rpc("getblockhash", [h - 1]))
    a_groups = [group for group in a.rpc("listaddressgroupings") if a_address in [e[0] for e in group]]
    check_equal(len(a_groups), 1, "groups holding A's funded address")
    check(len(a_groups[0]) >= 2, "A's funded address is not linked to its change: %r" % a_groups[0])
    b.stop()
    a.stop()


if __name__ == "__main__":
    run_tests(globals())
