#!/usr/bin/env python3
"""listtransactions and listunspent on a large wallet, on one node of the fork-era regtest chain
(test/functional/forkchain.py). The harness's lockholder key first makes itself <txs> coins
(fan-outs of 1,000 outputs), and each coin then pays the node's address in a transaction of its
own: a wallet of <txs> transactions of one output each. Measured there, and again after fan-outs
of 1,000 outputs each have brought the wallet to <outputs> outputs (history entries), when that
is more than <txs>. Each time
<rounds> rounds of one call each:
  - validateaddress (the reference: the RPC path with next to no work),
  - listtransactions "*" 100 (the newest page: its cost should not grow with the wallet),
  - listtransactions "*" 100 <entries - 100> (the oldest page: walks the whole history),
  - listunspent (every unspent output of the wallet).
Prints min / median / max milliseconds of each, and the ratio of the medians to the reference.

Not run by CI. Usage: wallet_listing_speed.py --bindir build/src [--txs 10000] [--outputs 100000]
                      [--rounds 10] [--keep]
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
PER_FAN_OUT = 1000
COIN_VALUE = ZELLS // 1000       # each of the key's coins: 100,000 of them fit the key's 460 VESK
PAYMENT_FEE = 10000              # each coin pays the wallet all of it but this
FAN_OUT_FEE = ZELLS // 100
WIDE_EACH = ZELLS // 1000        # the outputs of the wide fan-outs to the wallet
QUIET = ["-dnsseed=0", "-discover=0", "-listenonion=0", "-listen=0"]


def txid_of(raw_hex):
    return dsha256(bytes.fromhex(raw_hex))[::-1].hex()


def send(node, key, inputs, outputs):
    raw = tx_bytes(102, inputs, outputs)
    signed = node.rpc("signrawtransaction", [raw.hex(), None, [key.wif]], timeout=600)
    check(signed["complete"], "signing: %r" % signed.get("errors"))
    txid = node.rpc("sendrawtransaction", [signed["hex"]], timeout=600)
    check(txid == txid_of(signed["hex"]), "the txid")
    return txid


def fan_out(node, key, source, count, each, script):
    """count outputs of each zells to script, PER_FAN_OUT a transaction, mined one by one; the
    source (txid, vout, value) of the key's change is handed back."""
    txid, vout, value = source
    made = []
    for _ in range(count // PER_FAN_OUT):
        rest = value - PER_FAN_OUT * each - FAN_OUT_FEE
        txid = send(node, key, [(txid, vout, b"")], [out_bytes(each, script)] * PER_FAN_OUT + [out_bytes(rest, key.script)])
        node.rpc("generate", [1], timeout=600)
        made += [(txid, n) for n in range(PER_FAN_OUT)]
        vout, value = PER_FAN_OUT, rest
    return made, (txid, vout, value)


def timed(node, method, params):
    start = time.perf_counter()
    node.rpc(method, params, timeout=600)
    return (time.perf_counter() - start) * 1000.0


def row(name, values, reference):
    median = statistics.median(values)
    return "%-34s min %9.2f  median %9.2f  max %9.2f  ms   median / reference %8.1f" % (
        name, min(values), median, max(values), median / reference)


def measure(node, rounds, what):
    entries = len(node.rpc("listtransactions", ["*", 10000000], timeout=600))
    calls = [("validateaddress", "validateaddress", [read_test_keys()["lockholder"][0].address]),
             ("listtransactions * 100", "listtransactions", ["*", 100]),
             ("listtransactions * 100 (oldest)", "listtransactions", ["*", 100, entries - 100]),
             ("listunspent", "listunspent", [])]
    times = {name: [] for name, _, _ in calls}
    for _ in range(rounds):
        for name, method, params in calls:
            times[name].append(timed(node, method, params))
    reference = statistics.median(times["validateaddress"])
    print("%s: %d history entries, %d rounds" % (what, entries, rounds))
    for name, _, _ in calls:
        print(row(name, times[name], reference))
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bindir", required=True)
    parser.add_argument("--txs", type=int, default=10000)
    parser.add_argument("--outputs", type=int, default=100000)
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--keep", action="store_true")
    options = parser.parse_args()
    tmpdir = tempfile.mkdtemp(prefix="vesk_bench_")
    ctx = TestContext(os.path.abspath(options.bindir), tmpdir)
    ctx.sanitizer = "none"
    try:
        chain = ForkChain(ctx)
        key = read_test_keys()["lockholder"][0]
        node = chain.add_node(ctx).start(QUIET)
        block = node.rpc("generate", [1])[0]
        coinbase = node.rpc("getblock", [block])["tx"][0]
        script = bytes.fromhex(node.rpc("gettxout", [coinbase, 0])["scriptPubKey"]["hex"])
        change = chain.outputs("change")[0]
        source = (change["txid"], change["vout"], change["value"])

        setup = time.perf_counter()
        coins, source = fan_out(node, key, source, options.txs, COIN_VALUE, key.script)
        for i, (txid, n) in enumerate(coins):
            send(node, key, [(txid, n, b"")], [out_bytes(COIN_VALUE - PAYMENT_FEE, script)])
            if (i + 1) % PER_FAN_OUT == 0:
                node.rpc("generate", [1], timeout=600)
        node.rpc("generate", [1], timeout=600)
        past_the_chain_wait(node)
        wait_until("the wallet's transactions", lambda: len(node.rpc("listunspent", [0], timeout=600)) >= options.txs, 600)
        print("set-up of %d transactions: %.0f s" % (options.txs, time.perf_counter() - setup))
        measure(node, options.rounds, "wallet of %d one-output transactions" % options.txs)

        if options.outputs > options.txs:
            setup = time.perf_counter()
            _, source = fan_out(node, key, source, options.outputs - options.txs, WIDE_EACH, script)
            wait_until("the wallet's outputs", lambda: len(node.rpc("listunspent", [0], timeout=600)) >= options.outputs, 600)
            print("set-up of %d more outputs: %.0f s" % (options.outputs - options.txs, time.perf_counter() - setup))
            measure(node, options.rounds, "the same wallet with %d outputs in all" % options.outputs)
        node.stop()
    finally:
        ctx.cleanup()
        if options.keep:
            print("files kept in %s" % tmpdir)
        else:
            shutil.rmtree(tmpdir, ignore_errors=True)


if __name__ == "__main__":
    main()
