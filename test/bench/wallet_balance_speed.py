#!/usr/bin/env python3
"""getbalance "*" and listreceivedbyaddress on a wallet of 10,000 transactions, on one node of
the fork-era regtest chain (test/functional/forkchain.py). The harness's lockholder key fans out
10,000 outputs of 0.01 VESK to itself (1,000 a transaction), then each of them pays one
address of the node's wallet in a transaction of its own; all are mined. Then <rounds> rounds
each time one round trip of:
  - validateaddress (the reference: the RPC path with next to no work),
  - getbalance without arguments (the wallet core's available balance, over every transaction),
  - getbalance "*" (received less sent and fees, over every transaction),
  - listreceivedbyaddress 0 true (the tally of every output, one entry of 10,000 txids).
Prints min / median / max milliseconds of each, and the ratio of the medians to the reference.

Not run by CI. Usage: wallet_balance_speed.py --bindir build/src [--rounds 20] [--keep]
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "functional"))
from forkchain import ForkChain, read_test_keys  # noqa: E402
from forkchain_import_test import out_bytes, tx_bytes  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from signature_check import dsha256  # noqa: E402
from test_framework import TestContext, check, wait_until  # noqa: E402
from wallet_receive_test import receiving_address  # noqa: E402

ZELLS = 100000000
TRANSACTIONS = 10000
PER_FAN_OUT = 1000
EACH = ZELLS // 100
FAN_OUT_FEE = ZELLS // 100
PAYMENT_FEE = 10000
QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0", "-listen=0"]


def timed(node, method, params):
    start = time.perf_counter()
    node.rpc(method, params, timeout=600)
    return (time.perf_counter() - start) * 1000.0


def txid_of(signed_hex):
    return dsha256(bytes.fromhex(signed_hex))[::-1].hex()


def signed_hex(node, raw, key):
    signed = node.rpc("signrawtransaction", [raw.hex(), None, [key.wif]], timeout=600)
    check(signed["complete"], "signing: %r" % signed.get("errors"))
    return signed["hex"]


def mine_pool(node):
    while node.rpc("getrawmempool", timeout=600):
        node.rpc("generate", [1], timeout=600)


def fan_out(node, key, change):
    """TRANSACTIONS outputs of EACH zells to the key itself; their outpoints."""
    txid, vout, value = change["txid"], change["vout"], change["value"]
    outpoints = []
    for _ in range(TRANSACTIONS // PER_FAN_OUT):
        rest = value - PER_FAN_OUT * EACH - FAN_OUT_FEE
        raw = tx_bytes(102, [(txid, vout, b"")], [out_bytes(EACH, key.script)] * PER_FAN_OUT + [out_bytes(rest, key.script)])
        signed = signed_hex(node, raw, key)
        txid = node.rpc("sendrawtransaction", [signed], timeout=600)
        check(txid == txid_of(signed), "the fan-out's txid")
        outpoints += [(txid, n) for n in range(PER_FAN_OUT)]
        node.rpc("generate", [1], timeout=600)
        vout, value = PER_FAN_OUT, rest
    return outpoints


def row(name, values, reference):
    median = statistics.median(values)
    return "%-30s min %9.2f  median %9.2f  max %9.2f  ms   median / reference %7.1f" % (
        name, min(values), median, max(values), median / reference)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir", required=True)
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--keep", action="store_true")
    options = parser.parse_args()
    tmpdir = tempfile.mkdtemp(prefix="vesk_bench_")
    ctx = TestContext(os.path.abspath(options.bindir), tmpdir)
    ctx.sanitizer = "none"
    try:
        chain = ForkChain(ctx)
        key = read_test_keys()["lockholder"][0]
        node = chain.add_node(ctx)
        node.start(QUIET)
        address = receiving_address(ctx, node, QUIET)
        script = bytes.fromhex(node.rpc("validateaddress", [address])["scriptPubKey"])
        outpoints = fan_out(node, key, chain.outputs("change")[0])
        for i, (txid, n) in enumerate(outpoints):
            raw = tx_bytes(102, [(txid, n, b"")], [out_bytes(EACH - PAYMENT_FEE, script)])
            node.rpc("sendrawtransaction", [signed_hex(node, raw, key)], timeout=600)
            if i % 2000 == 1999:
                mine_pool(node)
        mine_pool(node)
        past_the_chain_wait(node)
        received = TRANSACTIONS * (EACH - PAYMENT_FEE)
        wait_until("the wallet's receipts", lambda: round(node.rpc("getreceivedbyaddress", [address]) * ZELLS) == received)

        calls = [("validateaddress", "validateaddress", [address]), ("getbalance", "getbalance", []),
                 ("getbalance \"*\"", "getbalance", ["*"]),
                 ("listreceivedbyaddress 0 true", "listreceivedbyaddress", [0, True])]
        times = {name: [] for name, _, _ in calls}
        for _ in range(options.rounds):
            for name, method, params in calls:
                times[name].append(timed(node, method, params))
        listed = [e for e in node.rpc("listreceivedbyaddress", [0, True], timeout=600) if e["address"] == address]
        check(len(listed) == 1 and len(listed[0]["txids"]) == TRANSACTIONS, "the address's entry lists every payment")
        reference = statistics.median(times["validateaddress"])
        print("wallet of %d transactions paying one address, %d rounds" % (TRANSACTIONS, options.rounds))
        for name, _, _ in calls:
            print(row(name, times[name], reference))
        node.stop()
    finally:
        ctx.cleanup()
        if options.keep:
            print("files kept in %s" % tmpdir)
        else:
            shutil.rmtree(tmpdir, ignore_errors=True)


if __name__ == "__main__":
    main()
