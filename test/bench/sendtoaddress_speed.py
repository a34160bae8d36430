#!/usr/bin/env python3
"""sendtoaddress from a wallet of 10,000 unspent outputs, on one node of the fork-era regtest
chain (test/functional/forkchain.py). The harness's lockholder key pays the node's address in
fan-out transactions of 1,000 outputs of 0.01 VESK each, every one mined before the next; then
<rounds> rounds each time one round trip of:
  - validateaddress (the reference: the RPC path with next to no work),
  - getinfo (walks the wallet's transactions for its balance lines),
  - sendtoaddress of 0.05 VESK to an address outside the wallet (collects the 10,000 outputs,
    selects, signs, commits to the wallet file and the pool).
Prints min / median / max milliseconds of each, and the ratio of the medians to the reference.

Not run by CI. Usage: sendtoaddress_speed.py --bindir build/src [--rounds 20] [--keep]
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

ZELLS = 100000000
OUTPUTS = 10000
PER_TX = 1000
EACH = ZELLS // 100
FAN_OUT_FEE = ZELLS // 100
QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0", "-listen=0"]


def timed(node, method, params):
    start = time.perf_counter()
    node.rpc(method, params, timeout=600)
    return (time.perf_counter() - start) * 1000.0


def fan_out(node, key, change, script):
    """OUTPUTS outputs of EACH zells to script, PER_TX a transaction, each mined before the next."""
    txid, vout, value = change["txid"], change["vout"], change["value"]
    for _ in range(OUTPUTS // PER_TX):
        rest = value - PER_TX * EACH - FAN_OUT_FEE
        raw = tx_bytes(102, [(txid, vout, b"")], [out_bytes(EACH, script)] * PER_TX + [out_bytes(rest, key.script)])
        signed = node.rpc("signrawtransaction", [raw.hex(), None, [key.wif]], timeout=600)
        check(signed["complete"], "signing a fan-out: %r" % signed.get("errors"))
        txid = node.rpc("sendrawtransaction", [signed["hex"]], timeout=600)
        check(txid == dsha256(bytes.fromhex(signed["hex"]))[::-1].hex(), "the fan-out's txid")
        node.rpc("generate", [1], timeout=600)
        vout, value = PER_TX, rest


def row(name, values, reference):
    median = statistics.median(values)
    return "%-16s min %9.2f  median %9.2f  max %9.2f  ms   median / reference %7.1f" % (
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
        node = chain.add_node(ctx).start(QUIET + ["-paytxfee=0.0001"])
        block = node.rpc("generate", [1])[0]
        coinbase = node.rpc("getblock", [block])["tx"][0]
        script = bytes.fromhex(node.rpc("gettxout", [coinbase, 0])["scriptPubKey"]["hex"])
        fan_out(node, key, chain.outputs("change")[0], script)
        past_the_chain_wait(node)
        wait_until("the wallet's balance", lambda: node.rpc("getinfo")["balance"] * ZELLS >= OUTPUTS * EACH - 1)

        times = {"validateaddress": [], "getinfo": [], "sendtoaddress": []}
        for _ in range(options.rounds):
            times["validateaddress"].append(timed(node, "validateaddress", [key.address]))
            times["getinfo"].append(timed(node, "getinfo", []))
            times["sendtoaddress"].append(timed(node, "sendtoaddress", [key.address, "0.05"]))
        pooled = len(node.rpc("getrawmempool"))
        check(pooled == options.rounds, "%d payments in the pool, expected %d" % (pooled, options.rounds))
        reference = statistics.median(times["validateaddress"])
        print("wallet of %d unspent outputs of %.2f VESK, %d rounds" % (OUTPUTS, EACH / ZELLS, options.rounds))
        for name in ("validateaddress", "getinfo", "sendtoaddress"):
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
