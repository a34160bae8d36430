#!/usr/bin/env python3
"""Counts, heights, depths and timeouts at the extremes of their types, one table over a real
regtest node: each command answers with its result or a JSON-RPC error, and the node stays up.
Also: mining by RPC searches nonces without error lines, while a submitted block short of its
target is still refused with its reason."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blockbuilder import TestKey, fresh_chain_builder, header_bytes  # noqa: E402
from rpc_chain_commands_test import call  # noqa: E402
from test_framework import TestFailure, check, check_equal, run_tests, wait_until  # noqa: E402

QUIET = ["-dnsseed=0", "-discover=0", "-bind=127.0.0.1", "-server"]
PASSPHRASE = "extremes of their types"
I32_MIN, I32_MAX = -2**31, 2**31 - 1
I64_MIN, I64_MAX = -2**63, 2**63 - 1
MAX_TX_SIZE = 1000000
# A call the node takes longer than this over is a hang, not an answer.
CALL_TIMEOUT = 60
OUT_OF_RANGE = -1  # the JSON library's "JSON integer out of range"


class Error:
    def __init__(self, code):
        self.code = code


def ban_of(node, subnet):
    return next(b for b in node.rpc("listbanned") if b["address"] == subnet)


def test_counts_at_the_extremes_of_their_type(ctx):
    node = ctx.add_node().start(QUIET)
    node.wait_rpc_ready()
    node.rpc("encryptwallet", [PASSPHRASE])
    node.wait_exit()
    node.start(QUIET)
    node.wait_rpc_ready()
    node.rpc("generate", [3])
    tip = node.rpc("getbestblockhash")
    coinbase = node.rpc("getblock", [tip])["tx"][0]
    addr = node.rpc("getnewaddress")
    unlocked_at = int(time.time())

    def is_number(r):
        return isinstance(r, (int, float))

    # (command, parameters, expected): an Error with its code, a function that tests the result,
    # or the result itself.
    table = [
        ("getblockhash", [I32_MIN], Error(-8)),
        ("getblockhash", [I32_MAX], Error(-8)),
        ("getblockheaders", [tip, I32_MIN], Error(-8)),
        ("getblockheaders", [tip, I32_MAX], Error(-8)),
        ("getchaintips", [I32_MIN], []),
        ("getchaintips", [I32_MAX], lambda r: [t["hash"] for t in r] == [tip]),
        ("getchaintips", [1, I32_MIN], lambda r: [t["hash"] for t in r] == [tip]),
        ("getchaintips", [1, I32_MAX], []),
        ("getnetworkhashps", [I32_MIN], is_number),
        ("getnetworkhashps", [I32_MAX], is_number),
        ("getnetworkhashps", [120, I32_MIN], is_number),
        ("getnetworkhashps", [120, I32_MAX], is_number),
        ("verifychain", [I32_MIN], True),
        ("verifychain", [I32_MAX], True),
        ("verifychain", [4, I32_MIN], True),
        ("verifychain", [4, I32_MAX], True),
        # None or fewer blocks mine nothing; billions would hold the call for ever.
        ("generate", [I32_MIN], []),
        ("generate", [I32_MAX], Error(-8)),
        ("generate", [I64_MAX], Error(OUT_OF_RANGE)),
        ("getreceivedbyaddress", [addr, I32_MIN], 0),
        ("getreceivedbyaddress", [addr, I32_MAX], 0),
        ("getreceivedbyaccount", ["", I32_MIN], 0),
        ("getreceivedbyaccount", ["", I32_MAX], 0),
        ("getbalance", ["*", I32_MIN], 0),
        ("getbalance", ["*", I32_MAX], 0),
        ("listreceivedbyaddress", [I32_MIN], []),
        ("listreceivedbyaddress", [I32_MAX], []),
        ("listreceivedbyaccount", [I32_MIN], []),
        ("listreceivedbyaccount", [I32_MAX], []),
        ("listunspent", [I32_MIN], []),
        ("listunspent", [I32_MAX], []),
        ("listunspent", [1, I32_MIN], []),
        ("listunspent", [1, I32_MAX], []),
        ("listtransactions", ["*", I32_MIN], Error(-8)),
        ("listtransactions", ["*", I32_MAX], lambda r: len(r) == 3),
        ("listtransactions", ["*", 10, I32_MIN], Error(-8)),
        ("listtransactions", ["*", 10, I32_MAX], []),
        ("listaccounts", [I32_MIN], {"": 0}),
        ("listaccounts", [I32_MAX], {"": 0}),
        ("listsinceblock", [tip, I32_MIN], Error(-8)),
        ("listsinceblock", [tip, I32_MAX], lambda r: r["transactions"] == []),
        ("keypoolrefill", [I32_MIN], Error(-8)),
        ("keypoolrefill", [I32_MAX], Error(-8)),
        ("estimatefee", [I32_MIN], -1),
        ("estimatefee", [I32_MAX], -1),
        ("estimatepriority", [I32_MIN], -1),
        ("estimatepriority", [I32_MAX], -1),
        ("estimatesmartfee", [I32_MIN], {"feerate": -1, "blocks": I32_MIN}),
        ("estimatesmartfee", [I32_MAX], {"feerate": -1, "blocks": I32_MAX}),
        ("estimatesmartpriority", [I32_MIN], {"priority": -1, "blocks": I32_MIN}),
        ("estimatesmartpriority", [I32_MAX], {"priority": -1, "blocks": I32_MAX}),
        # The count is a text: below the smallest it clamps there, and no height is that far ahead.
        ("masternode", ["winners", str(I32_MIN)], {}),
        ("masternode", ["winners", str(I64_MIN)], {}),
        ("masternode", ["winners", str(I32_MAX)], Error(-8)),
        ("masternode", ["winners", str(I64_MAX)], Error(-8)),
        ("getsuperblockbudget", [I32_MIN], Error(-8)),
        ("getsuperblockbudget", [I32_MAX], "0.00"),
        ("getaddressamountbyheight", [I32_MIN, addr], Error(-8)),
        ("getaddressamountbyheight", [I32_MAX, addr], Error(-8)),
        ("gettxout", [coinbase, I32_MIN], None),
        ("gettxout", [coinbase, I32_MAX], None),
        ("getaddressdeltas", [{"addresses": [addr], "start": I32_MIN, "end": I32_MAX}], Error(-5)),
        ("getspentinfo", [{"txid": coinbase, "index": I32_MAX}], Error(-5)),
        ("createmultisig", [I32_MIN, [addr]], Error(-1)),
        ("createmultisig", [I32_MAX, [addr]], Error(-1)),
        ("addmultisigaddress", [I32_MAX, [addr]], Error(-1)),
        # A script as long as a transaction can hold is decoded; a longer text is refused unread.
        ("decodescript", ["00" * MAX_TX_SIZE], lambda r: r["type"] == "nonstandard" and len(r["asm"]) == 2 * MAX_TX_SIZE - 1),
        ("decodescript", ["00" * (MAX_TX_SIZE + 1)], Error(-8)),
        # A ban for the longest time lasts; one of no time takes the default day.
        ("setban", ["127.0.0.9", "add", I64_MAX], None),
        ("setban", ["127.0.0.10", "add", I64_MIN], None),
        ("setban", ["127.0.0.11", "add", I64_MAX, True], None),
        # The longest unlock is kept (a bit over three years), the shortest relocks at once.
        ("walletpassphrase", [PASSPHRASE, I64_MAX], None),
        ("getwalletinfo", [], lambda r: r["unlocked_until"] >= unlocked_at + 100000000),
        # Spending needs the unlocked wallet before it reads its depth: nothing is mature yet.
        ("sendfrom", ["", addr, 1, I32_MIN], Error(-6)),
        ("sendfrom", ["", addr, 1, I32_MAX], Error(-6)),
        ("sendmany", ["", {addr: 1}, I32_MIN], Error(-6)),
        ("sendmany", ["", {addr: 1}, I32_MAX], Error(-6)),
        ("sendwithlock", [addr, 1, I32_MIN], Error(-8)),
        ("sendwithlock", [addr, 1, I32_MAX], Error(-8)),
        ("walletlock", [], None),
        ("walletpassphrase", [PASSPHRASE, I64_MIN], None),
    ]
    failures = []
    for method, params, expected in table:
        what = "%s %r" % (method, params)
        try:
            result, error = call(node, method, params, timeout=CALL_TIMEOUT)
        except OSError as e:
            raise TestFailure("%s: no answer (%r)" % (what, e))
        if isinstance(expected, Error):
            if error is None or error["code"] != expected.code:
                failures.append("%s: expected error %d, got %r / %r" % (what, expected.code, result, error))
        elif error is not None:
            failures.append("%s: expected a result, got error %r" % (what, error))
        elif callable(expected):
            if not expected(result):
                failures.append("%s: unexpected result %r" % (what, result))
        elif result != expected:
            failures.append("%s: expected %r, got %r" % (what, expected, result))
    check(not failures, "\n  ".join(["%d of %d rows:" % (len(failures), len(table))] + failures))

    forever = ban_of(node, "127.0.0.9/32")
    check_equal(forever["banned_until"], I64_MAX, "a ban of the longest relative time")
    day = ban_of(node, "127.0.0.10/32")
    check_equal(day["banned_until"] - day["ban_created"], 86400, "a ban of no time")
    check_equal(ban_of(node, "127.0.0.11/32")["banned_until"], I64_MAX, "a ban until the end of time")
    wait_until("the wallet relocked after an unlock of no time", lambda: node.rpc("getwalletinfo")["unlocked_until"] == 0)
    check_equal(call(node, "signmessage", [addr, "m"])[1]["code"], -13, "signing on the relocked wallet")
    node.stop()


def test_mining_searches_nonces_without_error_lines(ctx):
    node = ctx.add_node().start(QUIET)
    builder = fresh_chain_builder(node, TestKey(0x5eed), lambda m, p: call(node, m, p))
    start = len(node.log_lines())
    # On regtest about every second nonce misses the target.
    node.rpc("generate", [40])
    errors = [line for line in node.log_lines()[start:] if "ERROR" in line]
    check_equal(errors, [], "error lines of 40 generated blocks")

    tmpl = builder.template()
    root, body = builder.build(tmpl)
    for nonce in range(200):
        header = header_bytes(tmpl["version"], tmpl["previousblockhash"], root, tmpl["curtime"], tmpl["bits"], nonce)
        start = len(node.log_lines())
        result = node.rpc("submitblock", [(header + body).hex()])
        if result == "high-hash":
            break
        check_equal(result, None, "a block on the template")
        tmpl = builder.template()
        root, body = builder.build(tmpl)
    else:
        check(False, "no nonce under 200 missed the target")
    errors = [line[line.index("ERROR"):] for line in node.log_lines()[start:] if "ERROR" in line]
    check_equal(errors, ["ERROR: CheckBlockHeader(): proof of work failed", "ERROR: ProcessNewBlock: AcceptBlock FAILED"],
                "error lines of a block short of its target")
    node.stop()


if __name__ == "__main__":
    run_tests(globals())
