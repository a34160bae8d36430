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

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchkit import QUIET, ZELLS, change_source, fan_out, print_rows, rounds, run, send  # noqa: E402
from forkchain import ForkChain, read_test_keys  # noqa: E402
from forkchain_import_test import out_bytes  # noqa: E402
from mnnetwork import past_the_chain_wait  # noqa: E402
from test_framework import wait_until  # noqa: E402

PER_FAN_OUT = 1000
COIN_VALUE = ZELLS // 1000       # each of the key's coins: 100,000 of them fit the key's 460 VESK
PAYMENT_FEE = 10000              # each coin pays the wallet all of it but this
WIDE_EACH = ZELLS // 1000        # the outputs of the wide fan-outs to the wallet


def measure(node, count, what):
    entries = len(node.rpc("listtransactions", ["*", 10000000], timeout=600))
    times = rounds(node, [("validateaddress", "validateaddress", [read_test_keys()["lockholder"][0].address]),
                          ("listtransactions * 100", "listtransactions", ["*", 100]),
                          ("listtransactions * 100 (oldest)", "listtransactions", ["*", 100, entries - 100]),
                          ("listunspent", "listunspent", [])], count)
    print("%s: %d history entries, %d rounds" % (what, entries, count))
    print_rows(times, "validateaddress")
    sys.stdout.flush()


def add_options(parser):
    parser.add_argument("--txs", type=int, default=10000)
    parser.add_argument("--outputs", type=int, default=100000)


def bench(ctx, options):
    chain = ForkChain(ctx)
    key = read_test_keys()["lockholder"][0]
    node = chain.add_node(ctx).start(QUIET)
    block = node.rpc("generate", [1])[0]
    coinbase = node.rpc("getblock", [block])["tx"][0]
    script = bytes.fromhex(node.rpc("gettxout", [coinbase, 0])["scriptPubKey"]["hex"])

    setup = time.perf_counter()
    coins, source = fan_out(node, key, change_source(chain), key.script, options.txs, PER_FAN_OUT, COIN_VALUE)
    for i, (txid, n) in enumerate(coins):
        send(node, key, [(txid, n, b"")], [out_bytes(COIN_VALUE - PAYMENT_FEE, script)])
        if (i + 1) % PER_FAN_OUT == 0:
            node.rpc("generate", [1], timeout=600)
    node.rpc("generate", [1], timeout=600)
    past_the_chain_wait(node)
    wait_until("the wallet's transactions", lambda: len(node.rpc("listunspent", [0], timeout=600)) >= options.txs, 600)
    print("set-up of %d transactions: %.0f s" % (options.txs, time.perf_counter() - setup))
    measure(node, options.count, "wallet of %d one-output transactions" % options.txs)

    if options.outputs > options.txs:
        setup = time.perf_counter()
        fan_out(node, key, source, script, options.outputs - options.txs, PER_FAN_OUT, WIDE_EACH)
        wait_until("the wallet's outputs", lambda: len(node.rpc("listunspent", [0], timeout=600)) >= options.outputs, 600)
        print("set-up of %d more outputs: %.0f s" % (options.outputs - options.txs, time.perf_counter() - setup))
        measure(node, options.count, "the same wallet with %d outputs in all" % options.outputs)
    node.stop()


if __name__ == "__main__":
    run(bench, "--rounds", 10, add_options)
